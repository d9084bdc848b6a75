// Game objects in save games: the blocks of one object, and a whole list of
// objects linking each other written and read back into a fresh list.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "game/gameTestSupport.h"
#include "game/saves/saveManager.h"
#include "support/recordingSystem.h"

namespace gameObjectSaveTest {

// A plain game object with a link on the actor list and an array of links.
class TestLinkedObject : public qelGameObject {
    QEL_DECLARE_CLASS(TestLinkedObject)
public:
    void Tick() override {}
    // Besides what the base class lets go, drops the references this class adds, so that an
    // unlinked object no longer counts as a holder of the objects it linked.
    void Unlink() override {
        qelGameObject::Unlink();
        actorLink.Release();
        links.Empty();
    }
    // The base class writes first, so its eleven blocks keep the indices 0 to 10 in a subclass
    // too; the target id is at index 10 here as well. The links follow, and Deserialize must read
    // them in this same order.
    void Serialize(qelBlockArchive& archive) override {
        qelGameObject::Serialize(archive);
        qelSaveManager::WriteObjectLink(archive, actorLink.Get());
        qelSaveManager::WriteObjectLinkArray(archive, links);
    }
    void Deserialize(qelBlockArchive& archive) override {
        qelGameObject::Deserialize(archive);
        // The list named here decides which class the linked object must have. A plain object's id
        // read through LINK_ACTOR is refused, while LINK_GAMEOBJECT below takes any game object.
        g_pSaveManager->ReadObjectLink(archive, LINK_ACTOR, actorLink);
        g_pSaveManager->ReadObjectLinkArray(archive, LINK_GAMEOBJECT, links);
    }

    // The reference itself takes any game object, which lets a test store a plain one here; the
    // class is checked only when the link is restored.
    qelRef actorLink;
    qelArray<qelRef> links;
};
// Pairs with the declaration inside the class. The list test expects objects of this class to be
// created again on loading and to report this name.
QEL_DEFINE_CLASS(TestLinkedObject, qelGameObject);

constexpr int32 OBJECT_COUNT = 100;
constexpr int32 FIRST_ACTOR = 90;  // objects 90..99 are actors

// Values copied out before the list is cleared, since the original objects cannot be read after
// that. The target is kept as an id because the restored objects have other addresses; 0 stands
// for no target.
struct Snapshot {
    qelVec3 origin, scale;
    float yaw, pitch, roll;
    int32 timeStamp;
    int16 netID;
    int32 targetID;
};

// Gives each object values that depend on its index, so that restored objects in the wrong order
// or with swapped fields show up. Object 4 gets the origin (4, 8, -12) and NetID 4; indices
// divisible by 3 get NetID -1.
qelGameObject* MakeObject(int32 i) {
    qelGameObject* object = i < FIRST_ACTOR ? static_cast<qelGameObject*>(new TestLinkedObject) : new qelActor;
    const float f = static_cast<float>(i);
    object->vOrigin = qelVec3(f, 2.0f * f, -3.0f * f);
    object->vScale = qelVec3(1.0f + f, 0.5f, 2.0f);
    object->yaw = 0.01f * f;
    object->pitch = -0.02f * f;
    object->roll = 0.03f * f;
    object->timeStamp = 1000 + i;
    object->NetID = static_cast<int16>(i % 3 == 0 ? -1 : i);
    return object;
}

TEST_F(GameObjectListTest, SavedListComesBackWithItsLinksAndCounts) {
    std::vector<qelGameObject*> objects;
    for (int32 i = 0; i < OBJECT_COUNT; i++) objects.push_back(MakeObject(i));
    // Every object but one targets another; object 5 targets a stale object.
    for (int32 i = 0; i < OBJECT_COUNT; i++) {
        // As 7 and 100 have no common factor, each index leads to a different target: 0 to 3, 1 to
        // 10, 2 to 17. No object targets itself, and object 38, which 5 would have targeted, gets
        // none of these links.
        if (i != 5) objects[static_cast<size_t>(i)]->SetTarget(objects[static_cast<size_t>((i * 7 + 3) % OBJECT_COUNT)]);
    }
    qelGameObject* removed = MakeObject(0);
    // Removed before the save, so it must not be among the objects read back, and the link object
    // 5 gets to it must be saved as no target.
    removed->Remove();
    objects[5]->SetTarget(removed);
    auto* first = static_cast<TestLinkedObject*>(objects[0]);
    auto* second = static_cast<TestLinkedObject*>(objects[1]);
    auto* third = static_cast<TestLinkedObject*>(objects[2]);
    first->actorLink = objects[95];   // an actor: resolves
    second->actorLink = objects[40];  // a plain object on the actor list: damaged
    third->links.Push(qelRef(objects[10]));
    // An empty link between two good ones: it must keep its place in the array and raise no
    // warning.
    third->links.Push(qelRef());
    third->links.Push(qelRef(objects[20]));

    // What the restored counts must be, from the links made above.
    std::map<int32, int32> expectedCounts;
    for (int32 i = 0; i < OBJECT_COUNT; i++) {
        // Counted by id, because pointers do not survive the reload; an id without an entry reads
        // as 0. Object 10 ends at 2, one from object 1's target and one from the link array.
        // Object 40 ends at 1, from object 91's target alone, since the actor link to it is
        // refused.
        if (i != 5) expectedCounts[objects[static_cast<size_t>((i * 7 + 3) % OBJECT_COUNT)]->objID]++;
    }
    expectedCounts[objects[95]->objID]++;
    expectedCounts[objects[10]->objID]++;
    expectedCounts[objects[20]->objID]++;

    std::vector<Snapshot> before;
    std::vector<int32> ids;
    for (qelGameObject* o : objects) {
        // Object 5 is handled apart because its target is stale and has to come back as none. The
        // others all have a live target whose id can be read.
        before.push_back({o->vOrigin, o->vScale, o->yaw, o->pitch, o->roll, o->timeStamp, o->NetID,
                          o == objects[5] ? 0 : o->GetTarget()->objID});
        ids.push_back(o->objID);
    }
    const int32 serial = qelGameObject::GetSerialCounter();
    // Copied now, because the warning is checked after objects[40] is gone.
    const int32 wrongLinkID = objects[40]->objID;

    qelBlockArchive save(qelBlockArchive::NEW);
    qelSaveManager::WriteGameObjects(save);
    ClearList();
    // Moves the counter away from its saved value, so that the check after loading passes only if
    // the value comes from the save.
    qelGameObject::SetSerialCounter(7);

    qelBlockArchive loaded(save);
    RecordingSystem messages;
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(loaded));

