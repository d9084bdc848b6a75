// The demo level from the built game.qpf, loaded as the game loads it: the
// step lines, the counts of its description, the placements, grid and
// actors, and what Unload and repeated loads leave behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "game/actors/actor.h"
#include "game/components/component.h"
#include "game/components/lightComponent.h"
#include "game/components/soundEmitterComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/regionFlags.h"
#include "game/playLoop/playLoop.h"
#include "game/player/player.h"
#include "game/saves/saveManager.h"
#include "game/soundShaders/soundShaderManager.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/staticMesh.h"
#include "level/levelTestSupport.h"
#include "renderer/renderView.h"
#include "support/soundShaderLog.h"
#include "support/textPattern.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of live heap bytes (its header is not installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace leveltest;

extern qelCvar g_desiredlocalplayers;

namespace levelDemoTest {

// From data/levels/demo.txt: 60 points, 28 rectangles of two triangles, a
// 2 x 2 grid, four blocks, a pillar, a water basin, the start floor's walls
// (one mesh), two floors and the thirteen pieces that surface the rest of the
// course. Its actors are those
// the map tool could build.
constexpr uint32 DEMO_POINTS = 60;
constexpr uint32 DEMO_REGIONS = 56;
constexpr uint32 DEMO_SECTIONS = 4;
constexpr int32 DEMO_PLACEMENTS = 22;

class DemoLevel : public PackedDemoLevelTest {
protected:

    qelActor* FindActor(int32 type) {
        for (qelActor* actor : Actors()) {
            if (actor->Type == type) return actor;
        }
        return nullptr;
    }

    // What a load puts into the world, as text to compare loads with.
    static std::string Summary() {
        qelWorldLocal& world = World();
        std::string text;
        for (const mapPoint_t& p : world.m_points) text += std::to_string(p.x) + "," + std::to_string(p.floorZ) + ";";
        for (const qelRegion& region : world.m_regions) {
            text += "r" + std::to_string(region.m_flags) + ":" + std::to_string(world.RegionIndex(region.m_pLinks[0]));
            for (const qelRegion* bridge : region.m_bridges) text += "b" + std::to_string(world.RegionIndex(bridge));
        }
        for (const qelGridSection& section : world.m_gridBounds) {
            for (const qelStaticMeshPlacement& p : section.placements) {
                text += "p" + std::to_string(p.index) + std::to_string(p.map.boundsMin.x) +
                        std::to_string(p.map.boundsMax.z) + (p.mesh.IsValid() ? "m" : "-");
            }
        }
        return text + std::to_string(world.m_gridInfo.size.x);
    }

    static int64 LiveTaggedBlocks() {
        int64 blocks = 0;
        for (int32 i = 0; i < qelHeap::TagCount(); i++) blocks += qelHeap::BlockCount(*qelHeap::TagForIndex(i));
        return blocks;
    }
    static int64 AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
        return static_cast<int64>(__sanitizer_get_current_allocated_bytes());
#else
        return 0;
#endif
    }
    void UnloadAll() {
        World().Unload();
        m_game->RemoveAllGameObjects();
        ClearSkyLayers();
        g_renderSceneLocal.m_lightmapPages.Empty();
    }

};

