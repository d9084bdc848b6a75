// The game's per-tick walk of the game-object list: when stale objects are
// unlinked and freed, freezing, and objects that come and go during the walk.

#include <gtest/gtest.h>

#include <ostream>

#include "core/cmd.h"
#include "game/gameTestSupport.h"
#include "game/sorvanGame.h"

// Runs the per-tick walk over objects whose callbacks change the list or their own references,
// then checks which were ticked, unlinked and freed. Remove only makes an object stale. The walk
// still ticks and releases it, and takes it out in the same visit if its count is then 0. Freezing
// leaves just the Release calls.
QEL_DEFINE_CLASS(TestGameObject, qelGameObject);

namespace listWalkTest {

struct WalkCase {
    const char* name;
    int32 heldReferences;  // counted references on the object; one is dropped after each walk
    bool dropsOwnReference;  // its Release lets go of a reference it holds on itself
    bool pooled;             // CanDelete answers false
    bool frozen;
    // Expected: the walk (1-based) after which the object is out of the list,
    // 0 for still listed after four walks; its Tick and Release calls until then.
    int32 unlinkedAtWalk;
    bool freed;
    int32 ticks;
    int32 releases;
};

// GoogleTest finds this through the namespace of WalkCase and prints the row's name in place of
// its raw bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// With two references held, the walks see counts of 2, 1 and 0, so the object leaves at the third
// after three ticks. The row that drops its own reference leaves at the first, which requires the
// count to be read after Release. The frozen row goes through all four walks with four releases
// and no tick.
const WalkCase WALK_CASES[] = {
    {"stale, count 0", 0, false, false, false, 1, true, 1, 1},
    {"stale, count 1", 1, false, false, false, 2, true, 2, 2},
    {"stale, count 2", 2, false, false, false, 3, true, 3, 3},
    {"stale, last count dropped by its own Release", 0, true, false, false, 1, true, 1, 1},
    {"pooled, unlinked but not freed", 0, false, true, false, 1, false, 1, 1},
    {"frozen: only Release, no removal", 0, false, false, true, 0, false, 0, 4},
};

// Adds the parameter through WithParamInterface because GameObjectListTest already derives from
// testing::Test.
class ListWalkTest : public GameObjectListTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(ListWalkTest, StaleObjectLeavesWhenUnreferenced) {
    const WalkCase& c = GetParam();
    auto* object = new TestGameObject;
    auto* neighbour = new TestGameObject;  // after it: the walk must go on past it
    // The walk may free the object, so its id is copied now, and the calls are counted in locals
    // instead of being read from the object afterwards.
    const int32 id = object->objID;
    int32 ticks = 0, releases = 0;
    object->pooled = c.pooled;
    object->onTick = [&ticks](TestGameObject&) { ticks++; };
    object->onRelease = [&releases, &c](TestGameObject& self) {
        releases++;
        if (c.dropsOwnReference) self.SetTarget(nullptr);
    };
    std::vector<qelRef> held(static_cast<size_t>(c.heldReferences));
    for (qelRef& ref : held) ref = object;
    if (c.dropsOwnReference) object->SetTarget(object);
    object->Remove();
    // The command toggles the switch, so this relies on it being off; the fixture's TearDown turns
    // it off again.
    if (c.frozen) Cmd_ExecuteString("freezeobjects", 0);

    int32 unlinkedAt = 0;
    for (int32 walk = 1; walk <= 4 && unlinkedAt == 0; walk++) {
        Walk();
        EXPECT_EQ(neighbour->ticks, c.frozen ? 0 : walk) << "walk " << walk;
        // InList compares addresses without reading the wanted object, so the question can still
        // be asked after the object was freed.
        if (!InList(object)) {
            unlinkedAt = walk;
        } else if (!held.empty()) {
            // Destroying the qelRef lowers the count by one, between this walk and the next.
            held.pop_back();
        }
    }

