#pragma once
// Skeletal animation files (".anim" under "anims/") and the manager that
// keeps each one loaded under its file name for the rest of the process. A
// block is read once and shared: every Load of the same name returns the same
// object, also when the read failed (then the block is empty).
//
// The file layout (little-endian, no padding) is defined once, by the reader
// and the writer in animFile.cpp:
//   int32 version (the writer writes 1), int32 animation count N, then N times:
//   int32 id, frame count F, track-entry count E, node count K,
//         translation track count T, rotation track count R, action count A;
//   float loop key scale; int16 blend-in time, blend start slope, blend end
//   slope; float frame rate; int16 loop frame;
//   E x {int16 translation track, int16 rotation track} (-1: the base pose);
//   K x base pose key (3 + 4 floats); F x yaw (float);
//   T x F x translation (3 floats); R x F x rotation (4 floats);
//   A x action (uint16 frame, uint16 type, int16 unused, 3 + 8 floats).

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "math/quaternion.h"
#include "math/vector.h"

struct animKey_s {
    qelVec3 translation;
    qelQuat rotation;  // (0, 0, 0, 1) in a new key
};

// An action fired when playback reaches its frame.
struct animAction_s {
    uint16 frame = 0;
    uint16 type = 0;     // a level event type
    int16 unused = 0;    // read and written, consulted by nothing
    qelVec3 vector;      // the position argument
    float args[8] = {};
};

struct anim_s {
    uint32 numFrames = 0;
    uint32 numTrackEntries = 0;
    uint32 numActions = 0;
    uint32 numTranslationTracks = 0;
    uint32 numRotationTracks = 0;
    qelArray<animKey_s> basePose;            // one per node
    qelArray<qelArray<animKey_s>> frames;    // per node, one key per frame
    uint32 numNodes = 0;
    int32 loopFrame = 0;                     // below 0 acts as 0
    qelArray<float> yaw;                     // per frame, radians
    qelArray<animAction_s> actions;
    int32 id = 0;
    // Blend-in time in quarter ticks: a blend asked for without a time of
    // its own lasts blend-in x 4 ticks.
    float blendIn = 0.0f;
    float blendStartSlope = 0.0f;
    float blendEndSlope = 0.0f;
    float frameRate = 0.0f;
    float loopKeyScale = 0.0f;
    int32 index = 0;                         // position in the block
};

// One loaded file. The ids run parallel to the animations, in file order,
// which is non-decreasing: playback finds an id by binary search.
struct animBlock_s {
    qelArray<anim_s> anims;
    qelArray<int32> ids;
    qelStr name;
};

class qelAnimManager {
public:
    static constexpr const char* FOLDER = "anims/";
    static constexpr int32 FILE_VERSION = 1;
    // Playback needs every node's key in every frame, so a file expands to
    // nodes x frames keys per animation, far more than it holds when few
    // nodes have tracks. One file may expand to at most MAX_FILE_KEYS (128
    // nodes over 32768 frames, 112 MiB of keys); all the files loaded
    // together to at most MAX_LOADED_KEYS, so that a package of many such
    // files cannot take gigabytes at start-up.
    static constexpr uint64 MAX_FILE_KEYS = uint64(1) << 22;
    static constexpr uint64 MAX_LOADED_KEYS = uint64(1) << 23;

    // Loads every file of the packages under "anims/".
    static void Init();
    // The block of that exact name, read on first use; null when the first
    // read fails or the name is no animation file, the empty block after.
    static animBlock_s* Load(const char* name);
    static bool ReadAnimFile(animBlock_s* block, const char* name);
    // Parses a whole file held in memory; a bad file, or one that expands to
    // more keys than the budget (never more than MAX_FILE_KEYS), leaves the
    // block empty and gives the reason.
    static bool ParseAnimFile(animBlock_s* block, const uint8* data, uint64 length, qelStr& error,
                              uint64 keyBudget = MAX_FILE_KEYS);
    // The keys the loaded blocks expand to, and the most they may (lowered
    // by tests that cannot afford the real amount).
    static uint64 LoadedKeys();
    static uint64 LoadedKeyLimit();
    static void SetLoadedKeyLimit(uint64 limit);
    static bool WriteAnimFile(const animBlock_s* block, const char* path);
    // Frees every cached block.
    static void Shutdown();
};
