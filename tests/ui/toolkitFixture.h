#pragma once
// What the toolkit tests share: the core started on a fake clock, and
// allocation hooks that wrap the engine-heap ones and record where each
// live block was asked for and the order blocks are freed in.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "ui/toolkit/toolkit.h"

struct FakeClock {
    static inline uint32 now = 0;
    static uint32 Ticks() { return now; }
    static void Delay(uint32 milliseconds) { now += milliseconds; }
    static constexpr qelTkTimeOps OPS = {"fake", nullptr, nullptr, Ticks, Delay};
};

struct AllocOrigin {
    std::string file;
    int line;
};

// The recording hooks. A block may be given a label (LabelBlock); frees
// are logged by label, or by the base name of the file that asked for the
// block.
class AllocRecorder {
public:
    static inline std::map<void*, AllocOrigin> live;
    static inline std::map<void*, std::string> labels;
    static inline std::vector<std::string> frees;
    // Set to fail every allocation once this many more have succeeded.
    static inline int allocationsLeft = -1;

    static void Install() {
        live.clear();
        labels.clear();
        frees.clear();
        allocationsLeft = -1;
        static constexpr qelTkAllocHooks HOOKS = {Malloc, Realloc, Strdup, Free};
        qelTkSetAllocHooks(&HOOKS);
    }

    static void LabelBlock(void* block, const std::string& label) { labels[block] = label; }

private:
    static bool Refuse() {
        if (allocationsLeft == 0) return true;
        if (allocationsLeft > 0) allocationsLeft--;
        return false;
    }
    static void Note(void* block, const char* file, int line) {
        if (block) live[block] = {file, line};
    }
    static void* Malloc(std::size_t size, const char* file, int line) {
        if (Refuse()) return nullptr;
        void* block = qelTkDefaultAllocHooks().malloc(size, file, line);
        Note(block, file, line);
        return block;
    }
    static void* Realloc(void* block, std::size_t size, const char* file, int line) {
        if (Refuse()) return nullptr;
        live.erase(block);
        void* moved = qelTkDefaultAllocHooks().realloc(block, size, file, line);
        Note(moved, file, line);
        return moved;
    }
    static char* Strdup(const char* text, const char* file, int line) {
        if (Refuse()) return nullptr;
        char* copy = qelTkDefaultAllocHooks().strdup(text, file, line);
        Note(copy, file, line);
        return copy;
    }
    static void Free(void* block) {
        auto label = labels.find(block);
        if (label != labels.end()) {
            frees.push_back(label->second);
            labels.erase(label);
        } else if (auto origin = live.find(block); origin != live.end()) {
            const std::string& file = origin->second.file;
            frees.push_back(file.substr(file.find_last_of('/') + 1));
        }
        live.erase(block);
        qelTkDefaultAllocHooks().free(block);
    }
};

class ToolkitTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qelHeap::BlockCount(g_tagUI), 0);
        AllocRecorder::Install();
        ASSERT_TRUE(qelTkInitCore(nullptr, QEL_TK_SOFT_TIMERS)) << qelTkGetError();
        FakeClock::now = 0;
        qelTkSetTimeOps(&FakeClock::OPS);
    }

    void TearDown() override {
        qelTkDestroyCore();
        qelTkSetAllocHooks(nullptr);
        EXPECT_EQ(qelHeap::BlockCount(g_tagUI), 0) << "toolkit blocks left behind";
        EXPECT_FALSE(qelTkTimersExist());
    }

    static qelTkObject* NewObject(qelTkObject* parent, const char* name) {
        return QEL_TK_OBJECT_NEW(parent, name, g_tkObjectClass);
    }
};
