// A live particle's record in a save game, and its return to the live list
// once every object of the save has been read.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/blockArchive.h"
#include "game/particles/particle.h"
#include "game/particles/particleFileReader.h"
#include "game/particles/particleManager.h"
#include "game/saves/saveManager.h"
#include "game/trail/trail.h"
#include "game/trail/trailManager.h"
#include "game/world/world.h"
#include "renderer/material.h"
#include "system/system.h"

namespace {

void WriteFloats(qelBlockArchive& archive, const float* values, int32 count) {
    archive.AddBlock(values, count * static_cast<int32>(sizeof(float)));
}

// A short or absent block marks the whole archive as failed and zeroes the values, so the caller
// can read on and check for failure once at the end. A longer block is accepted and its surplus
// ignored.
void ReadFloats(qelBlockArchive& archive, float* values, int32 count) {
    int32 size = 0;
    const uint8* block = archive.GetNextBlock(&size);
    const int32 bytes = count * static_cast<int32>(sizeof(float));
    if (!block || size < bytes) {
        archive.FailLoad(qelStr::Format("block %d is shorter than its %d bytes", archive.GetCursor(), bytes));
        std::memset(values, 0, static_cast<size_t>(bytes));
        return;
    }
    std::memcpy(values, block, static_cast<size_t>(bytes));
}

bool ReadFlag(qelBlockArchive& archive) {
    int32 value = 0;
    archive.ReadNext(value);
    // Only an exact 1 counts as set; any other number reads as false.
    return value == 1;
}

uint64 ReadID(qelBlockArchive& archive) {
    uint64 id = 0;
    archive.ReadNext(id);
    return id;
}

// A pointer means nothing in the next run, so the definition is saved as its position in the
// file's list. -1 stands for none, and FindDefinition refuses it on loading.
int64 DefinitionIndex(const qelParticle& particle) {
    const prtFile_s* file = particle.m_pFile;
    if (!file || !particle.m_pInfo || file->particle.Length() == 0) return -1;
    const int64 index = particle.m_pInfo - &file->particle[0];
    return index >= 0 && index < static_cast<int64>(file->particle.Length()) ? index : -1;
}

}  // namespace

// Blocks carry no names: Deserialize must read them in this same order and with matching sizes, so
// a change to one needs the same change in the other.
void qelParticle::Serialize(qelBlockArchive& archive) {
    qelGameObject::Serialize(archive);
    qelSaveManager::WriteObjectLink(archive, m_parentParticle.Get());
    qelSaveManager::WriteObjectLink(archive, m_owner.Get());
    qelSaveManager::WriteObjectLink(archive, m_pickupActor.Get());
    archive.Write(DefinitionIndex(*this));
    archive.WriteString(m_pFile ? m_pFile->name.c_str() : "");
    archive.Write(static_cast<int32>(m_bAnimating ? 1 : 0));
    archive.Write(static_cast<int32>(m_bRestart ? 1 : 0));
    archive.Write(m_delay);
    for (const qelVec3* v : {&m_direction, &m_scaleGrowth, &m_angles, &m_angleSpeed}) archive.Write(*v);
    archive.Write(m_speed);
    archive.Write(m_rotation);
    archive.Write(m_parentVelocity);
    archive.Write(m_spawnOffset);
    // Regions are saved by index, and an index outside the world's list loads as no region.
    archive.Write(g_pWorld->RegionIndex(m_pRegion));
    WriteFloats(archive, m_white, 4);
    WriteFloats(archive, m_black, 4);
    WriteFloats(archive, m_orientation.m, 16);
    // The keys travel with the matrix they vouch for. Saved without it, a matching key after
    // loading would keep a matrix that was never built.
    for (const float* key : {m_floorKey, m_ceilingKey, m_rotationKey}) WriteFloats(archive, key, 4);
    archive.Write(m_velocity);
    for (const float* pair : {m_swayPhase, m_swayFrequency, m_swayAmplitude}) WriteFloats(archive, pair, 2);
    archive.Write(m_instances);
    archive.Write(m_life);
    archive.Write(m_spriteFrame);
    archive.Write(m_frameCounter);
    for (float value : {m_viewDistance, m_emitCounter, m_settle, m_gravity}) archive.Write(value);
    // Widened to four bytes, low byte first on a little-endian machine: -4 is stored as FC FF FF
    // FF, and its first byte alone gives -4 again.
    archive.Write(static_cast<int32>(m_attachCode));
    archive.Write(m_flags);
    archive.Write(m_stickOffset);
    archive.Write(m_prevOrigin);
    archive.Write(m_ownerPlayer);
    m_clip.Serialize(archive);
    archive.Write(m_lastVelocity);
    qelBlockArchive trails(qelBlockArchive::NEW);
    // The list is a ring with m_trails as its head, so the walk ends on returning there, and an
    // empty list writes an empty nested archive.
    for (qelGameObjectNode* node = m_trails.next; node != &m_trails; node = node->next) trails.Write(node->owner->objID);
    archive.AddArchive(trails);
    archive.Write(m_weaponID);
    archive.Write(static_cast<int32>(m_joint));
}

