#pragma once
// The items a player holds: item number to count. The level's logic, the
// pickups and the scripts give, take and count items; the all-inventory
// cheat answers for every item the player lacks.

#include "core/types.h"
#include "framework/hashMap.h"

class qelPlayerInventory {
public:
    // What a missing or zero count reads as while the all-inventory cheat is on.
    static constexpr int32 CHEAT_COUNT = 3;

    // Empties the map.
    void Reset() { m_items.Clear(); }
    // One more of the item (1 for a new one); false only for id -1. The
    // cheat pickup (item 50101) also unlocks the cheat of the current map.
    bool Give(int32 itemID);
    // One fewer: the new count, the entry gone once it was 1 or less; 0 for
    // id -1 or a missing item. Under the cheat nothing is taken.
    int32 Take(int32 itemID);
    // 0 for id -1 and for an item not held (CHEAT_COUNT under the cheat).
    int32 GetCount(int32 itemID) const;
    // Whether the map has an entry for the item (always under the cheat).
    bool HasBeenPickedUpBefore(int32 itemID) const;
    void SetCount(int32 itemID, int32 count);
    void Clear() { Reset(); }
    uint64 EntryCount() const { return m_items.Count(); }
    const qelHashMap<int32, int32>& Items() const { return m_items; }

private:
    qelHashMap<int32, int32> m_items;
};
