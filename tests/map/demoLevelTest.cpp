/*
 * Holds the packed demo level to its layout rules and runs the map tool as a separate process.
 * Each fixture test gets a freshly read map from SetUp and looks at its raw bytes or at the parsed
 * tables; three of them also rebuild or resave the level, with the tool or the editor's saver, and
 * compare the result byte for byte. The plain MapTool tests write small descriptions into a
 * temporary folder, run the tool on them, and check how it ended, what it said and what it left in
 * the folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapBuild.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapEdit.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/regionFlags.h"
#include "support/childProcess.h"
#include "support/tempDir.h"
#include "support/toolProgram.h"
#include "support/writerTemporaries.h"
#include "text/textTestUtil.h"
#include "tools/map/mapBuilder.h"

namespace demoLevelTest {

// The demo level as the build packed it, read back by the checking reader.
class DemoLevelTest : public testing::Test {
protected:
    // The package has to be loaded before the level can be opened from it. The bytes are copied
    // into m_bytes so the opened buffer can be freed at once. A fatal assertion here also keeps
    // the test body from running, so the tests may take m_map as filled.
    void SetUp() override {
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile("levels/demo.map", &data, g_tagFile);
        ASSERT_GT(size, 0);
        m_bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        QEL_FREE(data);
        ASSERT_TRUE(MapFile_Read(m_bytes.data(), size, m_map, m_report)) << m_report.error.c_str();
    }

    // Both masks must be met by one and the same set; bits spread over two sets do not count. A
    // mask of 0 is met by any set, so HasSet(0, RSF2_JUMPPAD) looks at flags2 alone.
    bool HasSet(uint32 flags, uint16 flags2 = 0) const {
        for (const mapRegionSet_t& set : m_map.regionSets) {
            if ((set.flags & flags) == flags && (set.flags2 & flags2) == flags2) return true;
        }
        return false;
    }

    // Being a member, it is constructed before SetUp runs, and being the first one, it is
    // destroyed after the map and bytes below.
    MountedPackage m_package{MountedPackage::FileList{}};
    std::string m_bytes;
    qelMapData m_map;
    mapReadReport_t m_report;
};

// Reads four bytes in the machine's own byte order. The copy through memcpy allows an offset that
// is not aligned for an int32. There is no bounds check: the caller must keep offset + 4 within
// the string.
int32 BlockWord(const std::string& bytes, size_t offset) {
    int32 value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST_F(DemoLevelTest, NineBlocksWithTheValueTwoAndSetsOf96Bytes) {
    EXPECT_EQ(BlockWord(m_bytes, 0), 9);
    // A double lookup: the word at offset 4 is itself a byte offset into the file, and the word
    // found there must be 2.
    EXPECT_EQ(BlockWord(m_bytes, static_cast<size_t>(BlockWord(m_bytes, 4))), 2);
    qelBlockArchive file(m_bytes.data(), static_cast<int32>(m_bytes.size()));
    qelBlockArchive geometry;
    ASSERT_TRUE(file.GetArchive(mapFile::BLOCK_GEOMETRY, geometry));
    int32 size = 0;
    const uint8* sets = geometry.GetBlock(1, &size);
    // BlockWord takes a string, so the first eight bytes of the block are wrapped in one; only the
    // word at offset 0 is compared.
    EXPECT_EQ(BlockWord(std::string(reinterpret_cast<const char*>(sets), 8), 0), 96);
    EXPECT_GE(m_map.regions.Length(), 40u);
    EXPECT_LE(m_map.regions.Length(), 60u);
}

TEST_F(DemoLevelTest, RegionsLieInsideAtTheirCentroidsAndOnlyBridgesLinkOneWay) {
    for (uint32 r = 0; r < m_map.regions.Length(); r++) {
        const mapRegion_t& region = m_map.regions[r];
        mapBuildRegion_t build;
        // MapBuild_RegionVertices works on the build form of a region, so the three point indices
        // are carried over from the form read from disk.
        for (int32 v = 0; v < 3; v++) build.points[v] = region.points[v];
        qelVec3 vertices[3];
        MapBuild_RegionVertices(m_map.points, build, vertices);
        const qelVec3 centroid = (vertices[0] + vertices[1] + vertices[2]) * (1.0f / 3.0f);
        EXPECT_TRUE(qelTrianglePlane_ContainsXY(vertices, centroid.x, centroid.y)) << "region " << r;
        // Flags belong to the set, not the region: region_id is the index of the set in
        // regionSets. The exemption looks at the region the link leaves from, not at the one it
        // reaches.
        const bool bridge = m_map.regionSets[static_cast<uint32>(region.region_id)].flags & RSF_BRIDGE;
        for (int16 link : region.links) {
            // A negative link is an open edge with no neighbour to check, and must be skipped
            // before the value is used as an index.
            if (link < 0) continue;
            const mapRegion_t& other = m_map.regions[static_cast<uint32>(link)];
            // The neighbour may hold the way back on any of its three edges. If region 5 links to
            // 9, then 9 must have 5 among its links, unless region 5 is a bridge.
            const bool back = other.links[0] == int16(r) || other.links[1] == int16(r) || other.links[2] == int16(r);
            EXPECT_TRUE(back || bridge) << "one-way link from region " << r << " to " << link;
        }
    }
}

// Every region is drawn: its floor's centroid lies inside the bounds of some
// placement across and within two units of them up and down, so a floor
// surface sits on its region and a slope or wall under it. A region added
// without a surface fails here.
TEST_F(DemoLevelTest, EveryRegionLiesUnderAPlacement) {
    // Applied to z alone; x and y get no slack. With a box whose top is at 0, a centroid at 1.5
    // still counts as covered and one at 2.5 does not.
    constexpr float HEIGHT_SLACK = 2.0f;
    uint32 covered = 0;
    for (uint32 r = 0; r < m_map.regions.Length(); r++) {
        mapBuildRegion_t build;
        for (int32 v = 0; v < 3; v++) build.points[v] = m_map.regions[r].points[v];
        qelVec3 vertices[3];
        MapBuild_RegionVertices(m_map.points, build, vertices);
        const qelVec3 centroid = (vertices[0] + vertices[1] + vertices[2]) * (1.0f / 3.0f);
        bool under = false;
        for (const mapGridSection_t& section : m_map.sections) {
            for (const mapPlacementEntry_t& placement : section.placements) {
                const mapStaticMesh_t& record = placement.record;
                // One matching placement in any section is enough, since the results are joined
                // with or.
                under |= centroid.x >= record.boundsMin.x && centroid.x <= record.boundsMax.x &&
                         centroid.y >= record.boundsMin.y && centroid.y <= record.boundsMax.y &&
                         centroid.z >= record.boundsMin.z - HEIGHT_SLACK && centroid.z <= record.boundsMax.z + HEIGHT_SLACK;
            }
        }
        // Not fatal on purpose of the loop: a failure is noted with its position and the walk goes
        // on, so one run lists each uncovered region.
        EXPECT_TRUE(under) << "region " << r << " at " << centroid.x << " " << centroid.y << " " << centroid.z;
        covered += under ? 1 : 0;
    }
    EXPECT_EQ(covered, m_map.regions.Length());
}

TEST_F(DemoLevelTest, HoldsEveryKindOfRegionTheCourseNeeds) {
    // Two by two makes the four sections whose lightmap lines are looked for when the tool is run
    // again.
    EXPECT_EQ(m_map.columns, 2);
    EXPECT_EQ(m_map.rows, 2);
    EXPECT_TRUE(HasSet(RSF_CLIMB));
    EXPECT_TRUE(HasSet(RSF_CRAWL));
    EXPECT_TRUE(HasSet(RSF_BLOCK));
    EXPECT_TRUE(HasSet(RSF_BRIDGE));
    EXPECT_TRUE(HasSet(0, RSF2_JUMPPAD));
    bool damage = false;
    // The flag and both positive arguments must be found in the same set; a damage set with either
    // argument at 0 does not pass.
    for (const mapRegionSet_t& set : m_map.regionSets) damage |= (set.flags & RSF_DAMAGE) && set.args[0] > 0 && set.args[1] > 0;
    EXPECT_TRUE(damage);
    // The pool: deep water whose floor lies 128 below its surface.
    bool pool = false;
    for (const mapRegion_t& region : m_map.regions) {
        const mapRegionSet_t& set = m_map.regionSets[static_cast<uint32>(region.region_id)];
        // A set may carry both water flags, so testing RSF_WATER alone would let shallow water
        // through.
        if (!(set.flags & RSF_WATER) || (set.flags & RSF_SHALLOWWATER)) continue;
        bool flat = true;
        // Each of the three corners must match, so a sloping region at the pool's rim does not
        // count. The comparison is exact: a water height of 64 needs a floor at -64.
        for (int16 p : region.points) flat &= m_map.points[static_cast<uint32>(p)].floorZ == set.waterHeight - 128.0f;
        pool |= flat;
    }
    EXPECT_TRUE(pool);
    bool cylinder = false;
    for (const mapGridSection_t& section : m_map.sections) {
        for (const mapPlacementEntry_t& placement : section.placements) {
            cylinder |= (placement.record.flags & SMF_COLLISION) && placement.record.collisionWidth > 0.0f &&
                        placement.record.collisionHeight > 0.0f;
        }
    }
    EXPECT_TRUE(cylinder);
}

TEST_F(DemoLevelTest, PlacesThePlayerStartCrateLampAndSun) {
    // Gives the first actor of the type, or null if there is none. The pointer leads into m_map,
    // so it holds only while the actor list is left alone.
    auto find = [this](int32 type) -> const mapActor_t* {
        for (const mapActorEntry_t& actor : m_map.actors) {
            if (actor.header.type == type) return &actor.header;
        }
        return nullptr;
    };
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(find(100), nullptr);
    EXPECT_EQ(find(100)->mapFlags, 0xF);
    ASSERT_NE(find(1002), nullptr);
    EXPECT_EQ(find(1002)->tid, 12);
    EXPECT_NE(find(1003), nullptr);
    EXPECT_NE(find(1004), nullptr);
    EXPECT_TRUE(g_pPakFile->FileExists("models/props/crate.staticmesh"));
    EXPECT_TRUE(g_pPakFile->FileExists("models/pickups/healthpack_small.staticmesh"));
}

TEST_F(DemoLevelTest, TheToolMakesTheSameBytesAgain) {
    TempDir dir;
    const std::string output = dir.File("demo.map");
    const std::string command = std::string(QEL_MAP_TOOL) + " " + QEL_DATA_DIR + "/levels/demo.txt " + output + " " +
                                QEL_DATA_DIR + " " + QEL_MADE_DATA_DIR + " > " +
                                dir.File("notes.txt");
    // std::system gives back a wait status rather than an exit code; 0 means the tool ran and
    // exited with 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The lightmaps are baked again too, a line for each of the four cells.
    EXPECT_EQ(dir.Read("demo.map"), m_bytes);
    const std::string notes = dir.Read("notes.txt");
    // The text stops after the comma, so the rest of the line may change without breaking the
    // test.
    EXPECT_NE(notes.find("qelmap: lightmaps: section 1 of 4, "), std::string::npos) << notes;
    EXPECT_NE(notes.find("qelmap: lightmaps: section 4 of 4, "), std::string::npos) << notes;
}

// Takes the level through the editor's form and back: disk to map data, map data to edit level,
// edit level to a new file. A value changed on the way shows up as a different byte.
TEST_F(DemoLevelTest, ReadFromDiskAndSavedAsTheEditorSavesGivesTheSameBytes) {
    TempDir dir;
    const std::string in = dir.Write("demo.map", m_bytes);
    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(in.c_str(), map, report)) << report.error.c_str();
    mapEditLevel_t level;
    MapEdit_FromMapData(map, MapBuilder_MeshBounds, level);
    const std::string out = dir.File("saved.map");
    ASSERT_TRUE(MapEdit_Save(level, out.c_str(), in.c_str()));
    EXPECT_EQ(dir.Read("saved.map"), m_bytes);
}

TEST_F(DemoLevelTest, TheToolResavesItByteForByteAndRefusesACopyCutShort) {
    TempDir dir;
    dir.Write("demo.map", m_bytes);
    dir.Write("cut.map", m_bytes.substr(0, m_bytes.size() / 2));
    // Returns the tool's exit code, or -1 if it did not exit by itself, which cannot be mistaken
    // for the 0 or 1 expected below. Each run overwrites errors.txt, so the messages read later
    // come from the last run alone.
    const auto resave = [&](const char* in, const char* out) {
        const std::string command = std::string(QEL_MAP_TOOL) + " -resave " + dir.File(in) + " " + dir.File(out) + " " +
                                    QEL_DATA_DIR + " " + QEL_MADE_DATA_DIR + " 2> " + dir.File("errors.txt");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(resave("demo.map", "resaved.map"), 0) << dir.Read("errors.txt");
    EXPECT_EQ(dir.Read("resaved.map"), m_bytes);

    EXPECT_EQ(resave("cut.map", "cut-resaved.map"), 1);
    const std::string errors = dir.Read("errors.txt");
    // The block's number stands between this text and the next one, so the two are searched for
    // apart and the test does not depend on where the cut falls.
    EXPECT_NE(errors.find("cut.map: block "), std::string::npos) << errors;
    EXPECT_NE(errors.find("the file is cut short in this block"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir.File("cut-resaved.map")));
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

TEST(MapTool, BrokenDescriptionFailsNamingItsFileAndLineAndWritesNothing) {
    TempDir dir;
    dir.Write("broken.txt", "point a 0 0 0\npoint b 1 0 0\nregionset s {\n    flag \"No Such Flag\"\n}\n");
    const std::string command = std::string(QEL_MAP_TOOL) + " " + dir.File("broken.txt") + " " + dir.File("out.map") +
                                " 2> " + dir.File("errors.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = dir.Read("errors.txt");
    EXPECT_NE(errors.find(dir.File("broken.txt") + " : unknown region flag \"No Such Flag\""), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("line = 4"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.map")));
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

TEST(MapTool, ATriangleRunningClockwiseFailsNamingItsLineAndWritesNothing) {
    TempDir dir;
    dir.Write("clockwise.txt", "point a 0 0 0\npoint b 100 0 0\npoint c 0 100 0\nregionset s {\n}\n"
                               "triangle s a b c\ntriangle s a c b\n");
    const std::string command = std::string(QEL_MAP_TOOL) + " " + dir.File("clockwise.txt") + " " +
                                dir.File("out.map") + " 2> " + dir.File("errors.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = dir.Read("errors.txt");
    EXPECT_NE(errors.find(dir.File("clockwise.txt") +
                          ":7: triangle a c b does not run counter-clockwise seen from above, or has no area"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.map")));
}

TEST(MapTool, BakedAndHandMadeLightmapsInOneDescriptionFailNamingTheSecondLine) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {{"bakelightmaps\nlightmappage \"page.png\"\n", "line = 2"},
                 {"lightmappage \"page.png\"\n\nbakelightmaps\n", "line = 3"}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("both.txt", c.text);
        const std::string command = std::string(QEL_MAP_TOOL) + " " + dir.File("both.txt") + " " +
                                    dir.File("out.map") + " 2> " + dir.File("errors.txt");
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string errors = dir.Read("errors.txt");
        EXPECT_NE(errors.find("bakelightmaps and lightmappage or lightmapsurface lines in one description"),
                  std::string::npos) << errors;
        EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.map")));
    }
}

// A run that fails leaves the output path as it was and makes no folder; one
// whose output folder is missing makes it; the message names the
// description, folder or output and what is wrong with it.
TEST(MapTool, AFailedBuildLeavesTheOutputAsItWasAndEachRefusalNamesWhatIsWrong) {
    // One triangle in one set is enough to build, so the case that succeeds must give a map with
    // exactly one region.
    const std::string region = "point a 0 0 0\npoint b 100 0 0\npoint c 0 100 0\nregionset s {\n}\ntriangle s a b c\n";
    const struct {
        const char* name;
        std::string description;
        const char* output;
        const char* folder;  // the packed folder's name below the temporary one, or none
        int status;
        const char* message;  // after the path the case names
        // The path that must stand directly before the message, relative to the temporary folder.
        // These last three fields have defaults, so a case lists them only where it differs.
        const char* named = "in.txt";
        const char* input = "in.txt";
        bool readOnly = false;
    } cases[] = {
        {"empty description", "", "keep.map", nullptr, 1, " is empty; nothing is written"},
        {"blank description", "\n  \n", "keep.map", nullptr, 1, " is empty; nothing is written"},
        {"no region", "point a 0 0 0\nregionset s {\n}\n", "keep.map", nullptr, 1,
         " describes no region; nothing is written"},
        {"no region into a missing folder", "point a 0 0 0\n", "made/deeper/out.map", nullptr, 1,
         " describes no region; nothing is written"},
        {"missing folder", region, "made/out.map", "absent", 1, " does not exist", "absent"},
        {"a file as a folder", region, "keep.map", "in.txt", 1, " is a file, not a folder"},
        {"a folder as the description", region, "keep.map", nullptr, 1, " is a folder, not a description", "made",
         "made"},
        {"a folder as the output", region, "made", nullptr, 1, " is a folder, not a map", "made"},
        {"read-only output", region, "keep.map", nullptr, 1, ": Permission denied; it stays as it is", "keep.map",
         "in.txt", true},
        {"output in a missing folder", region, "made/deeper/out.map", nullptr, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("in.txt", c.description);
        dir.Write("keep.map", "KEEP\n");
        const std::filesystem::path keep = dir.File("keep.map");
        if (c.readOnly) std::filesystem::permissions(keep, std::filesystem::perms(0444));
        // Two cases need "made" to exist as a folder beforehand. The comparison is with the whole
        // name, so "made/out.map" does not count and its folder is left for the tool to make or
        // not. The flag also turns off the later check that no such folder appeared.
        const bool folderGiven = c.input == std::string("made") || c.output == std::string("made");
        if (folderGiven) std::filesystem::create_directory(dir.File("made"));
        std::string arguments = dir.File(c.input) + " " + dir.File(c.output);
        if (c.folder) arguments += " " + dir.File(c.folder);
        EXPECT_EQ(RunToolProgram(QEL_MAP_TOOL, dir, arguments), c.status);
        const std::string errors = dir.Read("stderr.txt");
        if (c.status != 0) EXPECT_NE(errors.find(dir.File(c.named) + c.message), std::string::npos) << errors;
        // Checked in each case, also where the output goes elsewhere: the old file must keep its
        // content whatever the tool was told to do.
        EXPECT_EQ(dir.Read("keep.map"), "KEEP\n");
        if (c.readOnly) EXPECT_EQ(std::filesystem::status(keep).permissions(), std::filesystem::perms(0444));
        if (c.status == 0) {
            qelMapData map;
            mapReadReport_t report;
            EXPECT_TRUE(MapFile_ReadDisk(dir.File(c.output).c_str(), map, report)) << report.error.c_str();
            EXPECT_EQ(map.regions.Length(), 1u);
        } else if (!folderGiven) {
            EXPECT_FALSE(std::filesystem::exists(dir.File("made"))) << "a refusal makes no folder";
        }
        EXPECT_EQ(WriterTemporaries(dir.Path()), "");
    }
}

// A build stopped by SIGTERM while it packs the folders: the package's
// temporary is made before the folders are read, and a large file that
// does not compress keeps the tool packing it while the stop comes.
TEST(MapTool, ABuildStoppedBySignalLeavesNoTemporaries) {
    TempDir dir;
    dir.Write("in.txt", "point a 0 0 0\npoint b 100 0 0\npoint c 0 100 0\nregionset s {\n}\ntriangle s a b c\n");
    std::filesystem::create_directory(dir.File("data"));
    std::string noise(64 << 20, '\0');
    uint32 seed = 1;
    // A fixed seed gives the same 67,108,864 bytes on each run. The uint32 arithmetic wraps, and
    // the top byte of the state is used because the low bits of such a generator repeat quickly.
    // The first state is 1015568748, whose top byte is 60.
    for (char& byte : noise) byte = char((seed = seed * 1664525u + 1013904223u) >> 24);
    dir.Write("data/noise.bin", noise);
    const pid_t pid = StartChild({{QEL_MAP_TOOL, dir.File("in.txt"), dir.File("out.map"), dir.File("data")},
                                  {}, "", dir.File("log.txt")});
    ASSERT_GT(pid, 0);
    // Waits until the tool has made its temporary, so that the stop comes in the middle of the
    // work. If the tool ends first, the assertion fails with its log instead of looping for ever.
    while (!HasWriterTemporary(dir.File("out.map"))) {
        int status = 0;
        ASSERT_FALSE(ChildEnded(pid, status)) << dir.Read("log.txt");
        usleep(1000);
    }
    const int status = StopChild(pid, 30000);
    // The tool must have died of SIGTERM itself. Catching the signal, tidying up and exiting with
    // a code would fail here, even with the folder left as expected.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << " " << dir.Read("log.txt");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.map")));
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

}  // namespace demoLevelTest