    EXPECT_EQ(qelGameObject::GetSerialCounter(), serial);
    ASSERT_EQ(ListLength(), OBJECT_COUNT);
    std::vector<qelGameObject*> restored;
    for (qelGameObject* o = qelGameObject::First(); o; o = o->Next()) restored.push_back(o);
    for (int32 i = 0; i < OBJECT_COUNT; i++) {
        const qelGameObject* o = restored[static_cast<size_t>(i)];
        const Snapshot& s = before[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(o->objID, ids[static_cast<size_t>(i)]);
        EXPECT_STREQ(o->GetClassName(), i < FIRST_ACTOR ? "TestLinkedObject" : "qelActor");
        // Compares bits rather than values. Object 0 has -3 * 0 = -0.0 as its z, and == would not
        // notice if the sign were lost.
        EXPECT_EQ(std::memcmp(&o->vOrigin, &s.origin, sizeof(qelVec3)), 0);
        EXPECT_EQ(std::memcmp(&o->vScale, &s.scale, sizeof(qelVec3)), 0);
        EXPECT_EQ(o->yaw, s.yaw);
        EXPECT_EQ(o->pitch, s.pitch);
        EXPECT_EQ(o->roll, s.roll);
        EXPECT_EQ(o->timeStamp, s.timeStamp);
        EXPECT_EQ(o->NetID, s.netID);
        EXPECT_FALSE(o->bStale);
        EXPECT_EQ(o->GetTarget() ? o->GetTarget()->objID : 0, s.targetID);
        // An exact count also catches references left behind by the loading itself, not just
        // missing links.
        EXPECT_EQ(o->refCount, expectedCounts[o->objID]);
    }
    auto* newFirst = static_cast<TestLinkedObject*>(restored[0]);
    auto* newSecond = static_cast<TestLinkedObject*>(restored[1]);
    auto* newThird = static_cast<TestLinkedObject*>(restored[2]);
    EXPECT_EQ(newFirst->actorLink.Get(), restored[95]);
    EXPECT_EQ(newSecond->actorLink.Get(), nullptr);
    ASSERT_EQ(newThird->links.Length(), 3u);
    EXPECT_EQ(newThird->links[0].Get(), restored[10]);
    EXPECT_EQ(newThird->links[1].Get(), nullptr);
    EXPECT_EQ(newThird->links[2].Get(), restored[20]);

    const std::vector<std::string> warnings = messages.Warnings();
    // Only object 1's refused actor link may warn; the stale target and the empty array entry have
    // to pass silently.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("(" + std::to_string(wrongLinkID) + ")"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("actor link list"), std::string::npos) << warnings[0];
    // A pending link holds the address of the reference to fill in, so none may outlast the load.
    for (int32 list = 0; list < LINK_LIST_COUNT; list++) {
        EXPECT_EQ(g_pSaveManager->PendingLinkCount(static_cast<objectLinkList_t>(list)), 0);
    }
}

// The object's blocks with one of them replaced by a value.
qelBlockArchive SerializedWith(qelGameObject& object, int32 replaced, int32 value) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    object.Serialize(archive);
    qelBlockArchive patched(qelBlockArchive::NEW);
    for (int32 block = 0; block < archive.GetBlockCount(); block++) {
        // Blocks are counted from 0, and the others are copied in order, so their indices stay the
        // same. An index outside the archive gives a plain copy.
        if (block == replaced) {
            patched.Write(value);
        } else {
            patched.AddBlockFrom(archive, block);
        }
    }
    return patched;
}

