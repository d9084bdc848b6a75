// Actors with components in save games: a round trip that must reproduce the
// same bytes, the restored actor's first tick, and damaged component records.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "core/blockArchive.h"
#include "game/actorTestSupport.h"
#include "support/recordingSystem.h"
#include "support/writtenMaps.h"

namespace actorSaveTest {

// Builds the actor for the round trip. The unsigned values lie beyond the signed range of their
// width (60000 does not fit a signed short, 250 not a signed char) and the signed ones are
// negative, so a property saved with the wrong width or sign would come back changed.
qelActor* MakeSavedActor() {
    auto* actor = new qelActor;
    actor->actorID = 6;
    actor->TID = 12;
    actor->Type = 77;
    actor->vOrigin = qelVec3(10.0f, -20.0f, 5.0f);
    // AddComponent answers the base type; the cast holds because the class was asked for by name
    // on an actor that had no component yet. The false leaves the component unspawned.
    auto* first = static_cast<TestComponent*>(actor->AddComponent("TestComponent", false));
    actor->AddComponent("TestPlainComponent", false);
    actor->AddComponent("qelLightComponent", false);
    first->intValue = -123456;
    first->shortValue = -2;
    first->charValue = -1;
    first->uintValue = 0xFEDCBA98u;
    first->ushortValue = 60000;
    first->ucharValue = 250;
    first->floatValue = 3.5f;
    first->vectorValue = qelVec3(1.5f, -2.5f, 9.0f);
    first->stringValue = "a saved string";
    // One component is switched off, so the active flag is tested in both states.
    actor->m_pComponents[1]->m_bActive = false;
    actor->Health = 80.0f;
    qelDamageInfo info = {};
    info.hits = 30.0f;
    // Takes 80 down to 50 by way of a real hit, so the save holds an actor that has been through
    // the damage code. The zeroed info names no inflictor.
    actor->InflictDamage(info);
    return actor;
}

// Writes all objects now in the list to a fresh archive, in the form ReadGameObjects takes.
qelBlockArchive SaveList() {
    qelBlockArchive save(qelBlockArchive::NEW);
    qelSaveManager::WriteGameObjects(save);
    return save;
}

// Copies the archive's raw bytes into a vector. The copy matters: callers pass temporaries, as in
// Bytes(SaveList()), and a bare pointer would outlive its archive.
std::vector<uint8> Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    const auto* bytes = static_cast<const uint8*>(data);
    return std::vector<uint8>(bytes, bytes + size);
}

TEST_F(GameObjectListTest, ActorWithComponentsSavesLoadsAndSavesTheSameBytes) {
    WrittenMaps maps;
    maps.AddMap("levels/marks.map", 2, 10, 1);
    // Marks are kept per map, so the current map must be one that the written map list knows
    // before Mark can have an effect.
    qelGame::cLocal->m_currentMapID = 2;
    RecordingFactory factory;
    // Must equal the Type that MakeSavedActor sets: that is how the restored actor gets this
    // definition, and through it the block checked below.
    factory.definition->typeID = 77;
    qelSharedPtr<qelDict> block(new qelDict);
    factory.definition->components.Add("TestPlainComponent", qelSharedPtr<qelDict>(new qelDict));
    factory.definition->components.Add("TestComponent", block);
    // The definition also names a class derived from TestComponent, and first. The actor never had
    // one, and the count of three after loading shows that the definition adds no components to a
    // restored actor.
    factory.definition->componentNames.Push("TestDerivedComponent");
    factory.definition->componentNames.Push("TestPlainComponent");
    factory.definition->componentNames.Push("TestComponent");
    qelActor* actor = MakeSavedActor();
    actor->Mark(true);
    // The mark is only pending until this tick, which also brings gameTicks to 1, the value Spawn
    // is later expected to keep.
    actor->Tick();
    ASSERT_TRUE(actor->IsMarked());
    const qelBlockArchive first = SaveList();
    // Frees the original, so the first actor the iterator finds after loading is the restored one.
    ClearList();

    // Reads from a copy and keeps the first save for the byte comparison.
    qelBlockArchive reading(first);
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(reading));
    qActorIterator it;
    qelActor* restored = it.GetNext();
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->Deserialized());
    ASSERT_EQ(restored->m_pComponents.Length(), 3u);
    EXPECT_STREQ(restored->m_pComponents[0]->GetClassName(), "TestComponent");
    EXPECT_STREQ(restored->m_pComponents[1]->GetClassName(), "TestPlainComponent");
    EXPECT_FALSE(restored->m_pComponents[1]->m_bActive);
    // The typed pointer has to be set again while loading and must point at the new component.
    EXPECT_EQ(restored->m_pLightComponent, restored->m_pComponents[2]);
    // One reference for each of the three components, which hold their owner.
    EXPECT_EQ(restored->refCount, 3);
    const auto* component = static_cast<TestComponent*>(restored->m_pComponents[0]);
    EXPECT_EQ(component->intValue, -123456);
    EXPECT_EQ(component->charValue, -1);
    EXPECT_EQ(component->uintValue, 0xFEDCBA98u);
    EXPECT_EQ(component->vectorValue, qelVec3(1.5f, -2.5f, 9.0f));
    EXPECT_STREQ(component->stringValue.c_str(), "a saved string");
    EXPECT_EQ(restored->Health, 50.0f);
    EXPECT_EQ(component->m_pDefinition, block.Get()) << "the definition block of exactly its class";

    // Saved again: the same bytes but for the flag that loading sets.
    restored->Flags &= ~AF_DESERIALIZED;
    EXPECT_EQ(Bytes(SaveList()), Bytes(first));

    // A restored actor keeps its state through Spawn until its first tick.
    restored->Flags |= AF_DESERIALIZED;
    restored->Spawn();
    EXPECT_EQ(restored->Health, 50.0f);
    EXPECT_EQ(restored->gameTicks, 1);
    restored->Tick();
    EXPECT_FALSE(restored->Deserialized());
    EXPECT_EQ(restored->gameTicks, 2);
    restored->Spawn();
    EXPECT_EQ(restored->gameTicks, 0);
    // The current map and the marks are global and outlive the fixture's objects, so they are put
    // back for the tests that follow.
    qelGame::cLocal->m_currentMapID = -1;
    g_pSaveManager->ClearMarks();
}

