// The light and sun light components: dimming by the "darkcity" cheat, the
// matrices of a selected owner, the saves and the scene's light list, and
// the sun published on restore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/blockArchive.h"
#include "game/actorTestSupport.h"
#include "game/cheats/cheatFlags.h"
#include "game/saves/saveManager.h"
#include "renderer/scene/renderSceneLocal.h"

namespace lightComponentTest {

// Drives light components through a cheat flag, their owner's transform, save archives and the
// debug line builder, then reads the results from the component and the global render scene. Spawn
// places the light and lists it in the scene. Deserialize lists the light, or publishes the sun,
// without a Spawn, and the tests register the owner with the save manager before calling it. Bytes
// and Listed turn an archive and the scene's list into values that can be compared.
std::vector<uint8> Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    const auto* bytes = static_cast<const uint8*>(data);
    return std::vector<uint8>(bytes, bytes + size);
}

// Counts matching entries instead of stopping at the first, so a light listed twice shows up as 2.
int32 Listed(const qelLightComponent* light) {
    int32 count = 0;
    for (const qelLightComponent* entry : g_renderSceneLocal.m_lightComponents) count += entry == light ? 1 : 0;
    return count;
}

class LightComponentTest : public GameObjectListTest {
protected:
    // Creates a new owner on each call and overwrites m_actor with it. The scale of 0.5 is what
    // the radius of 1024 in the checks rests on. Freeing the owner is left to the base fixture's
    // ClearList.
    qelLightComponent* MakeLight(const qelVec3& origin) {
        m_actor = new qelActor;
        m_actor->vOrigin = origin;
        m_actor->vScale = qelVec3(0.5f, 0.5f, 0.5f);
        return static_cast<qelLightComponent*>(m_actor->AddComponent("qelLightComponent", false));
    }
    void TearDown() override {
        // The flags belong to the global game, so one left set would dim the lights of later
        // tests.
        qelGame::cLocal->m_cheatFlags = 0;
        GameObjectListTest::TearDown();
    }
    qelActor* m_actor = nullptr;
};

// Values whose eighth is not exact in binary would show a drift on the way
// back; 0.3 and 1.7 are such values.
TEST_F(LightComponentTest, DarkCityDimsAndRestoresAmbienceAndBrightnessExactly) {
    qelLightComponent* light = MakeLight(qelVec3(0.0f, 0.0f, 0.0f));
    light->ambience = 0.3f;
    light->brightness = 1.7f;
    qelGame::cLocal->m_cheatFlags = CHEAT_DARKCITY;
    light->Tick();
    // Dimming again on the second tick would leave an ambience of 0.3 / 64, about 0.0047, instead
    // of 0.0375.
    light->Tick();
    EXPECT_FLOAT_EQ(light->ambience, 0.3f / 8.0f) << "dimmed once, not every tick";
    EXPECT_FLOAT_EQ(light->brightness, 1.7f / 8.0f);
    qelGame::cLocal->m_cheatFlags = 0;
    light->Tick();
    // Compared bit for bit, unlike the dimmed values above: switching the cheat on and off must
    // not change a light at all.
    EXPECT_EQ(light->ambience, 0.3f);
    EXPECT_EQ(light->brightness, 1.7f);
    EXPECT_FALSE(light->dimmed);
}

TEST_F(LightComponentTest, ASelectedOwnersLightFollowsItsMoves) {
    qelLightComponent* light = MakeLight(qelVec3(0.0f, 0.0f, 0.0f));
    light->Spawn();
    EXPECT_FLOAT_EQ(light->bounds.max.x, 1024.0f);
    m_actor->vOrigin = qelVec3(100.0f, 0.0f, 0.0f);
    light->Tick();
    EXPECT_FLOAT_EQ(light->bounds.max.x, 1024.0f) << "unselected: kept";
    EXPECT_FLOAT_EQ(light->worldFromLight.m[12], 0.0f);
    // The owner has already moved; only this flag makes the next tick take the new origin into the
    // matrices and bounds.
    m_actor->Flags |= AF_EDITORSELECTED;
    light->Tick();
    // The new origin plus the radius: 100 + 1024. Element 12 of each matrix is its x translation.
    EXPECT_FLOAT_EQ(light->bounds.max.x, 1124.0f);
    EXPECT_FLOAT_EQ(light->worldFromLight.m[12], 100.0f);
    // The inverse also divides by the radius, so world positions come out in units of the light's
    // size: -100 / 1024 = -0.09765625.
    EXPECT_FLOAT_EQ(light->lightFromWorld.m[12], -100.0f / 1024.0f);
}

