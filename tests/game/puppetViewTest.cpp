// The player's view from its puppet: the eye on the spring, the view offset
// taken once, the field of view narrowed by the zoom down to 8 degrees, the
// view turned as the puppet looks, and the view handed to the scene.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "game/components/playerSpringBobComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "framework/dict.h"
#include "core/cvar.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

// Each case sets fields straight on one puppet and its attached player, calls one of the puppet's
// steps and reads back the result. SetupView fills the fixture's qelRenderView from the puppet,
// the player's offset, zoom and viewport, then passes it to the scene, where ViewScene stands in
// and notes what arrives. UpdateLook and UpdateViewEffects change the puppet itself, so those
// cases read its angles and springs. Expected numbers are worked out here independently, exact
// where a value is copied or clamped and with a tolerance where trigonometry or rounding comes in.
extern qelCvar g_turnbob;
extern qelCvar g_underwaterbob;

namespace puppetViewTest {

constexpr float DEG = 3.14159265f / 180.0f;

// Puts itself in the global scene pointer for its lifetime and restores the previous one when
// destroyed, so replacements of that pointer have to nest. Only the count and the last origin are
// kept, enough to tell that a view arrived and was already finished.
class ViewScene : public qelRenderScene {
public:
    ViewScene() : m_saved(std::exchange(g_pRenderScene, this)) {}
    ~ViewScene() override { g_pRenderScene = m_saved; }
    void SetupView(qelRenderView& view, const qelQuat*) override {
        views++;
        origin = view.m_origin;
    }
    int views = 0;
    qelVec3 origin;

private:
    qelRenderScene* m_saved;
};

// Members are built top to bottom and destroyed in reverse: the game exists before the cvar and
// the scene are replaced, and both are put back before the game goes. The puppet is a raw pointer
// the fixture never deletes; TearDown has the game remove it.
class PuppetView : public testing::Test {
protected:
    void SetUp() override {
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        // Three different coordinates, so a swapped axis shows in the expected eye position.
        m_puppet->vOrigin = qelVec3(100.0f, 200.0f, 10.0f);
        m_player.AttachPuppet(m_puppet, 0);
        // 16:9, with the picture's centre at pixel 640, 360; the projection cases count on these
        // numbers.
        m_player.m_viewport = {0, 0, 1280, 720};
    }
    void TearDown() override {
        // The player is reset while its attached puppet still exists; after the next call m_puppet
        // must not be used.
        m_player.Reset();
        m_game->RemoveAllGameObjects();
    }
    qelPlayerSpringBobComponent* AddSpring(float viewHeight) {
        auto* spring = static_cast<qelPlayerSpringBobComponent*>(
            m_puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
        // The height is a world z, not a distance above the puppet: with 61.25 and the puppet at z
        // 10 the eye is expected at 61.25, not 71.25.
        spring->viewHeight = viewHeight;
        return spring;
    }
    // Where a world point lands in the view, in pixels (y down).
    qelVec3 Screen(const qelVec3& point) const {
        qelVec3 screen;
        return m_view.ProjectPoint(screen, point);
    }

    ScopedGame<> m_game;
    ScopedCvar m_fov{r_fov, "74"};
    ViewScene m_scene;
    qelPlayer m_player;
    qelPuppet* m_puppet = nullptr;
    qelRenderView m_view;
};

// The first view adds the offset to the puppet's origin, 100 + 1, 200 + 2 and 10 + 3, and zeroes
// it. The second view therefore returns to x = 100, which shows the offset is not applied again.
TEST_F(PuppetView, TheEyeRidesTheSpringAndTakesTheViewOffsetOnce) {
    m_player.m_viewOffset = qelVec3(1.0f, 2.0f, 3.0f);
    m_puppet->SetupView(m_view);
    EXPECT_EQ(m_view.m_origin.x, 101.0f);
    EXPECT_EQ(m_view.m_origin.y, 202.0f);
    EXPECT_EQ(m_view.m_origin.z, 13.0f) << "without a spring the eye is at the origin";
    EXPECT_EQ(m_player.m_viewOffset.z, 0.0f);

    AddSpring(61.25f);
    m_puppet->SetupView(m_view);
    EXPECT_EQ(m_view.m_origin.x, 100.0f);
    EXPECT_EQ(m_view.m_origin.z, 61.25f);
    EXPECT_EQ(m_scene.views, 2);
    EXPECT_EQ(m_scene.origin.z, 61.25f) << "the scene gets the finished view";
}

// The view is filled in beforehand and the puppet given another yaw, so keeping 0.25 proves that
// the flag stops both origin and yaw from being overwritten. The viewport is still applied, hence
// the width of 1280.
TEST_F(PuppetView, TheDeathCameraKeepsTheEyeItWrote) {
    m_view.m_origin = qelVec3(5.0f, 6.0f, 7.0f);
    m_view.m_yaw = 0.25f;
    m_puppet->yaw = 1.0f;
    m_puppet->PlayerFlags = PF_DEATHCAMERA;
    m_player.m_viewOffset = qelVec3(1.0f, 1.0f, 1.0f);
    m_puppet->SetupView(m_view);
    EXPECT_EQ(m_view.m_origin.x, 5.0f);
    EXPECT_EQ(m_view.m_origin.z, 7.0f);
    EXPECT_EQ(m_view.m_yaw, 0.25f);
    EXPECT_EQ(m_player.m_viewOffset.x, 1.0f) << "the offset waits for the living eye";
    EXPECT_EQ(m_view.m_width, 1280.0f) << "the size and lens are still set";
}

TEST_F(PuppetView, TheZoomNarrowsTheViewDownToEightDegrees) {
    const float INF = std::numeric_limits<float>::infinity();
    // The field of view is 74 minus the zoom, held at 8 from below: 66 lands exactly on 8, and 70
    // would give 4 but stays at 8. The view's own zoom is not clamped and keeps 70. The same view
    // is reused for each row, so stale values from the row before would show.
    const struct {
        float zoom;
        float fov;
        float viewZoom;
    } cases[] = {{0.0f, 74.0f, 0.0f},
                 {10.0f, 64.0f, 10.0f},
                 {66.0f, 8.0f, 66.0f},
                 {70.0f, 8.0f, 70.0f},
                 // A zoom that is not a number counts as none.
                 {std::numeric_limits<float>::quiet_NaN(), 74.0f, 0.0f},
                 {INF, 74.0f, 0.0f},
                 {-INF, 74.0f, 0.0f}};
    for (const auto& c : cases) {
        m_player.m_zoomAmount = c.zoom;
        m_puppet->SetupView(m_view);
        EXPECT_FLOAT_EQ(m_view.m_fov, c.fov) << c.zoom;
        EXPECT_EQ(m_view.m_zoom, c.viewZoom) << c.zoom;
        // The field of view is the vertical one; the horizontal tangent follows from it by the
        // aspect ratio, so a wider viewport shows more at the sides.
        EXPECT_FLOAT_EQ(m_view.m_tangentY, std::tan(c.fov * 0.5f * DEG)) << c.zoom;
        EXPECT_FLOAT_EQ(m_view.m_tangentX, std::tan(c.fov * 0.5f * DEG) * 1280.0f / 720.0f) << c.zoom;
    }
    EXPECT_EQ(m_view.m_width, 1280.0f);
    EXPECT_EQ(m_view.m_height, 720.0f);
    EXPECT_FLOAT_EQ(m_view.m_aspect, 1280.0f / 720.0f);
}

// Yaw 0 looks along +y and turns toward +x; the view turns about its right
// axis by minus the pitch, so a positive pitch looks down. The picture's
// edges lie at the half angles of the field of view.
TEST_F(PuppetView, TheViewLooksWhereThePuppetLooks) {
    const struct {
        float yaw;
        float pitch;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {-2.5f, 0.0f}, {1.0f, 0.3f}, {0.5f, -0.4f}};
    AddSpring(10.0f);
    m_player.m_zoomAmount = 10.0f;  // a vertical half angle of 32 degrees
    // Half of 74 - 10 = 64 degrees. At 100 units ahead the upper edge of the picture is 100 times
    // this tangent above the centre.
    const float tangent = std::tan(32.0f * DEG);
    for (const auto& c : cases) {
        m_puppet->yaw = c.yaw;
        m_puppet->pitch = c.pitch;
        m_puppet->SetupView(m_view);
        const qelVec3 eye = m_view.m_origin;
        // The three axes are derived from the angles alone: yaw 0 and pitch 0 give forward (0, 1,
        // 0), up (0, 0, 1) and right (1, 0, 0). They stay perpendicular for other angles, and
        // right has no z because pitch turns about it.
        const qelVec3 forward(std::sin(c.yaw) * std::cos(c.pitch), std::cos(c.yaw) * std::cos(c.pitch),
                              -std::sin(c.pitch));
        const qelVec3 up(std::sin(c.yaw) * std::sin(c.pitch), std::cos(c.yaw) * std::sin(c.pitch),
                         std::cos(c.pitch));
        const qelVec3 right(std::cos(c.yaw), -std::sin(c.yaw), 0.0f);
        const qelVec3 ahead = Screen(eye + forward * 100.0f);
        EXPECT_NEAR(ahead.x, 640.0f, 0.01f) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(ahead.y, 360.0f, 0.01f) << c.yaw << " " << c.pitch;
        const qelVec3 top = Screen(eye + forward * 100.0f + up * (100.0f * tangent));
        EXPECT_NEAR(top.y, 0.0f, 0.05f) << c.yaw << " " << c.pitch;
        // Half the way to the right edge, so the expected column is 640 + 320 = 960; a mirrored
        // picture would give 320.
        const qelVec3 edge = Screen(eye + forward * 100.0f + right * (100.0f * tangent * 1280.0f / 720.0f) * 0.5f);
        EXPECT_NEAR(edge.x, 960.0f, 0.05f) << c.yaw << " " << c.pitch;
    }
}


// The look step turns by the command and holds the angles in their limits.
TEST_F(PuppetView, TheLookStopsAtItsLimits) {
    qelDict posture;
    // The definition gives the limit in degrees while the puppet's pitch is in radians: 60 becomes
    // about 1.047, and the turn of 2.0 below goes past it. Yaw has no such limit here and takes
    // the whole 1.0.
    posture.Set("maxPitch", "60");
    m_puppet->activeDef.Parse(posture);
    qelPlayerInput cmd;
    cmd.pitchDelta = 2.0f;
    cmd.yawDelta = 1.0f;
    m_puppet->UpdateLook(cmd);
    EXPECT_EQ(m_puppet->pitch, 60.0f * (3.1415927f / 180.0f)) << "exactly the limit";
    EXPECT_FLOAT_EQ(m_puppet->yaw, 1.0f);
    EXPECT_FLOAT_EQ(m_puppet->roll, -0.15f) << "a turn rolls against it, within 0.15";

    // The roll carries over between look steps, so it is cleared to let the second expectation
    // start from zero.
    m_puppet->roll = 0.0f;
    m_puppet->state = PS_UNDERWATER;
    cmd.yawDelta = 2.5f;
    m_puppet->UpdateLook(cmd);
    EXPECT_FLOAT_EQ(m_puppet->roll, -0.5f) << "under water the limit is 0.5";

    // With the cvar at 0 the step leaves the roll alone altogether: it neither adds to the 0.1 nor
    // lets it decay.
    ScopedCvar still(g_turnbob, "0");
    m_puppet->roll = 0.1f;
    m_puppet->UpdateLook(cmd);
    EXPECT_EQ(m_puppet->roll, 0.1f);
}

// The turn is scaled by the zoomed field of view over the full one. Zoom 10 gives 64 / 74 =
// 0.86486; zoom 70 would give 4 / 74 but uses the 8 degree floor, 8 / 74 = 0.108. The zoom amount
// alone slows nothing: the first turn, without the scope flags and progress, is the full 1.0.
TEST_F(PuppetView, AReadyScopeSlowsTheTurn) {
    m_puppet->activeDef.Parse(qelDict());
    auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
    m_player.SetWeaponActor(weapon);
    m_player.m_zoomAmount = 10.0f;
    qelPlayerInput cmd;
    cmd.yawDelta = 1.0f;
    m_puppet->UpdateLook(cmd);
    EXPECT_FLOAT_EQ(m_puppet->yaw, 1.0f) << "a scope not yet raised";
    weapon->m_weaponFlags |= WEAPON_HASSCOPE | WEAPON_SCOPEON;
    weapon->m_zoomProgress = 1.0f;
    // Yaw accumulates, so it is zeroed before each turn to make it equal the scaled delta.
    m_puppet->yaw = 0.0f;
    m_puppet->UpdateLook(cmd);
    EXPECT_NEAR(m_puppet->yaw, 0.86486f, 1e-5f);
    m_player.m_zoomAmount = 70.0f;
    m_puppet->yaw = 0.0f;
    m_puppet->UpdateLook(cmd);
    EXPECT_NEAR(m_puppet->yaw, 8.0f / 74.0f, 1e-6f) << "never slower than 8 degrees' worth";
    // Detached before TearDown, so the player's Reset runs with no weapon set.
    m_player.SetWeaponActor(nullptr);
}

// Each spring steps by its own parameters; kicked and stepped twice.
TEST_F(PuppetView, TheSpringsSwingAndSettle) {
    // Each row holds the output's decay factor, the divisor that damps the velocity and the
    // divisor by which the position follows the velocity, in the order the loop below uses them.
    const float params[qelPuppet::NUM_VIEW_SPRINGS][3] = {
        {0.05f, 7, 4}, {0.025f, 16, 10}, {0.2f, 4, 4}, {0.2f, 4, 4}, {0.2f, 4, 4}, {0.3f, 3, 2}, {0.3f, 3, 2}};
    for (qelViewSpring& spring : m_puppet->viewSprings) spring.velocity = 0.1f;
    m_puppet->UpdateViewEffects();
    m_puppet->UpdateViewEffects();
    for (int32 i = 0; i < qelPuppet::NUM_VIEW_SPRINGS; i++) {
        double v = 0.1, p = 0.0, out = 0.0;
        for (int32 step = 0; step < 2; step++) {
            // The order matters: the position follows the velocity already damped in this step,
            // and the output decays after the position is added. For spring 0 the first step gives
            // v = 0.0857, p = 0.0214 and output 0.0214 * 0.95 = 0.0204. The second step shows that
            // all three values carry over.
            v -= v / params[i][1];
            p += (v - p) / params[i][2];
            out += p;
            out -= out * params[i][0];
        }
        EXPECT_NEAR(m_puppet->viewSprings[i].velocity, v, 1e-7) << i;
        EXPECT_NEAR(m_puppet->viewSprings[i].position, p, 1e-7) << i;
        EXPECT_NEAR(m_puppet->viewSprings[i].output, out, 1e-7) << i;
    }
}

// Under water the picture wobbles through the projection alone.
TEST_F(PuppetView, UnderWaterThePictureWobbles) {
    const struct {
        float phase;
        float rowX;
        float rowY;
    } cases[] = {{0.0f, 1.25f, 1.125f}, {3.1415927f / 0.015f, 1.0f, 1.03125f}};
    m_puppet->SetupView(m_view);
    // The baseline is taken before the puppet is under water, so the rows can be compared as plain
    // factors of it.
    const qelMatrix plain = m_view.m_current.projection;
    m_puppet->state = PS_UNDERWATER;
    for (const auto& c : cases) {
        m_puppet->waterPhase = c.phase;
        m_puppet->SetupView(m_view);
        const float* m = m_view.m_current.projection.m;
        for (int32 i = 0; i < 3; i++) {
            EXPECT_NEAR(m[i], plain.m[i] * c.rowX, 1e-5f) << c.phase << " " << i;
            EXPECT_NEAR(m[4 + i], plain.m[4 + i] * c.rowY, 1e-5f) << c.phase << " " << i;
        }
        EXPECT_EQ(m_view.m_pitch, 0.0f) << "the angles stay";
    }
    // The puppet is still under water with its last phase; the cvar alone brings back the plain
    // projection, bit for bit.
    ScopedCvar still(g_underwaterbob, "0");
    m_puppet->SetupView(m_view);
    EXPECT_EQ(m_view.m_current.projection.m[0], plain.m[0]);
}

TEST_F(PuppetView, ADeadPuppetWithoutAHeadKeepsTheLivingView) {
    m_puppet->state = PS_DEAD;
    m_puppet->yaw = 0.5f;
    m_puppet->SetupView(m_view);
    EXPECT_EQ(m_view.m_origin.x, 100.0f);
    EXPECT_FLOAT_EQ(m_view.m_yaw, 0.5f);

    // Zero rows would divide by zero in the aspect ratio. Counting them as one gives 640 / 1 = 640
    // and keeps the projection finite.
    m_player.m_viewport = {0, 0, 640, 0};
    m_puppet->SetupView(m_view);
    EXPECT_EQ(m_view.m_height, 1.0f) << "a viewport without rows counts one";
    EXPECT_EQ(m_view.m_aspect, 640.0f);
    EXPECT_TRUE(std::isfinite(m_view.m_current.projection.m[0]));
}

// The effects add to the view's angles, not to the puppet's.
TEST_F(PuppetView, TheEffectsAddToTheViewOnce) {
    // The sums are told apart by size. Yaw takes spring 2; pitch takes springs 0, 3 and 5 plus the
    // kick, 0.01 + 0.02 + 0.03 + 0.04 = 0.1; roll takes springs 4 and 6 plus the strafe roll,
    // 0.004 + 0.005 + 0.006 = 0.015. The puppet's yaw stays 0, so effects cannot pile up from view
    // to view.
    m_puppet->viewSprings[2].output = 0.1f;
    m_puppet->viewSprings[0].output = 0.01f;
    m_puppet->viewSprings[3].output = 0.02f;
    m_puppet->viewSprings[5].output = 0.03f;
    m_puppet->viewSprings[4].output = 0.004f;
    m_puppet->viewSprings[6].output = 0.005f;
    m_puppet->strafeRoll = 0.006f;
    m_puppet->pitchKick = 0.04f;
    m_puppet->SetupView(m_view);
    EXPECT_FLOAT_EQ(m_view.m_yaw, 0.1f);
    EXPECT_FLOAT_EQ(m_view.m_pitch, 0.1f);
    EXPECT_FLOAT_EQ(m_view.m_roll, 0.015f);
    EXPECT_EQ(m_puppet->yaw, 0.0f);
}

}  // namespace puppetViewTest
