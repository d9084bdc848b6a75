// The puppet's save form: 43 blocks after the actor's own, in field order,
// the timed effects, view springs, postures, jump pad and death cinematics
// as nested archives. Saves are outside input: a block the puppet cannot
// hold fails the load, naming the block, before anything points outside
// the world.

#include <cmath>

#include "core/blockArchive.h"
#include "game/player/puppetMoveSnapshot.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"

namespace {

// Numbered from 1, as the save's table numbers them.
enum puppetSaveBlock_t : int32 {
    // The numbers serve only to name blocks in failure messages; the blocks themselves are read
    // one after another from the cursor. Gaps are runs: 18 and 19 are spareA and spareB, 26 to 32
    // the seven view springs, 35 to 38 the four postures. Moving a write in Serialize needs the
    // same move in ReadSaveBlocks and here.
    BLOCK_PLAYER_FLAGS = 1,
    BLOCK_CLIMB_HAND = 16,
    BLOCK_PITCH_KICK = 17,
    BLOCK_LEDGE_TARGET = 20,
    BLOCK_LEDGE_PROGRESS = 21,
    BLOCK_BURNING = 24,
    BLOCK_BORE = 25,
    BLOCK_SPRINGS = 26,
    BLOCK_STATE = 33,
    BLOCK_SPARE_C = 34,
    BLOCK_POSTURES = 35,
    BLOCK_WALK_SPEEDS = 39,
    BLOCK_JUMP_PAD = 40,
    BLOCK_DEATH_VIEW = 41,
    BLOCK_DEATH_TICK = 42,
    BLOCK_DEATH_CINEMATICS = 43,
};

// Eight speeds, four permissions and six accelerations. A field added to one of the tables below
// needs this count raised too, or the reader refuses what the writer produced.
constexpr int32 POSTURE_BLOCKS = 18;
constexpr int32 SPRING_BLOCKS = 6;
constexpr int32 TIMED_EFFECT_BLOCKS = 3;
constexpr int32 JUMP_PAD_BLOCKS = 4;
// The highest state a save may hold. The failure message in ReadSaveBlocks spells the range out as
// text and has to follow a change here.
constexpr uint8 LAST_STATE = PS_JUMPPAD;

// Blocks 2 to 15 are the motion floats; 21 to 23 run from ledgeProgress
// to speedScale.
constexpr float qelPuppet::*SCALE_FIELDS[] = {&qelPuppet::ledgeProgress, &qelPuppet::jumpScale,
                                              &qelPuppet::speedScale};
// The order of this table and the ones below is the save format. The entries within a table are
// the same size, so swapping two would load old saves without any failure but with the values
// exchanged.
constexpr float playerMoveDef_t::*POSTURE_SPEEDS[] = {
    &playerMoveDef_t::frontspeed, &playerMoveDef_t::backspeed, &playerMoveDef_t::sidespeed,
    &playerMoveDef_t::bobspeed,   &playerMoveDef_t::viewHeight, &playerMoveDef_t::minPitch,
    &playerMoveDef_t::maxPitch,   &playerMoveDef_t::turnFactor,
};
constexpr bool playerMoveDef_t::*POSTURE_PERMISSIONS[] = {
    &playerMoveDef_t::bAllowThrust, &playerMoveDef_t::bAllowCrouch, &playerMoveDef_t::bAllowJump,
    &playerMoveDef_t::bAllowClimb,
};
constexpr float playerMoveDef_t::*POSTURE_ACCELERATIONS[] = {
    &playerMoveDef_t::frontaccel,   &playerMoveDef_t::backaccel,   &playerMoveDef_t::sideaccel,
    &playerMoveDef_t::frontdeaccel, &playerMoveDef_t::backdeaccel, &playerMoveDef_t::sidedeaccel,
};
constexpr float qelViewSpring::*SPRING_FIELDS[] = {
    &qelViewSpring::position, &qelViewSpring::velocity,        &qelViewSpring::output,
    &qelViewSpring::damping,  &qelViewSpring::velocityDivisor, &qelViewSpring::followDivisor,
};

// Flags are saved as whole int32 blocks, which is the size ReadFlag asks for.
int32 Flag(bool value) { return value ? 1 : 0; }

void WriteTimedEffect(qelBlockArchive& archive, const puppetTimedEffect_t& effect) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.Write(effect.seconds);
    // A pointer means nothing in a later run, so the source is saved as a link ID and turned back
    // into an object through the save manager.
    nested.Write(qelGameObject::LinkID(effect.source.Get()));
    nested.Write(effect.sourceID);
    archive.AddArchive(nested);
}

