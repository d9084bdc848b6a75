// The editor's map loading and saving over a disk copy of the demo level
// and small maps made here: what loading makes, what a save right after
// keeps byte for byte, a file refused before anything is cleared, colour
// bytes through load, tick and save, and the component list of an actor
// block. Last, the demo level loaded, drawn and saved by the editor, and
// the saved file played by the real program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "editor/editorFixture.h"
#include "editor/levelLoadsInTheGame.h"
#include "game/actors/actorFactory.h"
#include "game/components/lightComponent.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "game/levelData/regionFlags.h"
#include "map/mapFixtures.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/packedMap.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "tools/editor/editor_mapFile.h"
#include "tools/lightmapOutput.h"

using namespace editortest;

namespace editorMapFileTest {

using mapfixture::ReadBytes;
using mapfixture::TopBlock;
using Bytes = std::vector<uint8>;

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 PLAYER_START = 100;
constexpr float EYE_HEIGHT = 64.0f;

std::string WriteMap(const TempDir& dir, const std::string& name, const qelMapData& map) {
    qelBlockArchive archive;
    MapFile_Build(map, archive);
    qelStr error;
    const std::string path = dir.File(name);
    EXPECT_TRUE(MapFile_WriteArchive(archive, path.c_str(), error)) << error.c_str();
    return path;
}

template <typename T>
int CountObjects() {
    int count = 0;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(T::s_runtimeClass)) count++;
    }
    return count;
}

int CountAllObjects() {
    int count = 0;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) count++;
    return count;
}

class EditorMapFileGL : public EditorGLTest {
protected:
    void SetUp() override {
        EditorGLTest::SetUp();
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(DEMO, &data, g_tagFile);
        ASSERT_GT(size, 0);
        m_demoPath = m_dir.Write("demo.map", std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
        QEL_FREE(data);
        mapReadReport_t report;
        ASSERT_TRUE(MapFile_ReadDisk(m_demoPath.c_str(), m_demo, report)) << report.error.c_str();
    }

    TempDir m_dir;
    std::string m_demoPath;
    qelMapData m_demo;
};

TEST_P(EditorMapFileGL, TheDemoBecomesOneObjectPerRecordAndASaveRightAfterKeepsItsTablesGeometryAndGrid) {
    ASSERT_TRUE(MapFile_Load(m_demoPath.c_str()));
    EXPECT_EQ(qelEditor::mapPath, m_demoPath.c_str());
    EXPECT_EQ(CountObjects<qelVertexObject>(), static_cast<int>(m_demo.points.Length()));
    EXPECT_EQ(CountObjects<qelRegionObject>(), static_cast<int>(m_demo.regions.Length()));
    EXPECT_EQ(CountObjects<qelStaticMeshObject>(), MapData_PlacementCount(m_demo));
    EXPECT_EQ(CountObjects<qelActorObject>(), static_cast<int>(m_demo.actors.Length()));
    EXPECT_EQ(CountObjects<qelEditorObject>(), CountAllObjects()) << "the level is editor objects only";

    const std::string saved = m_dir.File("saved.map");
    ASSERT_TRUE(MapFile_Save(saved.c_str()));
    EXPECT_EQ(qelEditor::mapPath, m_demoPath.c_str()) << "saving keeps the path last loaded";
    const Bytes before = ReadBytes(m_demoPath);
    const Bytes after = ReadBytes(saved);
    for (int32 block : {mapFile::BLOCK_GEOMETRY, mapFile::BLOCK_GRID_BOUNDS, mapFile::BLOCK_VISIBILITY,
                        mapFile::BLOCK_LIGHTMAPS, mapFile::BLOCK_REJECT}) {
        EXPECT_TRUE(TopBlock(before, block) == TopBlock(after, block)) << mapFile::BlockName(block);
    }
    qelMapData read;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(saved.c_str(), read, report)) << report.error.c_str();
    EXPECT_EQ(read.actors.Length(), m_demo.actors.Length());
    EXPECT_EQ(MapData_PlacementCount(read), MapData_PlacementCount(m_demo));
}

