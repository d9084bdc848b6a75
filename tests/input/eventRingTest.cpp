// The engine event ring and the input interface's base behaviour.

#include <gtest/gtest.h>

#include <vector>

#include "system/input.h"
#include "system/sdl/inputSDL.h"

namespace eventRingTest {

// Only the code differs between events, so a test can follow order and loss by code alone.
qelInputEvent KeyEvent(int32 code) { return qelInputEvent{IEV_KEYDOWN, code, 0, 0, 0, -1}; }

// Pops until the ring reads empty, which leaves the read index equal to the write index. Codes
// come back in the order they were posted.
std::vector<int32> DrainCodes(qelQueue<qelInputEvent>& ring) {
    std::vector<int32> codes;
    qelInputEvent event;
    while (ring.Pop(event)) codes.push_back(event.code);
    return codes;
}

TEST(EventRing, BaseRingHas64FreshSlotsWithoutController) {
    qelInput input;
    EXPECT_EQ(input.m_events.Capacity(), 64u);
    EXPECT_TRUE(input.m_bControllerCursor);
    // Equal indices read as empty whatever the storage holds.
    qelInputEvent event;
    EXPECT_FALSE(input.m_events.Pop(event));

    input.m_events.Push(qelInputEvent{IEV_CHAR, 'q', 0, 0, 0, -1});
    ASSERT_TRUE(input.m_events.Pop(event));
    EXPECT_EQ(event.controller, -1);
    EXPECT_EQ(event.code, 'q');
}

TEST(EventRing, SdlInputRingHolds4095UnreadEventsInOrder) {
    qelInputSDL input;
    qelQueue<qelInputEvent>& ring = input.m_events;
    ASSERT_EQ(ring.Capacity(), 4096u);
    // One slot fewer than the capacity: with equal indices meaning empty, 4095 is the most the
    // ring can hold unread.
    for (int32 i = 0; i < 4095; i++) ring.Push(KeyEvent(i));
    std::vector<int32> codes = DrainCodes(ring);
    ASSERT_EQ(codes.size(), 4095u);
    for (int32 i = 0; i < 4095; i++) ASSERT_EQ(codes[i], i);
}

TEST(EventRing, The4096thUnreadPostMakesTheRingReadEmpty) {
    qelInputSDL input;
    for (int32 i = 0; i < 4096; i++) input.m_events.Push(KeyEvent(i));
    // The 4096th push brings the write index round to 0, where the read index still stands, so the
    // whole backlog is lost at once.
    EXPECT_TRUE(input.m_events.IsEmpty());
    EXPECT_TRUE(DrainCodes(input.m_events).empty());
}

TEST(EventRing, IndicesWrapToTheStartAfterAFullTurn) {
    qelInputSDL input;
    qelQueue<qelInputEvent>& ring = input.m_events;
    for (int32 i = 0; i < 4096; i++) {
        ring.Push(KeyEvent(i));
        qelInputEvent event;
        ASSERT_TRUE(ring.Pop(event));
    }
    // Both indices are kept inside the capacity: after 4096 steps they read 0, not 4096.
    EXPECT_EQ(ring.WriteIndex(), 0u);
    EXPECT_EQ(ring.ReadIndex(), 0u);
    ring.Push(KeyEvent(7));
    EXPECT_EQ(ring.WriteIndex(), 1u);
    EXPECT_EQ(DrainCodes(ring), std::vector<int32>{7});
}

TEST(EventRing, BaseModifierTestsAnswerFromTheKeyCode) {
    qelInput input;
    // The base class knows no live keyboard state and judges by the code alone. The codes 299 to
    // 304 run ctrl, shift, alt twice over, so the two codes of one modifier lie 3 apart, as 300
    // and 303 do for shift.
    EXPECT_TRUE(input.IsShiftDown(300));
    EXPECT_TRUE(input.IsShiftDown(303));
    EXPECT_FALSE(input.IsShiftDown(299));
    EXPECT_TRUE(input.IsCtrlDown(299));
    EXPECT_TRUE(input.IsCtrlDown(302));
    EXPECT_FALSE(input.IsCtrlDown(301));
    EXPECT_TRUE(input.IsAltDown(301));
    EXPECT_TRUE(input.IsAltDown(304));
    EXPECT_FALSE(input.IsAltDown(300));
    EXPECT_EQ(input.TranslateKey(1234, 5), 1234);
    EXPECT_EQ(input.TranslateMouseButton(9), 9);
}

}  // namespace eventRingTest
