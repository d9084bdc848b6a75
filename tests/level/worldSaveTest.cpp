// The world's save form with the demo level from the built game.qpf: saved,
// restored into an empty world and saved again to the same bytes; the
// blocks as a reader of the form sees them; what a restored world answers;
// and the saves it refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/chunkArchive.h"
#include "core/memHeap.h"
#include "game/actors/actor.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/regionFlags.h"
#include "level/levelTestSupport.h"

using namespace leveltest;

namespace worldSaveTest {


// Copies by size and not up to a NUL, so zero bytes inside the archive are kept, and the string
// can outlive the archive.
std::string Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

class WorldSave : public PackedDemoLevelTest {
protected:

    // The five-block world archive that Serialize appends.
    static qelBlockArchive SaveWorld() {
        qelBlockArchive out(qelBlockArchive::NEW);
        World().Serialize(out);
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this function
        // has to return an archive.
        EXPECT_EQ(out.GetBlockCount(), 1);
        qelBlockArchive world;
        EXPECT_TRUE(out.GetArchive(0, world));
        // The copy is made while the enclosing archive still exists; that one ends with this
        // function.
        return qelBlockArchive(world);
    }
    // Into an empty world, as the save manager restores it.
    void Restore(const std::string& bytes) {
        World().Unload();
        m_game->RemoveAllGameObjects();
        // Held in the fixture and not in a local, so the buffer the reader was given stays in
        // place after this call returns.
        m_saved = bytes;
        qelBlockArchive reader(m_saved.data(), static_cast<int32>(m_saved.size()));
        World().Deserialize(reader);
    }
    // The demo level loaded and changed as a game changes it.
    void LoadAndChange() {
        ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
        int32 doors = 0;
        for (qelRegion& region : World().m_regions) {
            // The first test applies the same rule to the map file's flags to work out what the
            // save should hold, so a change here has to be made there too.
            if (region.m_flags & RSF_BLOCK) {
                region.m_flags |= RSF_DOOROPENED;
                doors++;
            }
        }
        EXPECT_GT(doors, 0) << "the demo level has doors";
        World().m_regions[0].m_flags |= REGION_AUTOMAP_SEEN;
        World().SetGlobalAmbience(3);
    }
    static void WriteFile(const char* name, const std::string& bytes) {
        std::filesystem::create_directories("test-output");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anyone reads it. Binary mode keeps line-end bytes as they are.
        std::ofstream(std::string("test-output/") + name, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const char* name) {
        // A file that cannot be opened gives an empty string and no error, so callers have to
        // check for that themselves.
        std::ifstream in(std::string("test-output/") + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_saved;
};

TEST_F(WorldSave, DemoLevelSavedRestoredAndSavedAgainGivesTheSameFile) {
    LoadAndChange();
    WriteFile("demo_world_1.sav", Bytes(SaveWorld()));
    Restore(ReadFile("demo_world_1.sav"));
    ASSERT_TRUE(World().m_bLoaded) << Messages();
    WriteFile("demo_world_2.sav", Bytes(SaveWorld()));
    const std::string first = ReadFile("demo_world_1.sav");
    // Two files that both failed to be written would read as two empty strings and compare equal,
    // so the first must be shown to hold something.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, ReadFile("demo_world_2.sav"));

    // Read back as the form describes it, against the map file itself.
    std::string bytes = first;
    // The archive gets a copy, since it takes writable bytes and the text read from disk is const.
    qelBlockArchive world(bytes.data(), static_cast<int32>(bytes.size()));
    ASSERT_TRUE(world.IsValid());
    ASSERT_EQ(world.GetBlockCount(), 5);
    int32 size = 0;
    const char* name = reinterpret_cast<const char*>(world.GetBlock(0, &size));
    EXPECT_STREQ(name, DEMO);
    EXPECT_EQ(size, 16) << "15 characters and the NUL, padded to 8";

    uint8* block = world.GetBlock(1, &size);
    qelChunkArchive points(block, size);
    ASSERT_EQ(points.GetChunkSize(), 16);
    ASSERT_EQ(static_cast<uint32>(points.GetChunkCount()), m_map.points.Length());
    // The points are saved as the map's own 16-byte records in the map's order, so one memcmp over
    // the whole array is enough.
    EXPECT_EQ(std::memcmp(points.GetChunks(), m_map.points.begin(), 16 * m_map.points.Length()), 0);

    block = world.GetBlock(2, &size);
    qelChunkArchive sets(block, size);
    ASSERT_EQ(sets.GetChunkSize(), 96);
    ASSERT_EQ(static_cast<uint32>(sets.GetChunkCount()), m_map.regionSets.Length());
    for (uint32 i = 0; i < m_map.regionSets.Length(); i++) {
        mapRegionSet_t saved;
        // Copied out rather than read through a cast, so nothing depends on how the chunk is
        // aligned, and the argument below can be cleared without touching the archive.
        std::memcpy(&saved, sets.GetChunk(static_cast<int32>(i)), sizeof(saved));
        mapRegionSet_t expected = m_map.regionSets[i];
        saved.args[5] = expected.args[5] = 0;  // a secret set's number
        // Covers 94 of the 96 bytes in a record, so whatever the last two hold does not count.
        EXPECT_EQ(std::memcmp(&saved, &expected, 94), 0) << "set " << i;
    }

    qelBlockArchive regions;
    ASSERT_TRUE(world.GetArchive(3, regions));
    ASSERT_EQ(static_cast<uint32>(regions.GetBlockCount()), m_map.regions.Length());
    int32 bridges = 0;
    for (uint32 i = 0; i < m_map.regions.Length(); i++) {
        qelBlockArchive region;
        ASSERT_TRUE(regions.GetArchive(static_cast<int32>(i), region));
        ASSERT_EQ(region.GetBlockCount(), 12);
        uint8* first = region.GetBlock(0, &size);
        qelChunkArchive record(first, size);
        ASSERT_EQ(record.GetChunkSize(), 18);
        ASSERT_EQ(record.GetChunkCount(), 1);
        // Block 0 keeps the region's record just as the map file has it, while the flags that play
        // changes are stored apart in block 1. That is why this comparison holds even for an
        // opened door.
        EXPECT_EQ(std::memcmp(record.GetChunks(), &m_map.regions[i], 18), 0) << "region " << i;
        uint16 flags;
        std::memcpy(&flags, region.GetBlock(1), 2);
        uint16 expected = m_map.regions[i].flags;
        // Rebuilds what LoadAndChange did, from the map's flags: the opened bit for regions with
        // RSF_BLOCK and the automap bit for region 0. Any other difference is an error of the
        // save.
        if (expected & RSF_BLOCK) expected |= RSF_DOOROPENED;
        if (i == 0) expected |= REGION_AUTOMAP_SEEN;
        EXPECT_EQ(flags, expected) << "region " << i;
        qelBlockArchive bridgeList;
        ASSERT_TRUE(region.GetArchive(11, bridgeList));
        for (int32 b = 0; b < bridgeList.GetBlockCount(); b++) {
            int32 index;
            // Bridges are stored as region indices of four bytes, not as pointers, so each must
            // lie between 0 and the region count less one.
            std::memcpy(&index, bridgeList.GetBlock(b), 4);
            EXPECT_GE(index, 0);
            EXPECT_LT(static_cast<uint32>(index), m_map.regions.Length());
            bridges++;
        }
    }
    EXPECT_GT(bridges, 0) << "the demo level has a bridge";
    int32 ambience;
    std::memcpy(&ambience, world.GetBlock(4), 4);
    EXPECT_EQ(ambience, 3);
}

TEST_F(WorldSave, RestoredWorldAnswersAsAfterTheLoadAndKeepsWhatWasSaved) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    qelRegionSet& secret = World().m_regionSets[0];
    // The 77 is set by hand so that a restore which numbered the secrets anew would not end up
    // with the same value by chance.
    secret.args[qelRegionSet::SECRET_ARG] = 77;
    int32 bridgeless = -1;
    // Stops at the first region without bridges. If there is none the index stays -1, and the
    // check below ends the test before it is used.
    for (uint32 i = 0; i < World().m_regions.Length() && bridgeless < 0; i++) {
        if (World().m_regions[i].m_bridges.Length() == 0) bridgeless = static_cast<int32>(i);
    }
    ASSERT_GE(bridgeless, 0);
    const qelBlockArchive saved = SaveWorld();
    // What a loaded world answers.
    const qelVec3 probes[] = {{0, 0, 0}, {100, 50, 10}, {250, 300, 64}, {512, 512, 128}, {-50, 20, 0}};
    std::vector<int32> regions;
    std::vector<int64> cells;
    for (const qelVec3& p : probes) {
        // Indices and offsets are kept instead of pointers: the restore builds the regions and the
        // grid again, so addresses from before it mean nothing afterwards.
        regions.push_back(World().RegionIndex(World().FindRegionAtPoint(nullptr, p)));
        cells.push_back(World().GetGridCell(p) - World().m_gridBounds.begin());
    }
    const uint32 sections = World().m_gridBounds.Length();
    const bool reject = World().CheckReject(&World().m_regions[0], &World().m_regions[1]);

    Restore(Bytes(saved));
    ASSERT_TRUE(World().m_bLoaded) << Messages();
    EXPECT_EQ(World().m_mapName, qelStr(DEMO));
    EXPECT_EQ(World().m_regionSets[0].args[qelRegionSet::SECRET_ARG], 77) << "kept as saved";
    // This test never sets an ambience, unlike LoadAndChange, so -1 is what went into the save.
    EXPECT_EQ(World().m_ambienceID, -1) << "silent as saved";
    EXPECT_EQ(World().m_regions[static_cast<uint32>(bridgeless)].m_bridges.Length(), 0u);
    EXPECT_EQ(World().m_gridBounds.Length(), sections);
    EXPECT_EQ(World().CheckReject(&World().m_regions[0], &World().m_regions[1]), reject);
    for (size_t i = 0; i < std::size(probes); i++) {
        EXPECT_EQ(World().RegionIndex(World().FindRegionAtPoint(nullptr, probes[i])), regions[i]) << i;
        EXPECT_EQ(World().GetGridCell(probes[i]) - World().m_gridBounds.begin(), cells[i]) << i;
    }
    EXPECT_EQ(Actors().size(), 0u) << "actors come back with the save's game objects";

    // A region without bridges saved an empty archive: the 8 bytes 0, 8.
    qelBlockArchive again = SaveWorld();
    qelBlockArchive regionArchives;
    qelBlockArchive region;
    ASSERT_TRUE(again.GetArchive(3, regionArchives));
    ASSERT_TRUE(regionArchives.GetArchive(bridgeless, region));
    int32 size = 0;
    const int32* block = reinterpret_cast<const int32*>(region.GetBlock(11, &size));
    ASSERT_EQ(size, 8);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 8);
}

TEST_F(WorldSave, RestoreIntoALoadedWorldReplacesWhatItHeld) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const std::string saved = Bytes(SaveWorld());
    const qelRegion* found = World().FindRegionAtPoint(nullptr, qelVec3(100, 50, 10));
    const int32 index = World().RegionIndex(found);
    // Straight into the loaded world, without an unload.
    std::string bytes = saved;
    // The reader works on its own copy, which leaves the saved string untouched for the final
    // comparison.
    qelBlockArchive reader(bytes.data(), static_cast<int32>(bytes.size()));
    World().Deserialize(reader);
    ASSERT_TRUE(World().m_bLoaded) << Messages();
    // A restore that added to the old arrays without clearing them would show twice the map's
    // count here.
    EXPECT_EQ(World().m_regions.Length(), m_map.regions.Length());
    EXPECT_EQ(World().m_points.Length(), m_map.points.Length());
    EXPECT_EQ(World().RegionIndex(World().FindRegionAtPoint(nullptr, qelVec3(100, 50, 10))), index);
    EXPECT_EQ(Bytes(SaveWorld()), saved);
}

TEST_F(WorldSave, MissingMapIsReportedAndTheWorldIsNotLoaded) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    // The name is changed before saving, so the save itself is well formed and just names a map
    // that has no file. The regions are therefore read before the failure, and they stay, unlike
    // after the damaged saves below.
    World().m_mapName = "levels/gone.map";
    const qelBlockArchive saved = SaveWorld();
    Restore(Bytes(saved));
    EXPECT_FALSE(World().m_bLoaded);
    EXPECT_NE(Messages().find("qelWorldLocal::Deserialize - levels/gone.map not found\n"), std::string::npos)
        << Messages();
    EXPECT_EQ(World().m_regions.Length(), m_map.regions.Length()) << "the saved regions stay";
}

