#pragma once
// A weighted choice among items: Select picks one at random with a chance
// proportional to its weight. An empty list answers its default item, and so
// does a list whose weights never reach the drawn threshold (negative ones).

#include "core/types.h"
#include "framework/array.h"
#include "math/random.h"

template <typename T>
class qelSelectionList {
public:
    static constexpr uint32 GRANULARITY = 64;

    struct item_t {
        T value;
        int32 weight;
    };

    qelSelectionList() : m_items(GRANULARITY) {}

    bool IsValid() const { return true; }
    // Returns the number of items after the new one.
    uint32 AddItem(const T& value, int32 weight) {
        m_items.Push({value, weight});
        return m_items.Length();
    }
    uint32 Count() const { return m_items.Length(); }
    const item_t& Item(uint32 i) const { return m_items[i]; }
    // What Select answers for an empty list.
    const T& Default() const { return m_default; }
    void SetDefault(const T& value) { m_default = value; }
    // Summed wide, so that many large weights cannot wrap round.
    int64 TotalWeight() const {
        int64 total = 0;
        for (const item_t& item : m_items) total += item.weight;
        return total;
    }
    // Empties the list and frees its storage.
    void Reset() { m_items.Empty(); }

    // The first item whose running weight reaches a threshold drawn below
    // the total weight. The engine generator draws by default, so that a
    // choice replays from the game's seed; the twister serves choices that
    // need not replay (sounds).
    const T& Select(bool useTwister) const {
        if (m_items.Length() == 0) return m_default;
        if (m_items.Length() == 1) return m_items[0].value;
        const int64 threshold = useTwister ? TwisterThreshold() : EngineThreshold();
        int64 sum = 0;
        for (const item_t& item : m_items) {
            sum += item.weight;
            if (sum >= threshold) return item.value;
        }
        return m_default;
    }
    T& Select(bool useTwister) { return const_cast<T&>(static_cast<const qelSelectionList*>(this)->Select(useTwister)); }

private:
    // (1 - d) of the total weight, d in [0, 1) in steps of 1/10000.
    int64 EngineThreshold() const {
        const float d = static_cast<float>(qelMath::Rand() % 10000) * 0.0001f;
        return static_cast<int64>((1.0f - d) * static_cast<float>(TotalWeight()));
    }
    // A twister draw scaled to the total weight and cut toward zero.
    int64 TwisterThreshold() const {
        return static_cast<int64>(qelMath::RandTwisterFloat() * static_cast<float>(TotalWeight()));
    }

    qelArray<item_t> m_items;
    T m_default{};
};
