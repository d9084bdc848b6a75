// The weapon's save form: after the actor's blocks, 29 blocks of its own in
// field order, the two sway springs as nested archives. Saves of 1.5.0 lack
// the alternate snipe particle (block 16). A save is outside input: a block
// too short, a player number outside the records, a state the machine does
// not know or a sound name without its NUL fails the load, naming the block.

#include <cstring>

#include "core/blockArchive.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/saves/saveManager.h"

namespace {

// Numbered from 1, in the order they are written.
enum weaponSaveBlock_t : int32 {
    // The numbers are not written to the save; they only name a block in an error. Blocks are read
    // strictly in sequence, so a new field must take the same place in this list, in Serialize and
    // in Deserialize.
    BLOCK_SPARE_FLOAT = 1,
    BLOCK_PLAYER,
    BLOCK_ROLL_BOB,
    BLOCK_VERTICAL_BOB,
    BLOCK_LANDING_DIP,
    BLOCK_MAX_ROLL,
    BLOCK_STATE,
    BLOCK_OFFSET,
    BLOCK_READY_SOUND,
    BLOCK_SPARE_COUNTER,
    BLOCK_TRACKING_ANGLE,
    BLOCK_AIM,
    BLOCK_PROJECTILE,
    BLOCK_ALT_PROJECTILE,
    BLOCK_SNIPE,
    BLOCK_ALT_SNIPE,
    BLOCK_PROJECTILE_OFFSET,
    BLOCK_ZOOM_PROGRESS,
    BLOCK_ZOOM_AMOUNT,
    BLOCK_SCOPE_OFFSET,
    BLOCK_SCOPE_SCALE,
    BLOCK_SCOPE_AXIS,
    BLOCK_AMMO_CONSUMPTION,
    BLOCK_FLAGS,
    BLOCK_CHAR_MESH,
    BLOCK_SPRING_1,
    BLOCK_SPRING_2,
    BLOCK_PRIORITY,
    BLOCK_FIRE_TICK,
};

// Upper bound for a loaded state, checked in Deserialize before the value is narrowed to a byte.
constexpr int32 MAX_STATE = 7;
// Must equal the number of floats in WriteSpring's list and in ReadSpring's field table.
constexpr int32 SPRING_BLOCKS = 6;

// Saves before 1.5.1 have no alternate snipe particle.
bool HasAltSnipe(const int32 version[3]) {
    const int32 first[3] = {1, 5, 1};
    // The first part that differs decides, major before minor before patch: 1.5.0 differs at the
    // last part, 0 against 1, and gives false; 1.6.0 is settled at the middle part and gives true.
    // Equal versions fall out of the loop and count as having the block.
    for (int32 i = 0; i < 3; i++) {
        if (version[i] != first[i]) return version[i] > first[i];
    }
    return true;
}

void WriteVec(qelBlockArchive& archive, const qelVec3& v) {
    // The three floats go out as one block, so a vector uses one block number and ReadVec takes it
    // back with a single Read.
    const float values[3] = {v.x, v.y, v.z};
    archive.Write(values);
}

void WriteSpring(qelBlockArchive& archive, const qelViewSpring& spring) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    // The order of this list is the format: ReadSpring fills its fields by position, with nothing
    // in the blocks to tell damping from velocity.
    for (float value : {spring.position, spring.velocity, spring.output, spring.damping, spring.velocityDivisor,
                        spring.followDivisor}) {
        nested.Write(value);
    }
    archive.AddArchive(nested);
}

class qelWeaponSaveReader {
public:
    explicit qelWeaponSaveReader(qelBlockArchive& archive) : m_archive(archive) {}

    bool Fail(int32 block, const char* what) {
        // The first failure is kept: once the archive has failed, later calls leave its message
        // alone. The result is false in both cases, so a reader can return Fail directly and stop
        // the chain in Deserialize.
        if (!m_archive.HasFailed()) m_archive.FailLoad(qelStr::Format("weapon block %d: %s", block, what));
        return false;
    }

    template <typename T>
    bool Read(int32 block, T& out) {
        // The type of out sets how much is expected, so the variable passed in must match the type
        // Serialize wrote, such as uint8 for the axis and uint16 for the flags.
        if (!m_archive.ReadNext(out)) return Fail(block, "missing or too short");
        return true;
    }

    bool ReadVec(int32 block, qelVec3& out) {
        // Reads into a local first, so a short block leaves the caller's vector as it was.
        float values[3] = {};
        if (!Read(block, values)) return false;
        out = qelVec3(values[0], values[1], values[2]);
        return true;
    }

    bool ReadString(int32 block, qelStr& out) {
        if (!m_archive.ReadNextString(out)) return Fail(block, "a name without its terminating NUL");
        return true;
    }

    bool ReadSpring(int32 block, qelViewSpring& spring) {
        qelBlockArchive nested;
        if (!m_archive.ReadNextArchive(nested)) return Fail(block, "not a nested archive");
        // Checked before any value is read, so a nested archive with more or fewer blocks is
        // refused as a whole and the spring is left untouched.
        if (nested.GetBlockCount() != SPRING_BLOCKS) return Fail(block, "a spring that is not 6 blocks");
        float* fields[SPRING_BLOCKS] = {&spring.position, &spring.velocity,        &spring.output,
                                        &spring.damping,  &spring.velocityDivisor, &spring.followDivisor};
        for (float* field : fields) {
            if (!nested.ReadNext(*field)) return Fail(block, "a spring value that cannot be read");
        }
        return true;
    }

private:
    qelBlockArchive& m_archive;
};

}  // namespace

