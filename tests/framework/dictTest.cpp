/*
 * Checks a chained hash map and the string dictionary built on it: growth, iteration order,
 * copying, duplicates and the typed getters. Iteration order matters throughout, since key listing
 * and printing follow it, so the tests compare it before and after copying and rehashing.
 * ExpectLinksConsistent walks the raw buckets after operations that rebuild or relink nodes. The
 * dictionary tests store text with Set and read it back through getters that convert it, report
 * whether the key exists and treat defaults differently by type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/array.h"
#include "framework/dict.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "support/tempDir.h"

namespace dictTest {

using IntMap = qelHashMap<int32, int32>;

// Keys come out in the map's own iteration order, unsorted, which is what the order checks need.
std::vector<int32> KeysInOrder(const IntMap& map) {
    std::vector<int32> keys;
    map.ForEach([&keys](const IntMap::node_t& node) { keys.push_back(node.key); });
    return keys;
}

// Every node is reachable through its link, and the chains agree with Count.
template <typename Map>
void ExpectLinksConsistent(const Map& map) {
    // A link holds the address of the pointer that leads to its node, so following it must give
    // the node back. Each node also keeps its full hash, which has to map to the bucket it was
    // found in. ASSERT_EQ returns from this helper only, and the calling test carries on.
    uint64 nodes = 0;
    for (uint64 i = 0; i < map.BucketCount(); i++) {
        for (auto* node = map.GetBucket(i); node; node = node->next) {
            ASSERT_EQ(*node->link, node);
            EXPECT_EQ(node->hash % map.BucketCount(), i);
            nodes++;
        }
    }
    EXPECT_EQ(nodes, map.Count());
}

std::vector<std::string> Strings(const qelArray<qelStr>& array) {
    std::vector<std::string> out;
    for (const qelStr& s : array) out.emplace_back(s.c_str());
    return out;
}

TEST(HashMap, IntegerHash) {
    // Exact values are pinned because a different hash would change the buckets and with them the
    // iteration order.
    EXPECT_EQ(qelIntHash(0), 0u);
    EXPECT_EQ(qelIntHash(1), 824515495u);
    EXPECT_EQ(qelIntHash(12345), 1747545881u);
}

TEST(HashMap, GrowsThroughThePrimesOnceTheLoadPasses075) {
    IntMap map;
    EXPECT_EQ(map.BucketCount(), 53u);
    // The load is tested before inserting: the 40th key sees 39 / 53 = 0.74 and does not grow the
    // map.
    for (int32 i = 0; i < 40; i++) map.Add(i, i);
    EXPECT_EQ(map.BucketCount(), 53u);
    map.Add(40, 40);  // saw 40 / 53 > 0.75 before inserting
    EXPECT_EQ(map.BucketCount(), 97u);
    EXPECT_FLOAT_EQ(map.LoadFactor(), 41.0f / 97.0f);
    ExpectLinksConsistent(map);

    // Growth stops at 98317 buckets, so 75000 entries give a load of about 0.763, over the usual
    // limit.
    for (int32 i = 41; i < 75000; i++) map.Add(i, i * 2);
    EXPECT_EQ(map.BucketCount(), 98317u);  // the last prime: no growth beyond it
    EXPECT_GT(map.LoadFactor(), 0.75f);
    EXPECT_EQ(map.Find(74999)->value, 149998);
    EXPECT_EQ(map.Find(75000), nullptr);
    ExpectLinksConsistent(map);
}

TEST(HashMap, BucketsIterateNewestFirstAndKeepTheirOrderThroughARehash) {
    // Two keys that share a bucket both at 53 and at 97 buckets.
    const int32 a = 0;
    // Key 0 hashes to 0, so the search stops at the first key whose hash is divisible by both 53
    // and 97. Sharing a bucket at only one of these sizes would leave the order after the rehash
    // untested.
    int32 b = 1;
    while (qelIntHash(a) % 53 != qelIntHash(b) % 53 || qelIntHash(a) % 97 != qelIntHash(b) % 97) b++;
    IntMap map;
    map.Add(a, 1);
    map.Add(b, 2);
    std::vector<int32> order = KeysInOrder(map);
    ASSERT_EQ(order, (std::vector<int32>{b, a}));

    // Negative fillers can equal neither key. The loop ends as soon as the map leaves 53 buckets.
    for (int32 filler = -1; map.BucketCount() == 53; filler--) map.Add(filler, 0);
    order = KeysInOrder(map);
    auto positionOf = [&order](int32 key) { return std::find(order.begin(), order.end(), key) - order.begin(); };
    // Newer entries go in front of older ones, so no filler can sit between the two keys, and they
    // must still be neighbours with b first.
    EXPECT_EQ(positionOf(a), positionOf(b) + 1);
    ExpectLinksConsistent(map);
}

TEST(HashMap, CopyKeepsIterationOrderAndOwnsItsNodes) {
    qelHashMap<qelStr, int32> map;
    // Sixty keys push the map past 53 buckets, so the copy has to take over the bucket count as
    // well as the nodes.
    for (int32 i = 0; i < 60; i++) map.Add(qelStr::Format("key%d", i), i);
    // Add keeps the existing "key7", hence the count of 61, and Find returns this newer value.
    map.Add("key7", 700);

    qelHashMap<qelStr, int32> copy;
    // Assignment must discard what the target held before.
    copy.Add("stale", 1);
    copy = map;
    copy = copy;
    EXPECT_EQ(copy.BucketCount(), map.BucketCount());
    EXPECT_EQ(copy.Count(), 61u);
    std::vector<std::string> original;
    std::vector<std::string> copied;
    map.ForEach([&original](const auto& node) { original.emplace_back(node.key.c_str()); });
    copy.ForEach([&copied](const auto& node) { copied.emplace_back(node.key.c_str()); });
    EXPECT_EQ(copied, original);
    EXPECT_EQ(copy.Find("key7")->value, 700);
    EXPECT_EQ(copy.Find("stale"), nullptr);
    ExpectLinksConsistent(copy);

    // Writing through the copy's node must leave the source's node alone.
    copy.Find("key1")->value = -1;
    EXPECT_EQ(map.Find("key1")->value, 1);
    qelHashMap<qelStr, int32> constructed(map);
    EXPECT_EQ(constructed.Find(qelStr("key59"))->value, 59);
}

TEST(HashMap, ClearKeepsTheBucketsAndFreeReleasesThem) {
    IntMap map;
    for (int32 i = 0; i < 100; i++) map.Add(i, i);
    const uint64 buckets = map.BucketCount();
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.LoadFactor(), 0.0f);
    EXPECT_EQ(map.BucketCount(), buckets);
    EXPECT_EQ(map.Find(5), nullptr);
    map.Add(5, 50);
    EXPECT_EQ(map.Find(5)->value, 50);

    map.Free();
    // Looking up a key after Free must give null even though the buckets have been released.
    EXPECT_EQ(map.Find(5), nullptr);
    map.Add(6, 60);  // a freed map can be used again
    EXPECT_EQ(map.Find(6)->value, 60);
    ExpectLinksConsistent(map);
}

TEST(Dict, GrowsTo97BucketsAtThe41stEntry) {
    qelDict dict;
    for (int32 i = 0; i < 40; i++) dict.Set(qelStr::Format("k%d", i), "v");
    EXPECT_EQ(dict.GetMap().BucketCount(), 53u);
    dict.Set("k40", "v");
    EXPECT_EQ(dict.GetMap().BucketCount(), 97u);
    EXPECT_EQ(dict.Count(), 41u);
}

TEST(Dict, AddKeepsDuplicatesSetReplacesSetValueOnlyChanges) {
    qelDict dict;
    dict.Add("name", "first");
    dict.Add("name", "second");
    EXPECT_EQ(dict.Count(), 2u);
    EXPECT_STREQ(dict.Find("name")->value.c_str(), "second");

    // Set changes the value that Find returns without adding an entry, so the count stays at 2
    // despite the duplicate name.
    dict.Set("name", "third");
    EXPECT_EQ(dict.Count(), 2u);
    EXPECT_STREQ(dict.Find("name")->value.c_str(), "third");
    dict.Set("other", "x");
    EXPECT_EQ(dict.Count(), 3u);

    // SetValue ignores a key that is not present, while Set would create it.
    dict.SetValue("missing", "y");
    EXPECT_FALSE(dict.HasKey("missing"));
    dict.SetValue("other", "z");
    EXPECT_STREQ(dict.Find("other")->value.c_str(), "z");
    EXPECT_FALSE(dict.HasKey("Other"));  // keys are case-sensitive

    dict.Empty();
    EXPECT_EQ(dict.Count(), 0u);
    EXPECT_FALSE(dict.HasKey("name"));
}

TEST(Dict, NumericGettersConvertOrKeepTheDefault) {
    qelDict dict;
    // Conversion stops at the first character that is not part of the number, so this reads as 42.
    dict.Set("int", "42abc");
    dict.Set("neg", "-7");
    dict.Set("float", "2.5");
    dict.Set("big", "18446744073709551615");
    dict.Set("wide", "300");

    int32 i = 0;
    EXPECT_TRUE(dict.GetInt("int", i, 5));
    EXPECT_EQ(i, 42);
    // A missing key returns false but still writes the default to the output.
    EXPECT_FALSE(dict.GetInt("none", i, 5));
    EXPECT_EQ(i, 5);
    float f = 0;
    EXPECT_TRUE(dict.GetFloat("float", f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_FALSE(dict.GetFloat("none", f, 1.5f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    uint64 u = 0;
    EXPECT_TRUE(dict.GetUInt64("big", u));
    EXPECT_EQ(u, 18446744073709551615ull);
    int8 narrow = 0;
    EXPECT_TRUE(dict.GetInt("wide", narrow));
    // The stored 300 is narrowed to the target type: 300 - 256 = 44 in an int8.
    EXPECT_EQ(narrow, static_cast<int8>(300));
    int16 neg = 0;
    EXPECT_TRUE(dict.GetInt("neg", neg));
    EXPECT_EQ(neg, -7);
    uint8 byteDefault = 0;
    EXPECT_FALSE(dict.GetInt("none", byteDefault, static_cast<uint8>(9)));
    EXPECT_EQ(byteDefault, 9);
}

TEST(Dict, GetBoolIsTheIntegerValueNotBeingZero) {
    struct Case {
        const char* value;
        bool expected;
    };
    // The text goes through integer conversion: " 7" skips the space and gives 7, "0.9" stops at
    // the point and gives 0, and words or empty text give 0. "true" is therefore false.
    const Case cases[] = {{"1", true}, {"2", true}, {" 7", true}, {"-1", true}, {"0", false},
                          {"true", false}, {"yes", false}, {"", false}, {"0.9", false}};
    for (const Case& c : cases) {
        qelDict dict;
        dict.Set("flag", c.value);
        // Starts as the opposite of the expected result, so an output left unwritten fails the
        // check.
        bool out = !c.expected;
        // The key exists, so the result is true and the default of true must not show, even for
        // text that is no number.
        EXPECT_TRUE(dict.GetBool("flag", out, true)) << c.value;
        EXPECT_EQ(out, c.expected) << c.value;
        EXPECT_EQ(dict.GetBool("flag"), c.expected) << c.value;
    }
    qelDict empty;
    bool out = false;
    EXPECT_FALSE(empty.GetBool("flag", out, true));
    EXPECT_TRUE(out);
    EXPECT_FALSE(empty.GetBool("flag"));
}

TEST(Dict, StringAndVectorGetters) {
    struct Vec {
        float x, y, z;
    };
    qelDict dict;
    dict.Set("name", "imp");
    dict.Set("two", "1 2");
    dict.Set("three", "1.5 -2 3e2");

    qelStr out("untouched");
    // Unlike the numeric getters, a missing string leaves the output as it was.
    EXPECT_FALSE(dict.GetString("none", out));
    EXPECT_STREQ(out.c_str(), "untouched");
    EXPECT_TRUE(dict.GetString("name", out));
    EXPECT_STREQ(out.c_str(), "imp");

    // The nines show that the third component is really written: "1 2" leaves z to the default,
    // zero here and 9 in the later call.
    Vec v{9, 9, 9};
    EXPECT_TRUE(dict.GetVector("two", v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_TRUE(dict.GetVector("three", v));
    EXPECT_EQ(v.z, 300.0f);
    EXPECT_FALSE(dict.GetVector("none", v));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_TRUE(dict.GetVector("two", v, Vec{7, 8, 9}));
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_FALSE(dict.GetVector("none", v, Vec{7, 8, 9}));
    EXPECT_EQ(v.x, 7.0f);
}

TEST(Dict, IndexedKeysStopAtTheFirstGap) {
    qelDict dict;
    // Numbering starts at 1, and the missing "sound_2" ends the search before "sound_3".
    dict.Set("sound_1", "a.wav");
    dict.Set("sound_3", "c.wav");
    dict.Set("frames_1", "4");
    dict.Set("frames_2", "-2");
    dict.Set("scale_1", "0.5");
    dict.Set("part_1", "ab");
    dict.Set("part_2", "cd,");

    qelArray<qelStr> sounds;
    EXPECT_TRUE(dict.GetStringArray("sound", sounds));
    EXPECT_EQ(Strings(sounds), (std::vector<std::string>{"a.wav"}));
    qelArray<qelStr> none;
    EXPECT_FALSE(dict.GetStringArray("missing", none));
    EXPECT_EQ(none.Length(), 0u);

    qelArray<int32> frames;
    EXPECT_TRUE(dict.GetIntArray("frames", frames));
    ASSERT_EQ(frames.Length(), 2u);
    EXPECT_EQ(frames[1], -2);
    qelArray<int16> shortFrames;
    EXPECT_TRUE(dict.GetIntArray("frames", shortFrames));
    EXPECT_EQ(shortFrames[0], 4);
    qelArray<float> scales;
    EXPECT_TRUE(dict.GetFloatArray("scale", scales));
    EXPECT_FLOAT_EQ(scales[0], 0.5f);

    qelStr joined;
    // The pieces build "ab,cd,,": the second value's own comma plus the separator added after it.
    // Dropping one character leaves "ab,cd,".
    EXPECT_TRUE(dict.GetJoinedString("part", joined, ','));
    EXPECT_STREQ(joined.c_str(), "ab,cd,");  // only the one separator at the very end goes
    // A zero separator adds nothing between the parts, so nothing is trimmed and the value's own
    // comma stays.
    EXPECT_TRUE(dict.GetJoinedString("part", joined, 0));
    EXPECT_STREQ(joined.c_str(), "abcd,");
    EXPECT_TRUE(dict.GetJoinedString("sound", joined, ' '));
    EXPECT_STREQ(joined.c_str(), "a.wav");
    // A missing prefix clears the output instead of keeping the earlier text.
    EXPECT_FALSE(dict.GetJoinedString("missing", joined, ' '));
    EXPECT_STREQ(joined.c_str(), "");
}

TEST(Dict, KeysAndPrintFollowIterationOrder) {
    qelDict dict;
    dict.Set("health", "100");
    dict.Set("model", "");
    dict.Set("speed", "2.5");

    qelArray<qelStr> keys;
    dict.GetKeys(keys);
    std::vector<std::string> iterated;
    dict.GetMap().ForEach([&iterated](const qelDict::node_t& node) { iterated.emplace_back(node.key.c_str()); });
    EXPECT_EQ(Strings(keys), iterated);
    EXPECT_EQ(keys.Length(), 3u);

    TempDir dir;
    const std::string path = dir.File("dict.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    dict.Print(file, "monster_imp");
    // Closing flushes the buffered text, which must be in the file before Read compares it.
    std::fclose(file);

    // The expected text is built in the recorded iteration order, because hashing does not keep
    // insertion order.
    std::string expected = "monster_imp\n{\n";
    for (const std::string& key : iterated) {
        if (key == "model") continue;  // empty values are skipped
        expected += "    " + key + " \"" + dict.Find(key.c_str())->value.c_str() + "\"\n";
    }
    expected += "}\n\n";
    EXPECT_EQ(dir.Read("dict.txt"), expected);
}

TEST(Dict, CopiesAreIndependent) {
    qelDict dict;
    dict.Set("a", "1");
    qelDict copy(dict);
    copy.Set("a", "2");
    copy.Set("b", "3");
    EXPECT_STREQ(dict.Find("a")->value.c_str(), "1");
    EXPECT_FALSE(dict.HasKey("b"));
    dict = copy;
    EXPECT_STREQ(dict.Find("b")->value.c_str(), "3");
}

}  // namespace dictTest
