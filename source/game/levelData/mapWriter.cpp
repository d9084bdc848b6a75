/*
 * Turns a filled map record into the nested block archive of a level file, writes such an archive
 * to disk and deflates lightmap pages. The build function starts a fresh archive and appends one
 * top-level block after another, with no index stored beside them, so the order of the calls is
 * the file format. The helpers follow one pattern: build a local archive or chunk list, fill it,
 * then append it to the archive passed in. Optional parts still append an empty block or a run of
 * zero bytes, so that later entries keep their position.
 */
#include "game/levelData/mapWriter.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "core/chunkArchive.h"
#include "system/outputFile.h"

namespace {

// An empty cell, an empty chunk list and a sky layer without material are
// all eight zero bytes.
const uint8 ZERO_BYTES[8] = {};

// Copies the elements byte for byte, so T must be a plain record whose memory layout is the file's
// layout. An empty array yields a default chunk archive, which carries no element size from here.
template <typename T>
qelChunkArchive ChunkListOf(const qelArray<T>& elements) {
    const int32 count = static_cast<int32>(elements.Length());
    if (count == 0) return qelChunkArchive();
    qelChunkArchive list(static_cast<int32>(sizeof(T)), count);
    std::memcpy(list.GetChunks(), elements.begin(), sizeof(T) * static_cast<size_t>(count));
    return list;
}

// Unlike the template above, a count of zero with a nonzero element size still builds a list of
// that size. Only an element size of zero gives the default archive. The caller must supply at
// least elementSize * count readable bytes; the product is taken in size_t so that it does not
// overflow int32.
qelChunkArchive ChunkListOfBytes(const void* bytes, int32 elementSize, int32 count) {
    if (elementSize == 0) return qelChunkArchive();
    qelChunkArchive list(elementSize, count);
    if (count > 0) std::memcpy(list.GetChunks(), bytes, static_cast<size_t>(elementSize) * static_cast<size_t>(count));
    return list;
}

// Every layer gets an entry, even one without material, because names and layer records are
// matched by position.
void AddSkyLayerName(qelBlockArchive& names, const qelStr& material) {
    if (material.Length() == 0) {
        qelChunkArchive empty;
        empty.AddChunk(ZERO_BYTES, sizeof(ZERO_BYTES));
        names.AddChunkList(empty);
        return;
    }
    names.WriteTextChunk(material.c_str());
}

// The path the caller chose, never the temporary one, with the system's reason.
bool CannotWrite(const char* path, int32 reason, qelStr& error) {
    error = qelStr::Format("cannot write %s: %s", path, Sys_FailureText(reason));
    return false;
}

}  // namespace

void MapFile_AddSky(const mapSky_t& sky, qelBlockArchive& out) {
    qelBlockArchive block(qelBlockArchive::NEW);
    if (sky.present) {
        qelBlockArchive names(qelBlockArchive::NEW);
        for (const qelStr& material : sky.materials) AddSkyLayerName(names, material);
        block.AddArchive(names);
        // The layer records are written as the full fixed array, 16 * 44 = 704 bytes, however many
        // names were added above.
        block.AddChunkList(ChunkListOfBytes(sky.layers, sizeof(mapSkyLayer_t), mapFile::MAX_SKY_LAYERS));
    }
    // Appended even when the sky is absent, since the geometry must stay at index 2.
    out.AddArchive(block);
}

