/*
 * Keeps the player's items as a map from item number to count, and changes it one item at a time
 * or by setting a count outright. Reads and takes consult the all-inventory cheat first or when
 * the count is 0, so the cheat changes the answers but not the stored counts.
 */
#include "game/player/playerInventory.h"

#include "game/cheats/cheatFlags.h"
#include "game/cheats/cheatManager.h"
#include "game/gameLoop.h"

namespace {

constexpr int32 NO_ITEM = -1;

bool AllInventoryCheat() { return qelGame::cLocal && (qelGame::cLocal->m_cheatFlags & CHEAT_ALLINVENTORY) != 0; }

}  // namespace

bool qelPlayerInventory::Give(int32 itemID) {
    if (itemID == NO_ITEM) return false;
    // The unlock comes on top of the normal count: the pickup is still stored as an item below.
    if (itemID == qelCheatManager::CHEAT_PICKUP_ITEM && qelGame::cLocal) {
        g_pCheatManager->UnlockPickupCheat(qelGame::cLocal->m_currentMapID);
    }
    auto* node = m_items.Find(itemID);
    if (node) {
        node->value++;
    } else {
        m_items.Add(itemID, 1);
    }
    return true;
}

int32 qelPlayerInventory::Take(int32 itemID) {
    if (itemID == NO_ITEM) return 0;
    auto* node = m_items.Find(itemID);
    // Under the cheat a negative count is returned as it stands; only 0 or a missing entry becomes
    // CHEAT_COUNT.
    if (AllInventoryCheat()) return node && node->value != 0 ? node->value : CHEAT_COUNT;
    if (!node) return 0;
    const int32 old = node->value;
    // A count of 1 returns 0 and one of 0 returns -1; both lose their entry.
    if (old <= 1) {
        m_items.Remove(itemID);
        return old - 1;
    }
    node->value = old - 1;
    return node->value;
}

int32 qelPlayerInventory::GetCount(int32 itemID) const {
    if (itemID == NO_ITEM) return 0;
    const auto* node = m_items.Find(itemID);
    const int32 count = node ? node->value : 0;
    // The cheat fills what is missing; a negative count stays as it is.
    if (count == 0 && AllInventoryCheat()) return CHEAT_COUNT;
    return count;
}

bool qelPlayerInventory::HasBeenPickedUpBefore(int32 itemID) const {
    if (itemID == NO_ITEM) return false;
    if (AllInventoryCheat()) return true;
    // The entry counts, not its value: an item set to 0 still answers true.
    return m_items.Find(itemID) != nullptr;
}

void qelPlayerInventory::SetCount(int32 itemID, int32 count) {
    auto* node = m_items.Find(itemID);
    if (node) {
        node->value = count;
    } else {
        m_items.Add(itemID, count);
    }
}