TEST_F(GameObjectListTest, ASignedCharPropertyIsSavedInFourBytesWithItsSign) {
    auto* actor = new qelActor;
    auto* component = static_cast<TestComponent*>(actor->AddComponent("TestComponent", false));
    component->charValue = -1;
    qelBlockArchive archive(qelBlockArchive::NEW);
    component->Serialize(archive);
    // Three common blocks, then one for each of the ten registered properties.
    ASSERT_EQ(archive.GetBlockCount(), 3 + 10);
    int32 size = 0;
    const uint8* block = archive.GetBlock(3 + 2, &size);  // the third property
    // The int32 -1 in little-endian order, then four zero bytes that fill the block up to eight.
    // Without sign extension the first four would be FF 00 00 00; written as eight bytes, all
    // would be FF.
    const uint8 expected[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    ASSERT_EQ(size, 8);
    EXPECT_EQ(std::memcmp(block, expected, 8), 0);
}

// A damaged component record inside an otherwise good save.
struct DamagedCase {
    const char* name;
    // Changes one block of the component's record (blocks 0-2 common, then
    // the ten properties); -1 rewrites the class name instead.
    int32 block;
    // Class name to write in place of the component's own; null keeps the right one.
    const char* className;
    // Written as an int32 into the chosen block. The cases without a NUL or without bytes do not
    // use its value.
    int32 newValue;
    bool stringWithoutNul;
    // Part of the one warning the load must give, not the whole text.
    const char* expectedError;
    bool empty = false;  // the block holds no bytes
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// Each row damages one thing, so the message can be tied to it. Block 2 is the property count: 9
// is saved where ten are registered. Property 7 is the vector, whose 12 bytes cannot come from the
// 8-byte block an int32 makes. Property 8 is the string.
const DamagedCase DAMAGED_CASES[] = {
    {"not a component class", -1, "qelActor", 0, false, "\"qelActor\" is not a qelComponent"},
    {"abstract component class", -1, "qelComponent", 0, false, "cannot construct an object of class \"qelComponent\""},
    {"wrong property count", 2, nullptr, 9, false, "10 registered"},
    {"vector in a short block", 3 + 7, nullptr, 1, false, "holds 8 bytes, fewer than the 12 read"},
    {"string without its NUL", 3 + 8, nullptr, 0, true, "without its terminating NUL"},
    // The save's other object, read before the actor, has id OTHER_ID.
    {"owner that is no actor", 0, nullptr, 101, false, "TestComponent: owner 101 is a TestGameObject, not an actor"},
    {"empty header block", 1, nullptr, 0, false, "holds 0 bytes, fewer than the 4 read", true},
};

// The test sets the serial counter to this, so the next object gets 101. The owner case in the
// table above has that number written out and must change along with it.
constexpr int32 SERIAL_BEFORE = 100;
constexpr int32 OTHER_ID = SERIAL_BEFORE + 1;

// Rebuilds the nested record of the actor's first component with one change.
qelBlockArchive DamagedComponent(qelComponent& component, const DamagedCase& c) {
    // Serialize gives only the fields. The class name and the zero uint32 that go before them in a
    // record are written by hand below. With block -1 no index matches, so the fields stay intact
    // and only the name differs.
    qelBlockArchive fields(qelBlockArchive::NEW);
    component.Serialize(fields);
    qelBlockArchive record(qelBlockArchive::NEW);
    record.WriteString(c.className ? c.className : component.GetClassName());
    record.Write(uint32{0});
    for (int32 block = 0; block < fields.GetBlockCount(); block++) {
        if (block == c.block && c.stringWithoutNul) {
            // Exactly eight characters, so they fill the block and no zero padding is left that
            // could pass for the terminator.
            const char text[8] = {'n', 'o', ' ', 'e', 'n', 'd', '!', '!'};
            record.AddBlock(text, 8);
        } else if (block == c.block && c.empty) {
            // The pointer is valid but the length is 0: the block is there, so the count of blocks
            // stays right, and only its content is missing.
            record.AddBlock(&c.newValue, 0);
        } else if (block == c.block) {
            record.Write(c.newValue);
        } else {
            record.AddBlockFrom(fields, block);
        }
    }
    return record;
}

class DamagedSaveTest : public GameObjectListTest, public testing::WithParamInterface<DamagedCase> {};

// Builds a save by hand around one damaged component and loads it over a list that already holds
// an object. The load must be refused as a whole: nothing of the save may stay, not even the good
// object read before the damage, and what was there must be untouched.
TEST_P(DamagedSaveTest, FailsTheLoadWithAMessageAndLeavesTheListAsItWas) {
    const DamagedCase& c = GetParam();
    // Fixes the ids whatever tests ran before, so the owner case can name the other object by
    // number.
    qelGameObject::SetSerialCounter(SERIAL_BEFORE);
    auto* other = new TestGameObject;
    ASSERT_EQ(other->objID, OTHER_ID);
    auto* actor = new qelActor;
    qelComponent* component = actor->AddComponent("TestComponent", false);
    // The actor's blocks with its component list replaced.
    qelBlockArchive actorBlocks(qelBlockArchive::NEW);
    actor->Serialize(actorBlocks);
    qelBlockArchive components(qelBlockArchive::NEW);
    components.AddArchive(DamagedComponent(*component, c));
    qelBlockArchive actorRecord(qelBlockArchive::NEW);
    actorRecord.WriteString("qelActor");
    actorRecord.Write(uint32{0});
    // The component list is the actor's last block, so the loop stops one short and the damaged
    // list is added in its place.
    for (int32 block = 0; block + 1 < actorBlocks.GetBlockCount(); block++) actorRecord.AddBlockFrom(actorBlocks, block);
    actorRecord.AddArchive(components);
    qelBlockArchive list(qelBlockArchive::NEW);
    // Goes first, so when the component's owner is looked up this object has already been read and
    // is found, but is no actor.
    list.WriteObject(*other);
    list.AddArchive(actorRecord);
    qelBlockArchive save(qelBlockArchive::NEW);
    // A save of the list is the serial counter followed by one archive of object records.
    save.Write(qelGameObject::GetSerialCounter());
    save.AddArchive(list);
    ClearList();
    // Makes sure the count starts from zero, or the same check after the load could not tell whose
    // components are left.
    ASSERT_EQ(TestComponent::s_live, 0);
    auto* kept = new TestGameObject;
    // The save carries a counter of its own, so a refused load must leave this one standing or put
    // it back.
    const int32 serial = qelGameObject::GetSerialCounter();

    RecordingSystem messages;
    EXPECT_FALSE(g_pSaveManager->ReadGameObjects(save));
    const std::vector<std::string> warnings = messages.Warnings();
    // One damaged record gives one message, with no chain of further warnings from the blocks
    // after it.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.expectedError), std::string::npos) << warnings[0];
    // The half-read objects and their components are gone.
    EXPECT_EQ(TestComponent::s_live, 0);
    EXPECT_EQ(qelGameObject::First(), kept);
    // The good object from the save is gone as well: only the one made before the load is left.
    EXPECT_EQ(ListLength(), 1);
    EXPECT_EQ(qelGameObject::GetSerialCounter(), serial);
}

// Tests are named by index because googletest allows no spaces or punctuation in parameter names.
// PrintTo puts the readable name in the output.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedSaveTest, testing::ValuesIn(DAMAGED_CASES),
                         [](const testing::TestParamInfo<DamagedCase>& info) { return std::to_string(info.index); });

}  // namespace actorSaveTest