void WriteSpring(qelBlockArchive& archive, const qelViewSpring& spring) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    for (float qelViewSpring::*field : SPRING_FIELDS) nested.Write(spring.*field);
    archive.AddArchive(nested);
}

void WritePosture(qelBlockArchive& archive, const playerMoveDef_t& posture) {
    // Speeds, then permissions, then accelerations: ReadPosture walks the same tables in the same
    // order.
    qelBlockArchive nested(qelBlockArchive::NEW);
    for (float playerMoveDef_t::*field : POSTURE_SPEEDS) nested.Write(posture.*field);
    for (bool playerMoveDef_t::*field : POSTURE_PERMISSIONS) nested.Write(Flag(posture.*field));
    for (float playerMoveDef_t::*field : POSTURE_ACCELERATIONS) nested.Write(posture.*field);
    archive.AddArchive(nested);
}

// -1 stands for no region, and is also written when there is no world to number it. ReadJumpPad
// accepts it as null.
int32 RegionNumber(const qelRegion* region) { return region && g_pWorld ? g_pWorld->RegionIndex(region) : -1; }

// Reads blocks of one archive, failing the outer one with the block's number.
class qelPuppetSaveReader {
public:
    explicit qelPuppetSaveReader(qelBlockArchive& outer) : m_outer(outer) {}

    bool Fail(int32 block, const char* what) {
        // Only the first failure is recorded, so the message names the block where the trouble
        // began. The result is always false, which lets callers fail and return in one statement.
        if (!m_outer.HasFailed()) m_outer.FailLoad(qelStr::Format("puppet block %d: %s", block, what));
        return false;
    }

    // The archive's own failure would name its raw index: the size is
    // checked first so that the message names the save's block.
    template <typename T>
    bool Read(qelBlockArchive& archive, int32 block, T& out) {
        int32 size = 0;
        if (!TakeNext(archive, block, size)) return false;
        // Only a short block is refused; one larger than the type passes this test.
        if (size < static_cast<int32>(sizeof(T))) return Fail(block, "missing or too short");
        archive.ReadNext(out);
        return !archive.HasFailed();
    }

    bool ReadFlag(qelBlockArchive& archive, int32 block, bool& out) {
        int32 value = 0;
        if (!Read(archive, block, value)) return false;
        // Anything other than 1 reads as false and does not fail the load.
        out = value == 1;
        return true;
    }

    // A nested archive of exactly count blocks.
    bool ReadNested(int32 block, int32 count, qelBlockArchive& out) {
        int32 size = 0;
        if (!TakeNext(m_outer, block, size)) return false;
        qelBlockArchive nested(m_outer.GetBlock(m_outer.GetCursor() + 1), size);
        if (!nested.IsValid()) {
            return Fail(block, qelStr::Format("not a nested archive (%s)", nested.GetError()));
        }
        // The archive is handed over before its count is checked, so after a failure out may hold
        // it; callers go by the return value.
        out = std::move(nested);
        if (out.GetBlockCount() != count) {
            return Fail(block, qelStr::Format("holds %d blocks, not %d", out.GetBlockCount(), count));
        }
        return true;
    }

    bool ReadString(qelBlockArchive& archive, int32 block, qelStr& out) {
        if (!archive.ReadNextString(out)) return Fail(block, "a text without its terminating NUL");
        return true;
    }

private:
    // The size of the block after the cursor, false when there is none.
    bool TakeNext(qelBlockArchive& archive, int32 block, int32& size) {
        // The cursor stands on the last block read. With 5 blocks and the cursor on 4, the next
        // would be 5, which does not exist. The cursor is not moved here.
        const int32 next = archive.GetCursor() + 1;
        if (next >= archive.GetBlockCount()) return Fail(block, "missing or too short");
        archive.GetBlockOffset(next, &size);
        return true;
    }

    // A reference, so the reader must not outlive the archive it was made for.
    qelBlockArchive& m_outer;
};

bool ReadTimedEffect(qelPuppetSaveReader& reader, int32 block, puppetTimedEffect_t& effect) {
    qelBlockArchive nested;
    if (!reader.ReadNested(block, TIMED_EFFECT_BLOCKS, nested)) return false;
    uint64 sourceLink = 0;
    // The reads run left to right and stop at the first failure, matching the order in which
    // WriteTimedEffect wrote the three values.
    if (!reader.Read(nested, block, effect.seconds) || !reader.Read(nested, block, sourceLink) ||
        !reader.Read(nested, block, effect.sourceID)) {
        return false;
    }
    // Drops whatever source the effect had, so a save without one leaves none behind.
    effect.source.Release();
    // The object may not be loaded yet. The save manager is given the address of the handle and
    // the ID, and 0 means there was no source.
    if (sourceLink != 0 && g_pSaveManager) g_pSaveManager->AddObjectLink(LINK_ACTOR, &effect.source, sourceLink);
    return true;
}