// The world block rebuilt with one block replaced by the given bytes.
std::string Replaced(const std::string& world, int32 block, const std::function<void(qelBlockArchive&)>& add) {
    std::string bytes = world;
    qelBlockArchive in(bytes.data(), static_cast<int32>(bytes.size()));
    qelBlockArchive out(qelBlockArchive::NEW);
    // Blocks are copied in order and the callback takes the place of the one left out. It must add
    // exactly one block, or those after it would move to other numbers.
    for (int32 b = 0; b < in.GetBlockCount(); b++) {
        if (b == block) {
            add(out);
        } else {
            out.AddBlockFrom(in, b);
        }
    }
    return Bytes(out);
}

// Region 0's archive with one block replaced, inside the region list.
std::string RegionReplaced(const std::string& world, int32 regionBlock, const std::function<void(qelBlockArchive&)>& add) {
    std::string bytes = world;
    qelBlockArchive in(bytes.data(), static_cast<int32>(bytes.size()));
    qelBlockArchive regions;
    qelBlockArchive region0;
    EXPECT_TRUE(in.GetArchive(3, regions));
    EXPECT_TRUE(regions.GetArchive(0, region0));
    // Rebuilds from the inside out: first region 0 with its new block, then the list with that
    // region in front and the others from 1 on, and last the world around block 3.
    qelBlockArchive newRegion(qelBlockArchive::NEW);
    for (int32 b = 0; b < region0.GetBlockCount(); b++) {
        if (b == regionBlock) {
            add(newRegion);
        } else {
            newRegion.AddBlockFrom(region0, b);
        }
    }
    qelBlockArchive newRegions(qelBlockArchive::NEW);
    newRegions.AddArchive(newRegion);
    for (int32 r = 1; r < regions.GetBlockCount(); r++) newRegions.AddBlockFrom(regions, r);
    // Capturing by reference is fine here because Replaced calls the function before it returns,
    // while newRegions still exists.
    return Replaced(world, 3, [&](qelBlockArchive& out) { out.AddArchive(newRegions); });
}

