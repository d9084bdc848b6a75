#pragma once
// A render world over the test scene SceneT, drawing for a player whose
// puppet stands at the given place, seen through the test view (at the
// origin looking along -y, 90 degrees both ways, z-near 1), with a game of
// the test's own whose objects go at the end.

#include <gtest/gtest.h>

#include "game/player/player.h"
#include "game/player/puppet.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderWorld.h"
#include "sceneTestView.h"
#include "support/standInGame.h"

template <class SceneT>
class RenderWorldPlayerTest : public testing::Test {
protected:
    explicit RenderWorldPlayerTest(const qelVec3& puppetOrigin) : m_puppetOrigin(puppetOrigin) {}

    void SetUp() override {
        m_renderWorld = new qelRenderWorld(m_scene);
        SceneTest_SetUpView(m_view, 64);
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->vOrigin = m_puppetOrigin;
        m_player.AttachPuppet(m_puppet, 0);
        g_pRenderWorldPlayer = &m_player;
    }
    void TearDown() override {
        g_pRenderWorldPlayer = nullptr;
        delete m_renderWorld;
        m_player.Reset();
        m_game->RemoveAllGameObjects();
    }

    ScopedGame<> m_game;
    SceneT m_scene;
    qelRenderWorld* m_renderWorld = nullptr;
    qelRenderView m_view;
    qelPlayer m_player;
    qelPuppet* m_puppet = nullptr;

private:
    qelVec3 m_puppetOrigin;
};