namespace {

void AddGeometry(const qelMapData& map, qelBlockArchive& out) {
    qelBlockArchive block(qelBlockArchive::NEW);
    block.AddChunkList(ChunkListOf(map.points));
    block.AddChunkList(ChunkListOf(map.regionSets));
    block.AddChunkList(ChunkListOf(map.regions));
    out.AddArchive(block);
}

void AddGridBounds(const qelMapData& map, qelBlockArchive& out) {
    qelBlockArchive block(qelBlockArchive::NEW);
    qelChunkArchive counts;
    counts.AddChunk(&map.columns, sizeof(int16));
    counts.AddChunk(&map.rows, sizeof(int16));
    block.AddChunkList(counts);
    // Each cell takes two floats, so 12 floats in cellMins give 6 elements of 8 bytes. The same
    // count is used for cellMaxs, which must therefore hold at least as many floats.
    const int32 cells = static_cast<int32>(map.cellMins.Length() / 2);
    block.AddChunkList(ChunkListOfBytes(map.cellMins.begin(), 2 * sizeof(float), cells));
    block.AddChunkList(ChunkListOfBytes(map.cellMaxs.begin(), 2 * sizeof(float), cells));
    out.AddArchive(block);
}

// A cell with placements becomes an archive of two parallel lists, where record i and mesh name i
// describe the same placement. A cell without any still takes up one block, so a section's index
// in the file equals its index in the map.
void AddSection(const mapGridSection_t& section, qelBlockArchive& out) {
    if (section.placements.Length() == 0) {
        out.AddBlock(ZERO_BYTES, sizeof(ZERO_BYTES));
        return;
    }
    qelChunkArchive records;
    qelBlockArchive names(qelBlockArchive::NEW);
    for (const mapPlacementEntry_t& placement : section.placements) {
        records.AddChunk(&placement.record, sizeof(mapStaticMesh_t));
        names.WriteTextChunk(placement.meshName.c_str());
    }
    qelBlockArchive cell(qelBlockArchive::NEW);
    cell.AddChunkList(records);
    cell.AddArchive(names);
    out.AddArchive(cell);
}

void AddGridSections(const qelMapData& map, qelBlockArchive& out) {
    qelBlockArchive block(qelBlockArchive::NEW);
    for (const mapGridSection_t& section : map.sections) AddSection(section, block);
    out.AddArchive(block);
}

void AddComponent(const mapComponentEntry_t& component, qelBlockArchive& out) {
    qelBlockArchive entry(qelBlockArchive::NEW);
    entry.WriteTextChunk(component.className.c_str());
    // The flag, not the length of the list, decides whether the archive is written: a component
    // with an empty property list stays distinct from one with no list at all.
    if (component.hasProperties) {
        qelBlockArchive properties(qelBlockArchive::NEW);
        for (const qelStr& text : component.properties) properties.WriteTextChunk(text.c_str());
        entry.AddArchive(properties);
    }
    out.AddArchive(entry);
}

void AddActor(const mapActorEntry_t& actor, qelBlockArchive& out) {
    qelBlockArchive entry(qelBlockArchive::NEW);
    qelChunkArchive header;
    header.AddChunk(&actor.header, sizeof(mapActor_t));
    entry.AddChunkList(header);
    // As with properties, an actor with an empty component list gets an empty archive, while one
    // without a list has the header alone.
    if (actor.hasComponentList) {
        qelBlockArchive components(qelBlockArchive::NEW);
        for (const mapComponentEntry_t& component : actor.components) AddComponent(component, components);
        entry.AddArchive(components);
    }
    out.AddArchive(entry);
}

void AddActors(const qelMapData& map, qelBlockArchive& out) {
    qelBlockArchive block(qelBlockArchive::NEW);
    for (const mapActorEntry_t& actor : map.actors) AddActor(actor, block);
    out.AddArchive(block);
}

void AddBitTable(const mapBitTable_t& table, qelBlockArchive& out) {
    out.AddChunkList(ChunkListOfBytes(table.bytes.begin(), table.rowBytes, table.rowCount));
}

// Writes three parallel lists: page number, vertex list and index list number i all belong to
// lookup i. A lookup without vertices or indices still adds an empty list, which keeps the three
// in step.
void AddLightmapSection(const mapLightmapSection_t& section, qelBlockArchive& out) {
    qelChunkArchive pages;
    qelBlockArchive vertices(qelBlockArchive::NEW);
    qelBlockArchive triangles(qelBlockArchive::NEW);
    for (const mapLightmapLookup_t& lookup : section.lookups) {
        pages.AddChunk(&lookup.page, sizeof(int32));
        vertices.AddChunkList(ChunkListOf(lookup.vertices));
        triangles.AddChunkList(ChunkListOf(lookup.indices));
    }
    qelBlockArchive entry(qelBlockArchive::NEW);
    entry.AddChunkList(pages);
    entry.AddArchive(vertices);
    entry.AddArchive(triangles);
    out.AddArchive(entry);
}

}  // namespace

