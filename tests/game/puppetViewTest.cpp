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
#include "game/player/puppet.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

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

class PuppetView : public testing::Test {
protected:
    void SetUp() override {
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        m_puppet->vOrigin = qelVec3(100.0f, 200.0f, 10.0f);
        m_player.AttachPuppet(m_puppet, 0);
        m_player.m_viewport = {0, 0, 1280, 720};
    }
    void TearDown() override {
        m_player.Reset();
        m_game->RemoveAllGameObjects();
    }
    qelPlayerSpringBobComponent* AddSpring(float viewHeight) {
        auto* spring = static_cast<qelPlayerSpringBobComponent*>(
            m_puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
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
    const float tangent = std::tan(32.0f * DEG);
    for (const auto& c : cases) {
        m_puppet->yaw = c.yaw;
        m_puppet->pitch = c.pitch;
        m_puppet->SetupView(m_view);
        const qelVec3 eye = m_view.m_origin;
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
        const qelVec3 edge = Screen(eye + forward * 100.0f + right * (100.0f * tangent * 1280.0f / 720.0f) * 0.5f);
        EXPECT_NEAR(edge.x, 960.0f, 0.05f) << c.yaw << " " << c.pitch;
    }
}

}  // namespace