bool ReadSpring(qelPuppetSaveReader& reader, int32 block, qelViewSpring& spring) {
    qelBlockArchive nested;
    if (!reader.ReadNested(block, SPRING_BLOCKS, nested)) return false;
    // Fields are filled as they are read, so a failure partway leaves the earlier ones changed.
    for (float qelViewSpring::*field : SPRING_FIELDS) {
        if (!reader.Read(nested, block, spring.*field)) return false;
    }
    return true;
}

bool ReadPosture(qelPuppetSaveReader& reader, int32 block, playerMoveDef_t& posture) {
    qelBlockArchive nested;
    if (!reader.ReadNested(block, POSTURE_BLOCKS, nested)) return false;
    for (float playerMoveDef_t::*field : POSTURE_SPEEDS) {
        if (!reader.Read(nested, block, posture.*field)) return false;
    }
    for (bool playerMoveDef_t::*field : POSTURE_PERMISSIONS) {
        if (!reader.ReadFlag(nested, block, posture.*field)) return false;
    }
    for (float playerMoveDef_t::*field : POSTURE_ACCELERATIONS) {
        if (!reader.Read(nested, block, posture.*field)) return false;
    }
    return true;
}

bool ReadJumpPad(qelPuppetSaveReader& reader, puppetJumpPad_t& pad) {
    qelBlockArchive nested;
    if (!reader.ReadNested(BLOCK_JUMP_PAD, JUMP_PAD_BLOCKS, nested)) return false;
    int32 region = -1;
    if (!reader.Read(nested, BLOCK_JUMP_PAD, pad.progress) || !reader.Read(nested, BLOCK_JUMP_PAD, region)) {
        return false;
    }
    // Without a world the count is 0, and only -1 gets through. With 40 regions, -1 to 39 do.
    const int32 count = g_pWorld ? static_cast<int32>(g_pWorld->m_regions.Length()) : 0;
    // Must come before the index is used below, because the number comes straight from the save.
    if (region < -1 || region >= count) return reader.Fail(BLOCK_JUMP_PAD, "pad region outside -1 and the region count");
    pad.region = region >= 0 ? &g_pWorld->m_regions[static_cast<uint32>(region)] : nullptr;
    return reader.Read(nested, BLOCK_JUMP_PAD, pad.start) && reader.Read(nested, BLOCK_JUMP_PAD, pad.targetYaw);
}

}  // namespace

// Writes the actor's blocks, then the puppet's own. The order of these calls is the numbering in
// puppetSaveBlock_t, and ReadSaveBlocks has to mirror it call by call.
void qelPuppet::Serialize(qelBlockArchive& archive) {
    qelActor::Serialize(archive);
    archive.Write(PlayerFlags);
    for (float qelPuppet::*field : PUPPET_MOTION_FIELDS) archive.Write(this->*field);
    archive.Write(Flag(climbHand));
    archive.Write(pitchKick);
    archive.Write(spareA);
    archive.Write(spareB);
    archive.Write(ledgeTarget);
    for (float qelPuppet::*field : SCALE_FIELDS) archive.Write(this->*field);
    WriteTimedEffect(archive, burning);
    WriteTimedEffect(archive, bore);
    for (const qelViewSpring& spring : viewSprings) WriteSpring(archive, spring);
    // Widened from a byte to int32, which is the type read back and range-checked.
    archive.Write(static_cast<int32>(state));
    archive.Write(spareC);
    for (const playerMoveDef_t* posture : {&standingDef, &crouchingDef, &swimmingDef, &activeDef}) {
        WritePosture(archive, *posture);
    }
    const float speeds[4] = {forwardSpeed, backwardSpeed, rightSpeed, leftSpeed};
    // The four speeds form a single block of 16 bytes, in the order forward, backward, right,
    // left.
    archive.Write(speeds);
    qelBlockArchive pad(qelBlockArchive::NEW);
    pad.Write(jumpPad.progress);
    pad.Write(RegionNumber(jumpPad.region));
    pad.Write(jumpPad.start);
    pad.Write(jumpPad.targetYaw);
    archive.AddArchive(pad);
    archive.Write(deathViewRotation);
    archive.Write(deathTick);
    qelBlockArchive cinematics(qelBlockArchive::NEW);
    // The names carry no count of their own. The reader expects exactly NUM_DEATH_CINEMATICS of
    // them.
    for (const qelStr& name : deathCinematics) cinematics.WriteString(name);
    archive.AddArchive(cinematics);
}