void qelPlayerWeapon::Serialize(qelBlockArchive& archive) {
    // The actor's blocks come first because Deserialize lets the base class read them before it
    // takes its own.
    qelActor::Serialize(archive);
    archive.Write(spareFloat);
    // A weapon without an owner still writes a number, 0, so the blocks after it keep their
    // places.
    archive.Write(m_pOwner ? m_pOwner->m_id : 0);
    archive.Write(rollBob);
    archive.Write(verticalBob);
    archive.Write(landingDip);
    archive.Write(maxRoll);
    archive.Write(static_cast<int32>(state));
    WriteVec(archive, m_offset);
    archive.WriteString(readySound);
    archive.Write(spareCounter);
    archive.Write(maxTrackingAngle);
    WriteVec(archive, aimDirection);
    archive.Write(projectileParticle);
    archive.Write(altProjectileParticle);
    archive.Write(projectileSnipe);
    archive.Write(altProjectileSnipe);
    WriteVec(archive, projectileOffset);
    archive.Write(m_zoomProgress);
    archive.Write(m_zoomAmount);
    WriteVec(archive, m_scopeOffset);
    WriteVec(archive, m_scopeScale);
    // The casts here and on the flags fix the stored size, which Deserialize mirrors with its
    // uint8 and uint16 locals.
    archive.Write(static_cast<uint8>(m_scopeRotateAxis));
    archive.Write(ammoConsumption);
    archive.Write(static_cast<uint16>(m_weaponFlags));
    archive.Write(charMeshIndex);
    WriteSpring(archive, swaySpring1);
    WriteSpring(archive, swaySpring2);
    archive.Write(priority);
    archive.Write(fireTick);
}

void qelPlayerWeapon::Deserialize(qelBlockArchive& archive) {
    qelActor::Deserialize(archive);
    // The base class may already have failed the load; going on would read the weapon's fields
    // from the wrong place.
    if (archive.HasFailed()) return;
    qelWeaponSaveReader in(archive);
    // These four are read into locals because they need a range check or a conversion before they
    // reach the weapon. The other fields are filled straight from the archive, so a load that
    // fails midway leaves the earlier ones already overwritten.
    int32 playerNumber = 0;
    int32 savedState = 0;
    uint8 axis = 0;
    uint16 flags = 0;
    // && runs left to right and stops at the first false, which keeps the reads in file order and
    // ends them at the first bad block. For an old save the version test skips the alternate snipe
    // read without consuming a block, and altProjectileSnipe keeps the value it had.
    const bool ok =
        in.Read(BLOCK_SPARE_FLOAT, spareFloat) && in.Read(BLOCK_PLAYER, playerNumber) &&
        in.Read(BLOCK_ROLL_BOB, rollBob) && in.Read(BLOCK_VERTICAL_BOB, verticalBob) &&
        in.Read(BLOCK_LANDING_DIP, landingDip) && in.Read(BLOCK_MAX_ROLL, maxRoll) &&
        in.Read(BLOCK_STATE, savedState) && in.ReadVec(BLOCK_OFFSET, m_offset) &&
        in.ReadString(BLOCK_READY_SOUND, readySound) && in.Read(BLOCK_SPARE_COUNTER, spareCounter) &&
        in.Read(BLOCK_TRACKING_ANGLE, maxTrackingAngle) && in.ReadVec(BLOCK_AIM, aimDirection) &&
        in.Read(BLOCK_PROJECTILE, projectileParticle) && in.Read(BLOCK_ALT_PROJECTILE, altProjectileParticle) &&
        in.Read(BLOCK_SNIPE, projectileSnipe) &&
        (!HasAltSnipe(g_pSaveManager->m_loadedVersion) || in.Read(BLOCK_ALT_SNIPE, altProjectileSnipe)) &&
        in.ReadVec(BLOCK_PROJECTILE_OFFSET, projectileOffset) && in.Read(BLOCK_ZOOM_PROGRESS, m_zoomProgress) &&
        in.Read(BLOCK_ZOOM_AMOUNT, m_zoomAmount) && in.ReadVec(BLOCK_SCOPE_OFFSET, m_scopeOffset) &&
        in.ReadVec(BLOCK_SCOPE_SCALE, m_scopeScale) && in.Read(BLOCK_SCOPE_AXIS, axis) &&
        in.Read(BLOCK_AMMO_CONSUMPTION, ammoConsumption) && in.Read(BLOCK_FLAGS, flags) &&
        in.Read(BLOCK_CHAR_MESH, charMeshIndex) && in.ReadSpring(BLOCK_SPRING_1, swaySpring1) &&
        in.ReadSpring(BLOCK_SPRING_2, swaySpring2) && in.Read(BLOCK_PRIORITY, priority) &&
        in.Read(BLOCK_FIRE_TICK, fireTick);
    if (!ok) return;
    // The number is checked before GetPlayer uses it, and only once every block has been read.
    if (playerNumber < 0 || playerNumber >= MAX_PLAYERS) {
        in.Fail(BLOCK_PLAYER, "player number outside 0 to 15");
        return;
    }
    // Checked as int32, because the cast to uint8 below would turn 256 into 0 and let it pass as a
    // valid state.
    if (savedState < 0 || savedState > MAX_STATE) {
        in.Fail(BLOCK_STATE, "state outside 0 to 7");
        return;
    }
    m_scopeRotateAxis = axis;
    m_weaponFlags = flags;
    state = static_cast<uint8>(savedState);
    // Without a local game there are no players to look up, so the weapon is left ownerless.
    m_pOwner = qelGame::cLocal ? qelGame::cLocal->GetPlayer(playerNumber) : nullptr;
}
