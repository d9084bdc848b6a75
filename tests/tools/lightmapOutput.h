#pragma once
// Reading a baked map the way the renderer does: block 7 through the
// checking reader, each page inflated by zlib alone, and the page pixel
// under a world point found through the lookups' triangles; and the pages'
// pictures read by libpng alone. Also a map on disk baked in place.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/levelData/mapDisk.h"
#include "game/levelData/mapRecords.h"
#include "tools/lightmap/lightmap.h"

namespace lightmapoutput {

// The builder's block 7 put into the map at the path.
inline bool ReplaceLightmapBlock(const qelLightmapBuilder& builder, const std::string& path, qelStr& error) {
    qelBlockArchive block;
    builder.WriteLightmapBlock(block);
    void* data = nullptr;
    int32 size = 0;
    block.GetData(&data, &size);
    return MapFile_ReplaceBlock(path.c_str(), mapFile::BLOCK_LIGHTMAPS, data, size, error);
}

// The map at the path baked as "buildlightmap" bakes it, its block 7
// replaced, and read back.
inline qelMapData BakeInPlace(const std::string& path) {
    qelLightmapBuilder builder(path.c_str());
    EXPECT_TRUE(builder.IsLoaded()) << builder.LoadError().c_str();
    builder.LoadLights(builder.Map());
    Lightmap_RunJobs(&builder);
    qelStr error;
    EXPECT_TRUE(ReplaceLightmapBlock(builder, path, error)) << error.c_str();
    qelMapData read;
    mapReadReport_t report;
    EXPECT_TRUE(MapFile_ReadDisk(path.c_str(), read, report)) << report.error.c_str();
    return read;
}

inline std::vector<uint8> Inflate(const qelArray<uint8>& compressed) {
    std::vector<uint8> pixels(mapFile::LIGHTMAP_PAGE_BYTES);
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return {};
    stream.next_in = const_cast<Bytef*>(compressed.begin());
    stream.avail_in = compressed.Length();
    stream.next_out = pixels.data();
    stream.avail_out = static_cast<uInt>(pixels.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END && stream.total_out == pixels.size() ? pixels : std::vector<uint8>();
}

struct texelHit_t {
    int32 page;
    int32 column, row;
};

// Every drawn lightmap triangle facing up over (x, y) whose plane lies
// within a unit of height z there, with the page texel it samples.
inline std::vector<texelHit_t> TexelsUnder(const qelMapData& map, float x, float y, float z) {
    std::vector<texelHit_t> hits;
    for (const mapLightmapSection_t& section : map.lightmaps.sections) {
        for (const mapLightmapLookup_t& lookup : section.lookups) {
            for (uint32 i = 0; i + 2 < lookup.indices.Length(); i += 3) {
                const mapLightmapVertex_t& a = lookup.vertices[lookup.indices[i]];
                const mapLightmapVertex_t& b = lookup.vertices[lookup.indices[i + 1]];
                const mapLightmapVertex_t& c = lookup.vertices[lookup.indices[i + 2]];
                const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
                if (area <= 0.0f) continue;  // seen from below or edge on
                const float wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
                const float wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
                const float wa = 1.0f - wb - wc;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                if (std::fabs(wa * a.z + wb * b.z + wc * c.z - z) > 1.0f) continue;
                const float s = wa * a.s + wb * b.s + wc * c.s;
                const float t = wa * a.t + wb * b.t + wc * c.t;
                hits.push_back({lookup.page, static_cast<int32>(std::floor(s * 2048.0f)),
                                static_cast<int32>(std::floor(t * 2048.0f))});
            }
        }
    }
    return hits;
}

// A PNG file's pixels as RGBA rows, top first, read by libpng alone; empty
// when it cannot be read.
inline std::vector<uint8> ReadPNG(const std::string& path, png_uint_32& width, png_uint_32& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    width = image.width;
    height = image.height;
    std::vector<uint8> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

inline const uint8* Pixel(const std::vector<uint8>& page, const texelHit_t& hit) {
    return page.data() + (static_cast<size_t>(hit.row) * 2048 + static_cast<size_t>(hit.column)) * 4;
}

}  // namespace lightmapoutput
