// Toolkit events: arguments reach a handler as its object, the bound values
// and the posted ones; handlers run in installation order; disabled and
// removed handlers are skipped; a handler may remove handlers or destroy
// objects, its own included, without anything freed being touched.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkitFixture.h"

namespace toolkitEventTest {

std::vector<std::string> s_calls;

// Argument 0 is the object the handler belongs to, so the text bound at Add is argument 1; a
// handler installed as Record needs a "%s" and its text.
void Record(const qelTkEvent& event) { s_calls.push_back(event.String(1)); }

class ToolkitEvents : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        s_calls.clear();
        m_pObject = NewObject(nullptr, "window");
    }
    void TearDown() override {
        // Comes before the base TearDown, which expects no UI blocks to be left. A test whose
        // handler destroyed the object nulls the pointer to skip this.
        if (m_pObject) m_pObject->Destroy();
        ToolkitTest::TearDown();
    }

    qelTkObject* m_pObject = nullptr;
};

struct Seen {
    int32 count;
    qelTkObject* self;
    qelTkObject* sender;
    void* pointer;
    int32 bound;
    int32 posted;
};
Seen s_seen;

void TakePointerIntInt(const qelTkEvent& event) {
    s_seen = {event.Count(), static_cast<qelTkObject*>(event.Ptr(0)), event.GetSender(), event.Ptr(1), event.Int(2),
              event.Int(3)};
}

TEST_F(ToolkitEvents, HandlerReadsObjectThenBoundThenPostedArguments) {
    int32 target = 0;
    qelTkObject* sender = NewObject(nullptr, "sender");
    ASSERT_NE(m_pObject->Events().Add("qel-scrollbox-update", TakePointerIntInt, "%p %i", &target, 7), nullptr);
    // One object, two bound values and one posted value make the count of 4. Post returns how many
    // handlers ran, here 1.
    EXPECT_EQ(m_pObject->Events().Post(sender, "qel-scrollbox-update", "%i", -3), 1);
    EXPECT_EQ(s_seen.count, 4);
    EXPECT_EQ(s_seen.self, m_pObject);
    EXPECT_EQ(s_seen.sender, sender);
    EXPECT_EQ(s_seen.pointer, &target);
    EXPECT_EQ(s_seen.bound, 7);
    EXPECT_EQ(s_seen.posted, -3);
    sender->Destroy();
}

float s_floats[4];
void TakeFloats(const qelTkEvent& event) {
    // One object, one bound text and four posted floats make 6. A failed ASSERT leaves only this
    // handler, so the test goes on and compares whatever s_floats held before.
    ASSERT_EQ(event.Count(), 6);
    EXPECT_STREQ(event.String(1), "grid");
    for (int32 i = 0; i < 4; i++) s_floats[i] = event.Float(2 + i);
}

TEST_F(ToolkitEvents, FloatAndTextArgumentsKeepTheirValues) {
    m_pObject->Events().Add("qel-viewport-draw", TakeFloats, "%s", "grid");
    m_pObject->Events().Post(nullptr, "qel-viewport-draw", "%f %f %f %f", 0.5f, -358.4f, 122.88, 45.7f);
    EXPECT_FLOAT_EQ(s_floats[0], 0.5f);
    EXPECT_FLOAT_EQ(s_floats[1], -358.4f);
    EXPECT_FLOAT_EQ(s_floats[2], 122.88f);
    EXPECT_FLOAT_EQ(s_floats[3], 45.7f);
}

TEST_F(ToolkitEvents, HandlersRunInInstallationOrderAndOnlyForTheirName) {
    m_pObject->Events().Add("key-down", Record, "%s", "first");
    m_pObject->Events().Add("key-up", Record, "%s", "other name");
    m_pObject->Events().Add("key-down", Record, "%s", "second");
    EXPECT_EQ(m_pObject->Events().Post(nullptr, "key-down"), 2);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(m_pObject->Events().Post(nullptr, "key"), 0) << "names match whole";

    s_calls.clear();
    // Set takes the place of both "key-down" handlers added above, so the next post logs a single
    // entry.
    m_pObject->Events().Set("key-down", Record, "%s", "replacement");
    m_pObject->Events().Post(nullptr, "key-down");
    EXPECT_EQ(s_calls, (std::vector<std::string>{"replacement"}));
}

TEST_F(ToolkitEvents, DisabledHandlerIsSkippedUntilEnabled) {
    m_pObject->Events().Add("window-close", Record, "%s", "one");
    qelTkEventHandler* two = m_pObject->Events().Add("window-close", Record, "%s", "two");
    // The first post logs "one"; the second logs nothing, as the whole name is disabled. Enabling
    // the name also clears the flag set here on "two" alone, so the third post logs both.
    two->SetDisabled(true);
    m_pObject->Events().Post(nullptr, "window-close");
    m_pObject->Events().SetDisabled("window-close", true);
    m_pObject->Events().Post(nullptr, "window-close");
    m_pObject->Events().SetDisabled("window-close", false);
    m_pObject->Events().Post(nullptr, "window-close");
    EXPECT_EQ(s_calls, (std::vector<std::string>{"one", "one", "two"}));
}