TEST_F(GameObjectListTest, ALinkToAnIdNotInTheSaveStaysNullWithAWarning) {
    auto* object = new TestLinkedObject;
    // Block 11 of the object: its target id, pointing nowhere.
    qelBlockArchive patched = SerializedWith(*object, 10, int32{424242});
    auto* copy = new TestLinkedObject;
    RecordingSystem messages;
    copy->Deserialize(patched);
    // Called by hand because the object is read alone here, not through ReadGameObjects. No object
    // with the id 424242 has been registered, so the lookup has to fail.
    g_pSaveManager->ResolveObjectLinks();
    EXPECT_EQ(copy->GetTarget(), nullptr);
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_NE(messages.Warnings()[0].find("(424242)"), std::string::npos);
    EXPECT_NE(messages.Warnings()[0].find("game-object link list"), std::string::npos);
}

// Compares one block with the value's bytes followed by zeros up to the padded size, so the
// padding is checked as well. Both the value and paddedSize must fit in the 16-byte buffer; three
// floats take 12 bytes and are padded to 16. A failed ASSERT leaves only this helper, and the
// calling test goes on.
template <typename T>
void ExpectBlock(qelBlockArchive& archive, int32 block, const T& value, int32 paddedSize) {
    int32 size = 0;
    const uint8* data = archive.GetBlock(block, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, paddedSize) << "block " << block;
    uint8 expected[16] = {};
    std::memcpy(expected, &value, sizeof(T));
    EXPECT_EQ(std::memcmp(data, expected, static_cast<size_t>(paddedSize)), 0) << "block " << block;
}

TEST_F(GameObjectListTest, OneObjectWritesItsElevenBlocks) {
    auto* object = new TestGameObject;
    auto* target = new TestGameObject;
    object->vOrigin = qelVec3(1.5f, -2.0f, 3.25f);
    object->vScale = qelVec3(2.0f, 2.0f, 0.5f);
    object->yaw = 0.25f;
    object->pitch = -0.5f;
    object->roll = 1.0f;
    object->timeStamp = 77;
    object->NetID = 513;
    object->SetTarget(target);
    // Two references held on purpose, so that the count written in block 7 is 2 and differs from
    // the default.
    qelRef extra(object);
    qelRef another(object);
    object->bStale = true;

    qelBlockArchive archive(qelBlockArchive::NEW);
    object->Serialize(archive);
    ASSERT_EQ(archive.GetBlockCount(), 11);
    const float origin[3] = {1.5f, -2.0f, 3.25f};
    const float scale[3] = {2.0f, 2.0f, 0.5f};
    ExpectBlock(archive, 0, origin, 16);
    ExpectBlock(archive, 1, scale, 16);
    ExpectBlock(archive, 2, 0.25f, 8);
    ExpectBlock(archive, 3, -0.5f, 8);
    ExpectBlock(archive, 4, 1.0f, 8);
    ExpectBlock(archive, 5, int32{77}, 8);
    // 513 is 0x0201: its two bytes differ, so a wrong byte order or a value cut to one byte would
    // show.
    ExpectBlock(archive, 6, int16{513}, 8);
    ExpectBlock(archive, 7, int32{2}, 8);
    ExpectBlock(archive, 8, object->objID, 8);
    ExpectBlock(archive, 9, int32{1}, 8);
    ExpectBlock(archive, 10, target->objID, 8);

    // A stale target is written as no target.
    target->bStale = true;
    // A new archive, since the first one already holds eleven blocks and further writes would be
    // appended behind them.
    qelBlockArchive again(qelBlockArchive::NEW);
    object->Serialize(again);
    ExpectBlock(again, 10, int32{0}, 8);
    object->bStale = false;
}