TEST_F(LightComponentTest, SavesRoundTripAndTheRestoredLightIsListedOnce) {
    qelLightComponent* light = MakeLight(qelVec3(5.0f, 6.0f, 7.0f));
    m_actor->yaw = 0.5f;
    light->flags = LCF_VERTEX | LCF_DEFERRED;
    light->Spawn();
    light->Spawn();
    EXPECT_EQ(Listed(light), 1) << "spawned twice, listed once";

    qelBlockArchive saved(qelBlockArchive::NEW);
    light->Serialize(saved);
    // The component is restored on its own, so its owner has to be known to the save manager
    // before Deserialize links the two.
    g_pSaveManager->RegisterObject(m_actor);
    auto* restored = static_cast<qelLightComponent*>(qelObject::ConstructObject(qelLightComponent::s_runtimeClass));
    // Reads from a copy, which leaves the saved archive intact for the byte comparison and the
    // shortened archives below.
    qelBlockArchive reading(saved);
    restored->Deserialize(reading);
    ASSERT_FALSE(reading.HasFailed()) << reading.GetError();
    EXPECT_EQ(Listed(restored), 1);
    // Written before Spawn runs, so the comparison with the saved bytes covers what Deserialize
    // brought back and not what Spawn may work out anew.
    qelBlockArchive beforeSpawn(qelBlockArchive::NEW);
    restored->Serialize(beforeSpawn);
    restored->Spawn();  // the play loop's spawn after the restore
    EXPECT_EQ(Listed(restored), 1);
    EXPECT_EQ(restored->flags, LCF_VERTEX | LCF_DEFERRED);
    EXPECT_EQ(restored->bounds.min, light->bounds.min);
    for (int32 i = 0; i < 16; i++) EXPECT_EQ(restored->worldFromLight.m[i], light->worldFromLight.m[i]) << i;
    EXPECT_EQ(Bytes(beforeSpawn), Bytes(saved));

    // Each of the four blocks missing fails the load.
    const int32 blocks = saved.GetBlockCount();
    // Keeps all but the last four blocks at first, then one more each time. With 10 blocks the
    // passes keep 6, 7, 8 and 9, so the load must fail wherever the data stops.
    for (int32 keep = blocks - 4; keep < blocks; keep++) {
        qelBlockArchive shorter(qelBlockArchive::NEW);
        qelBlockArchive whole(saved);
        for (int32 block = 0; block < keep; block++) shorter.AddBlockFrom(whole, block);
        auto* damaged = static_cast<qelLightComponent*>(qelObject::ConstructObject(qelLightComponent::s_runtimeClass));
        damaged->Deserialize(shorter);
        EXPECT_TRUE(shorter.HasFailed()) << "blocks kept " << keep;
        // A failed load must not leave the half-read light in the scene's list.
        EXPECT_EQ(Listed(damaged), 0);
    }
}

TEST_F(LightComponentTest, ARestoredSunWritesTheScenesSunAtOnce) {
    m_actor = new qelActor;
    m_actor->yaw = 0.0f;
    auto* sun = static_cast<qelSunLightComponent*>(m_actor->AddComponent("qelSunLightComponent", false));
    sun->color = qelVec3(0.25f, 0.5f, 0.75f);
    sun->ambience = qelVec3(0.1f, 0.2f, 0.3f);
    sun->lightmapBrightness = 3.0f;
    qelBlockArchive saved(qelBlockArchive::NEW);
    sun->Serialize(saved);
    // Values that the sun under test would not write. They are set after saving, so the checks
    // below pass only if Deserialize itself has replaced them.
    g_renderSceneLocal.m_lightDirectionColor[0] = -1.0f;
    g_renderSceneLocal.m_lightmapBrightness = -1.0f;
    g_renderSceneLocal.m_sunFurther[1] = 9.0f;
    g_pSaveManager->RegisterObject(m_actor);
    auto* restored = static_cast<qelSunLightComponent*>(qelObject::ConstructObject(qelSunLightComponent::s_runtimeClass));
    qelBlockArchive reading(saved);
    restored->Deserialize(reading);
    ASSERT_FALSE(reading.HasFailed()) << reading.GetError();
    EXPECT_FLOAT_EQ(g_renderSceneLocal.m_lightDirectionColor[0], 0.25f);
    EXPECT_FLOAT_EQ(g_renderSceneLocal.m_lightAmbience[2], 0.3f);
    EXPECT_FLOAT_EQ(g_renderSceneLocal.m_lightmapBrightness, 3.0f);
    EXPECT_EQ(g_renderSceneLocal.m_sunFurther[1], 0.0f);
    const qelVec3 forward = m_actor->GetForwardVector();
    EXPECT_FLOAT_EQ(g_renderSceneLocal.m_pendingLightDirection[0], forward.x);
    g_renderSceneLocal.m_lightmapBrightness = 2.0f;
}

// The engine's Distance runs on the fast root; these checks want the exact one.
float Exact(const qelVec3& a, const qelVec3& b) { return std::sqrt(a.DistanceSq(b)); }