// The component classes of every actor object, in list order.
std::vector<std::vector<std::string>> ActorComponentClasses() {
    std::vector<std::vector<std::string>> actors;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        auto* actor = dynamic_cast<qelActorObject*>(object);
        if (!actor || actor->IsStale()) continue;
        actors.emplace_back();
        for (qelComponent* component : actor->m_pComponents) actors.back().push_back(component->GetClassName());
    }
    return actors;
}

// An actor block's components as "class: key key ...".
std::vector<std::string> WrittenComponents(const mapActorEntry_t& actor) {
    std::vector<std::string> written;
    for (const mapComponentEntry_t& component : actor.components) {
        std::string line = std::string(component.className.c_str()) + ":";
        for (uint32 i = 0; i < component.properties.Length(); i += 2) line += std::string(" ") + component.properties[i].c_str();
        written.push_back(line);
    }
    return written;
}

// Load, save, load the save, save again: the two saves are the same bytes,
// every actor block holds the components and keys the demo's holds (no
// defaults, no editor icons, nothing the actor's definition brings), and
// every actor has the same components after the reload as before.
TEST_P(EditorMapFileGL, ASaveWritesOnlyWhatTheLevelHadAndLoadSaveCyclesKeepTheirBytes) {
    ASSERT_TRUE(MapFile_Load(m_demoPath.c_str()));
    const std::vector<std::vector<std::string>> classes = ActorComponentClasses();
    const std::string first = m_dir.File("first.map");
    const std::string second = m_dir.File("second.map");
    ASSERT_TRUE(MapFile_Save(first.c_str()));
    ASSERT_TRUE(MapFile_Load(first.c_str()));
    EXPECT_EQ(ActorComponentClasses(), classes);
    ASSERT_TRUE(MapFile_Save(second.c_str()));
    EXPECT_TRUE(ReadBytes(first) == ReadBytes(second)) << "a second cycle changes nothing";

    qelMapData saved;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(first.c_str(), saved, report)) << report.error.c_str();
    ASSERT_EQ(saved.actors.Length(), m_demo.actors.Length());
    for (uint32 i = 0; i < saved.actors.Length(); i++) {
        EXPECT_EQ(WrittenComponents(saved.actors[i]), WrittenComponents(m_demo.actors[i]))
            << "actor " << i << " of type " << m_demo.actors[i].header.type;
        EXPECT_EQ(saved.actors[i].hasComponentList, m_demo.actors[i].hasComponentList) << i;
    }

    // The keys keep their values, written as the components write them: a
    // number the map tool wrote short ("16") comes back with six decimals
    // ("16.000000"); nothing else changes.
    int32 rewritten = 0;
    for (uint32 i = 0; i < saved.actors.Length(); i++) {
        for (uint32 c = 0; c < saved.actors[i].components.Length() && c < m_demo.actors[i].components.Length(); c++) {
            const qelArray<qelStr>& before = m_demo.actors[i].components[c].properties;
            const qelArray<qelStr>& after = saved.actors[i].components[c].properties;
            for (uint32 k = 1; k < after.Length() && k < before.Length(); k += 2) {
                if (after[k] == before[k]) continue;
                rewritten++;
                std::istringstream numbers(before[k].c_str());
                std::string sixDecimals;
                for (double number = 0.0; numbers >> number;) {
                    sixDecimals += (sixDecimals.empty() ? "" : " ") + std::to_string(number);
                }
                EXPECT_EQ(std::string(after[k].c_str()), sixDecimals) << "actor " << i << " " << after[k - 1].c_str();
            }
        }
    }
    EXPECT_GT(rewritten, 0);
}

