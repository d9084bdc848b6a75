// The player record's save form: 17 blocks in field order, the ammo, weapon
// and inventory tables as nested archives. Saves are outside input: a block
// whose value the record cannot hold fails the load, naming the block.

#include <cmath>

#include "core/blockArchive.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"

namespace {

// Numbered from 0, as the archive's own messages number them.
enum playerSaveBlock_t : int32 {
    // These numbers serve the error messages only; the archive itself is read strictly in
    // sequence. A new block needs the same place in this list, in Serialize and in Deserialize, or
    // messages name the wrong block and later values are read from a neighbour's bytes.
    BLOCK_STATE = 0,
    BLOCK_PUPPET,
    BLOCK_NUMBER,
    BLOCK_CURRENT_WEAPON,
    BLOCK_PENDING_WEAPON,
    BLOCK_PREVIOUS_WEAPON,
    BLOCK_CHANGE_DELAY,
    BLOCK_ALT_AMMO,
    BLOCK_HEALTH,
    BLOCK_SKIN,
    BLOCK_REGION,
    BLOCK_VIEW_OFFSET,
    BLOCK_ZOOM,
    BLOCK_LIGHT,
    BLOCK_AMMO,
    BLOCK_WEAPONS,
    BLOCK_INVENTORY,
};

// Saves before 1.5.2 named skins the game no longer has.
bool SkinPredatesVersion(const int32 version[3]) {
    const int32 last[3] = {1, 5, 1};
    // Compared from the first number down, and the first difference decides: 1.4.9 is older
    // because 4 < 5, while 2.0.0 is newer at once although its 0 is below 5. Three equal numbers
    // mean 1.5.1 itself, which still counts as old.
    for (int32 i = 0; i < 3; i++) {
        if (version[i] != last[i]) return version[i] < last[i];
    }
    return true;
}

// Two blocks of 4 bytes each, which the archive pads to 8.
bool IsInventoryEntry(const qelBlockArchive& item) {
    constexpr int32 PADDED_VALUE_SIZE = 8;
    if (item.GetBlockCount() != 2) return false;
    for (int32 block = 0; block < 2; block++) {
        int32 size = 0;
        item.GetBlockOffset(block, &size);
        if (size != PADDED_VALUE_SIZE) return false;
    }
    return true;
}

int32 LinkIDOf(const qelRef& reference) { return qelGameObject::LinkID(reference.Get()); }

// Reads one block's value, failing the load with the block's name.
class qelPlayerSaveReader {
public:
    explicit qelPlayerSaveReader(qelBlockArchive& archive) : m_archive(archive) {}

    // Returns false in every case, so a caller can write "return Fail(...)". A failure the archive
    // has already recorded is kept, since the first one explains the rest.
    bool Fail(int32 block, const char* what) {
        if (!m_archive.HasFailed()) m_archive.FailLoad(qelStr::Format("player block %d: %s", block, what));
        return false;
    }

    template <typename T>
    bool Read(int32 block, T& out) {
        if (!m_archive.ReadNext(out)) return Fail(block, "missing or too short");
        return true;
    }

    // Infinity and NaN fit a float block but would spread through later arithmetic. The bad value
    // is already in out when the check fails, so the caller must give up the load.
    bool ReadFloat(int32 block, float& out) {
        if (!Read(block, out)) return false;
        if (!std::isfinite(out)) return Fail(block, "not a finite number");
        return true;
    }

    // -1 passes beside the real indices: with 5 weapons, -1 to 4 are accepted and 5 fails.
    bool ReadIndex(int32 block, int32 count, int32& out) {
        if (!Read(block, out)) return false;
        if (out < -1 || out >= count) return Fail(block, "weapon index outside -1 and the weapon count");
        return true;
    }

    bool ReadArchive(int32 block, qelBlockArchive& out) {
        if (!m_archive.ReadNextArchive(out)) return Fail(block, "not a nested archive");
        return true;
    }

    bool ReadString(int32 block, qelStr& out) {
        if (!m_archive.ReadNextString(out)) return Fail(block, "a name without its terminating NUL");
        return true;
    }