bool Same(const qelColor4b& a, const qelColor4b& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

struct VolumeCase {
    const char* name;
    int32 shape;
    qelVec3 color;
    int32 outline;  // lines of the full radius, in the light colour
    int32 inner;    // grey lines of the inner limit
    int32 rays;     // a spot's lines from its apex
    int32 crosses;
};

// The owner's scale 0.5 makes the volume's radius 1024; every outline point
// must lie that far from the owner, the inner ones at 1 - sqrt(falloff) of
// it for a point and 1 - falloff for a spot.
TEST_F(LightComponentTest, EditorOutlinesByShapeWithCrossesOnlyForOverbrightComponents) {
    // A cross set is 8 lines for each colour component above 1. Red 2.0 and blue 1.5 give 16,
    // while a green of exactly 1.0 adds none. The unknown shape draws nothing, although all its
    // components are above 1.
    const VolumeCase cases[] = {
        {"point", LIGHT_SHAPE_SPHERE, qelVec3(1.0f, 0.5f, 0.25f), 120, 36, 0, 0},
        {"point, red and blue overbright", LIGHT_SHAPE_SPHERE, qelVec3(2.0f, 1.0f, 1.5f), 120, 36, 0, 16},
        {"spot", LIGHT_SHAPE_SPOT, qelVec3(0.5f, 0.5f, 0.5f), 40, 40, 4, 0},
        {"box", LIGHT_SHAPE_BOX, qelVec3(0.5f, 0.5f, 0.5f), 0, 0, 0, 0},
        {"box, green overbright", LIGHT_SHAPE_BOX, qelVec3(0.5f, 3.0f, 0.5f), 0, 0, 0, 8},
        {"unknown shape", 3, qelVec3(2.0f, 2.0f, 2.0f), 0, 0, 0, 0},
    };
    const qelColor4b grey{0x64, 0x64, 0x64, 0xff};
    for (const VolumeCase& c : cases) {
        qelLightComponent* light = MakeLight(qelVec3(100.0f, 200.0f, 300.0f));
        m_actor->yaw = 0.7f;
        light->shape = c.shape;
        light->falloff = 0.25f;
        light->color = c.color;
        // Neither Spawn nor Tick runs here, so the matrices are brought up to the owner's
        // position, yaw and scale by hand before the lines are collected.
        light->UpdateMatrix();
        qelArray<lightDebugLine_t> lines(256);
        light->CollectVolumeLines(lines);
        // With a falloff of 0.25 a spot's inner limit is 1 - 0.25, or 768 units, and a point's is
        // 1 - 0.5, or 512.
        const float innerRadius = 1024.0f * (c.shape == LIGHT_SHAPE_SPOT ? 0.75f : 0.5f);
        // Components are capped at 1 and then cut to whole bytes, so 0.5 becomes 127 and 2.0
        // becomes 255.
        const qelColor4b lightColor{static_cast<uint8>(std::min(c.color.x, 1.0f) * 255.0f),
                                    static_cast<uint8>(std::min(c.color.y, 1.0f) * 255.0f),
                                    static_cast<uint8>(std::min(c.color.z, 1.0f) * 255.0f), 255};
        int32 outline = 0, inner = 0, rays = 0, crosses = 0;
        // Sorts each line by the first test that fits, so the order matters. Crosses are known by
        // their length, a tenth of the radius, in a colour other than the light's. Grey lines are
        // the inner limit, lines starting at the owner are a spot's rays, and the rest is the
        // outline.
        for (const lightDebugLine_t& line : lines) {
            const float length = Exact(line.start, line.end);
            if (std::abs(length - 102.4f) < 0.5f && !Same(line.color, lightColor)) {
                crosses++;
            } else if (Same(line.color, grey)) {
                inner++;
                if (c.shape == LIGHT_SHAPE_SPHERE) {
                    EXPECT_NEAR(Exact(line.start, m_actor->vOrigin), innerRadius, 0.01f) << c.name;
                }
            } else if (Exact(line.start, m_actor->vOrigin) < 0.01f) {
                rays++;
            } else {
                outline++;
                if (c.shape == LIGHT_SHAPE_SPHERE) {
                    EXPECT_NEAR(Exact(line.start, m_actor->vOrigin), 1024.0f, 0.01f) << c.name;
                }
            }
        }
        EXPECT_EQ(outline, c.outline) << c.name;
        EXPECT_EQ(inner, c.inner) << c.name;
        EXPECT_EQ(rays, c.rays) << c.name;
        EXPECT_EQ(crosses, c.crosses) << c.name;
        // The next row makes a new owner, so this row's objects are freed here and do not pile up
        // in the list.
        ClearList();
    }
}

TEST_F(LightComponentTest, ArrowsAreYellowForSpotsOrangeForPointsAndNoneForBoxes) {
    qelLightComponent* light = MakeLight(qelVec3(0.0f, 0.0f, 0.0f));
    qelColor4b color{};
    light->shape = LIGHT_SHAPE_SPOT;
    // Asserted first, because the colour is only worth comparing when the call says there is an
    // arrow.
    ASSERT_TRUE(light->ArrowColor(color));
    EXPECT_TRUE(Same(color, qelColor4b{255, 255, 0, 255}));
    light->shape = LIGHT_SHAPE_SPHERE;
    ASSERT_TRUE(light->ArrowColor(color));
    EXPECT_TRUE(Same(color, qelColor4b{255, 128, 0, 255}));
    light->shape = LIGHT_SHAPE_BOX;
    EXPECT_FALSE(light->ArrowColor(color));
}

}  // namespace lightComponentTest
