// Reading and writing ".anim" files (the layout is in animManager.h).
// Animation files come from packages that anyone can make, so the reader
// trusts no count: before anything is allocated it checks that the bytes
// each count announces are there, and that every track index names a track.

#include <bit>
#include <cmath>
#include <cstdio>

#include "framework/binFile.h"
#include "game/animation/animManager.h"

namespace {

// Sizes as stored in the file, not of the structs in memory. They must agree with the reads below:
// an animation's header is seven 32-bit values, a float, three 16-bit values, a float and a 16-bit
// value, 28 + 4 + 6 + 4 + 2 = 44 bytes.
constexpr uint64 FILE_HEADER_BYTES = 8;
constexpr uint64 ANIM_HEADER_BYTES = 44;
constexpr uint64 TRACK_ENTRY_BYTES = 4;
constexpr uint64 KEY_BYTES = 28;
constexpr uint64 YAW_BYTES = 4;
constexpr uint64 TRANSLATION_BYTES = 12;
constexpr uint64 ROTATION_BYTES = 16;
constexpr uint64 ACTION_BYTES = 50;
// Stands in the track table for a node without a track, whose value then comes from its base pose
// in every frame.
constexpr int16 NO_TRACK = -1;

// Little-endian values at offsets of a block whose extent was checked
// before: the reads themselves stay inside it in any case.
class qelAnimBytes {
public:
    qelAnimBytes(const uint8* data, uint64 length) : m_pData(data), m_length(length) {}

    // Cannot wrap below zero, because Skip is the only thing that moves the position and it stops
    // at the end of the block.
    uint64 Left() const { return m_length - m_position; }
    // True when count items of unit bytes each fit into what is left after
    // the bytes already promised; 64-bit arithmetic that cannot overflow.
    bool Promise(uint64& promised, uint64 count, uint64 unit) const {
        // The position must not move between the calls that share one running total. With 100
        // bytes left and 40 promised, 60 / 28 gives 2, so a third key is refused.
        const uint64 left = Left() - promised;
        // The unit is zero for the tracks of an animation without frames: they take no bytes, so
        // any number of them fits.
        if (unit != 0 && count > left / unit) return false;
        promised += count * unit;
        return true;
    }

    // Offsets count from the start of the block, not from the current position. The first test
    // keeps the subtraction in the second from wrapping, and a read that would cross the end gives
    // 0. Joining single bytes makes the result independent of the machine's byte order and of
    // alignment.
    uint32 U32At(uint64 offset) const {
        if (offset > m_length || m_length - offset < 4) return 0;
        const uint8* p = m_pData + offset;
        return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 | static_cast<uint32>(p[2]) << 16 |
               static_cast<uint32>(p[3]) << 24;
    }
    uint16 U16At(uint64 offset) const {
        if (offset > m_length || m_length - offset < 2) return 0;
        return static_cast<uint16>(m_pData[offset] | m_pData[offset + 1] << 8);
    }
    float FloatAt(uint64 offset) const { return std::bit_cast<float>(U32At(offset)); }
    qelVec3 Vec3At(uint64 offset) const { return qelVec3(FloatAt(offset), FloatAt(offset + 4), FloatAt(offset + 8)); }
    qelQuat QuatAt(uint64 offset) const {
        return qelQuat(FloatAt(offset), FloatAt(offset + 4), FloatAt(offset + 8), FloatAt(offset + 12));
    }

    uint64 Position() const { return m_position; }
    void Skip(uint64 count) { m_position += count <= Left() ? count : Left(); }
    int32 S32() { return static_cast<int32>(Take(4, U32At(m_position))); }
    int16 S16() { return static_cast<int16>(Take(2, U16At(m_position))); }
    uint16 U16() { return static_cast<uint16>(Take(2, U16At(m_position))); }
    float Float() { return std::bit_cast<float>(static_cast<uint32>(Take(4, U32At(m_position)))); }

private:
    // The caller's argument is evaluated before this body runs, so the value is read at the old
    // position and only then is the position moved on. With fewer bytes left than asked for, the
    // value is 0 and the position goes to the end.
    uint32 Take(uint64 count, uint32 value) {
        Skip(count);
        return value;
    }

    const uint8* m_pData;
    uint64 m_length;
    uint64 m_position = 0;
};

// Sets the length of an array that is filled slot by slot afterwards; the
// storage is allocated once.
template <typename T>
void SetLength(qelArray<T>& array, uint32 length) {
    array.Empty();
    if (length == 0) return;
    array.Resize(length + 1);
    for (uint32 i = 0; i < length; i++) array.PushNew();
}

// A quaternion of length zero is returned as it is, since dividing by its length would turn it
// into NaNs.
qelQuat Normalised(const qelQuat& q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length == 0.0f) return q;
    return qelQuat(q.x / length, q.y / length, q.z / length, q.w / length);
}

