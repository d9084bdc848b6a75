#pragma once
// Sound shaders: small text files under "sounds/shaders/" that list WAV
// layers with randomised volume and pitch, a start delay, a chance to play, a
// priority, envelopes and behaviour flags. The manager loads them all at game
// start, keeps a pool of playing instances tied to the actors that emitted
// them, culls them by distance, steals low-priority ones when the pool is
// full and drives the sound object's sources every tick. A shader declares a
// type; playing a type picks one of its shaders at random by weight.

#include "core/memHeap.h"
#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "math/vector.h"

class qelActor;
class qelCvar;

struct qelSoundEnvelope {
    float max;
    float start;
    float end;
    int32 duration;      // ticks
    int32 envStartTime;  // ticks of wait before the envelope moves
};

enum soundShaderFlags_t : int32 {
    SSF_PITCHENVELOPE = 0x2,
    SSF_VOLUMEENVELOPE = 0x4,
    SSF_UPDATENOENVELOPE = 0x8,  // kept, no effect
    SSF_FULLVOLUME = 0x10,       // at the listener: no distance cull
    SSF_VOICE = 0x20,
    SSF_ONEINSTANCEPERSOURCE = 0x40,
    SSF_LOOPING = 0x80,
    SSF_NEVERFULLVOLUME = 0x100,
};

struct qelSoundShaderEntry {
    qelStr wavefile;
    int32 delay = 0;  // ticks
    int32 priority = 50;
    float random = 1.0f;  // chance to play, 0..1
    // An entry that leaves these out plays at full volume and pitch 1.
    float latentVolume = 0.25f;
    float latentPitch = 1.0f;
    float pitch_min = 1.0f;
    float pitch_max = 1.0f;
    qelSoundEnvelope volumeEnvelope = {1.0f, 1.0f, 1.0f, 0, 0};
    qelSoundEnvelope pitchEnvelope = {1.0f, 1.0f, 1.0f, 0, 0};
    qelSoundEnvelope panEnvelope = {0.0f, 0.0f, 0.0f, 0, 0};
    int32 flags = 0;
    int32 type = -1;
};

// A tagged-heap record (tag "static").
struct qelSoundShader : public qelHeapObject {
    // Types index an array of lists, so they are kept to a sane bound.
    static constexpr int32 MAX_TYPE = 65535;

    qelArray<qelSoundShaderEntry> entries{64};
    int32 numEntries = 0;
    qelStr path;
    bool loaded = false;
    int32 id = 0;
    int32 volume_min = 0;  // percent
    int32 volume_max = 0;
    int32 type = -1;
    int32 weight = 0;
};

class qelSoundShaderManager {
public:
    static constexpr const char* SHADER_FOLDER = "sounds/shaders/";

    virtual ~qelSoundShaderManager() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void Update() = 0;
    // The point relative to the view of the nearest local player.
    virtual qelVec3 ToListenerSpace(const qelVec3& point) = 0;
    virtual void PlaySound(int32 refIndex, float volume, qelActor* actor, const qelVec3& position, bool loop,
                           bool positional, bool wideRolloff) = 0;
    virtual void PlaySoundByName(const qelStr& path, float volume, qelActor* actor, const qelVec3& position,
                                 bool loop, bool positional, bool wideRolloff) = 0;
    virtual void StopActorSounds(qelActor* actor) = 0;
    virtual void StopLoopingSounds(qelActor* actor) = 0;
    virtual void StopAllSounds() = 0;
    // Loads the shader once; a missing file stays an empty shader.
    virtual qelSoundShader* FindShader(const char* path) = 0;
};

extern qelSoundShaderManager* g_pSoundShaderManager;
extern qelCvar g_voicevolume;