// All blocks are read first, then the particle is judged, and only an accepted one registers links
// and joins the pending queue. A refused particle therefore leaves no link behind.
void qelParticle::Deserialize(qelBlockArchive& archive) {
    qelGameObject::Deserialize(archive);
    const uint64 parentID = ReadID(archive);
    const uint64 ownerID = ReadID(archive);
    const uint64 pickupID = ReadID(archive);
    int64 definitionIndex = -1;
    archive.ReadNext(definitionIndex);
    qelStr fileName;
    archive.ReadNextString(fileName);
    m_bAnimating = ReadFlag(archive);
    m_bRestart = ReadFlag(archive);
    archive.ReadNext(m_delay);
    for (qelVec3* v : {&m_direction, &m_scaleGrowth, &m_angles, &m_angleSpeed}) archive.ReadNext(*v);
    archive.ReadNext(m_speed);
    archive.ReadNext(m_rotation);
    archive.ReadNext(m_parentVelocity);
    archive.ReadNext(m_spawnOffset);
    int32 region = -1;
    archive.ReadNext(region);
    m_pRegion = region >= 0 && static_cast<uint32>(region) < g_pWorld->m_regions.Length()
                    ? &g_pWorld->m_regions[static_cast<uint32>(region)]
                    : nullptr;
    ReadFloats(archive, m_white, 4);
    ReadFloats(archive, m_black, 4);
    ReadFloats(archive, m_orientation.m, 16);
    for (float* key : {m_floorKey, m_ceilingKey, m_rotationKey}) ReadFloats(archive, key, 4);
    archive.ReadNext(m_velocity);
    for (float* pair : {m_swayPhase, m_swayFrequency, m_swayAmplitude}) ReadFloats(archive, pair, 2);
    archive.ReadNext(m_instances);
    archive.ReadNext(m_life);
    archive.ReadNext(m_spriteFrame);
    archive.ReadNext(m_frameCounter);
    for (float* value : {&m_viewDistance, &m_emitCounter, &m_settle, &m_gravity}) archive.ReadNext(*value);
    // The code is a byte: the first byte of its block.
    archive.ReadNext(m_attachCode);
    archive.ReadNext(m_flags);
    archive.ReadNext(m_stickOffset);
    archive.ReadNext(m_prevOrigin);
    archive.ReadNext(m_ownerPlayer);
    RestoreClip(archive);
    archive.ReadNext(m_lastVelocity);
    qelBlockArchive trails;
    archive.ReadNextArchive(trails);
    archive.ReadNext(m_weaponID);
    int32 joint = -1;
    archive.ReadNext(joint);
    m_joint = static_cast<int16>(joint);
    m_ownerSerial = 0;
    // This one check covers all the reads above, so nothing below works on values from a broken
    // archive.
    if (archive.HasFailed()) return;
    if (const char* field = UnsoundNumber()) {
        g_pSystem->Warning("qelParticle::Deserialize: particle %d of \"%s\": its %s is not a number it can hold; left "
                           "out\n",
                           objID, fileName.c_str(), field);
        Remove();
        return;
    }
    // Runs after the check for finite numbers, because clamping would let a NaN through.
    ClampColours(fileName);
    if (!FindDefinition(fileName, definitionIndex)) {
        g_pSystem->Warning("qelParticle::Deserialize: particle %d of \"%s\" has no definition %lld; left out\n", objID,
                           fileName.c_str(), static_cast<long long>(definitionIndex));
        Remove();
        return;
    }
    // The objects named by these numbers may not have been read yet, so the save manager gets the
    // address of each handle to fill in. 0 means there was no link.
    if (parentID != 0) g_pSaveManager->AddObjectLink(LINK_PARTICLE, &m_parentParticle, parentID);
    if (ownerID != 0) g_pSaveManager->AddObjectLink(LINK_ACTOR, &m_owner, ownerID);
    if (pickupID != 0) g_pSaveManager->AddObjectLink(LINK_ACTOR, &m_pickupActor, pickupID);
    if (trails.GetBlockCount() > 0) qelGame::cTrailManager->StoreOwnerTrailIds(this, trails);
    qelGame::cParticleManager->AddPending(this);
}