// The handlers below act on the handler records the test hands them.
qelTkEventHandler* s_pVictim = nullptr;
qelTkEventHandler* s_pSelf = nullptr;

void RemoveVictim(const qelTkEvent& event) {
    Record(event);
    event.GetSelf()->Events().Remove(s_pVictim);
}

void RemoveSelfTwice(const qelTkEvent& event) {
    Record(event);
    event.GetSelf()->Events().Remove(s_pSelf);
    // The record is already removed here; the second call must change nothing, so that "next"
    // stays installed.
    event.GetSelf()->Events().Remove(s_pSelf);
}

TEST_F(ToolkitEvents, HandlerRemovedFromInsideADeliveryIsNotCalled) {
    m_pObject->Events().Add("mouse-motion", RemoveVictim, "%s", "remover");
    s_pVictim = m_pObject->Events().Add("mouse-motion", Record, "%s", "victim");
    m_pObject->Events().Add("mouse-motion", Record, "%s", "after");
    EXPECT_EQ(m_pObject->Events().Post(nullptr, "mouse-motion"), 2);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"remover", "after"}));
    EXPECT_EQ(m_pObject->Events().Count(), 2) << "the victim is gone once the delivery returned";

    s_calls.clear();
    // Clears the two handlers left over, so the final count of 1 is the two added below less the
    // one that removes itself.
    m_pObject->Events().Unset("mouse-motion");
    s_pSelf = m_pObject->Events().Add("mouse-motion", RemoveSelfTwice, "%s", "once");
    m_pObject->Events().Add("mouse-motion", Record, "%s", "next");
    m_pObject->Events().Post(nullptr, "mouse-motion");
    m_pObject->Events().Post(nullptr, "mouse-motion");
    EXPECT_EQ(s_calls, (std::vector<std::string>{"once", "next", "next"}));
    EXPECT_EQ(m_pObject->Events().Count(), 1);
}

void InstallAnother(const qelTkEvent& event) {
    Record(event);
    // Replaces the running handler under the very name being delivered. Were the new one called in
    // the same delivery, it would install yet another each time it ran.
    event.GetSelf()->Events().Set("widget-shown", InstallAnother, "%s", "again");
}

TEST_F(ToolkitEvents, HandlerInstalledDuringADeliveryWaitsForTheNextPost) {
    m_pObject->Events().Add("widget-shown", InstallAnother, "%s", "first");
    m_pObject->Events().Post(nullptr, "widget-shown");
    m_pObject->Events().Post(nullptr, "widget-shown");
    EXPECT_EQ(s_calls, (std::vector<std::string>{"first", "again"}));
}

void DestroySelf(const qelTkEvent& event) {
    Record(event);
    event.GetSelf()->Destroy();
    // Still readable: it is freed when the delivery returns.
    EXPECT_TRUE(event.GetSelf()->IsDying());
    // DestroySelf is itself installed for this name, so a dying object that still delivered events
    // would run it again from in here.
    EXPECT_EQ(event.GetSelf()->Events().Post(nullptr, "key-down"), 0);
}

void DestroyParent(const qelTkEvent& event) {
    Record(event);
    // Takes the whole tree along: the row whose handler is running, its sibling, and the window
    // that the test names as sender.
    event.GetSelf()->GetParent()->Destroy();
}

TEST_F(ToolkitEvents, HandlerDestroyingItsObjectEndsTheDeliveryCleanly) {
    m_pObject->Events().Add("key-down", DestroySelf, "%s", "destroyer");
    m_pObject->Events().Add("key-down", Record, "%s", "never");
    // Left pending so that destroying the object has a timer to clear; the base TearDown expects
    // that none exist.
    m_pObject->Timers().Add(10, [](qelTkTimer&, const qelTkEvent&) -> uint32 { return 10; });
    // Without a label, Free logs the name of the source file that allocated the block, which could
    // not tell this object from others made there.
    AllocRecorder::LabelBlock(m_pObject, "window");
    EXPECT_EQ(m_pObject->Events().Post(nullptr, "key-down"), 1);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"destroyer"}));
    EXPECT_EQ(AllocRecorder::frees.back(), "window") << "freed when the delivery returned";
    m_pObject = nullptr;

    // A child's handler destroying the tree it belongs to.
    qelTkObject* window = NewObject(nullptr, "window");
    qelTkObject* row = NewObject(window, "row");
    NewObject(window, "sibling");
    row->Events().Add("mouse-button-down", DestroyParent, "%s", "row");
    row->Events().Add("mouse-button-down", Record, "%s", "never");
    s_calls.clear();
    // No Destroy follows: the handler has destroyed the window with both children, and the base
    // TearDown would report any block left.
    row->Events().Post(window, "mouse-button-down", "%i %i %i", 1, 20, 30);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"row"}));
}

}  // namespace toolkitEventTest