TEST_P(EditorMapFileGL, AnUnknownComponentClassIsRefusedBeforeTheLevelIsTouched) {
    ASSERT_TRUE(MapFile_Load(m_demoPath.c_str()));
    const int objects = CountAllObjects();
    qelMapData damaged = m_demo;
    int32 actorIndex = -1;
    for (uint32 i = 0; i < damaged.actors.Length() && actorIndex < 0; i++) {
        if (damaged.actors[i].components.Length() == 0) continue;
        damaged.actors[i].components[0].className = "qelNoSuchComponent";
        actorIndex = static_cast<int32>(i);
    }
    ASSERT_GE(actorIndex, 0) << "the demo has an actor with components";
    const std::string path = WriteMap(m_dir, "damaged.map", damaged);

    EXPECT_FALSE(MapFile_Load(path.c_str()));
    const std::vector<std::string> warnings = m_system.Warnings();
    char expected[160];
    std::snprintf(expected, sizeof(expected),
                  "ParseComponent: Actor #%i contains unknown or invalid component class: qelNoSuchComponent\n",
                  actorIndex);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), std::string(expected)), warnings.end());
    EXPECT_EQ(CountAllObjects(), objects) << "the level stays as it was";
    EXPECT_EQ(qelEditor::mapPath, m_demoPath.c_str());
}

// 43 regions, each with a set of its own whose six colour bytes run on
// from the previous one's: every byte 0 to 255 once.
TEST_P(EditorMapFileGL, EveryColourByteSurvivesLoadTickAndSave) {
    qelMapData map = mapfixture::StackedBridgeMap(43);
    map.regionSets.Clear();
    int32 next = 0;
    for (uint32 r = 0; r < map.regions.Length(); r++) {
        mapRegionSet_t set = mapfixture::DefaultRegionSet();
        set.flags = RSF_BRIDGE;
        for (int32 c = 0; c < 3; c++) {
            set.landColor[c] = static_cast<uint8>(std::min(next++, 255));
            set.waterColor[c] = static_cast<uint8>(std::min(next++, 255));
        }
        map.regionSets.Push(set);
        map.regions[r].region_id = static_cast<int16>(r);
    }
    ASSERT_GE(next, 256);
    const std::string path = WriteMap(m_dir, "colours.map", map);
    ASSERT_TRUE(MapFile_Load(path.c_str()));
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(qelRegionObject::s_runtimeClass)) object->Tick();
    }
    const std::string saved = m_dir.File("colours-saved.map");
    ASSERT_TRUE(MapFile_Save(saved.c_str()));
    qelMapData read;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(saved.c_str(), read, report)) << report.error.c_str();
    ASSERT_EQ(read.regions.Length(), map.regions.Length());
    for (uint32 r = 0; r < map.regions.Length(); r++) {
        const mapRegionSet_t& want = map.regionSets[r];
        const mapRegionSet_t& got = read.regionSets[static_cast<uint32>(read.regions[r].region_id)];
        for (int32 c = 0; c < 3; c++) {
            EXPECT_EQ(got.landColor[c], want.landColor[c]) << "region " << r;
            EXPECT_EQ(got.waterColor[c], want.waterColor[c]) << "region " << r;
        }
    }
}

TEST_P(EditorMapFileGL, AnActorBlockFillsTheComponentsItsActorHasAndReadsNothingWithoutAList) {
    qelActorObject* actor = Make<qelActorObject>();
    auto* light = static_cast<qelLightComponent*>(actor->AddComponent(&qelLightComponent::s_runtimeClass));
    ASSERT_NE(light, nullptr);
    mapActorEntry_t entry;
    mapComponentEntry_t* component = entry.components.PushNew();
    component->className = "qelLightComponent";
    component->hasProperties = true;
    for (const char* text : {"falloff", "300"}) component->properties.Push(text);

    entry.hasComponentList = false;
    EXPECT_TRUE(ParseComponent(4, *actor, entry));
    EXPECT_NE(light->falloff, 300.0f) << "an actor block of one block has no components";

    entry.hasComponentList = true;
    EXPECT_TRUE(ParseComponent(4, *actor, entry));
    EXPECT_EQ(actor->m_pComponents.Length(), 1u) << "filled, not added twice";
    EXPECT_EQ(light->falloff, 300.0f);
}