TEST_F(DemoLevel, LoadPrintsItsNineStepsAndBridgesAndFillsTheCountsOfTheFile) {
    m_levelSystem.developerLines.clear();
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const std::vector<std::string> lines = m_levelSystem.developerLines;

    const char* const steps[] = {"LoadPoints", "LoadRegionSets", "LoadRegions", "LoadGridBounds", "LoadGridSections",
                                 "LoadActors", "LoadVisibilitySet", "LoadReject", "LoadLightmaps"};
    std::vector<std::string> printed;
    for (const std::string& line : lines) {
        if (line.find("ms\n") != std::string::npos || line.find("LinkSectorBridges") != std::string::npos) {
            printed.push_back(line);
        }
    }
    ASSERT_EQ(printed.size(), 10u);
    size_t next = 0;
    for (const char* step : steps) {
        if (std::string(step) == "LoadRegions") {
            EXPECT_EQ(printed[next++], "qelWorld::LinkSectorBridges: 4 bridges linked\n");
        }
        EXPECT_TRUE(MatchesWhole(printed[next], std::string(step) + ": [0-9]+\\.[0-9]{6}ms\n"))
            << printed[next];
        next++;
    }

    qelWorldLocal& world = World();
    int32 placements = 0;
    for (const qelGridSection& section : world.m_gridBounds) placements += static_cast<int32>(section.placements.Length());
    uint32 present = 0;
    for (const mapActorEntry_t& actor : m_map.actors) present += (actor.header.mapFlags & 0x2) ? 1 : 0;
    EXPECT_EQ(world.m_points.Length(), DEMO_POINTS);
    EXPECT_EQ(world.m_regions.Length(), DEMO_REGIONS);
    EXPECT_EQ(world.m_regionSets.Length(), m_map.regionSets.Length());
    EXPECT_EQ(world.m_gridBounds.Length(), DEMO_SECTIONS);
    EXPECT_EQ(world.m_gridBounds.Length(), static_cast<uint32>(m_map.columns * m_map.rows));
    EXPECT_EQ(placements, DEMO_PLACEMENTS);
    EXPECT_EQ(Actors().size(), present);
    // The network games' placements (map flags 0: the two removers and the
    // blaster's and bullets' generators) are the ones single player leaves out.
    uint32 networkOnly = 0;
    for (const mapActorEntry_t& actor : m_map.actors) networkOnly += actor.header.mapFlags == 0 ? 1 : 0;
    EXPECT_EQ(networkOnly, 4u);
    EXPECT_EQ(Actors().size(), m_map.actors.Length() - networkOnly)
        << "every demo actor but the network games' own is present on difficulty 1";
    EXPECT_TRUE(world.m_bLoaded);
    EXPECT_EQ(world.m_regionMarks.GetSize(), 8);  // 56 bits in one 64-bit word
    ExpectSkyAsInMap(m_map.sky);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/demo_load.txt");
    for (const std::string& line : printed) out << line;
    out << "points " << world.m_points.Length() << "\nsets " << world.m_regionSets.Length() << "\nregions "
        << world.m_regions.Length() << "\nsections " << world.m_gridBounds.Length() << "\nplacements " << placements
        << "\nactors " << Actors().size() << "\n";
}

TEST_F(DemoLevel, PlacementsTakeTheirBoundsAndRunningIndexAndTheGridTheirExtent) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    qelBBox overall;
    int32 index = 0;
    for (uint32 s = 0; s < World().m_gridBounds.Length(); s++) {
        const qelGridSection& section = World().m_gridBounds[s];
        const mapGridSection_t& file = m_map.sections[s];
        ASSERT_EQ(section.placements.Length(), file.placements.Length());
        EXPECT_FLOAT_EQ(section.bounds.min.x, m_map.cellMins[2 * s]);
        EXPECT_FLOAT_EQ(section.bounds.max.y, m_map.cellMaxs[2 * s + 1]);
        for (uint32 p = 0; p < section.placements.Length(); p++) {
            const qelStaticMeshPlacement& placement = section.placements[p];
            // The map tool bounded the placements from the mesh files themselves.
            const mapStaticMesh_t& written = file.placements[p].record;
            EXPECT_EQ(placement.index, index++);
            EXPECT_TRUE(placement.mesh.IsValid());
            for (int axis = 0; axis < 3; axis++) {
                EXPECT_NEAR(placement.map.boundsMin[axis], written.boundsMin[axis], 1e-3f) << s << "/" << p;
                EXPECT_NEAR(placement.map.boundsMax[axis], written.boundsMax[axis], 1e-3f) << s << "/" << p;
            }
            EXPECT_FLOAT_EQ(placement.modelMatrix[3][0], written.origin.x);
            overall.AddPoint(written.boundsMin);
            overall.AddPoint(written.boundsMax);
            EXPECT_LE(section.bounds.min.z, written.boundsMin.z);
            EXPECT_GE(section.bounds.max.z, written.boundsMax.z);
        }
    }
    const gridInfo_t& grid = World().m_gridInfo;
    EXPECT_EQ(grid.blockSize[0], 2);
    EXPECT_EQ(grid.blockSize[1], 2);
    EXPECT_NEAR(grid.min.x, overall.min.x, 1e-3f);
    EXPECT_NEAR(grid.max.y, overall.max.y, 1e-3f);
    EXPECT_NEAR(grid.size.x, overall.max.x - overall.min.x, 1e-3f);
    EXPECT_NEAR(grid.scale.x, (overall.max.x - overall.min.x) / 20480.0f, 1e-6f);
    EXPECT_NEAR(grid.scale.y, (overall.max.y - overall.min.y) / 20480.0f, 1e-6f);
}