// A restored puppet is not spawned again: its mode table and handlers are
// bound once its components and fields are back.
void qelPuppet::Deserialize(qelBlockArchive& archive) {
    qelActor::Deserialize(archive);
    // The actor's part must have loaded first, as the puppet's blocks follow on from its cursor.
    if (archive.HasFailed() || !ReadSaveBlocks(archive)) return;
    // OnSpawn is skipped when the world or movement component is absent, even though the fields
    // have loaded.
    if (!m_pWorldComponent || !m_pMovementComponent) return;
    OnSpawn();
}

// Reads the blocks in the order Serialize wrote them and stops at the first bad one. Fields read
// up to then keep their new values, so after false the puppet is partly loaded and Deserialize
// does not go on to spawn it.
bool qelPuppet::ReadSaveBlocks(qelBlockArchive& archive) {
    qelPuppetSaveReader reader(archive);
    int32 block = BLOCK_PLAYER_FLAGS;
    if (!reader.Read(archive, block++, PlayerFlags)) return false;
    // Fourteen floats take the counter from 2 through 15, which leaves the climb hand at 16.
    for (float qelPuppet::*field : PUPPET_MOTION_FIELDS) {
        if (!reader.Read(archive, block++, this->*field)) return false;
    }
    if (!reader.ReadFlag(archive, BLOCK_CLIMB_HAND, climbHand)) return false;
    if (!reader.Read(archive, BLOCK_PITCH_KICK, pitchKick) || !reader.Read(archive, BLOCK_PITCH_KICK + 1, spareA) ||
        !reader.Read(archive, BLOCK_PITCH_KICK + 2, spareB) || !reader.Read(archive, BLOCK_LEDGE_TARGET, ledgeTarget)) {
        return false;
    }
    block = BLOCK_LEDGE_PROGRESS;
    for (float qelPuppet::*field : SCALE_FIELDS) {
        if (!reader.Read(archive, block++, this->*field)) return false;
    }
    if (!ReadTimedEffect(reader, BLOCK_BURNING, burning) || !ReadTimedEffect(reader, BLOCK_BORE, bore)) return false;
    for (int32 i = 0; i < NUM_VIEW_SPRINGS; i++) {
        if (!ReadSpring(reader, BLOCK_SPRINGS + i, viewSprings[i])) return false;
    }
    int32 savedState = 0;
    if (!reader.Read(archive, BLOCK_STATE, savedState)) return false;
    // Checked as an int32, before narrowing: 256 would otherwise turn into 0 and pass as a valid
    // state.
    if (savedState < 0 || savedState > LAST_STATE) return reader.Fail(BLOCK_STATE, "not a movement state (0 to 9)");
    if (!reader.Read(archive, BLOCK_SPARE_C, spareC)) return false;
    playerMoveDef_t* postures[] = {&standingDef, &crouchingDef, &swimmingDef, &activeDef};
    // The array above follows Serialize's order, so index 0 is block 35 and index 3 is block 38.
    for (int32 i = 0; i < 4; i++) {
        if (!ReadPosture(reader, BLOCK_POSTURES + i, *postures[i])) return false;
    }
    float speeds[4] = {};
    if (!reader.Read(archive, BLOCK_WALK_SPEEDS, speeds)) return false;
    forwardSpeed = speeds[0];
    backwardSpeed = speeds[1];
    rightSpeed = speeds[2];
    leftSpeed = speeds[3];
    if (!ReadJumpPad(reader, jumpPad)) return false;
    if (!reader.Read(archive, BLOCK_DEATH_VIEW, deathViewRotation) ||
        !reader.Read(archive, BLOCK_DEATH_TICK, deathTick)) {
        return false;
    }
    qelBlockArchive cinematics;
    if (!reader.ReadNested(BLOCK_DEATH_CINEMATICS, NUM_DEATH_CINEMATICS, cinematics)) return false;
    for (qelStr& name : deathCinematics) {
        if (!reader.ReadString(cinematics, BLOCK_DEATH_CINEMATICS, name)) return false;
    }
    // Set only once the last block has been read, so a failed load does not switch the puppet to
    // the saved state. The range check above makes the cast exact.
    state = static_cast<uint8>(savedState);
    return true;
}
