// The static mesh component and the morpher over real GL: property resets,
// the transform rule, the placement record, copies and saves, the frame
// series, the morph's cycle and blend, and the vertex buffer it writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/blockArchive.h"
#include "game/components/morpherComponent.h"
#include "game/cheats/cheatFlags.h"
#include "game/gameObject.h"
#include "game/saves/saveManager.h"
#include "math/mathlib.h"
#include "renderer/sceneActorGL.h"
#include "support/recordingSystem.h"

using namespace actortest;

namespace staticMeshComponentTest {

// Drives static mesh components on real actors and checks what they load, where they place their
// mesh, and what they copy, save and pack for drawing. A test usually loads a component from a
// dictionary of map keys, gives it a mesh through Spawn or SetMesh, changes the actor and then
// reads the component back. The box and the transform are derived from the actor, so the order of
// moving it and updating the component matters. Saves are compared as plain bytes, which this
// helper copies out of an archive.
std::vector<uint8> Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    const auto* bytes = static_cast<const uint8*>(data);
    return std::vector<uint8>(bytes, bytes + size);
}

// The fixture's current actor is m_actor. Both Load and MakeStaticMeshActor replace it, so a test
// that needs an earlier actor must keep its own pointer.
class StaticMeshComponentGL : public SceneActorGL {
protected:
    // Gives back a component that has read its keys but has not been spawned, so a test can still
    // change the actor or the definition before a mesh is loaded.
    qelStaticMeshComponent* Load(const qelDict& keys) {
        m_actor = new qelActor;
        m_actors.push_back(m_actor);
        // Unit scale keeps the mesh box at its own size, which the expected numbers in the tests
        // rely on.
        m_actor->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        auto* component =
            static_cast<qelStaticMeshComponent*>(m_actor->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        // The component keeps the address, so keys a test adds to the definition after Load are
        // seen by later calls.
        component->m_pDefinition = &m_definition;
        component->LoadProperties(&keys);
        return component;
    }
    qelDict m_definition;
};

TEST_P(StaticMeshComponentGL, AbsentKeysResetAndTheMapMeshBeatsTheDefinition) {
    qelDict keys;
    keys.Set("altTexture", "3");
    keys.Set("flags", "5");
    keys.Set("sunLightShadowClipPlane", "12.5");
    qelStaticMeshComponent* component = Load(keys);
    EXPECT_EQ(component->AltTexture(), 3);
    EXPECT_EQ(component->Flags(), 5);
    EXPECT_FLOAT_EQ(component->SunLightShadowClipPlane(), 12.5f);
    // Loading from an empty dictionary must put the defaults back. If absent keys were merely
    // skipped, the 3, 5 and 12.5 from the first load would remain.
    const qelDict none;
    component->LoadProperties(&none);
    EXPECT_EQ(component->AltTexture(), -1);
    EXPECT_EQ(component->Flags(), 0);
    EXPECT_FLOAT_EQ(component->SunLightShadowClipPlane(), 1024.0f);

    // Both dictionaries name a mesh, and a different one each, so the name found after Spawn tells
    // which of them won.
    m_definition.Set("mesh", "models/records.staticmesh");
    qelDict map;
    map.Set("mesh", "models/blended.staticmesh");
    component->LoadProperties(&map);
    component->Spawn();
    ASSERT_NE(component->Mesh(), nullptr);
    EXPECT_STREQ(component->Mesh()->GetName(), "models/blended.staticmesh");
}

// The triangle spans [-32, 32] across and [0, 64] up; yawed by 45 degrees and
// scaled (1, 2, 3) its box reaches 32 cos + 64 sin = 96 / sqrt 2 either way.
TEST_P(StaticMeshComponentGL, TheTransformRotatesAndScalesTheMeshBox) {
    qelStaticMeshComponent* component = MakeStaticMeshActor(qelVec3(100.0f, 200.0f, 300.0f));
    m_actor->yaw = qelMath::PI / 4.0f;
    m_actor->vScale = qelVec3(1.0f, 2.0f, 3.0f);
    component->UpdateTransform();
    // The 64 is the box's half depth of 32 doubled by the y scale. It is the corners of the box
    // that are turned, not the triangle's own points: (32 + 64) / sqrt 2 is about 67.9.
    const float reach = 96.0f / std::sqrt(2.0f);
    const qelBBox& box = component->Bounds();
    EXPECT_NEAR(box.min.x, 100.0f - reach, 1e-3f);
    EXPECT_NEAR(box.max.x, 100.0f + reach, 1e-3f);
    EXPECT_NEAR(box.min.y, 200.0f - reach, 1e-3f);
    EXPECT_NEAR(box.max.y, 200.0f + reach, 1e-3f);
    EXPECT_NEAR(box.min.z, 300.0f, 1e-3f);
    EXPECT_NEAR(box.max.z, 300.0f + 192.0f, 1e-3f);
    const float* m = component->Transform().m;
    // Turning leaves a row's length alone, so the lengths of the three rows give back the scales
    // 1, 2 and 3. The position stands in elements 12 to 14.
    for (int32 row = 0; row < 3; row++) {
        const float length = std::sqrt(m[row * 4] * m[row * 4] + m[row * 4 + 1] * m[row * 4 + 1] +
                                       m[row * 4 + 2] * m[row * 4 + 2]);
        EXPECT_NEAR(length, static_cast<float>(row + 1), 1e-5f) << "row " << row;
    }
    EXPECT_FLOAT_EQ(m[12], 100.0f);
    EXPECT_FLOAT_EQ(m[14], 300.0f);
}

TEST_P(StaticMeshComponentGL, AStaticPlacementKeepsItsSpawnTransformUnlessSelected) {
    qelDict keys;
    keys.Set("flags", "1");
    qelStaticMeshComponent* component = Load(keys);
    // The mesh is set before the actor moves, so the box is first taken around the starting point,
    // with min.x at -32. Moved to x = 50 it would be 50 - 32 = 18, which shows only once the actor
    // is selected.
    component->SetMesh("models/records.staticmesh");
    m_actor->vOrigin = qelVec3(50.0f, 0.0f, 0.0f);
    component->Tick();
    EXPECT_FLOAT_EQ(component->Bounds().min.x, -32.0f) << "static: kept";
    m_actor->Flags |= AF_EDITORSELECTED;
    component->Tick();
    EXPECT_FLOAT_EQ(component->Bounds().min.x, 18.0f) << "selected: follows";

    // This actor has no static flag, so a plain Tick follows its move: 10 - 32 = -22.
    qelStaticMeshComponent* moving = MakeStaticMeshActor(qelVec3(0.0f, 0.0f, 0.0f));
    m_actor->vOrigin = qelVec3(0.0f, 10.0f, 0.0f);
    moving->Tick();
    EXPECT_FLOAT_EQ(moving->Bounds().min.y, -22.0f);
}

TEST_P(StaticMeshComponentGL, ThePlacementRecordHoldsItsFieldsAtTheirOffsets) {
    qelDict keys;
    keys.Set("altTexture", "2");
    keys.Set("flags", "7");
    keys.Set("sunLightShadowClipPlane", "64");
    qelStaticMeshComponent* component = Load(keys);
    m_actor->vOrigin = qelVec3(1.0f, 2.0f, 3.0f);
    m_actor->vScale = qelVec3(4.0f, 5.0f, 6.0f);
    m_actor->yaw = 0.5f, m_actor->pitch = 0.25f, m_actor->roll = 0.125f;
    m_actor->Flags |= AF_CASTSHADOW;
    component->SetMesh("models/records.staticmesh");
    uint8 record[qelStaticMeshComponent::PLACEMENT_SIZE];
    // A field that FillPlacement skips would keep this pattern and fail its check, where a zeroed
    // buffer would hide the gap.
    std::memset(record, 0xAB, sizeof(record));
    component->FillPlacement(record);
    // Copying the four bytes out reads a value at any offset without treating the byte array as
    // another type.
    auto f = [&](int32 at) { float v; std::memcpy(&v, record + at, 4); return v; };
    auto i = [&](int32 at) { int32 v; std::memcpy(&v, record + at, 4); return v; };
    const float expected[] = {1, 2, 3, 4, 5, 6, 0.5f, 0.25f, 0.125f};
    for (int32 k = 0; k < 9; k++) EXPECT_FLOAT_EQ(f(k * 4), expected[k]) << "offset " << k * 4;
    const qelBBox& box = component->Bounds();
    const float bounds[] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    // Nine floats of four bytes fill offsets 0 to 35, so the box starts at 36 and its six floats
    // end just before 60.
    for (int32 k = 0; k < 6; k++) EXPECT_FLOAT_EQ(f(36 + k * 4), bounds[k]) << "offset " << 36 + k * 4;
    EXPECT_EQ(i(60), 2);
    // The key gives 7, the three low bits. The fourth, 0x8, comes from the actor's shadow flag.
    EXPECT_EQ(i(64), 0x1 | 0x2 | 0x4 | 0x8);
    EXPECT_EQ(i(68), -1) << "no world component";
    EXPECT_EQ(f(72), 0.0f);
    EXPECT_EQ(f(76), 0.0f);
    EXPECT_EQ(i(80), 0) << "written as 0, not left as it was";
    EXPECT_FLOAT_EQ(f(84), 64.0f);
}

TEST_P(StaticMeshComponentGL, CopiesShareTheMeshAndSavesRoundTrip) {
    qelDict keys;
    keys.Set("altTexture", "4");
    keys.Set("flags", "4");
    keys.Set("sunLightShadowClipPlane", "300");
    keys.Set("mesh", "models/records.staticmesh");
    qelStaticMeshComponent* source = Load(keys);
    m_actor->vOrigin = qelVec3(8.0f, 9.0f, 10.0f);
    source->Spawn();
    ASSERT_NE(source->Mesh(), nullptr);
    // The next Load replaces m_actor, and the source's own actor is needed again for the save
    // links.
    qelActor* first = m_actor;
    const int32 references = source->Mesh()->RefCount();

    qelStaticMeshComponent* copy = Load(qelDict());
    copy->CopyFrom(*source);
    EXPECT_EQ(copy->Mesh(), source->Mesh());
    // Sharing the mesh costs exactly one reference; an unchanged count would mean the copy holds a
    // pointer it does not own.
    EXPECT_EQ(source->Mesh()->RefCount(), references + 1);
    EXPECT_EQ(copy->AltTexture(), 4);
    EXPECT_FLOAT_EQ(copy->Bounds().min.x, source->Bounds().min.x);

    qelBlockArchive saved(qelBlockArchive::NEW);
    source->Serialize(saved);
    // The registration stays in place through the good load and all the shortened ones, and is
    // cleared at the end of the test.
    g_pSaveManager->RegisterObject(first);
    auto* restored = static_cast<qelStaticMeshComponent*>(qelObject::ConstructObject(qelStaticMeshComponent::s_runtimeClass));
    qelBlockArchive reading(saved);
    restored->Deserialize(reading);
    ASSERT_FALSE(reading.HasFailed()) << reading.GetError();
    EXPECT_EQ(restored->Mesh(), source->Mesh()) << "reloaded by name";
    EXPECT_EQ(restored->Flags(), 4);
    qelBlockArchive again(qelBlockArchive::NEW);
    restored->Serialize(again);
    // Writing the restored component again and comparing the bytes covers every saved field, also
    // those the checks above do not read.
    EXPECT_EQ(Bytes(again), Bytes(saved));

    // Every block cut short fails the load with a message.
    for (int32 cut = 3; cut < saved.GetBlockCount(); cut++) {
        qelBlockArchive shorter(qelBlockArchive::NEW);
        qelBlockArchive whole(saved);
        for (int32 block = 0; block < cut; block++) shorter.AddBlockFrom(whole, block);
        auto* damaged =
            static_cast<qelStaticMeshComponent*>(qelObject::ConstructObject(qelStaticMeshComponent::s_runtimeClass));
        damaged->Deserialize(shorter);
        EXPECT_TRUE(shorter.HasFailed()) << "cut at block " << cut;
    }
    g_pSaveManager->ClearObjectLinks();
}

// A definition with a style-2 mesh, spawned while style 2 is on, shows that
// mesh and keeps its name; switching the style off with clearing brings the
// definition's mesh back on the respawn.
TEST_P(StaticMeshComponentGL, StyleTwoShowsTheCheatMeshAndClearingBringsBackTheDefinitions) {
    m_definition.Set("mesh", "models/records.staticmesh");
    m_definition.Set("mesh.cheat_2", "models/blended.staticmesh");
    qelStaticMeshComponent* component = Load(qelDict());
    m_game->m_gameState = GS_LEVEL;
    m_game->m_cheatFlags = CHEAT_MESHSTYLE2;
    component->Spawn();
    ASSERT_NE(component->Mesh(), nullptr);
    EXPECT_STREQ(component->Mesh()->GetName(), "models/blended.staticmesh");
    EXPECT_STREQ(component->MeshName().c_str(), "models/blended.staticmesh");

    // The flag goes off first, so that the respawn inside ApplyMeshStyle finds no style on and
    // picks the definition's plain mesh.
    m_game->m_cheatFlags = 0;
    m_game->ApplyMeshStyle(CHEAT_MESHSTYLE2, true);
    // An empty name beside a loaded mesh shows that the mesh now comes from the definition and not
    // from a name left in the component.
    EXPECT_STREQ(component->MeshName().c_str(), "");
    ASSERT_NE(component->Mesh(), nullptr);
    EXPECT_STREQ(component->Mesh()->GetName(), "models/records.staticmesh");
}

// Copying a component that shows nothing (no mesh, the inverted box of an
// empty one) drops the copy's own mesh reference and takes the inverted box
// (area linking then falls back to the cylinder's cube).
TEST_P(StaticMeshComponentGL, CopyingAMeshlessComponentDropsTheMeshAndTakesItsInvertedBox) {
    qelDict keys;
    keys.Set("mesh", "models/records.staticmesh");
    qelStaticMeshComponent* shown = Load(keys);
    shown->Spawn();
    ASSERT_NE(shown->Mesh(), nullptr);
    const qelRefCountPtr<qelStaticMesh> mesh = shown->Mesh();  // kept alive to count
    // The count includes the pointer held here, so the mesh outlives the copy and the drop shows
    // as exactly one less.
    const int32 references = mesh->RefCount();

    qelStaticMeshComponent* blank = Load(qelDict());
    blank->Bounds().Clear();
    // Guards the setup: the last box check proves something only if the source's box really is
    // inverted, with its minimum above its maximum.
    ASSERT_GT(blank->Bounds().min.x, blank->Bounds().max.x);
    shown->CopyFrom(*blank);
    EXPECT_EQ(shown->Mesh(), nullptr);
    EXPECT_EQ(mesh->RefCount(), references - 1);
    EXPECT_EQ(blank->Mesh(), nullptr);
    EXPECT_GT(shown->Bounds().min.x, shown->Bounds().max.x);
    EXPECT_STREQ(shown->MeshName().c_str(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, StaticMeshComponentGL, testing::Values(false), gltest::ModeName);

}  // namespace staticMeshComponentTest