TEST_F(DemoLevel, ThePlayerStartAndTheCrateStandWithTheirFlagsTidAndMapIndex) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    // Map flags 15: present on every difficulty, actor flags 0x400 to 0x2000.
    qelActor* start = FindActor(100);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Flags & 0x3C00, 0x3C00);
    EXPECT_EQ(start->actorID, 0);
    EXPECT_FLOAT_EQ(start->vOrigin.x, 400.0f);
    EXPECT_NEAR(start->yaw, 1.0f, 1e-5f);
    qelActor* crate = FindActor(1002);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->TID, 12);
    EXPECT_EQ(crate->actorID, 1);
    EXPECT_EQ(crate->Flags & 0x3C00, 0x3C00);
    EXPECT_FLOAT_EQ(crate->vOrigin.z, 128.0f);
    EXPECT_FLOAT_EQ(crate->vScale.y, 1.0f);
    // Its empty component list leaves the components of its definition.
    qelActor* reference = g_pActorFactory->Spawn(1002, qelVec3(0, 0, 0), 0, 0, 0, false, -1);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(crate->m_pComponents.Length(), reference->m_pComponents.Length());
    for (uint32 i = 0; i < crate->m_pComponents.Length(); i++) {
        EXPECT_STREQ(crate->m_pComponents[i]->GetClassName(), reference->m_pComponents[i]->GetClassName());
    }
}

TEST_F(DemoLevel, UnloadResetsThePlayersOnceAndLeavesNothingToFind) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const qelVec3 onStartFloor(400.0f, 100.0f, 10.0f);
    EXPECT_NE(World().FindRegionAtPoint(nullptr, onStartFloor), nullptr);
    World().SetGlobalAmbience(5);
    World().Unload();
    EXPECT_EQ(m_game->resets, 1);
    EXPECT_EQ(World().m_ambienceID, -1);
    EXPECT_FALSE(World().m_bLoaded);
    EXPECT_EQ(World().FindRegionAtPoint(nullptr, onStartFloor), nullptr);
    EXPECT_EQ(World().m_regionNodes.m_pPool, nullptr);
    EXPECT_EQ(World().m_actorNodes.m_pPool, nullptr);
    World().Unload();
    EXPECT_EQ(m_game->resets, 1) << "an unloaded world has no players to reset";
}

TEST_F(DemoLevel, ASecondLoadGivesTheSameWorldAndTwentyLeaveNoLiveBlock) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const std::string first = Summary();
    // Materials go with their last mesh and are read again by the next load;
    // each reading runs the preprocessor library, which keeps a few bytes of
    // every run for good. Held here, the level's materials are read once.
    std::vector<qelRefCountPtr<qelMaterial>> materials;
    for (const qelGridSection& section : World().m_gridBounds) {
        for (const qelStaticMeshPlacement& placement : section.placements) {
            for (const qelStaticMesh::section_t& meshSection : placement.mesh->m_sections) {
                materials.push_back(meshSection.material);
            }
        }
    }
    for (const sceneSkyLayer_t& layer : g_pRenderScene->m_skyLayers) materials.push_back(layer.material);
    // The first load also fills the caches of meshes, materials and classes.
    // The recording of developer lines would grow with every load.
    developer.Set("0");
    UnloadAll();
    const int64 blocks = LiveTaggedBlocks();
    const int64 bytes = AllocatedBytes();
    for (int i = 0; i < 20; i++) {
        ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
        if (i == 0) {
            EXPECT_EQ(Summary(), first);
        }
        UnloadAll();
    }
    EXPECT_EQ(LiveTaggedBlocks(), blocks);
    EXPECT_EQ(AllocatedBytes(), bytes);
}