    // A link block: 4 stored bytes padded to 8, read as one 64-bit id.
    bool ReadLink(int32 block, qelBlockArchive& archive, objectLinkList_t list, qelRef& reference) {
        // The weapon links lie in a nested archive, hence the separate parameter; Fail still
        // reports on the player's own archive.
        uint64 id = 0;
        if (!archive.ReadNext(id)) return Fail(block, "a link without its id");
        // The old object is let go first, so id 0 leaves the reference empty. For another id the
        // save manager gets the address of the reference itself, not a copy.
        reference.Release();
        if (id != 0) g_pSaveManager->AddObjectLink(list, &reference, id);
        return true;
    }

private:
    qelBlockArchive& m_archive;
};

}  // namespace

// The order of these writes is the format: Deserialize takes the blocks back in the same sequence
// and with matching types. Each of the three tables at the end counts as one block, however many
// rows it has.
void qelPlayer::Serialize(qelBlockArchive& archive) const {
    archive.Write(m_state);
    archive.Write(LinkIDOf(m_puppet));
    archive.Write(m_id);
    archive.Write(m_currentWeapon);
    archive.Write(m_pendingWeapon);
    archive.Write(m_previousWeapon);
    archive.Write(m_changeDelay);
    archive.Write(static_cast<int32>(m_bAltAmmo ? 1 : 0));
    archive.Write(m_health);
    archive.WriteString(m_skinName);
    archive.Write(m_regionIndex);
    const float offset[3] = {m_viewOffset.x, m_viewOffset.y, m_viewOffset.z};
    archive.Write(offset);
    archive.Write(m_zoomAmount);
    archive.Write(m_lightTime);

    qelBlockArchive ammo(qelBlockArchive::NEW);
    // No type name is stored: a row is known by its position alone, so 6 ammo types give 12
    // blocks, and m_ammo must have the same order at load.
    for (const playerAmmo_t& record : m_ammo) {
        ammo.Write(record.amount);
        ammo.Write(record.rechargeTimer);
    }
    archive.AddArchive(ammo);

    qelBlockArchive weapons(qelBlockArchive::NEW);
    // The entry's ammo pointers are left out, because InitWeapons links them from the definitions.
    for (const playerWeaponEntry_t& entry : m_weapons) {
        weapons.Write(LinkIDOf(entry.actor));
        weapons.Write(static_cast<int32>(entry.owned ? 1 : 0));
    }
    archive.AddArchive(weapons);

    qelBlockArchive inventory(qelBlockArchive::NEW);
    m_inventory.Items().ForEach([&inventory](const qelHashMap<int32, int32>::node_t& node) {
        // A row of the map has no fixed position to be known by, so its key is stored along with
        // its value.
        qelBlockArchive item(qelBlockArchive::NEW);
        item.Write(node.key);
        item.Write(node.value);
        inventory.AddArchive(item);
    });
    archive.AddArchive(inventory);
}

