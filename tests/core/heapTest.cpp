#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/memHeap.h"
#include "support/tempDir.h"
#include "system/system.h"

namespace heapTest {

// Each test gets a tag of its own, so counts and ids start from nothing.
struct HeapTest : testing::Test {
    qelHeapTag* tag = new qelHeapTag("test");  // tags are never unregistered
    ~HeapTest() override { QEL_PURGE(*tag); }
};

// Sets sanitizer options for the death tests' children, which start again
// from the program's beginning and read them there.
class ScopedAsanOptions {
public:
    explicit ScopedAsanOptions(const char* options) {
        const char* old = std::getenv("ASAN_OPTIONS");
        m_bHadOld = old != nullptr;
        if (old) m_old = old;
        std::string combined = m_old.empty() ? options : m_old + ":" + options;
        setenv("ASAN_OPTIONS", combined.c_str(), 1);
    }
    ~ScopedAsanOptions() {
        if (m_bHadOld) {
            setenv("ASAN_OPTIONS", m_old.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }

private:
    std::string m_old;
    bool m_bHadOld = false;
};

TEST(HeapTags, EngineTagsHaveTheirIndicesInOrder) {
    const char* expected[] = {"static", "auto", "file", "object", "animation", "packet", "script", "sound", "ui"};
    for (int i = 0; i < 9; i++) {
        ASSERT_NE(qelHeap::TagForIndex(i), nullptr) << i;
        EXPECT_STREQ(qelHeap::TagForIndex(i)->m_pName, expected[i]);
        EXPECT_EQ(qelHeap::TagForIndex(i)->m_index, i);
    }
    EXPECT_EQ(qelHeap::TagForIndex(4), &g_tagAnimation);
    EXPECT_EQ(qelHeap::TagForIndex(4), &g_tagAnimation);  // served from the cache
    EXPECT_EQ(qelHeap::TagForIndex(1000), nullptr);
    EXPECT_EQ(qelHeap::TagForIndex(-1), nullptr);
}

TEST(HeapTags, RuntimeTagJoinsTheEndOfTheList) {
    int32 before = qelHeap::TagCount();
    // Asked for before it exists, the index must not stay cached as empty.
    EXPECT_EQ(qelHeap::TagForIndex(before), nullptr);
    static qelHeapTag late("late");
    EXPECT_EQ(late.m_index, before);
    EXPECT_EQ(qelHeap::TagForIndex(before), &late);
    EXPECT_EQ(qelHeap::TagCount(), before + 1);
}

TEST_F(HeapTest, BlocksCarryTagIdSizeAndNewestFirstLinks) {
    void* a = QEL_MALLOC(10, *tag);
    void* b = QEL_CALLOC(100, *tag);
    qelHeapBlock* ha = qelHeap::GetBlock(a, __FILE__, __LINE__);
    qelHeapBlock* hb = qelHeap::GetBlock(b, __FILE__, __LINE__);
    EXPECT_EQ(reinterpret_cast<char*>(a) - reinterpret_cast<char*>(ha), 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(ha->m_id, 1u);
    EXPECT_EQ(hb->m_id, 2u);
    EXPECT_EQ(ha->m_magic, qelHeap::MAGIC);
    EXPECT_EQ(ha->m_tagIndex, static_cast<uint32>(tag->m_index));
    EXPECT_EQ(tag->m_pHead, hb);
    EXPECT_EQ(hb->m_pNext, ha);
    EXPECT_EQ(ha->m_pPrev, hb);
    EXPECT_EQ(qelHeap::Usage(*tag), 110u);
    for (int i = 0; i < 100; i++) ASSERT_EQ(static_cast<char*>(b)[i], 0);

    QEL_FREE(b);
    EXPECT_EQ(tag->m_pHead, ha);
    EXPECT_EQ(ha->m_pPrev, nullptr);
    qelHeap::CheckBlocks(__FILE__, __LINE__);
}

TEST_F(HeapTest, IdsKeepRisingAcrossPurges) {
    QEL_MALLOC(1, *tag);
    QEL_MALLOC(1, *tag);
    QEL_PURGE(*tag);
    EXPECT_EQ(tag->m_pHead, nullptr);
    void* p = QEL_MALLOC(1, *tag);
    EXPECT_EQ(qelHeap::GetBlock(p, __FILE__, __LINE__)->m_id, 3u);
}

TEST_F(HeapTest, ReallocRules) {
    // A null pointer allocates; size 0 frees.
    void* p = QEL_REALLOC(nullptr, 8, *tag);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abcdefg", 8);
    EXPECT_EQ(QEL_REALLOC(p, 0, *tag), nullptr);
    EXPECT_EQ(tag->m_pHead, nullptr);

    // A resized block moves to the tag given, with a new id, no owner, and
    // the old owner variable cleared.
    qelHeapTag* other = new qelHeapTag("other");
    void* held = QEL_MALLOC(8, *tag);
    std::memcpy(held, "abcdefg", 8);
    void* keep = held;
    QEL_SETOWNER(&held);
    void* moved = QEL_REALLOC(keep, 4096, *other);
    EXPECT_EQ(held, nullptr);
    qelHeapBlock* block = qelHeap::GetBlock(moved, __FILE__, __LINE__);
    EXPECT_EQ(block->m_pTag, other);
    EXPECT_EQ(block->m_id, 1u);
    EXPECT_EQ(block->m_pOwner, nullptr);
    EXPECT_EQ(block->m_size, 4096u);
    EXPECT_STREQ(static_cast<char*>(moved), "abcdefg");
    EXPECT_EQ(tag->m_pHead, nullptr);
    QEL_PURGE(*other);
}

TEST_F(HeapTest, FreeAndPurgeClearOwnersExceptWhileQuitting) {
    void* byFree = QEL_MALLOC(4, *tag);
    QEL_SETOWNER(&byFree);
    EXPECT_EQ(qelHeap::GetOwner(byFree, __FILE__, __LINE__), &byFree);
    QEL_FREE(byFree);
    EXPECT_EQ(byFree, nullptr);

    void* byPurge = QEL_MALLOC(4, *tag);
    QEL_SETOWNER(&byPurge);
    QEL_PURGE(*tag);
    EXPECT_EQ(byPurge, nullptr);

    void* whileQuitting = QEL_MALLOC(4, *tag);
    void* original = whileQuitting;
    QEL_SETOWNER(&whileQuitting);
    g_pSystem->SetQuitting(true);
    QEL_PURGE(*tag);
    g_pSystem->SetQuitting(false);
    EXPECT_EQ(whileQuitting, original);
}

TEST_F(HeapTest, SizeZeroAssertsThenGivesAnEmptyBlock) {
    ScopedWorkDir work;
    void* p = QEL_MALLOC(0, *tag);  // the test answer is "Continue"
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(qelHeap::GetBlock(p, __FILE__, __LINE__)->m_size, 0u);
    EXPECT_NE(work.Dir().Read("assert_0000.txt").find("Condition: size > 0"), std::string::npos);
}

TEST_F(HeapTest, UsageDisplayCountsAllocationsAndFreesBetweenLooks) {
    void* a = QEL_MALLOC(2048, *tag);
    QEL_MALLOC(1024, *tag);
    QEL_MALLOC(1024, *tag);
    QEL_FREE(a);
    qelHeap::qelHeapStatsLine line = qelHeap::TakeStatsLine(*tag);
    EXPECT_STREQ(line.name, "test");
    EXPECT_EQ(line.kilobytes, 2);
    EXPECT_EQ(line.allocated, 3);
    EXPECT_EQ(line.freed, 1);
    line = qelHeap::TakeStatsLine(*tag);
    EXPECT_EQ(line.allocated, 2);
    EXPECT_EQ(line.freed, 0);
}

// Threads that start the heap's work together and count the rounds they
// have finished, so that the main thread waits for them within a bound: a
// heap call that never returns (a list broken into a loop, an allocator
// corrupted by a write through a stale link) fails the case, naming the
// threads that stopped and where, instead of hanging the program.
class RoundCountingThreads {
public:
    // No round finished on a thread for this long: the thread is stuck.
    static constexpr auto STALL = std::chrono::seconds(30);

    RoundCountingThreads(int count, std::function<void(int index, std::atomic<int>& rounds)> work)
        : m_rounds(static_cast<size_t>(count)) {
        for (int t = 0; t < count; t++) {
            m_threads.emplace_back([this, t, work] {
                while (!m_go.load()) std::this_thread::yield();
                work(t, m_rounds[static_cast<size_t>(t)]);
                m_done.fetch_add(1);
            });
        }
    }

    ~RoundCountingThreads() {
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) thread.join();
        }
    }

    void Go() { m_go.store(true); }

    // Joins every thread once all have finished; otherwise the threads that
    // stalled, each with the rounds it finished ("" when all finished).
    std::string WaitForAll(int roundsEach) {
        std::vector<int> seen(m_rounds.size(), -1);
        std::vector<std::chrono::steady_clock::time_point> movedAt(m_rounds.size(), std::chrono::steady_clock::now());
        while (m_done.load() < static_cast<int>(m_threads.size())) {
            const auto now = std::chrono::steady_clock::now();
            std::string stalled;
            for (size_t t = 0; t < m_rounds.size(); t++) {
                const int rounds = m_rounds[t].load();
                if (rounds != seen[t]) {
                    seen[t] = rounds;
                    movedAt[t] = now;
                } else if (rounds < roundsEach && now - movedAt[t] > STALL) {
                    stalled += " thread " + std::to_string(t) + " at round " + std::to_string(rounds) + " of " +
                               std::to_string(roundsEach) + ";";
                }
            }
            if (!stalled.empty()) return stalled;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (std::thread& thread : m_threads) thread.join();
        return "";
    }

private:
    std::vector<std::atomic<int>> m_rounds;
    std::atomic<bool> m_go{false};
    std::atomic<int> m_done{0};
    std::vector<std::thread> m_threads;
};

// Builder workers and job threads take, grow and free blocks while the main
// thread does, in a tag of their own and in a shared engine tag: every list
// stays whole, and every block and id is counted once.
TEST_F(HeapTest, BlocksTakenAndFreedOnSeveralThreadsAtOnceKeepTheListsWhole) {
    constexpr int THREADS = 5;
    constexpr int ROUNDS = 20000;
    constexpr int KEPT = 100;  // blocks each thread still holds at the end
    const int32 sharedBefore = qelHeap::BlockCount(g_tagStatic);
    std::vector<std::vector<void*>> kept(THREADS);
    RoundCountingThreads threads(THREADS, [this, &kept](int index, std::atomic<int>& rounds) {
        for (int i = 0; i < ROUNDS; i++) {
            void* own = QEL_MALLOC(32, *tag);
            void* shared = QEL_MALLOC(48, g_tagStatic);
            shared = QEL_REALLOC(shared, 96, g_tagStatic);
            QEL_FREE(own);
            QEL_FREE(shared);
            rounds.store(i + 1);
        }
        for (int i = 0; i < KEPT; i++) kept[static_cast<size_t>(index)].push_back(QEL_MALLOC(16, *tag));
    });
    threads.Go();
    const std::string stalled = threads.WaitForAll(ROUNDS);
    if (!stalled.empty()) {
        // The stuck threads can be neither joined nor trusted to leave the
        // heap usable for the cases after this one: the program ends here.
        ADD_FAILURE() << "heap calls never returned on" << stalled
                      << " the tagged heap's lists or the allocator under them are broken";
        std::fflush(stdout);
        std::_Exit(1);
    }

    qelHeap::CheckBlocks(__FILE__, __LINE__);
    constexpr int ALL_KEPT = THREADS * KEPT;
    EXPECT_EQ(qelHeap::BlockCount(*tag), ALL_KEPT);
    EXPECT_EQ(qelHeap::Usage(*tag), uint64{16} * ALL_KEPT);
    EXPECT_EQ(tag->m_lastId, uint64{THREADS} * (ROUNDS + KEPT)) << "an id handed out twice";
    EXPECT_EQ(qelHeap::BlockCount(g_tagStatic), sharedBefore);
}

using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, ForeignPointersAreFatal) {
    EXPECT_EXIT(
        {
            char* block = static_cast<char*>(QEL_MALLOC(256, *tag));
            qelHeap::Free(block + 128, "caller.cpp", 42);
        },
        testing::ExitedWithCode(1), "qelHeap::GetBlock: found a pointer without heap tag \\(caller.cpp:42\\)");
    EXPECT_EXIT(
        {
            void* never = std::malloc(256);
            qelHeap::Free(static_cast<char*>(never) + 128, "caller.cpp", 7);
        },
        testing::ExitedWithCode(1), "found a pointer without heap tag \\(caller.cpp:7\\)");
}

TEST_F(HeapDeathTest, DoubleFreeIsCaught) {
    // The second free must stop at the heap's own check. Under the address
    // sanitizer the child runs with freed memory left readable, so the
    // sanitizer's report cannot stand in for the heap's message.
    ScopedAsanOptions readableFreedMemory("poison_heap=0");
    EXPECT_EXIT(
        {
            void* p = QEL_MALLOC(32, *tag);
            qelHeap::Free(p, "caller.cpp", 1);
            qelHeap::Free(p, "caller.cpp", 2);
        },
        testing::ExitedWithCode(1), "qelHeap::GetBlock: found a pointer without heap tag \\(caller.cpp:2\\)");
}

TEST_F(HeapDeathTest, OverflowingSizesAreRefused) {
    EXPECT_EXIT(qelHeap::Malloc(UINT64_MAX - 10, *tag, "big.cpp", 9), testing::ExitedWithCode(1),
                "qelHeap::Malloc: failed on allocation of [0-9]+ bytes \\(big.cpp:9\\)");
    EXPECT_EXIT(
        {
            void* p = QEL_MALLOC(8, *tag);
            qelHeap::Realloc(p, UINT64_MAX, *tag, "big.cpp", 10);
        },
        testing::ExitedWithCode(1), "qelHeap::Realloc: failed on allocation of [0-9]+ bytes \\(big.cpp:10\\)");
}

TEST_F(HeapDeathTest, CheckBlocksFindsBrokenLinks) {
    EXPECT_EXIT(
        {
            QEL_MALLOC(8, *tag);
            void* second = QEL_MALLOC(8, *tag);
            qelHeap::GetBlock(second, __FILE__, __LINE__)->m_pNext->m_pPrev = nullptr;
            qelHeap::CheckBlocks("check.cpp", 5);
        },
        testing::ExitedWithCode(1), "qelHeap::CheckBlocks: bad link list found \\(check.cpp:5\\)");
}

}  // namespace heapTest