struct animCounts_t {
    int32 frames, entries, nodes, translations, rotations, actions;
};

// The sections after the header, checked against what the file holds.
bool CheckCounts(const qelAnimBytes& bytes, const animCounts_t& c, qelStr& error) {
    // Must come before the casts below, which would turn -1 into a huge unsigned count.
    if (c.frames < 0 || c.entries < 0 || c.nodes < 0 || c.translations < 0 || c.rotations < 0 || c.actions < 0) {
        error = "a count is negative";
        return false;
    }
    // ReadTrackTable fills one slot for each node from these entries, so there may be more entries
    // than nodes but not fewer.
    if (c.entries < c.nodes) {
        error = qelStr::Format("%i track entries for %i nodes", c.entries, c.nodes);
        return false;
    }
    // A track holds one value for every frame, so its unit is the frame count times the value's
    // size: 3 translation tracks of 10 frames need 3 * 120 = 360 bytes. A frame count is below
    // 2^31, so the product fits easily into 64 bits.
    const uint64 frames = static_cast<uint64>(c.frames);
    uint64 promised = 0;
    const bool fits = bytes.Promise(promised, static_cast<uint64>(c.entries), TRACK_ENTRY_BYTES) &&
                      bytes.Promise(promised, static_cast<uint64>(c.nodes), KEY_BYTES) &&
                      bytes.Promise(promised, frames, YAW_BYTES) &&
                      bytes.Promise(promised, static_cast<uint64>(c.translations), frames * TRANSLATION_BYTES) &&
                      bytes.Promise(promised, static_cast<uint64>(c.rotations), frames * ROTATION_BYTES) &&
                      bytes.Promise(promised, static_cast<uint64>(c.actions), ACTION_BYTES);
    if (!fits) error = "the file ends before the data its counts announce";
    return fits;
}

bool ReadTrackTable(qelAnimBytes& bytes, const animCounts_t& c, qelArray<int16>& translation,
                    qelArray<int16>& rotation, qelStr& error) {
    SetLength(translation, static_cast<uint32>(c.nodes));
    SetLength(rotation, static_cast<uint32>(c.nodes));
    // Surplus entries are still read, which leaves the position at the base poses that follow the
    // table.
    for (int32 entry = 0; entry < c.entries; entry++) {
        const int16 t = bytes.S16();
        const int16 r = bytes.S16();
        // Entries past the node count belong to no node.
        if (entry >= c.nodes) continue;
        // ExpandFrames turns these numbers into offsets without another check, so each must be
        // NO_TRACK or below its track count.
        if (t < NO_TRACK || t >= c.translations || r < NO_TRACK || r >= c.rotations) {
            error = qelStr::Format("node %i names track %i of %i and rotation track %i of %i", entry, t,
                                   c.translations, r, c.rotations);
            return false;
        }
        translation[static_cast<uint32>(entry)] = t;
        rotation[static_cast<uint32>(entry)] = r;
    }
    return true;
}

// Every node's key in every frame, from its tracks or its base pose.
void ExpandFrames(const qelAnimBytes& bytes, anim_s& anim, const qelArray<int16>& translation,
                  const qelArray<int16>& rotation) {
    // Reads at computed offsets and leaves the position at the first translation track; ReadAnim
    // skips the tracks afterwards. All translation tracks come first, then all rotation tracks.
    const uint64 frames = anim.numFrames;
    const uint64 translationStart = bytes.Position();
    const uint64 rotationStart = translationStart + anim.numTranslationTracks * frames * TRANSLATION_BYTES;
    SetLength(anim.frames, anim.numNodes);
    for (uint32 node = 0; node < anim.numNodes; node++) {
        qelArray<animKey_s>& keys = anim.frames[node];
        SetLength(keys, anim.numFrames);
        const animKey_s& base = anim.basePose[node];
        const int16 t = translation[node];
        const int16 r = rotation[node];
        for (uint32 frame = 0; frame < anim.numFrames; frame++) {
            animKey_s& key = keys[frame];
            // Tracks lie one after another, each with its frames in order: in an animation of 10
            // frames, frame 3 of track 2 starts (2 * 10 + 3) * 12 = 276 bytes after the first
            // translation track.
            key.translation = t == NO_TRACK ? base.translation
                                            : bytes.Vec3At(translationStart + (t * frames + frame) * TRANSLATION_BYTES);
            key.rotation = r == NO_TRACK
                               ? base.rotation
                               : Normalised(bytes.QuatAt(rotationStart + (r * frames + frame) * ROTATION_BYTES));
        }
    }
}

