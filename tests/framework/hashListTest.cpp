/*
 * Checks a hash list that stores values under a name or a number, with Add returning a pointer
 * through which the value is filled in. Lookups are compared with the raw bucket chains to fix the
 * bucket rule and the newest-first order. Heap block counts and a count of living values show that
 * Clear both destroys the entries and returns their memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/memHeap.h"
#include "framework/dict.h"
#include "framework/hashList.h"
#include "framework/kstring.h"

namespace hashListTest {

// Counts how many values are alive, to see that Clear destroys them.
struct Tracked {
    static inline int s_alive = 0;
    Tracked() { s_alive++; }
    ~Tracked() { s_alive--; }
    int payload = 0;
};

// The bucket rule as older tools state it: h * 63 + c kept in 16 bits.
int32 ShortHashBucket(const char* name) {
    // Signed characters make bytes above 127 count as negative on every platform. For "ab" the
    // hash is 97 * 63 + 98 = 6209, and its low 11 bits give bucket 65.
    uint16 h = 0;
    for (const char* c = name; *c; c++) h = static_cast<uint16>(h * 63 + static_cast<signed char>(*c));
    return h & 2047;
}

class HashList : public testing::Test {
protected:
    void TearDown() override { m_list.Clear(); }
    qelHashList<int> m_list;
};

TEST_F(HashList, FindsByExactNameNewestFirst) {
    *m_list.Add("weapon") = 1;
    *m_list.Add("Weapon") = 2;
    *m_list.Add("armor") = 3;
    ASSERT_NE(m_list.Find("weapon"), nullptr);
    EXPECT_EQ(*m_list.Find("weapon"), 1);
    EXPECT_EQ(*m_list.Find("Weapon"), 2);
    EXPECT_EQ(m_list.Find("WEAPON"), nullptr);
    EXPECT_EQ(m_list.Find("weapo"), nullptr);

    *m_list.Add("weapon") = 4;  // duplicates are kept; the newer one is found
    EXPECT_EQ(*m_list.Find("weapon"), 4);
}

TEST_F(HashList, EntriesSitInTheNameHashBucket) {
    for (const char* name : {"a", "ammo_shells", "monster_imp", "\xE9t\xE9", "textures/base/floor01"}) {
        *m_list.Add(name) = 7;
        const int32 bucket = static_cast<int32>(qelStr::Hash(name) & 2047);
        EXPECT_EQ(bucket, ShortHashBucket(name)) << name;
        const qelHashList<int>::hashKey_t* head = m_list.GetBucket(bucket);
        ASSERT_NE(head, nullptr) << name;
        EXPECT_STREQ(head->name, name);
        // A number of -1 marks an entry that was added by name.
        EXPECT_EQ(head->number, -1);
    }
    EXPECT_EQ(m_list.GetBucket(-1), nullptr);
    EXPECT_EQ(m_list.GetBucket(2048), nullptr);
}

TEST_F(HashList, NamesAreKeptTo511Characters) {
    const std::string exact(511, 'n');
    const std::string longName = std::string(511, 'm') + std::string(89, 'z');
    *m_list.Add(exact.c_str()) = 1;
    *m_list.Add(longName.c_str()) = 2;
    ASSERT_NE(m_list.Find(exact.c_str()), nullptr);
    EXPECT_EQ(*m_list.Find(exact.c_str()), 1);
    // Only the stored name is cut, not the one searched for: the 600-character name finds nothing,
    // while its first 511 characters do.
    EXPECT_EQ(m_list.Find(longName.c_str()), nullptr);
    const std::string kept = longName.substr(0, 511);
    ASSERT_NE(m_list.Find(kept.c_str()), nullptr);
    EXPECT_EQ(*m_list.Find(kept.c_str()), 2);
}

TEST_F(HashList, FindsByNumber) {
    *m_list.Add("first", 5) = 50;
    *m_list.Add("other", 5 + 2048) = 60;  // same bucket, different number
    *m_list.Add("byname") = 70;
    EXPECT_EQ(*m_list.Find(5), 50);
    EXPECT_EQ(*m_list.Find(5 + 2048), 60);
    EXPECT_EQ(m_list.Find(6), nullptr);
    EXPECT_EQ(m_list.Find(-1), nullptr);  // entries keyed by name are never found by number
    // 2053 & 2047 is 5, so both entries share bucket 5, with the later one at its head.
    EXPECT_STREQ(m_list.GetBucket(5)->name, "other");
    EXPECT_EQ(m_list.GetBucket(5)->next->number, 5);
}

TEST_F(HashList, EntriesLiveInTagStaticAndClearReleasesThem) {
    // Taken as a baseline because the tag may already hold blocks from elsewhere.
    const int32 before = qelHeap::BlockCount(g_tagStatic);
    {
        qelHashList<Tracked> list;
        // The formatted name is a temporary that is gone after this statement, so the entry must
        // keep its own copy for the later Find. Each entry costs exactly one block.
        for (int i = 0; i < 100; i++) list.Add(qelStr::Format("entry%d", i))->payload = i;
        EXPECT_EQ(qelHeap::BlockCount(g_tagStatic), before + 100);
        EXPECT_EQ(Tracked::s_alive, 100);
        EXPECT_EQ(list.Find("entry42")->payload, 42);
        list.Clear();
        EXPECT_EQ(Tracked::s_alive, 0);
        EXPECT_EQ(qelHeap::BlockCount(g_tagStatic), before);
        for (int32 i = 0; i < 2048; i++) EXPECT_EQ(list.GetBucket(i), nullptr);
    }
    {
        qelHashList<qelDict> defs;
        defs.Add("monster_imp")->Set("health", "60");
        int32 health = 0;
        EXPECT_TRUE(defs.Find("monster_imp")->GetInt("health", health));
        EXPECT_EQ(health, 60);
        defs.Clear();  // the dictionary's own storage goes with its entry
    }
}

}  // namespace hashListTest
