// Removing keys from the integer-keyed map: the other nodes of the bucket
// stay reachable in their order, the count follows, and a key that is not
// there is refused.

#include <gtest/gtest.h>

#include <vector>

#include "framework/hashMap.h"

TEST(HashMapRemove, TheRestOfTheMapStaysReachable) {
    qelHashMap<int32, int32> map;
    for (int32 key = 0; key < 200; key++) map.Add(key, key * 10);
    std::vector<int32> before;
    map.ForEach([&before](const qelHashMap<int32, int32>::node_t& node) {
        if (node.key % 3 != 0) before.push_back(node.key);
    });
    for (int32 key = 0; key < 200; key += 3) EXPECT_TRUE(map.Remove(key)) << key;
    EXPECT_FALSE(map.Remove(0)) << "already gone";
    EXPECT_FALSE(map.Remove(500));
    EXPECT_EQ(map.Count(), 200u - 67u);
    std::vector<int32> after;
    map.ForEach([&after](const qelHashMap<int32, int32>::node_t& node) { after.push_back(node.key); });
    EXPECT_EQ(after, before) << "the order of what is left";
    for (int32 key = 0; key < 200; key++) {
        const auto* node = map.Find(key);
        if (key % 3 == 0) {
            EXPECT_EQ(node, nullptr) << key;
        } else {
            ASSERT_NE(node, nullptr) << key;
            EXPECT_EQ(node->value, key * 10);
        }
    }
    map.Add(3, 1);
    EXPECT_EQ(map.Find(3)->value, 1) << "a removed key comes back";
}