// The fields are read in file order and must add up to ACTION_BYTES: 6 bytes of 16-bit values and
// 12 of vector leave 32 for the arguments.
void ReadActions(qelAnimBytes& bytes, anim_s& anim) {
    SetLength(anim.actions, anim.numActions);
    for (animAction_s& action : anim.actions) {
        action.frame = bytes.U16();
        action.type = bytes.U16();
        action.unused = bytes.S16();
        action.vector.x = bytes.Float();
        action.vector.y = bytes.Float();
        action.vector.z = bytes.Float();
        for (float& arg : action.args) arg = bytes.Float();
    }
}

// The keys a file's animations expand to, up to its budget.
struct keyCount_t {
    uint64 keys = 0;
    uint64 budget = 0;
};

bool ReadAnim(qelAnimBytes& bytes, anim_s& anim, keyCount_t& count, qelStr& error) {
    // Past the end the reads would quietly give zeros, so the header's full length is required
    // before any field is read.
    if (bytes.Left() < ANIM_HEADER_BYTES) {
        error = "the file ends inside an animation's header";
        return false;
    }
    anim.id = bytes.S32();
    animCounts_t c;
    c.frames = bytes.S32();
    c.entries = bytes.S32();
    c.nodes = bytes.S32();
    c.translations = bytes.S32();
    c.rotations = bytes.S32();
    c.actions = bytes.S32();
    anim.loopKeyScale = bytes.Float();
    anim.blendIn = bytes.S16();
    anim.blendStartSlope = bytes.S16();
    anim.blendEndSlope = bytes.S16();
    anim.frameRate = bytes.Float();
    anim.loopFrame = bytes.S16();
    if (!std::isfinite(anim.frameRate)) {
        error = "the frame rate is not a finite number";
        return false;
    }
    if (!CheckCounts(bytes, c, error)) return false;
    // The byte check alone does not bound the memory, since a node without tracks still gets a key
    // in every frame. A node costs 32 bytes of table and base pose and a frame 4 bytes of yaw, so
    // 1000 nodes and 1000 frames take 36,000 bytes but expand to a million keys. The total runs
    // over all animations of the file, and is tested before anything is allocated for this one.
    count.keys += static_cast<uint64>(c.nodes) * static_cast<uint64>(c.frames);
    if (count.keys > count.budget) {
        // ParseAnimFile passes the smaller of two limits, so a budget equal to MAX_FILE_KEYS means
        // the limit for one file was the one reached; any other value is what remained of the
        // limit for all loaded animations.
        if (count.budget == qelAnimManager::MAX_FILE_KEYS) {
            error = qelStr::Format("the animations expand to more than %llu keys",
                                   static_cast<unsigned long long>(count.budget));
        } else {
            error = qelStr::Format("the animations expand to more than the %llu keys left of the %llu that all "
                                   "loaded animations may take",
                                   static_cast<unsigned long long>(count.budget),
                                   static_cast<unsigned long long>(qelAnimManager::LoadedKeyLimit()));
        }
        return false;
    }
    anim.numFrames = static_cast<uint32>(c.frames);
    anim.numTrackEntries = static_cast<uint32>(c.entries);
    anim.numNodes = static_cast<uint32>(c.nodes);
    anim.numTranslationTracks = static_cast<uint32>(c.translations);
    anim.numRotationTracks = static_cast<uint32>(c.rotations);
    anim.numActions = static_cast<uint32>(c.actions);
    // Playback indexes frames by the loop frame.
    if (anim.loopFrame >= c.frames) anim.loopFrame = c.frames - 1;

    qelArray<int16> translation, rotation;
    if (!ReadTrackTable(bytes, c, translation, rotation, error)) return false;
    SetLength(anim.basePose, anim.numNodes);
    // The rotation follows the 12 bytes of translation. Both are read relative to the position,
    // which moves on only once the whole key is taken.
    for (animKey_s& key : anim.basePose) {
        key.translation = bytes.Vec3At(bytes.Position());
        key.rotation = Normalised(bytes.QuatAt(bytes.Position() + 12));
        bytes.Skip(KEY_BYTES);
    }
    SetLength(anim.yaw, anim.numFrames);
    for (float& yaw : anim.yaw) yaw = bytes.Float();
    ExpandFrames(bytes, anim, translation, rotation);
    // ExpandFrames did not move the position, so the tracks are passed over here to reach the
    // actions. CheckCounts has shown that these bytes exist, so the skip is not cut short.
    bytes.Skip(static_cast<uint64>(c.frames) *
               (c.translations * TRANSLATION_BYTES + static_cast<uint64>(c.rotations) * ROTATION_BYTES));
    ReadActions(bytes, anim);
    return true;
}

}  // namespace

