#pragma once
// What the benchmarks on the built game's levels start from: the tests'
// hidden window, the renderer's resources, the built package with its actor
// definitions and a stand-in game in its level state.

#include "core/pakFile.h"
#include "game/actors/actorFactory.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "support/glContext.h"
#include "support/standInGame.h"

class GamePackageBench {
public:
    GamePackageBench() {
        if (!OpenBenchGLContext(dir)) return;
        g_pRenderResources->Init();
        g_materialManager.Init();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_pActorFactory->LoadDefinitions();
        game->m_gameState = GS_LEVEL;
        opened = true;
    }

    GLTestSystem system;
    TempDir dir;  // loose files: the shader programs, and what a benchmark writes
    ScopedGame<> game;
    bool opened = false;
};
