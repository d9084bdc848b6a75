// The scene's view set-up and its lighting from light components: the
// camera, the flicker table, the light volumes, the baked vertex colours of
// a grid, the point lighting of meshes and the lights' own volumes. Writes
// test-output/scene_lighting.txt.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/session.h"
#include "game/actors/actor.h"
#include "game/components/lightComponent.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderSceneLocal.h"

namespace sceneLightingTest {

// The tests set fields on the global scene, the session's tick counter and light components
// directly, call one scene function, then compare the result with numbers worked out by hand. Most
// lighting cases run in a fixture that builds lights on its own actors and resets the light list
// and ambience around each test. Grid, LightGrid and ExpectColor form the path for baked colours:
// build the vertices, light them, unpack the result. The scene outlives each test, so a test that
// changes other scene fields has to deal with them itself.
qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

// The tick counter belongs to the global session, which must exist before an object of this class
// is made. Set leaves the saved value alone, so the destructor puts back the count from before the
// test however often the ticks were changed, also when an ASSERT leaves the test early.
class ScopedTics {
public:
    explicit ScopedTics(int32 tics) : m_saved(g_pSession->m_tics) { g_pSession->m_tics = tics; }
    ~ScopedTics() { g_pSession->m_tics = m_saved; }
    void Set(int32 tics) { g_pSession->m_tics = tics; }

private:
    int32 m_saved;
};

// Lights on actors of their own; the scene's light list and global light
// are restored afterwards.
class SceneLightingTest : public testing::Test {
protected:
    // The low ambience leaves room above and below it, so that both a light that adds and one that
    // takes away show in the results.
    void SetUp() override {
        Scene().m_lightComponents.Clear();
        SetSceneAmbience(0.4f);
    }
    // Some tests clear the scene's list while their lights still exist, so a component released
    // here may no longer be listed. The components go before their actor is deleted, and the list
    // is cleared last to drop whatever is left in it.
    void TearDown() override {
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            actor->Unlink();
            delete actor;
        }
        Scene().m_lightComponents.Clear();
        SetSceneAmbience(1.0f);
    }

    static void SetSceneAmbience(float value) {
        // The fourth value stays 1 whatever ambience is asked for; only the first three are
        // scaled.
        for (int32 i = 0; i < 4; i++) Scene().m_lightAmbience[i] = i < 3 ? value : 1.0f;
    }

    // The actor's transform and the light's fields are set before Spawn, so that Spawn sees the
    // final values. A scale of 1 gives bounds of 2048 to each side of the origin, so the 0.25 used
    // with the grid reaches 512. The returned light hangs on an actor that the fixture owns and is
    // valid until TearDown.
    qelLightComponent* AddLight(const qelVec3& origin, float scale, const qelVec3& color, float falloff,
                                int32 shape = LIGHT_SHAPE_SPHERE, uint8 flags = LCF_VERTEX, float yaw = 0.0f) {
        auto* actor = new qelActor;
        m_actors.push_back(actor);
        actor->vOrigin = origin;
        actor->vScale = qelVec3(scale, scale, scale);
        actor->yaw = yaw;
        auto* light = static_cast<qelLightComponent*>(actor->AddComponent("qelLightComponent", false));
        light->color = color;
        light->falloff = falloff;
        light->shape = shape;
        light->flags = flags;
        light->Spawn();
        return light;
    }

    // Owns the actors: whatever is pushed here is released, unlinked and deleted in TearDown, so a
    // test must not delete one itself.
    std::vector<qelActor*> m_actors;
};

// ---------------------------------------------------------------------------
// View set-up

