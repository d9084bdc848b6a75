/*
 * Exercises a fixed-capacity memory pool through its free and used lists, its usage count and its
 * fatal errors. The ordinary tests allocate from a fresh pool, check addresses or list lengths,
 * and where they give everything back they expect a single free block again. The death tests run
 * bad requests and bad frees in a child process, which must exit with code 1 and print the
 * expected message, so the parent's state stays untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/memPool.h"

namespace memPoolTest {

constexpr uint64 SMALL_POOL = 64 * 1024;

// Counts list nodes, not bytes, so two adjacent holes that failed to merge show up as one block
// too many.
int FreeBlockCount(const qelMemoryPool& pool) {
    int count = 0;
    for (const qelMemoryPoolBlock* b = pool.FreeHead(); b; b = b->m_pNext) count++;
    return count;
}

void ExpectOneFreeBlockCoveringTheRegion(const qelMemoryPool& pool) {
    // A count of one also proves the head is not null before the lines below read through it. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(FreeBlockCount(pool), 1);
    EXPECT_EQ(reinterpret_cast<const byte*>(pool.FreeHead()), pool.Base());
    EXPECT_EQ(pool.FreeHead()->m_size, pool.Capacity() - qelMemoryPool::HEADER_SIZE);
    EXPECT_EQ(pool.FreeHead()->m_magic, qelMemoryPool::FREE_MARK);
    EXPECT_EQ(pool.UsedHead(), nullptr);
    EXPECT_EQ(pool.Usage(), 0u);
}

TEST(MemoryPool, InitMakesOneFreeBlockOf64MiB) {
    qelMemoryPool pool;
    ASSERT_TRUE(pool.Init());
    EXPECT_EQ(pool.Capacity(), 0x4000000u);
    ExpectOneFreeBlockCoveringTheRegion(pool);
}

TEST(MemoryPool, RequestsRoundToSixteenAndCostTheirHeader) {
    qelMemoryPool pool;
    ASSERT_TRUE(pool.Init(SMALL_POOL));
    for (uint64 size : {1, 7, 15, 16}) {
        // Must be read before the allocation, because splitting the block moves the free head: 48
        // bytes of header plus 16 of data put it 64 further on.
        const byte* freeBefore = reinterpret_cast<const byte*>(pool.FreeHead());
        void* p = pool.Malloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(static_cast<const byte*>(p), freeBefore + 48) << size;
        EXPECT_EQ(pool.UsedHead()->m_size, 16u) << size;
        EXPECT_EQ(reinterpret_cast<const byte*>(pool.FreeHead()) - freeBefore, 64) << size;
        EXPECT_EQ(pool.UsedHead()->m_magic, qelMemoryPool::MAGIC) << size;
        // The split remainder is marked free, not handed out.
        EXPECT_EQ(pool.FreeHead()->m_magic, qelMemoryPool::FREE_MARK);
    }
    // The four blocks above fill 256 bytes, so this data starts at 256 + 48 = 304. The 17 bytes
    // round up to 32, and usage counts rounded data without headers: 64 + 32 = 96.
    EXPECT_EQ(pool.Malloc(17), static_cast<void*>(pool.Base() + 4 * 64 + 48));
    EXPECT_EQ(pool.Usage(), 4 * 16u + 32u);
}

TEST(MemoryPool, FreedBlocksMergeBackInAnyOrder) {
    std::mt19937 random(1234);
    for (int round = 0; round < 20; round++) {
        qelMemoryPool pool;
        ASSERT_TRUE(pool.Init(SMALL_POOL));
        std::vector<void*> blocks;
        // Sizes run from 1 to 300, never 0. At most 304 + 48 = 352 bytes each, the 40 blocks need
        // 14080 and always fit.
        for (int i = 0; i < 40; i++) blocks.push_back(pool.Malloc(1 + random() % 300));
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (void* p : blocks) pool.Free(p, __FILE__, __LINE__);
        ExpectOneFreeBlockCoveringTheRegion(pool);
    }
}

TEST(MemoryPool, FirstFitReusesTheLowestHoleThatFits) {
    qelMemoryPool pool;
    ASSERT_TRUE(pool.Init(SMALL_POOL));
    void* a = pool.Malloc(256);
    void* b = pool.Malloc(32);
    // Keeps the hole apart from the free tail; without it, b would merge with the tail and the
    // count below would be 1.
    pool.Malloc(256);
    pool.Free(a, __FILE__, __LINE__);
    pool.Free(b, __FILE__, __LINE__);  // merges with a's hole
    // The merged hole spans 304 + 80 = 384 bytes. This request takes 208 + 48 = 256 of them, and
    // the 128 left over form one free block beside the tail.
    EXPECT_EQ(pool.Malloc(200), a);
    EXPECT_EQ(FreeBlockCount(pool), 2);
}

TEST(MemoryPool, FreeAllReturnsEverything) {
    qelMemoryPool pool;
    ASSERT_TRUE(pool.Init(SMALL_POOL));
    for (int i = 0; i < 100; i++) pool.Malloc(100);
    pool.FreeAll();
    ExpectOneFreeBlockCoveringTheRegion(pool);
}

TEST(MemoryPoolDeathTest, FailuresAreFatal) {
    // The request equals the whole region, but a header has to fit too, so even an empty pool
    // cannot serve it.
    EXPECT_EXIT(
        {
            qelMemoryPool pool;
            pool.Init(SMALL_POOL);
            pool.Malloc(SMALL_POOL);
        },
        testing::ExitedWithCode(1), "qelMemoryPool::Malloc: failed on allocation of 65536 bytes");
    EXPECT_EXIT(
        {
            qelMemoryPool pool;
            pool.Malloc(UINT64_MAX);
        },
        testing::ExitedWithCode(1), "qelMemoryPool::Malloc: failed on allocation");
    // The offset of 64 keeps the 48 bytes before the pointer inside the zeroed buffer, so the
    // header check reads valid memory and finds no magic.
    EXPECT_EXIT(
        {
            qelMemoryPool pool;
            pool.Init(SMALL_POOL);
            std::vector<char> notPool(256, 0);
            pool.Free(notPool.data() + 64, "user.cpp", 3);
        },
        testing::ExitedWithCode(1), "qelMemoryPool::Free: tried to free a pointer without a tag ID \\(user.cpp:3\\)");
    EXPECT_EXIT(
        {
            qelMemoryPool pool;
            pool.Init(SMALL_POOL);
            // A fake header inside a block's data: the magic is right, the data pointer is not.
            char* p = static_cast<char*>(pool.Malloc(64));
            std::memset(p, 0, 64);
            *reinterpret_cast<uint32*>(p) = qelMemoryPool::MAGIC;
            pool.Free(p + 48, "user.cpp", 4);
        },
        testing::ExitedWithCode(1), "qelMemoryPool::Free: failed \\(user.cpp:4\\)");
}

// A block freed twice, or a stale pointer into a block that merged with its
// neighbour, must stop at the magic check instead of corrupting the lists.
TEST(MemoryPoolDeathTest, FreeingAFreedBlockIsFatal) {
    struct Case {
        const char* name;
        int firstFree;   // index of a, b, c freed first
        int secondFree;  // -1: none
        int staleFree;
    };
    // In the first case b lies between two used blocks, so nothing merges. In the others the stale
    // header ends up inside a larger free block: b's within a's, then c's within b's.
    const Case cases[] = {
        {"the same block twice", 1, -1, 1},
        {"a block merged into its lower neighbour", 0, 1, 1},
        {"a block that absorbed its upper neighbour", 2, 1, 2},
    };
    for (const Case& c : cases) {
        // The differing line numbers show which call failed: only the last free passes 9, so an
        // earlier one stopping the child would not match.
        EXPECT_EXIT(
            {
                qelMemoryPool pool;
                pool.Init(SMALL_POOL);
                void* blocks[3];
                for (void*& block : blocks) block = pool.Malloc(32);
                pool.Free(blocks[c.firstFree], "user.cpp", 1);
                if (c.secondFree >= 0) pool.Free(blocks[c.secondFree], "user.cpp", 2);
                pool.Free(blocks[c.staleFree], "user.cpp", 9);
            },
            testing::ExitedWithCode(1), "qelMemoryPool::Free: tried to free a pointer without a tag ID \\(user.cpp:9\\)")
            << c.name;
    }
}

}  // namespace memPoolTest
