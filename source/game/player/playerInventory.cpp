#include "game/player/playerInventory.h"

#include "game/cheatFlags.h"
#include "game/gameLoop.h"

namespace {

bool AllInventoryCheat() { return qelGame::cLocal && (qelGame::cLocal->m_cheatFlags & CHEAT_ALLINVENTORY) != 0; }

}  // namespace

int32 qelPlayerInventory::GetCount(int32 itemID) const {
    if (itemID == -1) return 0;
    const auto* node = m_items.Find(itemID);
    const int32 count = node ? node->value : 0;
    // The cheat fills what is missing; a negative count stays as it is.
    if (count == 0 && AllInventoryCheat()) return CHEAT_COUNT;
    return count;
}

void qelPlayerInventory::SetCount(int32 itemID, int32 count) {
    auto* node = m_items.Find(itemID);
    if (node) {
        node->value = count;
    } else {
        m_items.Add(itemID, count);
    }
}