TEST(SceneSetupView, CopiesTheCameraAndTurnsItAsTheSceneLooks) {
    qelRenderView view;
    view.m_width = 1280.0f;
    view.m_height = 720.0f;
    view.m_aspect = 16.0f / 9.0f;
    view.m_zNear = 2.0f;
    view.m_zFar = 9000.0f;
    view.m_fov = 74.0f;
    view.m_origin = qelVec3(1, 2, 3);
    struct Row {
        float yaw, pitch, roll;
        float scenePitch, sceneRoll;
    };
    const Row rows[] = {
        {0.5f, 0.25f, 0.0f, -0.25f, 0.0f},
        // Minus 3.5 wraps to 2pi - 3.5; minus -3.5 to 3.5 - 2pi.
        {0.0f, 3.5f, -3.5f, qelMath::TWO_PI - 3.5f, 3.5f - qelMath::TWO_PI},
    };
    // Yaw passes through unchanged, while pitch and roll change sign and are wrapped to within
    // half a turn: a pitch of 3.5 becomes -3.5 and then about 2.783. The field of view is in
    // degrees and the tangent is that of its half, tan(37) = 0.75355; the horizontal one is this
    // times the aspect, about 1.3397.
    for (const Row& row : rows) {
        view.m_yaw = row.yaw;
        view.m_pitch = row.pitch;
        view.m_roll = row.roll;
        Scene().SetupView(view, nullptr);
        EXPECT_FLOAT_EQ(Scene().m_viewWidth, 1280.0f);
        EXPECT_FLOAT_EQ(Scene().m_viewHeight, 720.0f);
        EXPECT_FLOAT_EQ(Scene().m_zNear, 2.0f);
        EXPECT_FLOAT_EQ(Scene().m_zFar, 9000.0f);
        EXPECT_FLOAT_EQ(Scene().m_viewYaw, row.yaw);
        EXPECT_NEAR(Scene().m_viewPitch, row.scenePitch, 1e-5f);
        EXPECT_NEAR(Scene().m_viewRoll, row.sceneRoll, 1e-5f);
        EXPECT_EQ(Scene().m_viewOrigin.z, 3.0f);
        EXPECT_FLOAT_EQ(Scene().m_fov, 74.0f);
        EXPECT_NEAR(Scene().m_tangent, 0.75355f, 1e-5f);
        EXPECT_NEAR(Scene().m_tangentY, 0.75355f, 1e-5f);
        EXPECT_NEAR(Scene().m_tangentX, 0.75355f * 16.0f / 9.0f, 1e-5f);
    }
    // The roll is still -3.5 from the last row, but the expected rotation holds only yaw and
    // pitch. Its sizes are products of half angles: 0.96135 is cos(0.25) x cos(0.125) and 0.24547
    // is sin(0.25) x cos(0.125).
    view.m_yaw = 0.5f;
    view.m_pitch = 0.25f;
    Scene().SetupView(view, nullptr);
    const qelQuat& q = Scene().m_cameraRotation;
    EXPECT_NEAR(q.x, -0.03085f, 1e-5f);
    EXPECT_NEAR(q.y, -0.12080f, 1e-5f);
    EXPECT_NEAR(q.z, -0.96135f, 1e-5f);
    EXPECT_NEAR(q.w, 0.24547f, 1e-5f);
    // The extra rotation comes last: a half turn about z.
    const qelQuat half(0.0f, 0.0f, 1.0f, 0.0f);
    Scene().SetupView(view, &half);
    // This refers to the same member as q above, not to a copy, so the four checks of q have to
    // come before the second SetupView.
    const qelQuat& turned = Scene().m_cameraRotation;
    // (a ⊗ k) for a = (x, y, z, w): (y, -x, w, -z).
    EXPECT_NEAR(turned.x, -0.12080f, 1e-5f);
    EXPECT_NEAR(turned.y, 0.03085f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.24547f, 1e-5f);
    EXPECT_NEAR(turned.w, 0.96135f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Flicker

TEST(SceneFlicker, TableStepsEveryFourTicksAndShiftsWithDistance) {
    ScopedTics tics(0);
    struct Row {
        int32 tick;
        qelVec3 position;
        int32 expected48;
    };
    // The entry is ((tick + distance ticks) >> 2) mod 90, and the expected values are in 48ths.
    // Tick 359 gives entry 89, the last, and tick 360 is back at entry 0. At 40 units, tick 1
    // makes 1 + 3 = 4 and so reaches entry 1, three ticks earlier than at the origin.
    const Row rows[] = {
        {0, {0, 0, 0}, 9},      {3, {0, 0, 0}, 9},   {4, {0, 0, 0}, 7},     {359, {0, 0, 0}, 24},
        {360, {0, 0, 0}, 9},    {64, {0, 0, 0}, 41},
        // The fast root makes 40 units 39.94: 3 ticks, not 4.
        {0, {40, 0, 0}, 9},     {1, {40, 0, 0}, 7},
        {0, {300, 400, 0}, 4},  // 49 ticks: entry 12
    };
    for (const Row& row : rows) {
        tics.Set(row.tick);
        EXPECT_FLOAT_EQ(Scene().GetFlicker(row.position), row.expected48 / 48.0f)
            << "tick " << row.tick << " at " << row.position.x << ", " << row.position.y;
    }
    // 720 ticks are two full rounds of the 90 entries at four ticks each, so the wrap is crossed
    // with the distance added as well.
    for (int32 tick = 0; tick < 720; tick++) {
        tics.Set(tick);
        const float value = Scene().GetFlicker(qelVec3(300, 400, 0));
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 41.0f / 48.0f);
    }
}

// The tick count here is the largest int32, so adding even 3 ticks of distance needs a wider sum;
// a wrapped one would be negative and could index before the table. An infinite or NaN distance
// adds no ticks and gives the same entry as the origin.
TEST(SceneFlicker, AFarLateSumDoesNotWrapAndABrokenDistanceCountsAsNothing) {
    ScopedTics tics(128);  // entry 32
    const float entry32 = Scene().GetFlicker(qelVec3(0, 0, 0));
    tics.Set(0);
    const float entry0 = Scene().GetFlicker(qelVec3(0, 0, 0));
    // 2147483647 + 3 ticks of distance: (2147483650 >> 2) mod 90 is 32.
    tics.Set(2147483647);
    EXPECT_FLOAT_EQ(Scene().GetFlicker(qelVec3(40, 0, 0)), entry32);
    tics.Set(0);
    EXPECT_FLOAT_EQ(Scene().GetFlicker(qelVec3(INFINITY, 0, 0)), entry0);
    EXPECT_FLOAT_EQ(Scene().GetFlicker(qelVec3(std::nanf(""), 0, 0)), entry0);
    // This distance is finite, but its square is beyond the range of a float. Only the range of
    // the result is checked, not which entry it comes from.
    const float far = Scene().GetFlicker(qelVec3(1.0e30f, 0, 0));
    EXPECT_GE(far, 0.0f);
    EXPECT_LE(far, 41.0f / 48.0f);
}

// ---------------------------------------------------------------------------
// Light volumes

TEST(SceneLightVolume, ShapesAcceptRejectAndAttenuate) {
    // This light is never attached to an actor or spawned. The volume test is static and takes the
    // point in the light's own space, so shape and falloff are all that these rows need.
    qelLightComponent light;
    struct Row {
        int32 shape;
        float falloff;
        qelVec3 q;
        bool accepted;
        float attenuation;
    };
    // The attenuations can be checked by hand: the sphere's 0.58579 is (1 - sqrt(0.5)) / 0.5 and
    // the box's 0.2 is (1 - 0.9) / 0.5, while a falloff of 0 gives full light. A sphere rejects a
    // point exactly on its surface. A spot opens along +x and needs x above 0 and sqrt(y^2 + z^2)
    // no larger than x: 0.6 against 0.5 is rejected, 0.5 against 0.5 is accepted with no light
    // left. An unknown shape accepts nothing.
    const Row rows[] = {
        {LIGHT_SHAPE_SPHERE, 0.5f, {0.5f, 0, 0}, true, 0.58579f},
        {LIGHT_SHAPE_SPHERE, 0.0f, {0.5f, 0, 0}, true, 1.0f},
        {LIGHT_SHAPE_SPHERE, 0.5f, {-1.0f, 0, 0}, false, 0},
        {LIGHT_SHAPE_SPHERE, 0.5f, {0, 1.0f, 0}, false, 0},
        {LIGHT_SHAPE_SPHERE, 0.5f, {0, -1.0f, 0}, false, 0},
        {LIGHT_SHAPE_SPHERE, 0.5f, {0.8f, 0.7f, 0}, false, 0},  // |q|^2 > 1
        {LIGHT_SHAPE_BOX, 0.5f, {-0.9f, 0.9f, -0.9f}, true, 0.2f},
        {LIGHT_SHAPE_BOX, 0.0f, {0.1f, 0.1f, 0.1f}, true, 1.0f},
        {LIGHT_SHAPE_SPOT, 0.5f, {0.0f, 0, 0}, false, 0},
        {LIGHT_SHAPE_SPOT, 0.5f, {-0.5f, 0, 0}, false, 0},
        {LIGHT_SHAPE_SPOT, 0.5f, {0.5f, 0.6f, 0}, false, 0},
        {LIGHT_SHAPE_SPOT, 0.5f, {0.5f, 0.3f, 0.4f}, true, 0.0f},  // on the cone's edge: a = 1
        {LIGHT_SHAPE_SPOT, 0.5f, {0.8f, 0.2f, 0}, true, 1.0f},    // a = 0.25
        {7, 0.5f, {0.1f, 0, 0}, false, 0},
    };
    for (const Row& row : rows) {
        light.shape = row.shape;
        light.falloff = row.falloff;
        // The call may write to its point, as the box case below shows, so it gets a copy and the
        // table row stays const.
        qelVec3 q = row.q;
        sceneLightSample_t sample;
        const bool accepted = qelRenderSceneLocal::TestLightVolume(light, q, sample);
        EXPECT_EQ(accepted, row.accepted) << "shape " << row.shape << " q " << row.q.x << " " << row.q.y;
        // The sample is read only after an accepted point; a rejected one promises nothing about
        // its contents.
        if (accepted) EXPECT_NEAR(sample.attenuation, row.attenuation, 1e-4f) << "shape " << row.shape;
    }
    // A sphere's direction is q itself, normalised; a box's is turned down.
    light.shape = LIGHT_SHAPE_SPHERE;
    qelVec3 q(0.3f, 0.4f, 0.0f);
    sceneLightSample_t sample;
    ASSERT_TRUE(qelRenderSceneLocal::TestLightVolume(light, q, sample));
    EXPECT_NEAR(sample.direction.x, 0.6f, 2e-3f);
    EXPECT_NEAR(sample.direction.y, 0.8f, 2e-3f);
    light.shape = LIGHT_SHAPE_BOX;
    q = qelVec3(-0.5f, 0.2f, -0.3f);
    ASSERT_TRUE(qelRenderSceneLocal::TestLightVolume(light, q, sample));
    EXPECT_EQ(q.x, 0.5f) << "the caller's point takes the absolute values";
    EXPECT_EQ(q.z, 0.3f);
    EXPECT_NEAR(sample.direction.y, -1.0f, 2e-3f);
}

TEST_F(SceneLightingTest, BoxLightDirectionTurnsWithItsOwner) {
    qelLightComponent* light = AddLight(qelVec3(), 1.0f, qelVec3(1, 1, 1), 0.0f, LIGHT_SHAPE_BOX);
    qelActor* owner = m_actors.back();
    struct Row {
        float yaw, pitch, roll;
        qelVec3 expected;  // (0, -1, 0) about y by pitch, x by -roll, z by yaw
    };
    const float h = std::sqrt(0.5f);
    const Row rows[] = {
        {0, 0, 0, {0, -1, 0}},
        {qelMath::HALF_PI, 0, 0, {1, 0, 0}},
        {0, 1.0f, 0, {0, -1, 0}},  // pitch turns about y: the down vector stays
        {0, 0, qelMath::PI / 4, {0, -h, h}},
    };
    // The owner is turned after the light was spawned and nothing is refreshed in between, so the
    // direction has to follow the owner's present angles. With a yaw of a quarter turn (0, -1, 0)
    // becomes (1, 0, 0); with a roll of PI / 4 it is turned by -45 degrees about x and gives y =
    // -0.7071, z = 0.7071.
    for (const Row& row : rows) {
        owner->yaw = row.yaw;
        owner->pitch = row.pitch;
        owner->roll = row.roll;
        qelVec3 q(0.2f, 0.2f, 0.2f);
        sceneLightSample_t sample;
        ASSERT_TRUE(qelRenderSceneLocal::TestLightVolume(*light, q, sample));
        EXPECT_NEAR(sample.direction.x, row.expected.x, 3e-3f) << row.yaw << " " << row.roll;
        EXPECT_NEAR(sample.direction.y, row.expected.y, 3e-3f) << row.yaw << " " << row.roll;
        EXPECT_NEAR(sample.direction.z, row.expected.z, 3e-3f) << row.yaw << " " << row.roll;
    }
}

// ---------------------------------------------------------------------------
// Vertex lighting

// A 3 x 3 grid of vertices 100 apart at z 0, normals up.
std::vector<qelMeshFormat::staticVertex_t> Grid() {
    std::vector<qelMeshFormat::staticVertex_t> vertices;
    // x runs fastest, so a vertex has index y * 3 + x: 0, 2, 6 and 8 are the corners, and 4 is the
    // centre at (100, 100), straight below the light that most grid tests place at height 100.
    for (int32 y = 0; y < 3; y++) {
        for (int32 x = 0; x < 3; x++) vertices.push_back({{x * 100.0f, y * 100.0f, 0.0f}, {0, 0}, {0, 0, 1}});
    }
    return vertices;
}

// Written by hand to match Grid, so a change to the one needs a change to the other. The box has
// no thickness in z.
const qelBBox GRID_BOUNDS(qelVec3(0, 0, 0), qelVec3(200, 200, 0));

// The bounds are passed as they stand even when a transform moves the vertices, which lets a test
// get past the check on the whole mesh and still have each vertex miss the light.
std::vector<uint32> LightGrid(const qelMatrix& transform = qelMatrix()) {
    const std::vector<qelMeshFormat::staticVertex_t> grid = Grid();
    std::vector<uint32> colors(grid.size());
    Scene().LightVertices(grid.data(), static_cast<int32>(grid.size()), GRID_BOUNDS, transform, colors.data());
    return colors;
}

// Red is in the lowest byte and alpha in the highest. The tolerance applies to the three colours
// only; alpha must be exactly 255.
void ExpectColor(uint32 color, int r, int g, int b, int tolerance, const char* what) {
    EXPECT_NEAR(static_cast<int>(color & 0xFF), r, tolerance) << what;
    EXPECT_NEAR(static_cast<int>((color >> 8) & 0xFF), g, tolerance) << what;
    EXPECT_NEAR(static_cast<int>((color >> 16) & 0xFF), b, tolerance) << what;
    EXPECT_EQ(color >> 24, 0xFFu) << what;
}

// A corner's red by hand: it is 173.2 from the light, 0.338 of the reach of 512, so the
// attenuation is (1 - sqrt(0.338)) / 0.5 = 0.837. The light meets the normal at 100 / 173.2 =
// 0.577, and 255 x 0.837 x 0.577 plus an ambience of 25.5 is about 148. At the centre the
// attenuation would pass 1 and is held there, and red saturates at 255.
TEST_F(SceneLightingTest, GridLitByOnePointLight) {
    qelLightComponent* light = AddLight(qelVec3(100, 100, 100), 0.25f, qelVec3(1, 0.5f, 0.25f), 0.5f);
    const std::vector<uint32> colors = LightGrid();
    for (int32 i : {0, 2, 6, 8}) ExpectColor(colors[i], 148, 86, 55, 1, "corner");
    for (int32 i : {1, 3, 5, 7}) ExpectColor(colors[i], 196, 110, 67, 1, "edge middle");
    ExpectColor(colors[4], 255, 152, 88, 1, "centre");

    // The falloff is changed on the spawned light and counts from the next call. Without it only
    // the angle weakens the corner: 255 x 0.577 + 25.5 is about 172.
    light->falloff = 0.0f;
    ExpectColor(LightGrid()[0], 172, 98, 61, 1, "corner without falloff");
}

TEST_F(SceneLightingTest, VerticesOutsideOrFarFromTheLightKeepTheAmbience) {
    AddLight(qelVec3(100, 100, 100), 0.25f, qelVec3(1, 1, 1), 0.5f);
    // Moved 1000 along x the grid leaves the light's bounds (-412..612)
    // though the mesh bounds given still overlap them.
    qelMatrix moved;
    moved.SetTranslation(qelVec3(1000, 0, 0));
    for (uint32 color : LightGrid(moved)) ExpectColor(color, 25, 25, 25, 0, "outside the bounds");

    // Takes the first light out of the scene's list, so that only the far one is tested. Its actor
    // stays in m_actors until TearDown.
    Scene().m_lightComponents.Clear();
    // Bounds 3000..4024 grown by 256 miss the mesh.
    AddLight(qelVec3(3512, 100, 0), 0.25f, qelVec3(1, 1, 1), 0.5f);
    for (uint32 color : LightGrid()) ExpectColor(color, 25, 25, 25, 0, "far light");
}

// An inverse light is subtracted from the ambience. At the centre it acts with full strength, so
// 0.05 takes 12.75 from 25.5 and leaves about 13, while 1.0 would go far below zero and has to
// stop at 0 instead of wrapping to a bright byte.
TEST_F(SceneLightingTest, InverseLightDarkensDownToZero) {
    struct Row {
        float color;
        int expected;
    };
    for (const Row& row : {Row{0.05f, 13}, Row{1.0f, 0}}) {
        Scene().m_lightComponents.Clear();
        AddLight(qelVec3(100, 100, 100), 0.25f, qelVec3(row.color, row.color, row.color), 0.5f,
                 LIGHT_SHAPE_SPHERE, LCF_VERTEX | LCF_INVERSE);
        ExpectColor(LightGrid()[4], row.expected, row.expected, row.expected, 0, "centre");
    }
}

// A light of scale 0 has no volume to map a point into and must leave every vertex at the
// ambience. In the second part one vertex that is not a number keeps the ambience while the others
// are still lit.
TEST_F(SceneLightingTest, BrokenLightsAndVerticesAreSkipped) {
    AddLight(qelVec3(100, 100, 100), 0.0f, qelVec3(1, 1, 1), 0.5f);
    for (uint32 color : LightGrid()) ExpectColor(color, 25, 25, 25, 0, "zero-scale light");

    Scene().m_lightComponents.Clear();
    AddLight(qelVec3(100, 100, 100), 0.25f, qelVec3(1e30f, 1e30f, 1e30f), 0.5f);
    std::vector<qelMeshFormat::staticVertex_t> grid = Grid();
    grid[0].xyz[0] = std::nanf("");
    std::vector<uint32> colors(grid.size());
    // Called directly because LightGrid builds a fresh grid of its own and would lose the changed
    // vertex.
    Scene().LightVertices(grid.data(), 9, GRID_BOUNDS, qelMatrix(), colors.data());
    ExpectColor(colors[0], 25, 25, 25, 0, "a vertex that is not a number");
    ExpectColor(colors[4], 255, 255, 255, 0, "a huge colour clamps");
}

// ---------------------------------------------------------------------------
// Point lighting

TEST_F(SceneLightingTest, SampleWithoutNearLightsIsTheGlobalLight) {
    // With no light near, the global colour and direction come through untouched and the ambience
    // is 1, not the 0.4 set by the fixture.
    const float directionColor[4] = {0.5f, 0.6f, 0.7f, 1.0f};
    std::copy(directionColor, directionColor + 4, Scene().m_lightDirectionColor);
    const float sun[3] = {0.0f, 0.6f, -0.8f};
    std::copy(sun, sun + 3, Scene().m_lightDirection);
    const qelBBox box(qelVec3(-10, -10, -10), qelVec3(10, 10, 10));

    sceneLighting_t lit;
    Scene().SampleLighting(qelVec3(), box, lit);
    for (int32 i = 0; i < 4; i++) {
        EXPECT_EQ(lit.directionColor[i], directionColor[i]);
        EXPECT_EQ(lit.ambience[i], 1.0f);
    }
    for (int32 i = 0; i < 3; i++) EXPECT_EQ(lit.direction[i], sun[i]);
    EXPECT_EQ(lit.directionCopy[2], -0.8f);

    // A light whose bounds grown by 512 reach the box but not its centre.
    AddLight(qelVec3(2048 + 400, 0, 0), 1.0f, qelVec3(1, 1, 1), 0.5f);
    // The light's bounds start at 2448 - 2048 = 400, beyond the box's edge at 10, but grown by 512
    // they start at -112 and overlap it. The light therefore counts as near yet gives nothing: the
    // global colour and ambience drop to a quarter, 0.4 to 0.1, and the direction is zero.
    Scene().SampleLighting(qelVec3(), box, lit);
    for (int32 i = 0; i < 3; i++) {
        EXPECT_EQ(lit.direction[i], 0.0f);
        EXPECT_FLOAT_EQ(lit.ambience[i], 0.4f * 0.25f);
        EXPECT_FLOAT_EQ(lit.directionColor[i], directionColor[i] * 0.25f);
    }
    EXPECT_FLOAT_EQ(lit.ambience[3], 0.25f);
    // TearDown resets only the light list and the ambience, so the global light's colour and
    // direction are set back here. The checks above are EXPECTs, so a failing one still lets the
    // test get this far.
    std::fill(Scene().m_lightDirectionColor, Scene().m_lightDirectionColor + 4, 0.0f);
    const float down[3] = {0, 0, -1};
    std::copy(down, down + 3, Scene().m_lightDirection);
}

// The light is 100 above the point, about 0.049 of its reach, so the falloff takes nothing away.
// The ambience of 0.85 fits the quarter left in the test before plus 0.75: 0.4 x 0.25 + 0.75. The
// direction points from the sample up to the light.
TEST_F(SceneLightingTest, SampleUnderOnePointLight) {
    const qelVec3 point(30, 40, 50);
    AddLight(point + qelVec3(0, 0, 100), 1.0f, qelVec3(1, 1, 1), 0.5f);
    const qelBBox box(point - qelVec3(8, 8, 8), point + qelVec3(8, 8, 8));
    sceneLighting_t lit;
    Scene().SampleLighting(point, box, lit);
    for (int32 i = 0; i < 3; i++) {
        EXPECT_NEAR(lit.directionColor[i], 0.9990f, 5e-4f);
        EXPECT_NEAR(lit.ambience[i], 0.85f, 1e-5f);
    }
    EXPECT_EQ(lit.directionColor[3], 1.0f);
    EXPECT_EQ(lit.ambience[3], 1.0f);
    EXPECT_NEAR(lit.direction[0], 0.0f, 5e-4f);
    EXPECT_NEAR(lit.direction[1], 0.0f, 5e-4f);
    EXPECT_NEAR(lit.direction[2], 0.9989f, 5e-4f);
    EXPECT_EQ(lit.directionCopy[2], lit.direction[2]);
}

// ---------------------------------------------------------------------------
// The lights' volumes and the scene's list

TEST_F(SceneLightingTest, LightVolumesAndTheSceneList) {
    qelLightComponent* point = AddLight(qelVec3(), 1.0f, qelVec3(1, 1, 1), 0.5f);
    for (float v : {point->bounds.min.x, point->bounds.min.y, point->bounds.min.z}) EXPECT_FLOAT_EQ(v, -2048.0f);
    for (float v : {point->bounds.max.x, point->bounds.max.y, point->bounds.max.z}) EXPECT_FLOAT_EQ(v, 2048.0f);

    qelLightComponent* box = AddLight(qelVec3(), 1.0f, qelVec3(1, 1, 1), 0.5f, LIGHT_SHAPE_BOX, LCF_VERTEX,
                                      qelMath::PI / 4);
    EXPECT_NEAR(box->bounds.max.x, 2048.0f, 1e-2f) << "a box is never turned";
    qelLightComponent* turned = AddLight(qelVec3(), 1.0f, qelVec3(1, 1, 1), 0.5f, LIGHT_SHAPE_SPHERE, LCF_VERTEX,
                                         qelMath::PI / 4);
    // The bounds are axis-aligned and have to enclose the turned cube, whose corners at 45 degrees
    // reach 2048 x sqrt(2), about 2896.
    EXPECT_NEAR(turned->bounds.max.x, 2048.0f * std::sqrt(2.0f), 1e-1f);

    ASSERT_EQ(Scene().m_lightComponents.Length(), 3u);
    // Releasing a light takes it out of the scene's list at once and closes the gap. The length is
    // asserted first because the next two lines read entries 0 and 1.
    box->Release();
    ASSERT_EQ(Scene().m_lightComponents.Length(), 2u);
    EXPECT_EQ(Scene().m_lightComponents[0], point);
    EXPECT_EQ(Scene().m_lightComponents[1], turned);
}

// Tick writes the colour, the ambience and the lightmap brightness straight into the scene, but
// the direction only into the pending field, so the direction in use must still be the old one
// afterwards.
TEST_F(SceneLightingTest, SunDirectionReachesTheSceneAtTheNextFrame) {
    auto* actor = new qelActor;
    m_actors.push_back(actor);
    actor->yaw = qelMath::HALF_PI;
    auto* sun = static_cast<qelSunLightComponent*>(actor->AddComponent("qelSunLightComponent", false));
    sun->color = qelVec3(1, 0.95f, 0.85f);
    sun->ambience = qelVec3(0.35f, 0.35f, 0.35f);
    sun->lightmapBrightness = 2.0f;
    const float before = Scene().m_lightDirection[0];
    sun->Tick();
    EXPECT_EQ(Scene().m_lightDirection[0], before) << "the direction waits for the frame";
    const qelVec3 forward = actor->GetForwardVector();
    EXPECT_EQ(Scene().m_pendingLightDirection[0], forward.x);
    EXPECT_EQ(Scene().m_lightDirectionColor[1], 0.95f);
    EXPECT_EQ(Scene().m_lightAmbience[0], 0.35f);
    EXPECT_EQ(Scene().m_lightmapBrightness, 2.0f);
    const float down[3] = {0, 0, -1};
    // The pending direction is not reset by TearDown; left as it is, it would keep this sun's
    // direction for later use.
    std::copy(down, down + 3, Scene().m_pendingLightDirection);
}

// ---------------------------------------------------------------------------
// The written record

TEST_F(SceneLightingTest, WritesTheFlickerAndTheGridColours) {
    // Opening a file stream does not create missing directories, so this comes first. The path is
    // relative to the working directory.
    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/scene_lighting.txt");
    ScopedTics tics(0);
    const qelVec3 positions[] = {{0, 0, 0}, {40, 0, 0}, {300, 400, 0}};
    for (int32 tick = 0; tick < 720; tick++) {
        tics.Set(tick);
        for (const qelVec3& p : positions) {
            // The flicker is a number of 48ths held in a float; multiplying and rounding brings
            // back the exact whole number, so the record does not depend on how floats are
            // printed.
            out << "flicker " << tick << " " << p.x << " " << p.y << " " << p.z << " "
                << std::lround(48.0f * Scene().GetFlicker(p)) << "\n";
        }
    }
    // The same light as in GridLitByOnePointLight, so the vertex lines, written as x, y, red,
    // green, blue and alpha, can be compared with the values expected there.
    AddLight(qelVec3(100, 100, 100), 0.25f, qelVec3(1, 0.5f, 0.25f), 0.5f);
    const std::vector<qelMeshFormat::staticVertex_t> grid = Grid();
    const std::vector<uint32> colors = LightGrid();
    for (size_t i = 0; i < grid.size(); i++) {
        out << "vertex " << grid[i].xyz[0] << " " << grid[i].xyz[1] << " " << (colors[i] & 0xFF) << " "
            << ((colors[i] >> 8) & 0xFF) << " " << ((colors[i] >> 16) & 0xFF) << " " << (colors[i] >> 24) << "\n";
    }
    // A failed open leaves the stream in a failed state, so this one check covers the opening as
    // well as the writes up to here.
    EXPECT_TRUE(out.good());
}

}  // namespace sceneLightingTest