// A Lamp placed in the editor with only "bLightmap" ticked is baked with the
// colour and brightness its definition gives it, as the game lights it:
// the demo's floor, without the demo's own lights, is lit orange under it
// and stays black out of its reach.
TEST_P(EditorMapFileGL, ANewLampWithOnlyItsLightmapSwitchTickedBrightensTheBakedPageUnderIt) {
    qelMapData dark = m_demo;
    dark.actors.Clear();
    const std::string path = WriteMap(m_dir, "lamp.map", dark);
    ASSERT_TRUE(MapFile_Load(path.c_str()));
    // Over the east floor at height 0, its reach (512 units at scale 0.25)
    // ending long before the floor's far end.
    const qelVec3 at(2500.0f, 500.0f, 200.0f);
    constexpr int32 LAMP = 1003;
    qelActor* lamp = g_pActorFactory->Spawn(LAMP, at, 0.0f, 0.0f, 0.0f, true, -1);
    ASSERT_NE(lamp, nullptr);
    lamp->vScale = qelVec3(0.25f, 0.25f, 0.25f);
    auto* placed = dynamic_cast<qelActorObject*>(lamp);
    ASSERT_NE(placed, nullptr) << "the editor's actor object";
    MapFile_RecordComponents(*placed, nullptr);
    auto* light = static_cast<qelLightComponent*>(lamp->FindComponent(&qelLightComponent::s_runtimeClass));
    ASSERT_NE(light, nullptr);
    ASSERT_GT(light->brightness, 1.0f) << "the definition's values, as Actor Properties shows them";
    light->flags |= LCF_LIGHTMAP;
    ASSERT_TRUE(MapFile_Save(path.c_str()));

    const qelMapData read = lightmapoutput::BakeInPlace(path);
    ASSERT_EQ(read.lightmaps.compressedPages.Length(), 1u);
    const std::vector<uint8> page = lightmapoutput::Inflate(read.lightmaps.compressedPages[0]);
    const auto under = lightmapoutput::TexelsUnder(read, at.x, at.y, 0.0f);
    ASSERT_FALSE(under.empty());
    const uint8* pixel = lightmapoutput::Pixel(page, under[0]);
    EXPECT_GT(pixel[0], 64) << "lit";
    EXPECT_GT(pixel[0], pixel[1]) << "orange";
    EXPECT_GT(pixel[1], pixel[2]) << "orange";
    const auto far = lightmapoutput::TexelsUnder(read, 2500.0f, 2500.0f, 0.0f);
    ASSERT_FALSE(far.empty());
    const uint8* unlit = lightmapoutput::Pixel(page, far[0]);
    EXPECT_EQ(unlit[0] + unlit[1] + unlit[2], 0) << "out of the lamp's reach";
}

// The editor in loop 7 loads the demo, draws its objects from the player
// start and saves the level; the game then plays the saved file.
TEST_P(EditorMapFileGL, TheEditorsSaveOfTheDemoLoadsInTheGame) {
    ASSERT_TRUE(MapFile_Load(m_demoPath.c_str()));
    const mapActorEntry_t* start = FindMapActorOfType(m_demo, PLAYER_START);
    ASSERT_NE(start, nullptr);
    const qelVec3 eye(start->header.origin[0], start->header.origin[1], start->header.origin[2] + EYE_HEIGHT);
    // Toward +x and +y, across the level.
    qelRenderView view;
    AimView(view, eye, qelQuat(-0.35f, 0.0f, -qelMath::PI / 4));
    std::vector<qelEditorObject*> objects;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(qelEditorObject::s_runtimeClass)) objects.push_back(static_cast<qelEditorObject*>(object));
    }
    EXPECT_GT(DrawnPixels(objects, view), W * H / 100);
    std::vector<uint8> pixels(static_cast<size_t>(W * H * 4));
    qglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    rendertest::SaveReadback(pixels, W, H, "editor_objects");

    // Saved straight into the game's folder of this case's own, so that two
    // runs at once never cross.
    TempDir base;
    std::filesystem::create_directories(base.Path() / "levels");
    ASSERT_TRUE(MapFile_Save(base.File("levels/editor_saved.map").c_str()));

    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    base.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");
    ExpectTheLevelLoadsInTheGame(game, "levels/editor_saved.map");
}

INSTANTIATE_TEST_SUITE_P(Emulated, EditorMapFileGL, testing::Values(false), gltest::ModeName);

}  // namespace editorMapFileTest