// Replaces whatever out held and does not append itself to a parent, unlike the sky function; the
// caller adds the result as a block.
void MapFile_BuildLightmaps(const mapLightmaps_t& lightmaps, qelBlockArchive& out) {
    out = qelBlockArchive(qelBlockArchive::NEW);
    if (!lightmaps.present) return;
    qelBlockArchive sections(qelBlockArchive::NEW);
    for (const mapLightmapSection_t& section : lightmaps.sections) AddLightmapSection(section, sections);
    qelBlockArchive pages(qelBlockArchive::NEW);
    for (const qelArray<uint8>& page : lightmaps.compressedPages) {
        pages.AddBlock(page.begin(), static_cast<int32>(page.Length()));
    }
    out.AddArchive(sections);
    out.AddArchive(pages);
}

// Properties are a flat run of texts, key then value. The test on i + 1 drops a last key without a
// value: five texts give two pairs, and an empty list gives an empty dictionary.
qelSharedPtr<qelDict> MapData_PropertyDictionary(const mapComponentEntry_t& component) {
    qelSharedPtr<qelDict> dict(new qelDict);
    for (uint32 i = 0; i + 1 < component.properties.Length(); i += 2) {
        dict->Set(component.properties[i].c_str(), component.properties[i + 1].c_str());
    }
    return dict;
}

// Adds after the bytes already in out, so a caller that wants only the new bytes has to clear it
// first, as the page compressor does.
void MapData_AppendBytes(qelArray<uint8>& out, const void* bytes, int32 count) {
    const uint8* source = static_cast<const uint8*>(bytes);
    out.Resize(out.Length() + static_cast<uint32>(count) + 1);
    for (int32 i = 0; i < count; i++) *out.PushNew() = source[i];
}

// Each call below appends exactly one top-level block, from index 0 to 8. Leaving one out or
// swapping two would shift blocks to indices where readers expect other data.
void MapFile_Build(const qelMapData& map, qelBlockArchive& out) {
    out = qelBlockArchive(qelBlockArchive::NEW);
    out.Write(mapFile::FORMAT_VALUE);
    MapFile_AddSky(map.sky, out);
    AddGeometry(map, out);
    AddGridBounds(map, out);
    AddGridSections(map, out);
    AddActors(map, out);
    AddBitTable(map.visibility, out);
    qelBlockArchive lightmaps;
    MapFile_BuildLightmaps(map.lightmaps, lightmaps);
    out.AddArchive(lightmaps);
    AddBitTable(map.reject, out);
}

bool MapFile_WriteArchive(const qelBlockArchive& archive, const char* path, qelStr& error) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    // An archive is never empty: a size of none is a failure, not a map.
    if (size <= 0) return CannotWrite(path, EIO, error);
    // The callback writes to the path it is handed, which need not be the final one. Zero means
    // success; any other value is the system's reason and goes into the error text.
    const int32 failure = Sys_ReplaceFile(path, [data, size](const char* written) {
        return Sys_WriteBytes(written, data, static_cast<size_t>(size));
    }, outputSync_t::TO_DISK);
    return failure == 0 || CannotWrite(path, failure, error);
}

// The caller must pass a full page of 2048 * 2048 * 4 = 16777216 bytes. On failure out keeps its
// former content, because it is cleared only once the stream is complete.
bool MapFile_CompressLightmapPage(const uint8* pixels, qelArray<uint8>& out) {
    // Zeroed fields make zlib use its default allocator; they must be set before the init call.
    z_stream stream{};
    // Negative window bits: a raw deflate stream without the zlib header;
    // the most memory and the highest level for the smallest page.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const uLong bound = compressBound(mapFile::LIGHTMAP_PAGE_BYTES);
    qelArray<uint8> buffer;
    buffer.Resize(static_cast<uint32>(bound) + 1);
    stream.next_in = const_cast<Bytef*>(pixels);
    stream.avail_in = mapFile::LIGHTMAP_PAGE_BYTES;
    stream.next_out = buffer.begin();
    stream.avail_out = static_cast<uInt>(bound);
    // The whole page is given in one call, so only Z_STREAM_END means that everything was
    // compressed and flushed. Running out of output space returns another code and fails the page
    // instead of storing a cut stream.
    const int result = deflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return false;
    out.Clear();
    MapData_AppendBytes(out, buffer.begin(), static_cast<int32>(produced));
    return true;
}
