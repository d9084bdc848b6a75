/*
 * Checks a growable array and a growable stack by comparing storage size, element count and
 * contents after each change. Filled builds an array through repeated pushes, while Contents and
 * Range turn the actual and expected values into plain vectors that can be compared whole. Tests
 * that provoke assertions create an AssertDumps before the container, so the failed conditions
 * land in its fresh folder and can be read back in the order they fired. String elements are used
 * where growth, copying or removal has to move objects that own memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assertDumps.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/stack.h"

namespace arrayTest {

// Elements are pushed one by one, so the size comes from the growth rule and not from a Resize:
// Filled(65) ends with length 65 and size 128.
qelArray<int> Filled(uint32 count, uint32 granularity = 64) {
    qelArray<int> array(granularity);
    for (uint32 i = 0; i < count; i++) array.Push(static_cast<int>(i));
    return array;
}

std::vector<int> Contents(const qelArray<int>& array) { return std::vector<int>(array.begin(), array.end()); }

// The upper end is excluded: Range(1, 65) holds 64 values, and from >= to gives an empty vector.
std::vector<int> Range(int from, int to) {
    std::vector<int> values;
    for (int i = from; i < to; i++) values.push_back(i);
    return values;
}

TEST(Array, GrowsInWholeGranularitySteps) {
    qelArray<int> array;
    EXPECT_EQ(array.Size(), 0u);
    array.Push(0);
    EXPECT_EQ(array.Size(), 64u);
    for (int i = 1; i < 63; i++) array.Push(i);
    EXPECT_EQ(array.Length(), 63u);
    EXPECT_EQ(array.Size(), 64u);
    array.Push(63);  // the 64th push already grows: one slot always stays free
    EXPECT_EQ(array.Size(), 128u);
    EXPECT_EQ(Contents(array), Range(0, 64));

    qelArray<int> coarse(128);
    coarse.Push(1);
    EXPECT_EQ(coarse.Size(), 128u);
}

TEST(Array, ResizeRoundsUpAndCutsTheLength) {
    qelArray<int> array;
    array.Resize(0);
    EXPECT_EQ(array.Size(), 0u);
    array.Resize(10);
    EXPECT_EQ(array.Size(), 64u);
    EXPECT_EQ(array.Length(), 0u);

    qelArray<int> filled = Filled(100);
    filled.Resize(128);  // the current size: nothing happens
    EXPECT_EQ(Contents(filled), Range(0, 100));
    // 70 rounds up to the 128 slots already held, so the storage stays, but the length is still
    // cut to the 70 asked for, not to the rounded size.
    filled.Resize(70);
    EXPECT_EQ(filled.Size(), 128u);
    EXPECT_EQ(Contents(filled), Range(0, 70));
    filled.Resize(5);
    EXPECT_EQ(filled.Size(), 64u);
    EXPECT_EQ(Contents(filled), Range(0, 5));
    filled.Empty();
    EXPECT_EQ(filled.Size(), 0u);
    EXPECT_EQ(filled.Length(), 0u);
}

TEST(Array, RemoveKeepsEveryOtherElementAndShrinksInSteps) {
    qelArray<int> array = Filled(65);
    ASSERT_EQ(array.Size(), 128u);
    // The 64 remaining elements fill 64 slots exactly. Removal does not keep the spare slot that
    // Push insists on.
    array.Remove(0);
    EXPECT_EQ(array.Length(), 64u);
    EXPECT_EQ(array.Size(), 64u);
    EXPECT_EQ(Contents(array), Range(1, 65));

    array.Remove(10);
    std::vector<int> expected = Range(1, 65);
    expected.erase(expected.begin() + 10);
    EXPECT_EQ(Contents(array), expected);
    EXPECT_EQ(array.Size(), 64u);

    array.Remove(63);  // past the length: nothing
    array.Remove(1000);
    EXPECT_EQ(Contents(array), expected);

    qelArray<int> single = Filled(1);
    single.Remove(0);
    EXPECT_EQ(single.Size(), 0u);
    EXPECT_EQ(single.Length(), 0u);
}

TEST(Array, IndexOutsideTheStorageAssertsAndTouchesAScratchElement) {
    AssertDumps dumps;
    qelArray<int> array = Filled(3);
    array[10] = 5;  // between length and size: valid storage, no assertion
    EXPECT_EQ(array[10], 5);
    EXPECT_TRUE(dumps.Conditions().empty());

    // An index past the storage yields a reference to a scratch element, so writing 99 must reach
    // neither the three real elements nor the next bad read.
    int& outside = array[64];
    EXPECT_EQ(outside, 0);
    outside = 99;
    EXPECT_EQ(array[1000], 0);  // value-initialised afresh every time
    EXPECT_EQ(array[static_cast<uint32>(-1)], 0);
    EXPECT_EQ(Contents(array), Range(0, 3));

    qelArray<int> empty;
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(empty.Last(), 0);
    EXPECT_EQ(empty.Data(), nullptr);
    // The four index failures come from 64, 1000, the wrapped -1 and empty[0]; Last and Data on
    // the empty array add the other two.
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"index < m_dwSize", "index < m_dwSize", "index < m_dwSize",
                                                            "index < m_dwSize", "m_dwLength > 0", "m_dwSize > 0"}));
}

TEST(Array, ZeroGranularityAssertsAndFallsBackToTheDefault) {
    AssertDumps dumps;
    qelArray<int> array(0);
    array.Push(1);
    EXPECT_EQ(array.Size(), 64u);
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"size != 0"}));
}

TEST(Array, StringElementsSurviveGrowthCopyAndRemoval) {
    // A step of 2 makes nine pushes grow the storage several times, moving the strings each time.
    qelArray<qelStr> names(2);
    for (int i = 0; i < 9; i++) names.Push(qelStr::Format("name%d", i));
    names.Push(names[0]);  // an element of the array itself, pushed while it grows
    EXPECT_STREQ(names.Last().c_str(), "name0");

    qelArray<qelStr> copy;
    copy = names;
    // Self-assignment must not release the elements before they are copied.
    copy = copy;
    EXPECT_EQ(copy.Length(), 10u);
    EXPECT_EQ(copy.Size(), names.Size());
    EXPECT_EQ(copy.Granularity(), 2u);
    copy[0] = "changed";
    EXPECT_STREQ(names[0].c_str(), "name0");

    names.Remove(3);
    EXPECT_STREQ(names[3].c_str(), "name4");
    EXPECT_STREQ(names.Last().c_str(), "name0");
    EXPECT_EQ(names.Length(), 9u);

    qelStr* slot = names.PushNew();
    *slot = "filled";
    EXPECT_STREQ(names.Last().c_str(), "filled");
    names.Clear();
    EXPECT_EQ(names.Length(), 0u);
    EXPECT_GT(names.Size(), 0u);
}

TEST(Stack, GrowsByItsStepAndChecksAgainstAllocatedSlots) {
    AssertDumps dumps;
    qelStack<int> stack(4);
    EXPECT_EQ(stack.Length(), 0u);
    // The fifth push exceeds the first 4 slots and adds another step. On the stack, Length is the
    // allocated slots (8) and Count the pushed items (5).
    for (int i = 0; i < 5; i++) stack.Push(i * 10);
    EXPECT_EQ(stack.Count(), 5u);
    EXPECT_EQ(stack.Length(), 8u);
    EXPECT_EQ(stack[4], 40);
    stack[6] = 7;  // allocated but not pushed: allowed
    EXPECT_TRUE(dumps.Conditions().empty());

    EXPECT_EQ(stack[8], 0);
    stack[100] = 1;
    EXPECT_EQ(stack[100], 0);
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"index < length", "index < length", "index < length"}));

    int* top = stack.PushNew();
    *top = 55;
    // End follows the last pushed item, not the last allocated slot: 5 + 1 items, although 8 slots
    // exist.
    EXPECT_EQ(stack.End() - stack.Begin(), 6);
    EXPECT_EQ(stack.End()[-1], 55);
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(stack.Length(), 8u);
}

TEST(Stack, InitReplacesTheItems) {
    qelStack<qelStr> stack(2);
    stack.Push("a");
    // Init drops "a" and also replaces the step: the four pushes below need two steps of 3, hence
    // length 6.
    stack.Init(3);
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(stack.Length(), 3u);
    for (const char* text : {"x", "y", "z", "w"}) stack.Push(text);
    EXPECT_EQ(stack.Length(), 6u);
    EXPECT_STREQ(stack[0].c_str(), "x");
    EXPECT_STREQ(stack[3].c_str(), "w");
}

TEST(Stack, PushOfItsOwnItemSurvivesTheGrowth) {
    // Long enough that the text lives in its own allocation, which the growth
    // frees along with the old slots.
    const std::string first(100, 'f');
    qelStack<qelStr> stack(2);
    stack.Push(first.c_str());
    stack.Push("second");
    // Both slots are taken, so this push grows the stack while its argument still refers to an
    // item in the old slots.
    stack.Push(stack[0]);
    stack.Push(stack[2]);  // no growth this time
    EXPECT_EQ(stack.Count(), 4u);
    EXPECT_STREQ(stack[2].c_str(), first.c_str());
    EXPECT_STREQ(stack[3].c_str(), first.c_str());
}

TEST(Stack, ZeroStepAssertsAndNeverWritesOutside) {
    AssertDumps dumps;
    qelStack<int> stack(0);
    stack.Push(1);
    // Even with no slots, PushNew returns a pointer that can be written through, and the count
    // stays 0.
    int* top = stack.PushNew();
    *top = 3;
    EXPECT_EQ(stack.Count(), 0u);
    stack.Init(0);
    stack.Push(2);
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"size != 0", "size != 0", "stackSize != 0", "size != 0"}));
}

}  // namespace arrayTest
