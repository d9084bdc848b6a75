/*
 * Checks the runtime class registry and what rests on it: lookup by name, class indices, parent
 * walks, construction by name, and objects stored in block archives. The classes declared here
 * register with the program's g_classRegistry, while tests that need an exact set of classes fill
 * a local qelClassRegistry with records of their own. An archived object goes through WriteObject
 * into a nested archive that holds its class name, class index and own blocks; ReadObject finds
 * the class by that name, constructs the object and has it read the remaining blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archiveBytes.h"
#include "core/blockArchive.h"
#include "core/classRegistry.h"
#include "core/memHeap.h"
#include "core/object.h"
#include "support/recordingSystem.h"
#include "framework/assertDumps.h"

// A small hierarchy of this program's own: vehicle <- car, and an unrelated tree.
class qelTestVehicle : public qelObject {
    QEL_DECLARE_CLASS(qelTestVehicle)

public:
    // Gives one block to each field. Deserialize walks the blocks with a cursor, so both methods
    // must keep the same field order.
    void Serialize(qelBlockArchive& archive) override {
        archive.Write(m_wheels);
        archive.WriteString(m_colour);
    }
    void Deserialize(qelBlockArchive& archive) override {
        // The reads are not checked here: a missing block leaves its error on the archive, where
        // the caller of ReadObject finds it.
        archive.ReadNext(m_wheels);
        archive.ReadNextString(m_colour);
    }

    int32 m_wheels = 0;
    qelStr m_colour;
};

// Adds no fields and no overrides, so a stored car differs from a stored vehicle only in its class
// name and index.
class qelTestCar : public qelTestVehicle {
    QEL_DECLARE_CLASS(qelTestCar)
};

class qelTestTree : public qelObject {
    QEL_DECLARE_CLASS(qelTestTree)
};

class qelTestShape : public qelObject {
    QEL_DECLARE_CLASS(qelTestShape)
};

// Definitions in one source file are initialised from top to bottom, so the car registers straight
// after the vehicle. The test that expects its index to be one higher depends on these two lines
// staying adjacent and in this order.
QEL_DEFINE_CLASS(qelTestVehicle, qelObject);
QEL_DEFINE_CLASS(qelTestCar, qelTestVehicle);
QEL_DEFINE_CLASS(qelTestTree, qelObject);
// An abstract class still has a record that can be found, but asking for an object by its name
// gives null.
QEL_DEFINE_ABSTRACT_CLASS(qelTestShape, qelObject);

namespace classRegistryTest {

// Takes ownership of the new object. The result is null for an unknown or abstract class, so
// callers test it before use.
std::unique_ptr<qelObject> Construct(const char* name) {
    return std::unique_ptr<qelObject>(qelObject::ConstructObject(name));
}

// Create function for records in local registries, which are only looked up and listed and make no
// objects.
qelObject* NoObject() { return nullptr; }

// Keeps the texts in the order they were printed and drops the colours, which the listing test
// checks separately.
std::vector<std::string> Lines(const RecordingSystem& system) {
    std::vector<std::string> lines;
    for (const RecordingSystem::Message& message : system.messages) lines.push_back(message.text);
    return lines;
}

// ---------------------------------------------------------------------------
// Records and lookup

TEST(ClassRegistry, FindIsExactAndCaseSensitive) {
    EXPECT_EQ(qelRuntimeClass::Find(nullptr), nullptr);
    EXPECT_EQ(qelRuntimeClass::Find("qelNoSuchClass"), nullptr);
    EXPECT_EQ(qelRuntimeClass::Find("qelobject"), nullptr);
    EXPECT_EQ(qelRuntimeClass::Find("qelTestcar"), nullptr);
    EXPECT_EQ(qelRuntimeClass::Find("qelObject"), &qelObject::s_runtimeClass);
    EXPECT_EQ(qelRuntimeClass::Find("qelTestCar"), &qelTestCar::s_runtimeClass);
}

TEST(ClassRegistry, QelObjectIsTheFirstClassAndHasNoParent) {
    const qelRuntimeClass& record = qelObject::s_runtimeClass;
    // Indices start at 1, which leaves 0 free as the answer of ListedIndex for a name that is not
    // in the table.
    EXPECT_EQ(record.m_dwIndex, 1u);
    EXPECT_EQ(record.m_pParent, nullptr);
    EXPECT_STREQ(record.m_pName, "qelObject");
    EXPECT_EQ(record.m_pfnCreate(), nullptr);  // the base makes no objects
    EXPECT_EQ(qelTestCar::s_runtimeClass.m_pParent, &qelTestVehicle::s_runtimeClass);
}

TEST(ClassRegistry, TableGivesTheEngineClassesTheirIndices) {
    EXPECT_EQ(qelClassRegistry::ListedCount(), 96u);
    EXPECT_EQ(qelClassRegistry::ListedIndex("qelObject"), 1u);
    EXPECT_EQ(qelClassRegistry::ListedIndex("qelActor"), 2u);
    EXPECT_EQ(qelClassRegistry::ListedIndex("qelComponent"), 5u);
    EXPECT_EQ(qelClassRegistry::ListedIndex("qelGameObject"), 35u);
    EXPECT_EQ(qelClassRegistry::ListedIndex("qelUIMenuInstance"), 77u);
    EXPECT_EQ(qelClassRegistry::ListedIndex("qelActorObject"), 96u);
    EXPECT_EQ(qelClassRegistry::ListedIndex("qelactor"), 0u);
    EXPECT_EQ(qelClassRegistry::ListedIndex(nullptr), 0u);
    // Classes outside the table come after it.
    EXPECT_GT(qelTestVehicle::s_runtimeClass.m_dwIndex, 96u);
    EXPECT_EQ(qelTestCar::s_runtimeClass.m_dwIndex, qelTestVehicle::s_runtimeClass.m_dwIndex + 1);
    EXPECT_GE(g_classRegistry.GetCount(), qelTestShape::s_runtimeClass.m_dwIndex);
}

TEST(ClassRegistry, IndicesListAndBucketsDoNotDependOnRegistrationOrder) {
    // Every engine class, registered in a shuffled order (as the linker may
    // run the initialisers), ends up as if the classes had registered one by
    // one in table order.
    std::vector<uint32> order;
    for (uint32 index = 1; index <= qelClassRegistry::ListedCount(); index++) order.push_back(index);
    // The fixed seed gives the same order on each run, so a failure can be repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(1234));

    qelClassRegistry registry;
    // The records are held by pointer because the registry links them by address, and a growing
    // vector of plain records would move them. Being declared after the registry, they are also
    // destroyed before it.
    std::vector<std::unique_ptr<qelRuntimeClass>> records;
    for (uint32 index : order) {
        const char* name = qelClassRegistry::ListedName(index);
        records.push_back(std::make_unique<qelRuntimeClass>(registry, name, nullptr, &NoObject));
    }
    for (uint32 index = 1; index <= 96; index++) {
        const qelRuntimeClass* record = registry.Find(qelClassRegistry::ListedName(index));
        ASSERT_NE(record, nullptr) << index;
        EXPECT_EQ(record->m_dwIndex, index);
    }
    std::vector<uint32> listed;
    // The list starts at the highest index and m_pNext leads downwards, whatever order the records
    // were registered in.
    for (const qelRuntimeClass* record = registry.First(); record; record = record->m_pNext) {
        listed.push_back(record->m_dwIndex);
    }
    std::vector<uint32> newestFirst;
    // The unsigned counter stops the loop when it reaches 0, so it does not wrap around.
    for (uint32 index = 96; index >= 1; index--) newestFirst.push_back(index);
    EXPECT_EQ(listed, newestFirst);
    EXPECT_EQ(registry.GetCount(), 96u);
}

// A name outside the table gets a fresh index each time, here 97 and then 98, while a table name
// gets its fixed index again. In both cases Find returns the record registered last.
TEST(ClassRegistry, LaterDuplicateNameHidesTheEarlierOne) {
    qelClassRegistry registry;
    qelRuntimeClass first(registry, "qelMyModThing", nullptr, &NoObject);
    qelRuntimeClass second(registry, "qelMyModThing", nullptr, &NoObject);
    qelRuntimeClass actor(registry, "qelActor", nullptr, &NoObject);
    qelRuntimeClass actorAgain(registry, "qelActor", nullptr, &NoObject);
    EXPECT_EQ(first.m_dwIndex, 97u);
    EXPECT_EQ(second.m_dwIndex, 98u);
    EXPECT_EQ(registry.Find("qelMyModThing"), &second);
    EXPECT_EQ(actorAgain.m_dwIndex, 2u);
    EXPECT_EQ(registry.Find("qelActor"), &actorAgain);
    // The two actor records were registered later, but the list is headed by the highest index,
    // which is 98.
    EXPECT_EQ(registry.First(), &second);
}

TEST(ClassRegistry, BucketIsTheNameHashModulo127) {
    EXPECT_EQ(qelClassRegistry::Bucket("qelObject"), qelStr::Hash("qelObject") % 127);
    EXPECT_EQ(qelClassRegistry::Bucket("a"), 97u);
    // The hash multiplies the value so far by 65599 and adds the next character. For "ab" that is
    // 97 * 65599 + 98 = 6363201, which falls into bucket 120.
    EXPECT_EQ(qelClassRegistry::Bucket("ab"), (97u * 65599u + 98u) % 127u);
}

// ---------------------------------------------------------------------------
// Objects

TEST(ClassRegistry, IsKindOfWalksTheParents) {
    auto car = Construct("qelTestCar");
    auto vehicle = Construct("qelTestVehicle");
    ASSERT_TRUE(car && vehicle);
    EXPECT_TRUE(car->IsKindOf(qelTestCar::s_runtimeClass));
    EXPECT_TRUE(car->IsKindOf(qelTestVehicle::s_runtimeClass));
    EXPECT_TRUE(car->IsKindOf(qelObject::s_runtimeClass));
    EXPECT_FALSE(car->IsKindOf(qelTestTree::s_runtimeClass));
    // The walk only goes from a class up to its parents, so a vehicle is not a car.
    EXPECT_FALSE(vehicle->IsKindOf(qelTestCar::s_runtimeClass));

    EXPECT_TRUE(car->IsKindOf("qelTestVehicle"));
    EXPECT_TRUE(car->IsKindOf("qelObject"));
    EXPECT_FALSE(car->IsKindOf("qelTestTree"));
    EXPECT_FALSE(car->IsKindOf("qelNoSuchClass"));
    EXPECT_FALSE(car->IsKindOf("qeltestvehicle"));
    // The cast gives the null pointer the type of the overload that takes a name.
    EXPECT_FALSE(car->IsKindOf(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(car->InstanceOf(qelStr("qelTestVehicle")));
    EXPECT_FALSE(car->InstanceOf(qelStr("qelTestTree")));
    // The static form takes the object as a pointer and answers false when there is none.
    EXPECT_FALSE(qelRuntimeClass::IsKindOf(nullptr, "qelObject"));
    EXPECT_TRUE(qelTestCar::s_runtimeClass.IsSameClass(*car->GetClass()));
    // IsSameClass compares exactly and does not accept a parent, unlike IsKindOf.
    EXPECT_FALSE(qelTestCar::s_runtimeClass.IsSameClass(qelTestVehicle::s_runtimeClass));
}

TEST(ClassRegistry, ConstructionByName) {
    // Construction by name reports failure with null, so a name taken from loaded data cannot stop
    // the program. Construction from a class record is fatal instead, as the death test below
    // shows.
    EXPECT_EQ(Construct(nullptr), nullptr);
    EXPECT_EQ(Construct("qelNoSuchClass"), nullptr);
    EXPECT_EQ(Construct("qeltestcar"), nullptr);
    EXPECT_EQ(Construct("qelObject"), nullptr);     // abstract
    EXPECT_EQ(Construct("qelTestShape"), nullptr);  // abstract

    auto car = Construct("qelTestCar");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetClass(), &qelTestCar::s_runtimeClass);
    EXPECT_STREQ(car->GetClassName(), "qelTestCar");
    EXPECT_STREQ(car->GetParentClassName(), "qelTestVehicle");
    EXPECT_STREQ(car->GetClassNameStr().c_str(), "qelTestCar");
    EXPECT_STREQ(car->GetParentClassNameStr().c_str(), "qelTestVehicle");

    std::unique_ptr<qelTestCar> typed(qelObject::ConstructObject<qelTestCar>());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetClass(), &qelTestCar::s_runtimeClass);
}

TEST(ClassRegistry, ObjectsLiveInHeapTagObject) {
    // Other objects may already live under this tag, so the test compares the count with its
    // starting value and not with a fixed number.
    const int32 before = qelHeap::BlockCount(g_tagObject);
    qelObject* tree = qelObject::ConstructObject("qelTestTree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(qelHeap::BlockCount(g_tagObject), before + 1);
    EXPECT_EQ(qelHeap::GetBlock(tree, __FILE__, __LINE__)->m_pTag, &g_tagObject);
    // Deleting through the base pointer has to give the block back to the same tag, or the final
    // count would stay one too high.
    delete tree;
    EXPECT_EQ(qelHeap::BlockCount(g_tagObject), before);
}

TEST(ClassRegistryDeathTest, TypedConstructionOfAnAbstractClassIsFatal) {
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
    // The text is a regular expression matched against the child's stderr, hence the escaped
    // parentheses.
    EXPECT_EXIT(qelObject::ConstructObject(qelTestShape::s_runtimeClass), testing::ExitedWithCode(1),
                "Error - qelObject::ConstructObject: could not construct object \\(\"qelTestShape\"\\)");
}

// ---------------------------------------------------------------------------
// Objects in archives

TEST(ClassRegistry, WriteObjectGivesNameIndexThenTheObjectsBlocks) {
    std::unique_ptr<qelTestCar> car(qelObject::ConstructObject<qelTestCar>());
    car->m_wheels = 4;
    car->m_colour = "red";
    qelBlockArchive archive(qelBlockArchive::NEW);
    // The result is the number of the block that now holds the object.
    EXPECT_EQ(archive.WriteObject(*car), 0);

    // The index of a class outside the table depends on what else the program registers, so it is
    // read from the record.
    const int32 index = static_cast<int32>(qelTestCar::s_runtimeClass.m_dwIndex);
    // Four blocks need a count and five offsets, 24 bytes in all. The name takes 11 bytes with its
    // NUL and is padded to 16, which ends it at 40; the index, the wheels and "red" take 8 padded
    // bytes each and end at 48, 56 and 64.
    const ByteVector nested = Bytes()
                                  .Words({4, 24, 40, 48, 56, 64})
                                  .Text("qelTestCar").Pad()
                                  .Words({index, 0})
                                  .Words({4, 0})
                                  .Text("red").Pad();
    // The outer header is a count, two offsets and one word of padding, so the 64 nested bytes run
    // from 16 to 80.
    EXPECT_EQ(BytesOf(archive), Bytes().Words({1, 16, 80, 0}).Raw(nested).Get());
}

TEST(ClassRegistry, ObjectRoundTripRecreatesTheClassByName) {
    std::unique_ptr<qelTestCar> car(qelObject::ConstructObject<qelTestCar>());
    car->m_wheels = 3;
    car->m_colour = "blue";
    qelBlockArchive archive(qelBlockArchive::NEW);
    // The numbers before and after the object show that ReadObject uses up exactly one block of
    // the outer archive, however many blocks the object has inside.
    archive.Write(int32{77});
    archive.WriteObject(*car);
    archive.Write(int32{88});

    ByteVector bytes = BytesOf(archive);
    qelBlockArchive loaded(bytes.data(), static_cast<int32>(bytes.size()));
    int32 before = 0, after = 0;
    loaded.ReadNext(before);
    std::unique_ptr<qelObject> read(loaded.ReadObject());
    loaded.ReadNext(after);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(loaded.IsValid()) << loaded.GetError();
    EXPECT_EQ(read->GetClass(), &qelTestCar::s_runtimeClass);
    auto* readCar = static_cast<qelTestCar*>(read.get());
    EXPECT_EQ(readCar->m_wheels, 3);
    EXPECT_STREQ(readCar->m_colour.c_str(), "blue");
    EXPECT_EQ(before, 77);
    EXPECT_EQ(after, 88);
}

TEST(ClassRegistry, ReadObjectIgnoresTheWritersClassIndex) {
    qelBlockArchive record(qelBlockArchive::NEW);
    record.WriteString("qelTestTree");
    // No class is looked up by this number; the name alone decides. The record may end here
    // because a tree has no fields to read.
    record.Write(uint32{12345});
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddArchive(record);
    std::unique_ptr<qelObject> read(archive.ReadObject());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetClass(), &qelTestTree::s_runtimeClass);
    EXPECT_TRUE(archive.IsValid());
}

TEST(ClassRegistry, MalformedOrUnknownObjectRecordsFailTheLoad) {
    AssertDumps dumps;
    struct Case {
        const char* what;
        ByteVector record;  // the nested archive
        const char* error;
    };
    // Each error starts with the outer block number, followed by the message for the nested
    // archive. "qelTestT" fills its 8-byte block exactly, so no padding byte can pass for the
    // missing NUL.
    const Case cases[] = {
        {"unknown class", Bytes().Words({2, 16, 32, 40}).Text("qelNoSuchClass").Pad().Words({5, 0}),
         "block 0: unknown class \"qelNoSuchClass\""},
        {"wrong letter case", Bytes().Words({2, 16, 32, 40}).Text("qeltesttree").Pad().Words({5, 0}),
         "block 0: unknown class \"qeltesttree\""},
        {"abstract class", Bytes().Words({2, 16, 32, 40}).Text("qelTestShape").Pad().Words({5, 0}),
         "block 0: cannot construct an object of class \"qelTestShape\""},
        {"no index block", Bytes().Words({1, 16, 32, 0}).Text("qelTestTree").Pad(),
         "block 0: block 1 read past the last block (the archive has 1)"},
        {"name without NUL", Bytes().Words({2, 16, 24, 32}).Text("qelTestT", false).Words({5, 0}),
         "block 0: block 0 holds a text without its terminating NUL"},
        {"not an archive", Bytes().Words({-7, 8}), "block 0: negative block count (-7)"},
    };
    for (const Case& c : cases) {
        // The outer header takes 16 bytes, so the only block ends at 16 plus the record size.
        ByteVector bytes = Bytes().Words({1, 16, 16 + static_cast<int32>(c.record.size()), 0}).Raw(c.record);
        qelBlockArchive loaded(bytes.data(), static_cast<int32>(bytes.size()));
        // The outer archive is sound in each case; the nested bytes are not examined until
        // ReadObject opens them.
        ASSERT_TRUE(loaded.IsValid()) << c.what;
        EXPECT_EQ(loaded.ReadObject(), nullptr) << c.what;
        EXPECT_STREQ(loaded.GetError(), c.error) << c.what;
    }
    // Bad data is reported through GetError alone and must not raise an engine assertion.
    EXPECT_TRUE(dumps.Conditions().empty());
}

TEST(ClassRegistry, ObjectThatReadsPastItsRecordFailsTheLoad) {
    qelBlockArchive record(qelBlockArchive::NEW);
    record.WriteString("qelTestVehicle");
    record.Write(uint32{1});
    record.Write(int32{6});  // the colour block is missing
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddArchive(record);
    std::unique_ptr<qelObject> read(archive.ReadObject());
    // The object is handed back although the load failed, so a caller has to check the archive's
    // error as well as the pointer, and still has to delete the object. Name, index and wheels are
    // blocks 0 to 2, which makes the colour block 3.
    EXPECT_NE(read, nullptr);
    EXPECT_STREQ(archive.GetError(), "block 0: block 3 read past the last block (the archive has 3)");
}

// ---------------------------------------------------------------------------
// The listing

TEST(ClassRegistry, ListingRunsFromTheNewestClassToQelObject) {
    qelClassRegistry registry;
    qelRuntimeClass object(registry, "qelObject", nullptr, &NoObject);
    // A record refers to its parent by address, so the parent record is constructed first.
    qelRuntimeClass editorObject(registry, "qelEditorObject", &object, &NoObject);
    qelRuntimeClass mod(registry, "qelMyModThing", &object, &NoObject);
    qelRuntimeClass actorObject(registry, "qelActorObject", &editorObject, &NoObject);

    // Has to exist before List runs, as it collects the printed messages.
    RecordingSystem system;
    registry.List();
    // Lines are sorted by falling index and not by registration: the mod class got 97 because it
    // is outside the table, although it was registered before qelActorObject.
    EXPECT_EQ(Lines(system), (std::vector<std::string>{
                                 "-------------- Runtime Classes ---------------\n",
                                 "qelMyModThing qelObject 97\n",
                                 "qelActorObject qelEditorObject 96\n",
                                 "qelEditorObject qelObject 92\n",
                                 "qelObject (no parent) 1\n",
                                 "----------------------------------------------\n\n",
                             }));
    EXPECT_TRUE(SameColor(system.messages.front().color, COLOR_HEADER));
    EXPECT_TRUE(SameColor(system.messages.back().color, COLOR_HEADER));
    EXPECT_TRUE(SameColor(system.messages[1].color, COLOR_PRINT));
}

TEST(ClassRegistry, ProgramListingEndsWithQelObject) {
    RecordingSystem system;
    g_classRegistry.List();
    const std::vector<std::string> lines = Lines(system);
    // A heading, at least one class and the closing rule make three lines; without this check
    // size() - 2 could wrap around below.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "qelObject (no parent) 1\n");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "qelTestCar qelTestVehicle " + std::to_string(qelTestCar::s_runtimeClass.m_dwIndex) + "\n"),
              lines.end());
}

}  // namespace classRegistryTest
