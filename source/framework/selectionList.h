#pragma once
// A weighted choice among items: Select picks one at random with a chance
// proportional to its weight. An empty list answers its default item.

#include "core/types.h"
#include "framework/array.h"
#include "math/random.h"

template <typename T>
class qelSelectionList {
public:
    struct item_t {
        T value;
        int32 weight;
    };

    qelSelectionList() : m_items(64) {}

    bool IsValid() const { return true; }
    void Add(const T& value, int32 weight) { m_items.Push({value, weight}); }
    uint32 Count() const { return m_items.Length(); }
    int32 TotalWeight() const {
        int32 total = 0;
        for (const item_t& item : m_items) total += item.weight;
        return total;
    }

    // The threshold is a twister draw scaled to the total weight and cut
    // toward zero; the first item whose running weight reaches it is taken.
    const T& Select() const {
        if (m_items.Length() == 0) return m_default;
        if (m_items.Length() == 1) return m_items[0].value;
        const int32 threshold = static_cast<int32>(qelMath::RandTwisterFloat() * static_cast<float>(TotalWeight()));
        int32 sum = 0;
        for (const item_t& item : m_items) {
            sum += item.weight;
            if (sum >= threshold) return item.value;
        }
        return m_items[m_items.Length() - 1].value;
    }

private:
    qelArray<item_t> m_items;
    T m_default{};
};