TEST_F(GameObjectListTest, StaleFlagReadsBackOnlyFromExactlyOne) {
    // 2 and -1 would count as true in a plain conversion to bool, yet they must read back as not
    // stale.
    for (const int32 stored : {0, 1, 2, -1}) {
        auto* object = new TestGameObject;
        qelBlockArchive patched = SerializedWith(*object, 9, stored);
        auto* copy = new TestGameObject;
        copy->Deserialize(patched);
        EXPECT_EQ(copy->bStale, stored == 1) << stored;
        // Nothing resolves the links in this test, so what reading left with the save manager is
        // cleared before the next round.
        g_pSaveManager->ClearObjectLinks();
    }
}

// Each list takes only objects of its class: a link to an id the save does
// not hold, or to an object of another class, stays null with a warning
// naming the id, and the good links around it are still made.
TEST_F(GameObjectListTest, LinksAreResolvedListByListAndBadOnesAreSkipped) {
    auto* actor = new qelActor;
    auto* plain = new TestGameObject;
    // The ids are set before registering, so that the table knows the objects by the fixed numbers
    // the rows use.
    actor->objID = 7001;
    plain->objID = 7002;
    g_pSaveManager->RegisterObject(actor);
    g_pSaveManager->RegisterObject(plain);
    struct row_t {
        objectLinkList_t list;
        uint64 id;
        qelGameObject* resolved;
        const char* warning;
    };
    // The same actor is linked through three lists: accepted as an actor and as a game object, its
    // base class, but refused as a puppet.
    const row_t rows[] = {
        {LINK_ACTOR, 7001, actor, nullptr},
        {LINK_ACTOR, 7002, nullptr, "(7002) of the actor link list is a"},
        {LINK_GAMEOBJECT, 7001, actor, nullptr},
        {LINK_PUPPET, 7001, nullptr, "(7001) of the puppet link list is a qelActor"},
        {LINK_WEAPON, 9999, nullptr, "(9999) of the weapon link list not found"},
        {LINK_GAMEOBJECT, 7002, plain, nullptr},
    };
    // Sized up front because AddObjectLink is given the addresses of the elements; growing the
    // vector afterwards would move them.
    std::vector<qelRef> references(std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) g_pSaveManager->AddObjectLink(rows[i].list, &references[i], rows[i].id);
    RecordingSystem messages;
    g_pSaveManager->ResolveObjectLinks();
    std::vector<std::string> expectedWarnings;
    for (size_t i = 0; i < std::size(rows); i++) {
        EXPECT_EQ(references[i].Get(), rows[i].resolved) << i;
        if (rows[i].warning) expectedWarnings.push_back(rows[i].warning);
    }
    ASSERT_EQ(messages.Warnings().size(), expectedWarnings.size());
    for (size_t i = 0; i < expectedWarnings.size(); i++) {
        // Warnings are matched by position, so the failing rows must stand in the order in which
        // the links are resolved.
        EXPECT_NE(messages.Warnings()[i].find(expectedWarnings[i]), std::string::npos) << messages.Warnings()[i];
    }
    for (int32 list = 0; list < LINK_LIST_COUNT; list++) {
        EXPECT_EQ(g_pSaveManager->PendingLinkCount(static_cast<objectLinkList_t>(list)), 0) << list;
    }
    EXPECT_EQ(g_pSaveManager->FindObject(7001), nullptr) << "the id table is emptied";
    for (qelRef& reference : references) reference.Release();
}

}  // namespace gameObjectSaveTest