// A block of the text's characters, with or without the NUL.
std::function<void(qelBlockArchive&)> Text(const char* text, bool withNul) {
    // The lambda copies the pointer and not the characters, so the text must live as long as the
    // function does; the callers pass literals. "1234567" with its NUL makes 8 bytes, half of one
    // 16-byte point.
    return [=](qelBlockArchive& out) { out.AddBlock(text, static_cast<int32>(std::strlen(text) + (withNul ? 1 : 0))); };
}

TEST_F(WorldSave, DamagedSavesFailWithTheirBlockAndLeaveAnEmptyWorld) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const std::string good = Bytes(SaveWorld());
    // Each case puts one field out of range and gives the other two values that pass: (500, 0, -1)
    // fails on the set, (0, 9999, -1) on the point and (0, 1, 3000) on the link.
    const auto regionRecord = [](int16 setId, int16 point, int16 link) {
        return [=](qelBlockArchive& out) {
            mapRegion_t record;
            record.region_id = setId;
            record.points[1] = point;
            record.links[2] = link;
            qelChunkArchive list(sizeof(mapRegion_t), 1);
            std::memcpy(list.GetChunks(), &record, sizeof(record));
            out.AddChunkList(list);
        };
    };
    // The list of cases uses 56 as an index past the end. That holds only while the demo level has
    // no more than 56 regions; a larger level would make it valid and break the case.
    const auto bridge = [](int32 index) {
        return [=](qelBlockArchive& out) {
            qelBlockArchive list(qelBlockArchive::NEW);
            list.Write(index);
            out.AddArchive(list);
        };
    };
    // Writes a lone 4-byte integer, less than the block it replaces should hold.
    const auto shortBlock = [](qelBlockArchive& out) { out.Write(int32{0}); };
    // Each damaged save and a piece of its message.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not an archive", std::string(16, '\x7f'), "missing blocks"},
        {"name without NUL", Replaced(good, 0, Text("levels/demo.mapxxxxxxxxx", false)), "block 0"},
        {"name climbing out", Replaced(good, 0, Text("../demo.map", true)), "block 0"},
        {"absolute name", Replaced(good, 0, Text("/etc/demo.map", true)), "block 0"},
        {"points of 8 bytes", Replaced(good, 1, Text("1234567", true)), "block 1"},
        {"region set past the sets", RegionReplaced(good, 0, regionRecord(500, 0, -1)), "region set 500"},
        {"point past the points", RegionReplaced(good, 0, regionRecord(0, 9999, -1)), "point 9999"},
        {"neighbour past the regions", RegionReplaced(good, 0, regionRecord(0, 1, 3000)), "links region 3000"},
        {"bridge past the regions", RegionReplaced(good, 11, bridge(56)), "bridge region 56"},
        {"negative bridge", RegionReplaced(good, 11, bridge(-1)), "bridge region -1"},
        {"short edge", RegionReplaced(good, 3, shortBlock), "block 3: region 0: block 3"},
        {"short bounds", RegionReplaced(good, 10, shortBlock), "block 10"},
        {"regions of no bytes", Replaced(good, 3, [](qelBlockArchive& out) {
             qelBlockArchive empty(qelBlockArchive::NEW);
             const char none = 0;
             // A thousand blocks of no length: the region count looks large while there is no data
             // behind it. The size is 0, so only the address of none is passed and its value is
             // not used.
             for (int32 r = 0; r < 1000; r++) empty.AddBlock(&none, 0);
             out.AddArchive(empty);
         }), "1000 regions cannot fit"},
    };
    // EXPECT is used throughout, with the case's name, so that one failing case does not hide the
    // ones after it.
    for (const auto& c : cases) {
        // Messages from the previous case would otherwise satisfy the searches below.
        m_game->Messages().Clear();
        Restore(c.bytes);
        EXPECT_FALSE(World().m_bLoaded) << c.name;
        EXPECT_EQ(World().m_regions.Length(), 0u) << c.name;
        // Matters most for the damaged regions: their points in block 1 are sound, yet none may
        // remain once the save has been refused.
        EXPECT_EQ(World().m_points.Length(), 0u) << c.name;
        EXPECT_NE(Messages().find("qelWorldLocal::Deserialize - "), std::string::npos) << c.name;
        EXPECT_NE(Messages().find(c.message), std::string::npos) << c.name << ": " << Messages();
    }
}

}  // namespace worldSaveTest