// On failure the block is left with no animations and no ids, never with the part read so far; on
// success both arrays have the same length and order. Whatever the block held before is dropped at
// once, even if the new data turns out to be unreadable. Bytes after the last animation are
// ignored.
bool qelAnimManager::ParseAnimFile(animBlock_s* block, const uint8* data, uint64 length, qelStr& error,
                                   uint64 keyBudget) {
    block->anims.Empty();
    block->ids.Empty();
    qelAnimBytes bytes(data, length);
    if (length < FILE_HEADER_BYTES) {
        error = "the file ends inside its header";
        return false;
    }
    bytes.S32();  // the version changes nothing in the layout
    // Bounding the count by the file's size keeps a short file from causing a large allocation:
    // 100 bytes leave 92 after the file header, and 92 / 44 allows at most 2 animations.
    const int32 count = bytes.S32();
    // Each animation takes at least its header.
    if (count < 0 || static_cast<uint64>(count) > bytes.Left() / ANIM_HEADER_BYTES) {
        error = qelStr::Format("%i animations cannot be in %llu bytes", count, static_cast<unsigned long long>(length));
        return false;
    }
    SetLength(block->anims, static_cast<uint32>(count));
    SetLength(block->ids, static_cast<uint32>(count));
    keyCount_t keys;
    // The caller's budget can only lower the limit for one file, not raise it.
    keys.budget = keyBudget < MAX_FILE_KEYS ? keyBudget : MAX_FILE_KEYS;
    for (uint32 i = 0; i < static_cast<uint32>(count); i++) {
        anim_s& anim = block->anims[i];
        anim.index = static_cast<int32>(i);
        if (!ReadAnim(bytes, anim, keys, error)) {
            error = qelStr::Format("animation %u: %s", i, error.c_str());
            block->anims.Empty();
            block->ids.Empty();
            return false;
        }
        block->ids[i] = anim.id;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Compared exactly, without a tolerance, so leaving out a track changes no value of the animation
// beyond the sign of a zero.
bool SameTranslation(const animKey_s& a, const animKey_s& b) {
    return a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
           a.translation.z == b.translation.z;
}

bool SameRotation(const animKey_s& a, const animKey_s& b) {
    return a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
           a.rotation.w == b.rotation.w;
}

// A node whose value never leaves its frame-0 key needs no track; node 0
// always has one, since playback takes the root motion from it. A NaN never
// equals anything, so it always gets a track.
qelArray<int16> TrackTable(const anim_s& anim, bool (*same)(const animKey_s&, const animKey_s&)) {
    qelArray<int16> table;
    SetLength(table, anim.numNodes);
    int16 next = 0;
    for (uint32 node = 0; node < anim.numNodes; node++) {
        bool constant = node != 0;
        const qelArray<animKey_s>& keys = anim.frames[node];
        for (uint32 frame = 1; constant && frame < anim.numFrames; frame++) constant = same(keys[frame], keys[0]);
        // With a single frame the loop above compares nothing, so the key is compared with itself:
        // that fails only for a NaN, which then gets its track.
        if (constant && anim.numFrames > 0) constant = same(keys[0], keys[0]);
        // Tracks are numbered in node order. If only node 2 of four is constant, the table reads
        // 0, 1, -1, 2, and WriteAnim must write the tracks in that same order.
        table[node] = constant ? NO_TRACK : next++;
    }
    return table;
}

// Clamped before rounding, so the cast to 16 bits cannot change the value: 40000 becomes 32767.
// Halves round away from zero, 2.5 to 3, and NaN gives 0. The result is the signed value's bit
// pattern, as Write16 takes it.
uint16 ToInt16(float value) {
    if (std::isnan(value)) return 0;
    const float clamped = value < -32768.0f ? -32768.0f : (value > 32767.0f ? 32767.0f : value);
    return static_cast<uint16>(static_cast<int16>(std::lround(clamped)));
}

// Frame 0 is written as the base pose, whatever base pose was loaded, because a node without a
// track gets its value from there when the file is read back. The stored base pose serves only an
// animation without frames.
animKey_s BaseKey(const anim_s& anim, uint32 node) {
    if (anim.numFrames > 0) return anim.frames[node][0];
    return node < anim.basePose.Length() ? anim.basePose[node] : animKey_s();
}

uint32 TrackCount(const qelArray<int16>& table) {
    uint32 count = 0;
    for (int16 entry : table) count += entry != NO_TRACK ? 1 : 0;
    return count;
}

bool WriteKey(qelBinFile& file, const animKey_s& key) {
    return file.WriteVec3(key.translation) && file.WriteFloat(key.rotation.x) && file.WriteFloat(key.rotation.y) &&
           file.WriteFloat(key.rotation.z) && file.WriteFloat(key.rotation.w);
}

bool WriteAction(qelBinFile& file, const animAction_s& action) {
    bool ok = file.Write16(action.frame) && file.Write16(action.type) &&
              file.Write16(static_cast<uint16>(action.unused)) && file.WriteVec3(action.vector);
    // After the first failed write the remaining ones are skipped, and the failure is kept.
    for (float arg : action.args) ok = ok && file.WriteFloat(arg);
    return ok;
}

bool WriteAnim(qelBinFile& file, const anim_s& anim) {
    const qelArray<int16> translation = TrackTable(anim, SameTranslation);
    const qelArray<int16> rotation = TrackTable(anim, SameRotation);
    const uint32 actions = anim.actions.Length();
    // The order must match ReadAnim field for field. The node count is written twice, first as the
    // number of track entries, because the table made here has exactly one entry for each node;
    // surplus entries of a loaded file are not kept. The counts of tracks and actions come from
    // the tables and the array, not from the fields the reader filled.
    bool ok = file.Write32(static_cast<uint32>(anim.id)) && file.Write32(anim.numFrames) &&
              file.Write32(anim.numNodes) && file.Write32(anim.numNodes) && file.Write32(TrackCount(translation)) &&
              file.Write32(TrackCount(rotation)) && file.Write32(actions) && file.WriteFloat(anim.loopKeyScale) &&
              file.Write16(ToInt16(anim.blendIn)) && file.Write16(ToInt16(anim.blendStartSlope)) &&
              file.Write16(ToInt16(anim.blendEndSlope)) && file.WriteFloat(anim.frameRate) &&
              file.Write16(ToInt16(static_cast<float>(anim.loopFrame)));
    for (uint32 node = 0; ok && node < anim.numNodes; node++) {
        ok = file.Write16(static_cast<uint16>(translation[node])) && file.Write16(static_cast<uint16>(rotation[node]));
    }
    for (uint32 node = 0; ok && node < anim.numNodes; node++) ok = WriteKey(file, BaseKey(anim, node));
    for (uint32 frame = 0; ok && frame < anim.numFrames; frame++) {
        // A yaw is written for every frame even if the array is shorter, since the reader expects
        // as many as there are frames; the rest are 0.
        ok = file.WriteFloat(frame < anim.yaw.Length() ? anim.yaw[frame] : 0.0f);
    }
    // Translations and rotations need separate passes, as the reader expects every translation
    // track before the first rotation track.
    for (uint32 node = 0; ok && node < anim.numNodes; node++) {
        if (translation[node] == NO_TRACK) continue;
        for (uint32 frame = 0; ok && frame < anim.numFrames; frame++) ok = file.WriteVec3(anim.frames[node][frame].translation);
    }
    for (uint32 node = 0; ok && node < anim.numNodes; node++) {
        if (rotation[node] == NO_TRACK) continue;
        for (uint32 frame = 0; ok && frame < anim.numFrames; frame++) {
            const qelQuat& q = anim.frames[node][frame].rotation;
            ok = file.WriteFloat(q.x) && file.WriteFloat(q.y) && file.WriteFloat(q.z) && file.WriteFloat(q.w);
        }
    }
    for (uint32 i = 0; ok && i < actions; i++) ok = WriteAction(file, anim.actions[i]);
    return ok;
}

}  // namespace

bool qelAnimManager::WriteAnimFile(const animBlock_s* block, const char* path) {
    if (!block) return false;
    qelBinFile file;
    if (!file.Create(path)) return false;
    bool ok = file.Write32(static_cast<uint32>(FILE_VERSION)) && file.Write32(block->anims.Length());
    for (uint32 i = 0; ok && i < block->anims.Length(); i++) ok = WriteAnim(file, block->anims[i]);
    // A full disk is often first told at the close, when stdio hands over the rest.
    return file.CloseWritten() && ok;
}
