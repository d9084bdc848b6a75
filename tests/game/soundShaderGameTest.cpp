// The game object drives the sound shaders: its Stop frees the shader table.

#include <gtest/gtest.h>

#include "game/gameLoop.h"
#include "game/soundShaders/soundShader.h"
#include "support/tempDir.h"

TEST(GameSoundShaders, StopShutsTheShadersDown) {
    // Stop writes the settings file: into a folder of this case's own.
    ScopedWorkDir work;
    const char* path = "sounds/shaders/absent.qsnd";
    const qelSoundShader* before = g_pSoundShaderManager->FindShader(path);
    const int32 id = before->id;
    EXPECT_EQ(g_pSoundShaderManager->FindShader(path)->id, id);
    qelGame::cLocal->Stop();
    // A freed table loads the path again under a new id.
    EXPECT_EQ(g_pSoundShaderManager->FindShader(path)->id, id + 1);
    g_pSoundShaderManager->Shutdown();
}