// The clip record's material is saved by its number (0 for none), which
// names a material of this run; the collider and platform stay null.
void qelParticle::RestoreClip(qelBlockArchive& archive) {
    // The record is read twice: once as a nested archive to get at the material number, then, with
    // the cursor put back, by the clip itself, which leaves the cursor where the remaining fields
    // begin.
    const int32 at = archive.GetCursor();
    qelBlockArchive record;
    const bool present = archive.ReadNextArchive(record);
    archive.SetCursor(at);
    if (!m_clip.Deserialize(archive) || !present) return;
    int32 number = 0;
    // Tied to the layout of the clip record: a block added or moved near its end would make this
    // read something other than the material number.
    record.SetCursor(qelClipInfo::SAVED_BLOCKS - 2);
    // Numbers are stored one higher than the serial to keep 0 free for no material, so a stored 1
    // means serial 0.
    if (record.ReadNext(number) && number > 0) m_clip.pMaterial = g_materialManager.FindMaterialBySerial(number - 1);
}

// A save is outside input: a number no tick would make is refused before
// the tick's arithmetic meets it (the life is turned into an int32).
const char* qelParticle::UnsoundNumber() const {
    struct field_t {
        const char* name;
        const float* values;
        int32 count;
    };
    // Each vector is walked from the address of its x, which relies on its components lying next
    // to each other. A new float in the record needs a row here, or it is loaded unchecked.
    const field_t fields[] = {
        {"origin", &vOrigin.x, 3},
        {"scale", &vScale.x, 3},
        {"delay", &m_delay, 1},
        {"direction", &m_direction.x, 3},
        {"scale growth", &m_scaleGrowth.x, 3},
        {"rotation", &m_angles.x, 3},
        {"rotation speed", &m_angleSpeed.x, 3},
        {"speed", &m_speed, 1},
        {"spawn rotation", &m_rotation.x, 4},
        {"parent velocity", &m_parentVelocity.x, 3},
        {"spawn offset", &m_spawnOffset.x, 3},
        {"white colour", m_white, 4},
        {"black colour", m_black, 4},
        {"orientation", m_orientation.m, 16},
        {"floor key", m_floorKey, 4},
        {"ceiling key", m_ceilingKey, 4},
        {"rotation key", m_rotationKey, 4},
        {"velocity", &m_velocity.x, 3},
        {"sway phase", m_swayPhase, 2},
        {"sway frequency", m_swayFrequency, 2},
        {"sway amplitude", m_swayAmplitude, 2},
        {"life", &m_life, 1},
        {"view distance", &m_viewDistance, 1},
        {"emit counter", &m_emitCounter, 1},
        {"settle", &m_settle, 1},
        {"gravity", &m_gravity, 1},
        {"stick offset", &m_stickOffset.x, 3},
        {"previous origin", &m_prevOrigin.x, 3},
        {"last velocity", &m_lastVelocity.x, 3},
    };
    for (const field_t& field : fields) {
        for (int32 i = 0; i < field.count; i++) {
            // The name of the first bad field is returned for the warning. It is a string literal,
            // so it outlives this table.
            if (!std::isfinite(field.values[i])) return field.name;
        }
    }
    // A life is frames plus a random part of at most as many again.
    if (std::fabs(m_life) > 2.0f * static_cast<float>(qelParticleFileReader::MAX_LIFE_FRAMES)) return "life";
    return nullptr;
}