TEST_F(DemoLevel, LoadingOverALoadedLevelReplacesIt) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    m_game->RemoveAllGameObjects();
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    EXPECT_EQ(World().m_points.Length(), DEMO_POINTS);
    EXPECT_EQ(World().m_regions.Length(), DEMO_REGIONS);
    EXPECT_EQ(World().m_gridBounds.Length(), DEMO_SECTIONS);
}

// The game object's own ticks around its loops; the job, sound and voice
// steps have nothing to do here.
class TickingGame : public qelSorvanGame {
protected:
    void WaitForJobs() override {}
    void SubmitJobs() override {}
    void UpdateSoundsAndVoice() override {}
};

TEST_F(DemoLevel, AMapChangeReachesThePlayLoopTwoTicksLaterAndMarksSurviveTheNext) {
    g_pSaveManager->ClearMarks();
    ScopedGame<TickingGame> game;
    mapInfo_t* entry = game->m_hubInfoList.PushNew()->maps.PushNew();
    entry->levelFile = DEMO;
    entry->id = 6;
    game->ChangeMap(DEMO);
    game->Tick();
    EXPECT_EQ(game->m_pendingGameState, GS_LEVEL) << "the start-game step loaded the level";
    EXPECT_EQ(World().m_regions.Length(), DEMO_REGIONS);
    EXPECT_EQ(game->m_currentMapID, 6);
    EXPECT_EQ(game->GetDifficulty(), 1) << "a single-player mode was made";
    game->Tick();
    EXPECT_EQ(game->m_gameState, GS_LEVEL);
    EXPECT_NE(dynamic_cast<qelPlayLoop*>(game->m_pCurrentLoop), nullptr);

    g_pSaveManager->MarkActorInCurrentMap(2, true);
    g_pSaveManager->MarkRegion(&World().m_regions[5], true);
    game->ChangeMap(DEMO);
    game->Tick();
    game->Tick();
    EXPECT_EQ(game->m_gameState, GS_LEVEL);
    EXPECT_TRUE(g_pSaveManager->ActorMarked(6, 2));
    EXPECT_FALSE(g_pSaveManager->ActorMarked(6, 1));
    EXPECT_NE(World().m_regions[5].m_flags & REGION_AUTOMAP_SEEN, 0) << "the reloaded level shows the region";
    EXPECT_EQ(World().m_regions[4].m_flags & REGION_AUTOMAP_SEEN, 0);
    g_pSaveManager->ClearMarks();
    // Leaving the level as the game does frees what the loop's start took.
    game->m_pCurrentLoop->Stop();
    World().Unload();
    game->RemoveAllGameObjects();
}

// The hum (1006) plays the packed looping hum from its definition's soundID
// for a player standing at the start.
TEST_F(DemoLevel, ItsHumSoundsForAPlayerAtTheStart) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    qelActor* hum = FindActor(1006);
    qelActor* start = FindActor(100);
    ASSERT_NE(hum, nullptr);
    ASSERT_NE(start, nullptr);
    auto* emitter = static_cast<qelSoundEmitterComponent*>(hum->FindComponent(&qelSoundEmitterComponent::s_runtimeClass));
    ASSERT_NE(emitter, nullptr);
    qelSoundShaderManagerLocal shaders;
    shaders.Init();
    const qelSoundShader* shader = shaders.FindShader("sounds/shaders/hum.qsnd");
    EXPECT_EQ(shader->type, emitter->soundID);
    ASSERT_EQ(shader->numEntries, 1);
    EXPECT_TRUE(shader->entries[0].flags & SSF_LOOPING);
    shaders.Shutdown();

    g_desiredlocalplayers.Set("1");
    m_game->SetupLocalPlayers();
    qelRenderView view;
    view.m_origin = start->vOrigin;
    m_game->GetPlayer(0)->m_puppet = start;
    m_game->GetPlayer(0)->m_pView = &view;
    recorders::SoundShaderLog sounds;
    hum->Tick();
    m_game->GetPlayer(0)->Reset();
    ASSERT_EQ(sounds.sounds.size(), 1u);
    EXPECT_EQ(sounds.sounds[0].refIndex, emitter->soundID);
    EXPECT_EQ(sounds.sounds[0].actor, hum);
    EXPECT_EQ(sounds.sounds[0].position, hum->vOrigin);
}

