#pragma once
// Level loading under real GL: the world loads map files written by the map
// writer into the test's base folder (or the built game.qpf), in a stand-in
// game that runs its play loop, so the game's Error reports instead of
// ending the program. Developer prints are recorded with the rest.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "core/memHeap.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/mapWriter.h"
#include "game/world/worldLocal.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneLocal.h"
#include "support/glContext.h"
#include "support/standInGame.h"

namespace leveltest {

class LevelSystem : public GLTestSystem {
public:
    void DPrintf(const char* format, ...) override {
        if (developer.GetInt() <= 0) return;
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        developerLines.push_back(text);
        messages.push_back({PRINT, COLOR_DEVELOPER, text});
    }
    std::vector<std::string> developerLines;
};

class LevelGame : public StandInGame {
public:
    void ResetPlayers() override { resets++; }
    void PlayVoice(int32 voiceID) override { voices.push_back(voiceID); }
    void PlayMusic(int32 musicID) override { music.push_back(musicID); }
    int32 resets = 0;
    std::vector<int32> voices;
    std::vector<int32> music;
};

inline qelWorldLocal& World() { return *static_cast<qelWorldLocal*>(g_pWorld); }

// The layers hold materials, which must go before the material manager does.
inline void ClearSkyLayers() {
    for (sceneSkyLayer_t& layer : g_pRenderScene->m_skyLayers) layer = sceneSkyLayer_t();
}

// The scene holds the map's sky layers byte for byte, with their materials.
inline void ExpectSkyAsInMap(const mapSky_t& sky) {
    for (int32 i = 0; i < MAX_SKY_LAYERS; i++) {
        const sceneSkyLayer_t& layer = g_pRenderScene->m_skyLayers[i];
        uint8 record[SKY_LAYER_RECORD_SIZE];
        SceneSky_WriteRecord(layer, record);
        EXPECT_EQ(std::memcmp(record, &sky.layers[i], SKY_LAYER_USED_BYTES), 0) << "layer " << i;
        const std::string name = layer.material.IsValid() ? layer.material->GetName() : "";
        EXPECT_EQ(name, std::string(sky.materials[i].c_str())) << "layer " << i;
    }
}

class LevelTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        g_pRenderResources->Init();
        g_materialManager.Init();
        // Inside the play loop a load's Error reports and drops to the title.
        m_game->m_gameState = GS_LEVEL;
        ClearSkyLayers();
        // What the renderer's start printed is no part of a test.
        m_levelSystem.Forget();
        m_levelSystem.developerLines.clear();
    }
    void TearDown() override {
        World().Unload();
        m_game->RemoveAllGameObjects();
        ClearSkyLayers();
        g_renderSceneLocal.m_lightmapPages.Empty();
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
    }

    void WriteArchive(const std::string& name, const qelBlockArchive& archive) {
        void* data = nullptr;
        int32 size = 0;
        archive.GetData(&data, &size);
        m_baseDir.Write(name, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
    }
    void WriteMap(const std::string& name, const qelMapData& map) {
        qelBlockArchive archive(qelBlockArchive::NEW);
        MapFile_Build(map, archive);
        WriteArchive(name, archive);
    }
    // Single player with a game-mode object at that difficulty.
    void SetDifficulty(int8 difficulty) {
        auto* mode = new qelGameModeSP;
        mode->m_difficulty = difficulty;
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    }
    // The game's on-screen messages (errors and warnings), oldest first.
    std::string Messages() {
        std::string all;
        qelStack<gameMessage_t>& messages = m_game->Messages();
        for (uint32 i = 0; i < messages.Count(); i++) all += messages[i].text;
        return all;
    }
    // Every spawned actor, in list order.
    static std::vector<qelActor*> Actors() {
        std::vector<qelActor*> actors;
        qActorIterator it;
        while (qelActor* actor = it.GetNext()) actors.push_back(actor);
        return actors;
    }

    LevelSystem m_levelSystem;
    ScopedGame<LevelGame> m_game;
};

// The demo level as the build packed it: the game's package mounted, the
// map read by the checking reader into m_map, the actor definitions loaded,
// single player at difficulty 1.
class PackedDemoLevelTest : public LevelTest {
protected:
    static constexpr const char* DEMO = "levels/demo.map";

    void SetUp() override {
        LevelTest::SetUp();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(DEMO, &data, g_tagFile);
        ASSERT_GT(size, 0);
        ASSERT_TRUE(MapFile_Read(data, size, m_map, m_report)) << m_report.error.c_str();
        QEL_FREE(data);
        g_pActorFactory->LoadDefinitions();
        SetDifficulty(1);
    }
    void TearDown() override {
        LevelTest::TearDown();
        static_cast<qelActorFactoryLocal*>(g_pActorFactory)->FreeDefinitions();
        g_pPakFile->Shutdown();
    }

    qelMapData m_map;
    mapReadReport_t m_report;
};

// A plain actor with a cylinder world component (wall radius = radius) put
// in the given region, linked into the actor tree and ticked once; the
// caller's list owns it.
template <typename Actor = qelActor>
qelWorldComponent* AddCylinderActor(std::vector<qelActor*>& actors, const qelVec3& origin, float radius,
                                    float height, qelRegion* region) {
    auto* actor = qelObject::ConstructObject<Actor>();
    actors.push_back(actor);
    actor->vOrigin = origin;
    auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
    world->radius = radius;
    world->wallRadius = radius;
    world->height = height;
    world->SetRegion(region, false);
    world->LinkArea();
    world->Tick();
    return world;
}

// The packed demo level loaded into the world, with the actors a test adds
// (kept in m_actors) freed at the end.
class LoadedDemoLevelTest : public PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    }
    void TearDown() override {
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            delete actor;
        }
        PackedDemoLevelTest::TearDown();
    }

    std::vector<qelActor*> m_actors;
};

}  // namespace leveltest
