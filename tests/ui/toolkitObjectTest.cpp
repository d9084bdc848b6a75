// Toolkit objects: children in attach order, destruction children first and
// then each object's handlers, timers and variables, exact finds, class
// operations in class order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkitFixture.h"

namespace toolkitObjectTest {

// These tests build small object trees and compare what the toolkit does to them with plain
// strings. Class callbacks append to s_log and s_classLog, and AllocRecorder::frees collects the
// freed blocks. All three are shared, so a test clears a log just before the action it measures.
// The fixture keeps a class with a logging destroy callback registered while a test runs, and each
// test destroys the roots it made before the fixture is torn down.
std::vector<std::string> s_log;

void LogDestroy(qelTkObject* object) { s_log.push_back(std::string("destroy ") + object->GetName()); }
void NoEvent(const qelTkEvent&) {}
uint32 NoTimer(qelTkTimer&, const qelTkEvent&) { return 0; }

// Follows the first-child and next-sibling links, so the names come in link order. An object
// without children gives an empty vector.
std::vector<std::string> ChildNames(const qelTkObject& parent) {
    std::vector<std::string> names;
    for (qelTkObject* child = parent.GetFirstChild(); child; child = child->GetNextSibling()) {
        names.push_back(child->GetName());
    }
    return names;
}

class ToolkitObjects : public ToolkitTest {
protected:
    // The logging class is registered after the base fixture is up and unregistered before it goes
    // down, so it is never registered outside that span.
    void SetUp() override {
        ToolkitTest::SetUp();
        s_log.clear();
        ASSERT_TRUE(qelTkRegisterClass(&m_logged));
    }
    void TearDown() override {
        qelTkUnregisterClass(&m_logged);
        ToolkitTest::TearDown();
    }

    // An object whose class logs its destruction, with one handler, one timer
    // and one variable, and whose own block is labelled in the free log.
    qelTkObject* NewLogged(qelTkObject* parent, const char* name) {
        qelTkObject* object = QEL_TK_OBJECT_NEW(parent, name, m_logged);
        object->Events().Add("ping", NoEvent);
        object->Timers().Add(100, NoTimer);
        object->Vars().SetInt("value", 1);
        // The label is "object " plus the name, the same form the expected list of frees is built
        // from.
        AllocRecorder::LabelBlock(object, std::string("object ") + name);
        return object;
    }

    // Only the destroy callback is filled in, and the size is that of the plain object because the
    // class adds no fields. As a fixture member the record outlives every object made from it.
    qelTkClass m_logged = {"AG_Logged", sizeof(qelTkObject), nullptr, LogDestroy, nullptr, nullptr, nullptr,
                           {}, {}, nullptr};
};

TEST_F(ToolkitObjects, ChildrenKeepAttachOrderThroughMovesAndDetaches) {
    qelTkObject* root = NewObject(nullptr, "root");
    qelTkObject* other = NewObject(nullptr, "other");
    qelTkObject* a = NewObject(root, "a");
    qelTkObject* b = NewObject(root, "b");
    NewObject(root, "c");
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"a", "b", "c"}));

    other->Attach(a);  // leaves root, goes to the end of other
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"b", "c"}));
    // The object comes back at the end, not in its old first place: b, c, a.
    root->Attach(a);
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"b", "c", "a"}));
    // Once detached, b is a root of its own. Destroying root no longer reaches it, so the test
    // destroys it separately at the end.
    b->Detach();
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"c", "a"}));
    // ChildNames uses only the forward links, so the last-child and previous-sibling links are
    // checked here.
    EXPECT_EQ(root->GetLastChild(), a);
    EXPECT_EQ(a->GetPrevSibling()->GetName(), std::string("c"));
    EXPECT_EQ(other->GetFirstChild(), nullptr);

    // At this point root is the parent of a, so accepting the call would close a loop. The refused
    // calls must leave root without a parent.
    EXPECT_FALSE(a->Attach(root)) << "an object under its own descendant";
    EXPECT_FALSE(root->Attach(root));
    EXPECT_EQ(root->GetParent(), nullptr);

    b->Destroy();
    other->Destroy();
    root->Destroy();
}

TEST_F(ToolkitObjects, DestructionFreesChildrenFirstThenHandlersTimersAndVariables) {
    // A timer outside the tree keeps the timer queue's own block alive, so
    // the log holds the tree's blocks alone.
    qelTkObject* keeper = NewObject(nullptr, "keeper");
    keeper->Timers().Add(1000, NoTimer);

    qelTkObject* root = NewLogged(nullptr, "root");
    qelTkObject* a = NewLogged(root, "a");
    NewLogged(a, "a1");
    NewLogged(a, "a2");
    NewLogged(root, "b");
    // Cleared after the tree is built, so that both logs hold only what Destroy causes.
    s_log.clear();
    AllocRecorder::frees.clear();
    root->Destroy();

    EXPECT_EQ(s_log, (std::vector<std::string>{"destroy a1", "destroy a2", "destroy a", "destroy b", "destroy root"}));
    std::vector<std::string> expected;
    // Every object adds four entries: its handler block, its timer block, its variable block, then
    // the object itself. Five objects in the order of s_log make twenty entries.
    for (const char* name : {"a1", "a2", "a", "b", "root"}) {
        expected.insert(expected.end(),
                        {"tkEvent.cpp", "tkTimer.cpp", "tkVariable.cpp", std::string("object ") + name});
    }
    EXPECT_EQ(AllocRecorder::frees, expected);
    keeper->Destroy();
}