TEST_F(DemoLevel, LoadsItsLampAndSunAndEveryMaterialOfItsMeshes) {
    m_levelSystem.Forget();
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    EXPECT_EQ(Messages(), "") << "no component error";
    // The play loop spawns the components as it starts.
    for (qelActor* actor : Actors()) actor->SpawnComponents();
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(m_levelSystem.Warnings(), std::vector<std::string>());

    // The lamp (1003): a vertex and deferred point light of scale 0.25 ahead
    // of the player start, which stands outside its volume grown by 64; it is
    // also baked into the level's lightmaps.
    qelArray<qelLightComponent*>& lights = g_renderSceneLocal.m_lightComponents;
    ASSERT_EQ(lights.Length(), 1u);
    const qelLightComponent& lamp = *lights[0];
    EXPECT_EQ(lamp.GetOwner()->Type, 1003);
    EXPECT_EQ(lamp.flags, LCF_VERTEX | LCF_DEFERRED | LCF_LIGHTMAP);
    EXPECT_EQ(lamp.shape, LIGHT_SHAPE_SPHERE);
    EXPECT_EQ(lamp.color, qelVec3(1.0f, 0.6f, 0.2f));
    EXPECT_EQ(lamp.brightness, 1.5f);
    EXPECT_EQ(lamp.falloff, 0.5f);
    EXPECT_FLOAT_EQ(lamp.bounds.max.x - lamp.bounds.min.x, 1024.0f);
    qelActor* start = FindActor(100);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE((lamp.bounds + 64.0f).ContainsPoint(start->vOrigin));
    const qelVec3 toLamp = lamp.GetOwner()->vOrigin - start->vOrigin;
    const qelVec3 facing = start->GetForwardVector();
    EXPECT_GT(toLamp.x * facing.x + toLamp.y * facing.y, 0.0f) << "the lamp is ahead of the start";

    // The sun (1004) wrote the global light; its direction points down.
    EXPECT_NE(FindActor(1004), nullptr);
    EXPECT_FLOAT_EQ(g_renderSceneLocal.m_lightDirectionColor[1], 0.95f);
    EXPECT_FLOAT_EQ(g_renderSceneLocal.m_lightAmbience[0], 0.35f);
    EXPECT_LT(g_renderSceneLocal.m_pendingLightDirection[2], -0.5f);

    // Every mesh of the level names materials the package holds.
    std::vector<qelStaticMesh*> meshes;
    for (const qelGridSection& section : World().m_gridBounds) {
        for (const qelStaticMeshPlacement& placement : section.placements) meshes.push_back(placement.mesh.Get());
    }
    for (qelActor* actor : Actors()) {
        auto* component = static_cast<qelStaticMeshComponent*>(actor->m_pStaticMeshComponent);
        if (component && component->Mesh()) meshes.push_back(component->Mesh());
    }
    EXPECT_EQ(meshes.size(), static_cast<size_t>(DEMO_PLACEMENTS) + 7)
        << "the placements, the crate, the banner, the three pickups, the lift and the barrel";
    int32 waterSections = 0;
    for (qelStaticMesh* mesh : meshes) {
        ASSERT_NE(mesh, nullptr);
        for (const qelStaticMesh::section_t& section : mesh->m_sections) {
            ASSERT_TRUE(section.material.IsValid());
            EXPECT_NE(section.material.Get(), g_materialManager.DefaultMaterial()) << mesh->GetName();
            EXPECT_FALSE(section.material->m_bRefused) << section.material->GetName();
            if (section.material->m_sort != MSO_WATER) continue;
            // The pool's surface is drawn see-through over its floor.
            waterSections++;
            EXPECT_NE(section.material->m_state & MST_BLEND, 0u) << section.material->GetName();
            EXPECT_LT(section.material->m_baseDiffuseColor[3], 1.0f) << section.material->GetName();
        }
    }
    EXPECT_EQ(waterSections, 2) << "the pool's and the basin's water surfaces";

    // Unloading releases the lamp from the scene's list.
    World().Unload();
    m_game->RemoveAllGameObjects();
    EXPECT_EQ(lights.Length(), 0u);
}

}  // namespace levelDemoTest