    EXPECT_EQ(unlinkedAt, c.unlinkedAtWalk);
    EXPECT_EQ(TestGameObject::WasDeleted(id), c.freed);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(releases, c.releases);
    if (c.pooled) delete object;  // the pool's job
}

// Cases are named by index, since the rows' own names contain spaces and commas, which GoogleTest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Cases, ListWalkTest, testing::ValuesIn(WALK_CASES),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::to_string(info.index); });

TEST_F(GameObjectListTest, ObjectsSpawnedByATickAreTickedInTheSameWalk) {
    auto* spawner = new TestGameObject;
    std::vector<TestGameObject*> spawned;
    spawner->onTick = [&spawned](TestGameObject& self) {
        // The count is raised before the callback runs, so this is true on the first tick only.
        if (self.ticks == 1) {
            spawned.push_back(new TestGameObject);
            spawned.push_back(new TestGameObject);
        }
    };
    Walk();
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_EQ(spawned[0]->ticks, 1);
    EXPECT_EQ(spawned[1]->ticks, 1);
    EXPECT_EQ(gameLocal.m_numTickedObjects, 3);
    // New objects join at the end of the list, which is why the running walk still reaches them.
    EXPECT_EQ(spawner->Next(), spawned[0]);
}

TEST_F(GameObjectListTest, ATickThatRemovesItsSuccessorKeepsTheWalkOnTrack) {
    auto* first = new TestGameObject;
    auto* second = new TestGameObject;
    auto* third = new TestGameObject;
    const int32 secondID = second->objID;
    // Frees the object that the walk would visit next, so the walk must not rely on a successor
    // fetched before the tick. The callback keeps the dead pointer afterwards, so a second Walk
    // here would use freed memory.
    first->onTick = [second](TestGameObject&) { qelGame::cLocal->RemoveGameObject(second); };
    Walk();
    EXPECT_TRUE(TestGameObject::WasDeleted(secondID));
    EXPECT_EQ(first->ticks, 1);
    EXPECT_EQ(third->ticks, 1);
    EXPECT_EQ(gameLocal.m_numTickedObjects, 2);
    EXPECT_EQ(ListLength(), 2);
}

TEST_F(GameObjectListTest, AnObjectRemovedInItsOwnTickGoesInThatVisit) {
    auto* first = new TestGameObject;
    auto* second = new TestGameObject;
    const int32 firstID = first->objID;
    // The stale check comes after Tick in the same visit, so the object does not wait for another
    // walk.
    first->onTick = [](TestGameObject& self) { self.Remove(); };
    Walk();
    EXPECT_TRUE(TestGameObject::WasDeleted(firstID));
    EXPECT_EQ(second->ticks, 1);
    EXPECT_EQ(qelGameObject::First(), second);
}

TEST_F(GameObjectListTest, ConstructionOrderIdsAndCountedReferences) {
    const int32 before = qelGameObject::GetSerialCounter();
    auto* a = new TestGameObject;
    auto* b = new TestGameObject;
    EXPECT_EQ(a->objID, before + 1);
    EXPECT_EQ(b->objID, before + 2);
    EXPECT_EQ(qelGameObject::First(), a);
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(b->Next(), nullptr);
    EXPECT_EQ(a->NetID, -1);
    EXPECT_FALSE(a->bStale);

    a->SetTarget(b);
    a->SetTarget(b);  // the same object: counted once
    EXPECT_EQ(b->refCount, 1);
    // Changing the target releases the old object and counts the new one, here the object itself.
    a->SetTarget(a);
    EXPECT_EQ(b->refCount, 0);
    EXPECT_EQ(a->refCount, 1);
    b->ReleaseRef();  // at 0 stays 0
    EXPECT_EQ(b->refCount, 0);
    {
        qelRef copy(a);
        qelRef second = copy;
        // The object's reference to itself plus the two local ones; leaving the block takes the
        // two away again.
        EXPECT_EQ(a->refCount, 3);
    }
    EXPECT_EQ(a->refCount, 1);
    a->Unlink();  // drops the target and leaves the list
    EXPECT_EQ(a->refCount, 0);
    EXPECT_EQ(qelGameObject::First(), b);
    a->Unlink();  // harmless twice
    delete a;
    EXPECT_EQ(ListLength(), 1);
}

TEST(FreezeObjectsCommand, IsRegisteredAndToggles) {
    ASSERT_NE(qelCommand::Find("freezeobjects"), nullptr);
    // The switch is global and this test has no fixture, so the checks are relative to its
    // starting state, and the second toggle puts it back.
    const bool before = qelGame::cLocal->ObjectsFrozen();
    Cmd_ExecuteString("freezeobjects", 0);
    EXPECT_NE(qelGame::cLocal->ObjectsFrozen(), before);
    Cmd_ExecuteString("freezeobjects", 0);
    EXPECT_EQ(qelGame::cLocal->ObjectsFrozen(), before);
}

}  // namespace listWalkTest