// Colours and their alpha are fractions of full intensity.
void qelParticle::ClampColours(const qelStr& fileName) {
    bool clamped = false;
    for (float* colour : {m_white, m_black}) {
        for (int32 i = 0; i < 4; i++) {
            const float value = std::clamp(colour[i], 0.0f, 1.0f);
            // Compared before the value is stored back; afterwards the difference would be gone.
            // One warning covers all eight components.
            clamped = clamped || value != colour[i];
            colour[i] = value;
        }
    }
    if (clamped) {
        g_pSystem->Warning("qelParticle::Deserialize: particle %d of \"%s\": colours outside 0..1 are clamped\n", objID,
                           fileName.c_str());
    }
}

// The file is read again by name when this run has not read it; a file that
// no longer holds the index (or no longer loads) leaves the particle without.
bool qelParticle::FindDefinition(const qelStr& fileName, int64 index) {
    // Cleared first, so each failing return leaves the particle with neither file nor definition.
    m_pFile = nullptr;
    m_pInfo = nullptr;
    if (fileName.Length() == 0) return false;
    prtFile_s* file = qelGame::cParticleManager->Load(fileName.c_str());
    // Compared at 64 bits before the cast below, which would otherwise cut a huge index down to
    // one that seems valid.
    if (index < 0 || index >= static_cast<int64>(file->particle.Length())) return false;
    m_pFile = file;
    m_pInfo = &file->particle[static_cast<uint32>(index)];
    m_spriteFrames = m_pInfo->spriteFrames;
    // The definition may have fewer frames now than when the game was saved: with 8 frames, a
    // saved frame 8 restarts at 0. The minimum of 1 keeps frame 0 valid for a definition with no
    // frames.
    if (m_spriteFrame < 0 || m_spriteFrame >= std::max<int32>(m_spriteFrames, 1)) m_spriteFrame = 0;
    return true;
}

// ---------------------------------------------------------------------------
// The manager's side

void qelParticleManager::AddPending(qelParticle* particle) {
    m_pending.Push(particle);
    // The flag mirrors membership in the queue and lets ForgetPending return at once for the
    // particles that aren't in it.
    particle->m_bPendingRelink = true;
}

// The queue holds plain pointers, so a particle destroyed before relinking has to be taken out, or
// RelinkLoadedParticles would follow a dangling one.
void qelParticleManager::ForgetPending(qelParticle* particle) {
    if (!particle->m_bPendingRelink) return;
    particle->m_bPendingRelink = false;
    for (uint32 i = 0; i < m_pending.Length(); i++) {
        if (m_pending[i] != particle) continue;
        m_pending.Remove(i);
        return;
    }
}

void qelParticleManager::RelinkLoadedParticles() {
    for (qelParticle* particle : m_pending) {
        // Cleared before the linking calls, so a ForgetPending for this particle during them
        // returns early and doesn't alter the list being walked.
        particle->m_bPendingRelink = false;
        LinkParticle(particle);
        // The live count isn't in the particle's record, so each restored particle adds itself to
        // its definition here.
        if (particle->m_pInfo) particle->m_pInfo->aliveCount++;
        qelGame::cTrailManager->RelinkOwnerTrails(particle);
    }
    m_pending.Empty();
}

void qelParticleManager::EmptyPool() {
    qelStack<qelParticle*>& pool = Pool();
    // The pool owns its particles: they are deleted one by one while the list is intact, and only
    // then is the list's storage released.
    for (qelParticle** particle = pool.Begin(); particle != pool.End(); ++particle) delete *particle;
    pool.Free();
}