// Fields are filled as their blocks arrive, so a false return leaves the earlier ones already
// replaced. The weapon list must have its length from InitWeapons beforehand, because the table
// comparison below measures the save against it.
bool qelPlayer::Deserialize(qelBlockArchive& archive) {
    qelPlayerSaveReader in(archive);
    int32 state = 0;
    if (!in.Read(BLOCK_STATE, state)) return false;
    if (state < PLAYER_FREE || state > PLAYER_INLEVEL) return in.Fail(BLOCK_STATE, "state outside 0 to 3");
    m_state = state;
    if (!in.ReadLink(BLOCK_PUPPET, archive, LINK_PUPPET, m_puppet)) return false;
    if (!in.Read(BLOCK_NUMBER, m_id)) return false;
    const int32 count = WeaponCount();
    if (!in.ReadIndex(BLOCK_CURRENT_WEAPON, count, m_currentWeapon)) return false;
    if (!in.ReadIndex(BLOCK_PENDING_WEAPON, count, m_pendingWeapon)) return false;
    if (!in.ReadIndex(BLOCK_PREVIOUS_WEAPON, count, m_previousWeapon)) return false;
    if (!in.Read(BLOCK_CHANGE_DELAY, m_changeDelay)) return false;
    int32 altAmmo = 0;
    if (!in.Read(BLOCK_ALT_AMMO, altAmmo)) return false;
    m_bAltAmmo = altAmmo == 1 ? 1 : 0;
    if (!in.ReadFloat(BLOCK_HEALTH, m_health)) return false;
    if (!in.ReadString(BLOCK_SKIN, m_skinName)) return false;
    if (!in.Read(BLOCK_REGION, m_regionIndex)) return false;
    float offset[3] = {};
    if (!in.Read(BLOCK_VIEW_OFFSET, offset)) return false;
    for (float value : offset) {
        if (!std::isfinite(value)) return in.Fail(BLOCK_VIEW_OFFSET, "not a finite number");
    }
    m_viewOffset = qelVec3(offset[0], offset[1], offset[2]);
    if (!in.ReadFloat(BLOCK_ZOOM, m_zoomAmount)) return false;
    if (!in.ReadFloat(BLOCK_LIGHT, m_lightTime)) return false;

    qelBlockArchive ammo;
    if (!in.ReadArchive(BLOCK_AMMO, ammo)) return false;
    // Compared before the loop, which fills existing records and adds none: 6 ammo types need
    // exactly 12 blocks.
    if (static_cast<uint32>(ammo.GetBlockCount()) != m_ammo.Length() * 2) {
        return in.Fail(BLOCK_AMMO, "the ammo count differs from the ammo types");
    }
    for (playerAmmo_t& record : m_ammo) {
        if (!ammo.ReadNext(record.amount) || !ammo.ReadNext(record.rechargeTimer) ||
            !std::isfinite(record.rechargeTimer)) {
            return in.Fail(BLOCK_AMMO, "an ammo record that cannot be read");
        }
    }

    qelBlockArchive weapons;
    if (!in.ReadArchive(BLOCK_WEAPONS, weapons)) return false;
    if (static_cast<uint32>(weapons.GetBlockCount()) != m_weapons.Length() * 2) {
        return in.Fail(BLOCK_WEAPONS, "the weapon count differs from the weapon definitions");
    }
    for (playerWeaponEntry_t& entry : m_weapons) {
        int32 owned = 0;
        if (!in.ReadLink(BLOCK_WEAPONS, weapons, LINK_WEAPON, entry.actor)) return false;
        if (!weapons.ReadNext(owned)) return in.Fail(BLOCK_WEAPONS, "an owned flag that cannot be read");
        entry.owned = owned == 1;
    }

    qelBlockArchive inventory;
    if (!in.ReadArchive(BLOCK_INVENTORY, inventory)) return false;
    // Emptied before the saved entries go in, so items held before the load do not mix with them;
    // a table without entries leaves the inventory empty.
    m_inventory.Reset();
    const int32 items = inventory.GetBlockCount();
    for (int32 i = 0; i < items; i++) {
        qelBlockArchive item;
        int32 key = 0;
        int32 value = 0;
        if (!inventory.ReadNextArchive(item) || !IsInventoryEntry(item) || !item.ReadNext(key) ||
            !item.ReadNext(value)) {
            return in.Fail(BLOCK_INVENTORY, "an entry that is not two 4-byte blocks");
        }
        m_inventory.SetCount(key, value);
    }

    // Done before the comparison below, so an old save is treated as one with the default skin,
    // whatever name it held.
    if (SkinPredatesVersion(g_pSaveManager->m_loadedVersion)) m_skinName = DEFAULT_SKIN;
    if (!qelStr::Compare(m_skinName.c_str(), DEFAULT_SKIN)) {
        m_voice.SetDefaults();
    } else {
        // Passing true skips the "pleasedontpickthisone" test, so a saved skin is not turned down
        // for that key.
        SetupSkin(m_skinName.c_str(), true);
    }
    return true;
}