TEST_F(ToolkitObjects, FindTakesExactNamesAndPaths) {
    qelTkObject* root = NewObject(nullptr, "root");
    // One name is a prefix of the other, so a find that compared only the shorter length would mix
    // them up.
    qelTkObject* row1 = NewObject(root, "row1");
    qelTkObject* row10 = NewObject(root, "row10");
    qelTkObject* label = NewObject(row10, "label");
    EXPECT_EQ(root->FindChild("row1"), row1);
    EXPECT_EQ(root->FindChild("row10"), row10);
    // The misses are a prefix, another case, a trailing blank, a longer name, a grandchild and the
    // empty name. The label exists under row10, but FindChild looks at direct children only.
    for (const char* miss : {"row", "Row1", "row1 ", "row100", "label", ""}) {
        EXPECT_EQ(root->FindChild(miss), nullptr) << '"' << miss << '"';
    }
    EXPECT_EQ(root->Find("row10/label"), label);
    EXPECT_EQ(root->Find("row1/label"), nullptr);
    EXPECT_EQ(root->Find("row10/lab"), nullptr);
    EXPECT_EQ(root->Find(""), nullptr);
    root->Destroy();
}

TEST_F(ToolkitObjects, WalkVisitsEachObjectBeforeItsChildren) {
    qelTkObject* root = NewObject(nullptr, "root");
    qelTkObject* a = NewObject(root, "a");
    NewObject(a, "a1");
    NewObject(a, "a2");
    NewObject(root, "b");
    std::string order;
    root->WalkDepthFirst([&](qelTkObject& object) {
        order += std::string(object.GetName()) + " ";
        return true;
    });
    EXPECT_EQ(order, "root a a1 a2 b ");
    order.clear();
    // Returning false at a1 ends the whole walk, not just that branch: a2 and b are never visited,
    // and the walk itself returns false.
    EXPECT_FALSE(root->WalkDepthFirst([&](qelTkObject& object) {
        order += std::string(object.GetName()) + " ";
        return std::string(object.GetName()) != "a1";
    }));
    EXPECT_EQ(order, "root a a1 ");
    root->Destroy();
}

// Init runs outermost class first, destroy innermost first; a class whose
// ancestors are not registered still runs its own.
std::string s_classLog;
void InitWidget(qelTkObject*) { s_classLog += "init widget,"; }
void InitBox(qelTkObject*) { s_classLog += "init box,"; }
void InitHotBox(qelTkObject*) { s_classLog += "init hotbox,"; }
void DestroyWidget(qelTkObject*) { s_classLog += "destroy widget,"; }
void DestroyHotBox(qelTkObject*) { s_classLog += "destroy hotbox,"; }

TEST_F(ToolkitObjects, ClassOperationsRunInClassOrder) {
    qelTkClass widget = {"Agar(Widget)", sizeof(qelTkObject), InitWidget, DestroyWidget, nullptr, nullptr, nullptr,
                         {}, {}, nullptr};
    qelTkClass box = {"Agar(Widget:Box)", sizeof(qelTkObject) + 32, InitBox, nullptr, nullptr, nullptr, nullptr,
                      {}, {}, nullptr};
    qelTkClass hotBox = {"Agar(Widget:Box:QelHotBox)", sizeof(qelTkObject) + 64, InitHotBox, DestroyHotBox, nullptr,
                         nullptr, nullptr, {}, {}, nullptr};
    // Registered innermost first on purpose: the order of the callbacks must come from the path in
    // the class name, not from the order of registration.
    ASSERT_TRUE(qelTkRegisterClass(&hotBox));
    ASSERT_TRUE(qelTkRegisterClass(&widget));
    ASSERT_TRUE(qelTkRegisterClass(&box));

    s_classLog.clear();
    qelTkObject* object = QEL_TK_OBJECT_NEW(nullptr, "row", hotBox);
    EXPECT_EQ(s_classLog, "init widget,init box,init hotbox,");
    EXPECT_TRUE(object->OfClass("AG_Widget:AG_Box:*"));
    EXPECT_STREQ(object->GetClassName(), "AG_QelHotBox");
    s_classLog.clear();
    object->Destroy();
    // Box has no destroy callback, so the chain goes from hotbox straight to widget.
    EXPECT_EQ(s_classLog, "destroy hotbox,destroy widget,");

    // The path of hotBox still names Box. Only Box's own init drops out, and the widget beyond the
    // gap still runs.
    qelTkUnregisterClass(&box);
    s_classLog.clear();
    QEL_TK_OBJECT_NEW(nullptr, "row", hotBox)->Destroy();
    EXPECT_EQ(s_classLog, "init widget,init hotbox,destroy hotbox,destroy widget,");
    // The class records are locals of this test, so they are unregistered before they go out of
    // scope.
    qelTkUnregisterClass(&widget);
    qelTkUnregisterClass(&hotBox);
}

}  // namespace toolkitObjectTest
