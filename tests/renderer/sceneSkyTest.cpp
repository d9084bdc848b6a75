// The sky: its block written, read and written again byte for byte (and as
// the map tool writes it), damaged blocks that keep the layers with a
// warning, the cloud plane's vertices, which layers are drawn and in what
// order, and where the sun spot stands.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "core/chunkArchive.h"
#include "game/levelData/mapData.h"
#include "game/levelData/mapWriter.h"
#include "postProcessPassScene.h"
#include "renderer/batchedVertices.h"
#include "renderer/material.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneSky.h"
#include "support/recordingSystem.h"

namespace sceneSkyTest {

// Checks the sky's stored form and the numbers its drawing uses. Helpers build level archives with
// a filler as block 0 and the sky as block 1; the sky in turn holds the material names in its
// block 0 and the layer records in its block 1. The storage tests load good, empty or damaged
// archives, then look at the layers and the recorded warnings. The rest compare vertices,
// positions and angles with worked numbers.
constexpr const char* LEVEL = "levels/sky.map";

// Every field of every layer different from every other.
void FillDistinctLayers(qelRenderScene& scene) {
    for (int32 i = 0; i < MAX_SKY_LAYERS; i++) {
        sceneSkyLayer_t& layer = scene.SkyLayer(i);
        // A layer uses the ten bytes from base to base + 9, so steps of 12 keep the layers' bytes
        // apart; the largest is 15 x 12 + 9 = 189, which still fits in a byte.
        const uint8 base = static_cast<uint8>(i * 12);
        for (int32 c = 0; c < 4; c++) {
            layer.color1[c] = static_cast<uint8>(base + c);
            layer.color2[c] = static_cast<uint8>(base + 4 + c);
        }
        layer.speedScalar = 0.125f + i;
        layer.tile = 1.5f + i;
        layer.animSpeed = 100 + i;
        layer.heightOffset = 2000.0f + i;
        layer.fadeThroughDistance = 300 + i;
        layer.cameraTrack = 400 + i;
        layer.fadeInTime = 500 + i;
        layer.fadeOutTime = 600 + i;
        layer.opacity = static_cast<uint8>(base + 8);
        layer.flags = static_cast<uint8>(base + 9);
    }
}

// A level archive whose block 1 is the scene's sky.
qelBlockArchive SavedLevel(qelRenderScene& scene) {
    qelBlockArchive level(qelBlockArchive::NEW);
    // The filler takes index 0, so that the sky saved next becomes block 1, the index the tests
    // read.
    level.WriteString("block 0");
    scene.SaveSky(level);
    return level;
}

std::vector<uint8> BlockBytes(qelBlockArchive& archive, int32 block) {
    int32 size = 0;
    const uint8* data = archive.GetBlock(block, &size);
    return data ? std::vector<uint8>(data, data + size) : std::vector<uint8>();
}

qelBlockArchive LevelWithSky(const qelBlockArchive& sky) {
    qelBlockArchive level(qelBlockArchive::NEW);
    level.WriteString("block 0");
    level.AddArchive(sky);
    return level;
}

qelBlockArchive SkyOf(const qelBlockArchive& names, const void* data, int32 size) {
    qelBlockArchive sky(qelBlockArchive::NEW);
    // The order of the two calls is part of the format: the names become block 0, the records
    // block 1.
    sky.AddArchive(names);
    sky.AddBlock(data, size);
    return sky;
}

qelBlockArchive EmptyNames(int32 count) {
    qelBlockArchive names(qelBlockArchive::NEW);
    for (int32 i = 0; i < count; i++) names.WriteTextChunk("");
    return names;
}

qelChunkArchive Records(int32 size, int32 count) { return qelChunkArchive(size, count); }

TEST(SceneSky, SaveLoadSaveGivesTheSameBytesAsTheMapToolWrites) {
    qelRenderScene written;
    FillDistinctLayers(written);
    qelBlockArchive first = SavedLevel(written);

    qelRenderScene read;
    ASSERT_TRUE(read.LoadSky(first, LEVEL));
    qelBlockArchive second = SavedLevel(read);
    EXPECT_EQ(BlockBytes(first, 1), BlockBytes(second, 1));
    // Equal bytes alone would not show a field that saving leaves out, since both blocks would
    // lack it. Values such as 600 + 15 = 615 are therefore checked directly.
    EXPECT_EQ(read.SkyLayer(15).fadeOutTime, 615);
    EXPECT_EQ(read.SkyLayer(7).flags, 7 * 12 + 9);
    EXPECT_EQ(read.SkyLayer(3).color2[3], 3 * 12 + 7);

    qelMapData map;
    map.sky.present = true;
    // The records are written straight over the map's layers, so a layer there must have the size
    // and layout of a stored record.
    for (int32 i = 0; i < MAX_SKY_LAYERS; i++) SceneSky_WriteRecord(written.SkyLayer(i), reinterpret_cast<uint8*>(&map.sky.layers[i]));
    qelBlockArchive mapFile(qelBlockArchive::NEW);
    MapFile_Build(map, mapFile);
    EXPECT_EQ(BlockBytes(mapFile, mapFile::BLOCK_SKY), BlockBytes(first, 1));
}

TEST(SceneSky, AnEmptySkyBlockKeepsTheLayersSilently) {
    qelBlockArchive noBytes(qelBlockArchive::NEW);
    noBytes.WriteString("block 0");
    noBytes.AddBlock("", 0);
    // There are two kinds of empty: a sky archive without blocks, and a block without bytes. Both
    // count as success, and layer 5 keeps its tile of 1.5 + 5 = 6.5.
    for (const qelBlockArchive& level : {LevelWithSky(qelBlockArchive(qelBlockArchive::NEW)), noBytes}) {
        RecordingSystem system;
        qelRenderScene scene;
        FillDistinctLayers(scene);
        ASSERT_TRUE(scene.LoadSky(level, LEVEL));
        EXPECT_EQ(scene.SkyLayer(5).tile, 6.5f);
        EXPECT_TRUE(system.Warnings().empty());
    }
}

// A layer without a material is stored as a list of one chunk of eight zero
// bytes (or as no list at all): both read as the empty name, the layer's
// numbers are read all the same, and saving writes the chunk of zeros.
TEST(SceneSky, ALayerOfEightZeroBytesReadsAsNoMaterial) {
    qelRenderScene written;
    FillDistinctLayers(written);
    qelBlockArchive level = SavedLevel(written);
    qelBlockArchive sky;
    ASSERT_TRUE(level.GetArchive(1, sky));
    qelBlockArchive names;
    ASSERT_TRUE(sky.GetArchive(0, names));
    static const uint8 ZEROS[8] = {};
    qelBlockArchive emptyLists(qelBlockArchive::NEW);
    for (int32 i = 0; i < MAX_SKY_LAYERS; i++) emptyLists.AddBlock(ZEROS, sizeof(ZEROS));
    int32 size = 0;
    const uint8* records = sky.GetBlock(1, &size);
    for (const qelBlockArchive& layerNames : {names, emptyLists}) {
        RecordingSystem system;
        qelRenderScene read;
        ASSERT_TRUE(read.LoadSky(LevelWithSky(SkyOf(layerNames, records, size)), LEVEL));
        EXPECT_TRUE(system.Warnings().empty());
        EXPECT_FALSE(read.SkyLayer(4).material.IsValid());
        EXPECT_EQ(read.SkyLayer(4).fadeInTime, 504);
        qelBlockArchive saved = SavedLevel(read);
        // Whichever form was read, the same bytes are saved, so the bare zeros are turned into a
        // list of one chunk.
        EXPECT_EQ(BlockBytes(level, 1), BlockBytes(saved, 1));
    }
    const std::vector<uint8> layerName = BlockBytes(names, 3);
    // Two little-endian integers come first, a chunk size of 8 and a count of 1; the eight zero
    // bytes of the chunk follow.
    EXPECT_EQ(layerName, (std::vector<uint8>{8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SceneSky, ADamagedSkyBlockKeepsTheLayersAndWarnsNamingTheLevel) {
    const qelChunkArchive good = Records(SKY_LAYER_RECORD_SIZE, MAX_SKY_LAYERS);
    const qelChunkArchive shortRecords = Records(40, MAX_SKY_LAYERS);
    const qelChunkArchive fifteen = Records(SKY_LAYER_RECORD_SIZE, 15);
    auto bytesOf = [](const qelChunkArchive& list) {
        void* data = nullptr;
        int32 size = 0;
        list.GetData(&data, &size);
        const uint8* bytes = static_cast<const uint8*>(data);
        return std::vector<uint8>(bytes, bytes + size);
    };
    // Fifteen good names come first, so that with the bad one the count is the expected sixteen
    // and only the missing zero is wrong.
    qelBlockArchive unterminated = EmptyNames(15);
    // Eight letters fill the block to its 8-byte boundary: no padding zero follows.
    const uint8 noZero[] = {8, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    unterminated.AddBlock(noZero, sizeof(noZero));
    const std::vector<uint8> goodBytes = bytesOf(good);
    // Ten bytes are cut from the end, so the front still describes sixteen records while the last
    // one is incomplete.
    const std::vector<uint8> truncated(goodBytes.begin(), goodBytes.end() - 10);
    struct damage_t {
        const char* what;
        qelBlockArchive sky;
    };
    const std::vector<damage_t> cases = {
        {"fifteen material blocks", SkyOf(EmptyNames(15), goodBytes.data(), static_cast<int32>(goodBytes.size()))},
        {"records of 40 bytes", SkyOf(EmptyNames(16), bytesOf(shortRecords).data(), bytesOf(shortRecords).size())},
        {"fifteen records", SkyOf(EmptyNames(16), bytesOf(fifteen).data(), bytesOf(fifteen).size())},
        {"records cut short", SkyOf(EmptyNames(16), truncated.data(), static_cast<int32>(truncated.size()))},
        {"a name without its zero", SkyOf(unterminated, goodBytes.data(), static_cast<int32>(goodBytes.size()))},
    };
    for (const damage_t& damage : cases) {
        RecordingSystem system;
        qelRenderScene scene;
        FillDistinctLayers(scene);
        // Damage to the sky does not fail the load: the result is true, the layers keep what
        // FillDistinctLayers gave them (tile 6.5, opacity 0 x 12 + 8), and exactly one warning
        // tells of it.
        EXPECT_TRUE(scene.LoadSky(LevelWithSky(damage.sky), LEVEL)) << damage.what;
        EXPECT_EQ(scene.SkyLayer(5).tile, 6.5f) << damage.what;
        EXPECT_EQ(scene.SkyLayer(0).opacity, 8) << damage.what;
        const std::vector<std::string> warnings = system.Warnings();
        ASSERT_EQ(warnings.size(), 1u) << damage.what;
        EXPECT_NE(warnings[0].find(LEVEL), std::string::npos) << warnings[0];
    }
}

// The plane reaches four times its height to each side, but at least 3072: a height of 1000 gives
// 4000, 500 gives 3072 instead of 2000, and 768 lies exactly on the limit. The texture reaches
// halfSize / (1024 x scale) from its centre, so 4000 at a scale of 0.5 gives 7.8125.
TEST(SceneSky, CloudPlanesGrowWithTheirHeightAndFadeToTheirEdges) {
    struct plane_t {
        float heightOffset, tile;
        float z, halfSize, centre, halfExtent;
    };
    const plane_t planes[] = {
        {2000.0f, 1.0f, 1000.0f, 4000.0f, 6.0f, 7.8125f},
        {1000.0f, 1.0f, 500.0f, 3072.0f, 6.0f, 6.0f},
        {1536.0f, 2.0f, 768.0f, 3072.0f, 12.0f, 12.0f},
    };
    for (const plane_t& p : planes) {
        qelBatchedVertices batch;
        SceneSky_AddCloudPlane(batch, 0.5f / p.tile, p.heightOffset * 0.5f, 200, 0.0f);
        ASSERT_EQ(batch.m_drawVertices.Count(), 12u);
        std::vector<uint16> indices;
        for (uint32 i = 0; i < batch.m_indices.Count(); i++) indices.push_back(batch.m_indices[i]);
        EXPECT_EQ(indices, (std::vector<uint16>{2, 1, 0, 3, 4, 5, 6, 7, 8, 11, 10, 9}));
        int centres = 0;
        for (uint32 i = 0; i < 12; i++) {
            const qelBatchedVertex& v = batch.m_drawVertices[i];
            EXPECT_FLOAT_EQ(v.z, p.z);
            // Without yaw the centre is exactly zero, so plain equality finds it. Each of the four
            // triangles has its own copy, at full opacity, while the corners have none.
            if (v.x == 0.0f && v.y == 0.0f) {
                centres++;
                EXPECT_EQ(v.a, 200);
                EXPECT_FLOAT_EQ(v.s, p.centre);
                EXPECT_FLOAT_EQ(v.t, p.centre);
                continue;
            }
            EXPECT_EQ(v.a, 0);
            EXPECT_FLOAT_EQ(std::fabs(v.x), p.halfSize);
            EXPECT_FLOAT_EQ(std::fabs(v.y), p.halfSize);
            EXPECT_FLOAT_EQ(std::fabs(v.s - p.centre), p.halfExtent);
            EXPECT_FLOAT_EQ(std::fabs(v.t - p.centre), p.halfExtent);
        }
        EXPECT_EQ(centres, 4);
    }
}

TEST(SceneSky, APlaneTurnsAgainstTheViewsYaw) {
    qelBatchedVertices batch;
    SceneSky_AddCloudPlane(batch, 0.5f, 1000.0f, 255, qelMath::HALF_PI);
    // A quarter turn back takes the first corner, (-4000, 4000), to
    // (4000, 4000), and its texture corner (6 - T, 6 + T) to (6 + T, 6 + T).
    const qelBatchedVertex& first = batch.m_drawVertices[2];
    EXPECT_NEAR(first.x, 4000.0f, 0.01f);
    EXPECT_NEAR(first.y, 4000.0f, 0.01f);
    EXPECT_NEAR(first.s, 6.0f + 7.8125f, 1e-4f);
    EXPECT_NEAR(first.t, 6.0f + 7.8125f, 1e-4f);
}

// Zero is a valid speed, for a layer that stands still, but not a valid tile, since the plane's
// scale is 0.5 / tile. NaN in the speed or height and an infinite tile are refused as well.
TEST(SceneSky, OnlyLayersWithAPositiveTileAndNoNegativeSpeedAreDrawn) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct numbers_t {
        float speed, tile, height;
        bool drawn;
    };
    const numbers_t cases[] = {
        {0.25f, 2.0f, 2000.0f, true}, {0.0f, 2.0f, 2000.0f, true},  {0.25f, 0.0f, 2000.0f, false},
        {0.25f, -1.0f, 2000.0f, false}, {-0.1f, 2.0f, 2000.0f, false}, {nan, 2.0f, 2000.0f, false},
        {0.25f, inf, 2000.0f, false},  {0.25f, 2.0f, nan, false},
    };
    for (const numbers_t& c : cases) {
        sceneSkyLayer_t layer;
        layer.speedScalar = c.speed;
        layer.tile = c.tile;
        layer.heightOffset = c.height;
        EXPECT_EQ(SceneSky_LayerNumbersDrawable(layer), c.drawn) << c.speed << " " << c.tile << " " << c.height;
    }
}

TEST(SceneSky, TheSunSpotStandsAgainstTheSunAndALittleLower) {
    // The spot lies 11500 units against the sun: -0.6 x 11500 = -6900 in y and 0.8 x 11500 = 9200
    // in z, which is then lowered by 79.872 to 9120.128.
    const qelVec3 origin = SceneSky_SunSpotOrigin(qelVec3(0.0f, 0.0f, 0.0f), qelVec3(0.0f, 0.6f, -0.8f));
    EXPECT_FLOAT_EQ(origin.x, 0.0f);
    EXPECT_FLOAT_EQ(origin.y, -6900.0f);
    EXPECT_NEAR(origin.z, 9120.128f, 1e-3f);
}

TEST(SceneSky, ALevelCameraIsTippedByAHundredthOfADegree) {
    qelRenderView view;
    view.m_pitch = 0.0f;
    // With an identity rotation the result holds the tip alone, so two elements give its angle:
    // 0.01 degrees is 0.00017453 radians.
    view.m_current.rotation = qelMatrix();
    const qelMatrix tipped = qelRenderSceneLocal::SkyModelView(view);
    EXPECT_NEAR(std::atan2(tipped.m[6], tipped.m[5]), 0.00017453292f, 1e-9f);
    view.m_pitch = 0.3f;
    const qelMatrix untouched = qelRenderSceneLocal::SkyModelView(view);
    // A pitch of 0.3 must leave the rotation as it was, to the last bit.
    EXPECT_EQ(std::memcmp(untouched.m, qelMatrix().m, sizeof(untouched.m)), 0);
}

}  // namespace sceneSkyTest
