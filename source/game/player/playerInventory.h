#pragma once
// The items a player holds, by item id. A stand-in for the full inventory:
// what exists is what the level's logic asks, how many of an item a player
// has. The all-inventory cheat answers for every item the player lacks.

#include "core/types.h"
#include "framework/hashMap.h"

class qelPlayerInventory {
public:
    // What a missing or zero count reads as while the all-inventory cheat is on.
    static constexpr int32 CHEAT_COUNT = 3;

    // 0 for id -1 and for an item not held (CHEAT_COUNT under the cheat).
    int32 GetCount(int32 itemID) const;
    void SetCount(int32 itemID, int32 count);
    void Clear() { m_items.Clear(); }

private:
    qelHashMap<int32, int32> m_items;
};
