// What the render world hands the scene and the HUD of the game's objects:
// the actors but the own puppet (seen only from the death camera), their
// shadows, and the marker points of important actors in view.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/actor.h"
#include "game/components/worldComponent.h"
#include "game/hud.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderWorldPlayer.h"

namespace {

class ActorScene : public qelRenderSceneLocal {
public:
    void AddActors(qelRenderView&, qelActor* actor) override { actors.push_back(actor); }
    void AddShadowCaster(qelRenderView&, qelActor* actor) override { casters.push_back(actor); }

    std::vector<qelActor*> actors;
    std::vector<qelActor*> casters;
};

class MarkerHud : public qelHud {
public:
    MarkerHud() : m_saved(std::exchange(g_pHud, this)) {}
    ~MarkerHud() override { g_pHud = m_saved; }
    void PushEvent(const qelVec3& point) override { points.push_back(point); }

    std::vector<qelVec3> points;

private:
    qelHud* m_saved;
};

class RenderWorldObjects : public RenderWorldPlayerTest<ActorScene> {
protected:
    RenderWorldObjects() : RenderWorldPlayerTest(qelVec3(0.0f, 0.0f, 0.0f)) {}
    void SetUp() override {
        RenderWorldPlayerTest::SetUp();
        m_puppet->Flags = AF_CASTSHADOW;
    }
    qelActor* Actor(const qelVec3& origin, int32 flags) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = origin;
        actor->Flags = flags;
        return actor;
    }
    void Add() {
        m_scene.actors.clear();
        m_scene.casters.clear();
        m_hud.points.clear();
        m_renderWorld->AddObjects(m_view);
    }

    MarkerHud m_hud;
};

TEST_F(RenderWorldObjects, TheOwnPuppetShowsOnlyToTheDeathCameraAndCastsOnlyThen) {
    qelActor* other = Actor(qelVec3(0.0f, -500.0f, 0.0f), AF_CASTSHADOW);
    const struct {
        uint32 flags;
        bool drawn;
        bool casts;
    } cases[] = {
        {0, false, false},
        {PF_DEATHCAMERA, true, true},
        {PF_DEATHCINEMATIC, true, false},
        {PF_RESPAWNWAIT, false, false},
    };
    for (const auto& c : cases) {
        m_puppet->PlayerFlags = c.flags;
        Add();
        const std::vector<qelActor*> drawn = c.drawn ? std::vector<qelActor*>{m_puppet, other} : std::vector<qelActor*>{other};
        const std::vector<qelActor*> casts = c.casts ? std::vector<qelActor*>{m_puppet, other} : std::vector<qelActor*>{other};
        EXPECT_EQ(m_scene.actors, drawn) << c.flags;
        EXPECT_EQ(m_scene.casters, casts) << c.flags;
    }
}

TEST_F(RenderWorldObjects, AnActorCastsOnlyWithItsShadowFlag) {
    qelActor* plain = Actor(qelVec3(0.0f, -500.0f, 0.0f), 0);
    qelActor* caster = Actor(qelVec3(0.0f, 500.0f, 0.0f), AF_CASTSHADOW);
    Add();
    EXPECT_EQ(m_scene.actors, (std::vector<qelActor*>{plain, caster})) << "the scene culls, not the world";
    EXPECT_EQ(m_scene.casters, std::vector<qelActor*>{caster}) << "a shadow may fall into view from behind";
}

// A point's distance to the near plane comes unnormalised from the clip
// matrix: 2f / (f - n) x (d - n) for a point d units ahead, with n 1 and
// f 4096. The HUD takes points down to -1 of it: d above 0.5.
TEST_F(RenderWorldObjects, ImportantActorsInFrontOfEveryPlaneAreMarked) {
    const struct {
        const char* name;
        qelVec3 origin;
        bool marked;
    } cases[] = {
        {"ahead", {10.0f, -500.0f, 5.0f}, true},
        {"just behind the near plane", {0.0f, -0.6f, 0.0f}, true},
        {"further behind the near plane", {0.0f, -0.4f, 0.0f}, false},
        {"behind the eye, its box in view", {0.0f, 100.0f, 0.0f}, false},
        {"far behind the eye", {0.0f, 500.0f, 0.0f}, false},
        {"beside the view", {2000.0f, -500.0f, 0.0f}, false},
    };
    for (const auto& c : cases) {
        qelActor* actor = Actor(c.origin, AF_IMPORTANT);
        Add();
        if (c.marked) {
            ASSERT_EQ(m_hud.points.size(), 1u) << c.name;
            EXPECT_EQ(m_hud.points[0].x, c.origin.x) << c.name;
            EXPECT_EQ(m_hud.points[0].y, c.origin.y) << c.name;
            EXPECT_EQ(m_hud.points[0].z, c.origin.z) << c.name;
        } else {
            EXPECT_TRUE(m_hud.points.empty()) << c.name;
        }
        actor->Flags = 0;
    }
}

TEST_F(RenderWorldObjects, AMarkerStandsHalfwayUpTheActorOverItsHeightOffset) {
    qelActor* actor = Actor(qelVec3(10.0f, -500.0f, 5.0f), AF_IMPORTANT);
    auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
    world->height = 56.0f;
    world->heightOffset = 8.0f;
    Add();
    ASSERT_EQ(m_hud.points.size(), 1u);
    EXPECT_EQ(m_hud.points[0].z, 5.0f + 8.0f + 28.0f);
    EXPECT_EQ(m_hud.points[0].y, -500.0f);
}

}  // namespace
