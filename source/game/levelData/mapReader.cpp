/*
 * Reads a map archive held in memory into qelMapData and refuses it at the first thing that does
 * not hold. Small helpers open nested archives, chunk lists and strings with bounds checks, and
 * one reader per block builds on them. MapFile_Read runs those readers in a fixed order, because
 * later ones lean on earlier results: regions need points and sets, sections and lightmaps need
 * the grid size, and the bit tables compare their rows with the region count. Errors end the read,
 * while notes in the report let it succeed. The count and find functions open just the blocks they
 * need.
 */
#include "game/levelData/mapReader.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "core/chunkArchive.h"
#include "game/levelData/mapBuild.h"

namespace {

// Copied byte by byte because an integer inside a file buffer need not be aligned.
int32 LoadInt32(const uint8* bytes) {
    int32 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// A block that should hold a nested archive. An archive with no blocks may
// also be stored as eight zero bytes (an empty cell, an empty sky).
bool NestedArchive(qelBlockArchive& parent, int32 index, qelBlockArchive& out, const char* what, qelStr& error) {
    if (index < 0 || index >= parent.GetBlockCount()) {
        error = qelStr::Format("%s is missing", what);
        return false;
    }
    int32 size = 0;
    uint8* data = parent.GetBlock(index, &size);
    // Only the first four bytes, the block count, are compared with zero. The size test comes
    // first, so those bytes are known to be there.
    if (size == 8 && LoadInt32(data) == 0) {
        out = qelBlockArchive();
        return true;
    }
    // Opened under a local name first, so out changes only when the archive is valid.
    qelBlockArchive view(data, size);
    if (!view.IsValid()) {
        error = qelStr::Format("%s is not an archive: %s", what, view.GetError());
        return false;
    }
    out = std::move(view);
    return true;
}

// Works like NestedArchive for a list of equal-sized elements, but has no short form for an empty
// one: the block must be a valid chunk list even when it holds no elements.
bool ChunkList(qelBlockArchive& parent, int32 index, qelChunkArchive& out, const char* what, qelStr& error) {
    if (index < 0 || index >= parent.GetBlockCount()) {
        error = qelStr::Format("%s is missing", what);
        return false;
    }
    int32 size = 0;
    uint8* data = parent.GetBlock(index, &size);
    qelChunkArchive view(data, size);
    if (!view.IsValid()) {
        error = qelStr::Format("%s is not a chunk list: %s", what, view.GetError());
        return false;
    }
    out = view;
    return true;
}

// A list whose elements are at least minSize bytes (or exactly that size when
// exact is set); an empty list passes.
bool CheckElementSize(qelChunkArchive& list, int32 minSize, bool exact, const char* what, qelStr& error) {
    const int32 size = list.GetChunkSize();
    // Comes before the size test, since the element size of a list without elements does not
    // matter.
    if (list.GetChunkCount() == 0) return true;
    if (size < minSize || (exact && size != minSize)) {
        error = qelStr::Format("%s has elements of %d bytes, not %s%d", what, size, exact ? "" : "at least ", minSize);
        return false;
    }
    return true;
}

// Copies element i into a zeroed record: a longer element gives its leading
// bytes, a shorter one (allowed only down to the used bytes) leaves the rest 0.
template <typename T>
T ElementAt(qelChunkArchive& list, int32 i) {
    T record{};
    const int32 size = list.GetChunkSize();
    // The caller keeps i below the chunk count and has checked the element size. The product is
    // taken in 64 bits, as size times i may not fit in 32.
    const uint8* element = list.GetChunks() + static_cast<int64>(size) * i;
    std::memcpy(static_cast<void*>(&record), element, static_cast<size_t>(size < int32(sizeof(T)) ? size : sizeof(T)));
    return record;
}

// A string: a chunk list of one element holding the characters and a NUL
// (an empty list reads as the empty name).
bool TextChunk(qelBlockArchive& parent, int32 index, qelStr& out, const char* what, qelStr& error) {
    qelChunkArchive list;
    if (!ChunkList(parent, index, list, what, error)) return false;
    if (list.GetChunkCount() == 0) {
        out = "";
        return true;
    }
    const int32 size = list.GetChunkSize();
    const uint8* text = list.GetChunks();
    // The search for the NUL stays within the element, and it must succeed before the assignment
    // below, which reads up to the NUL. Characters after the first NUL are dropped.
    if (list.GetChunkCount() != 1 || std::memchr(text, 0, static_cast<size_t>(size)) == nullptr) {
        error = qelStr::Format("%s is not a string with its NUL", what);
        return false;
    }
    out = reinterpret_cast<const char*>(text);
    return true;
}

// Infinities fail here as well as NaNs. The values must lie next to each other in memory, since
// callers pass the address of a record's first float and a count.
bool AllFinite(const float* values, int32 count) {
    for (int32 i = 0; i < count; i++) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

bool InRange(int32 index, int32 count) { return index >= 0 && index < count; }

// A new element, reset: a cleared array hands back its old slots.
template <typename T>
T* PushFresh(qelArray<T>& array) {
    T* slot = array.PushNew();
    *slot = T();
    return slot;
}

// Room for a list's elements up front: growing by the array's step would copy
// a large level's lists over and over. The count is the checked list's own.
template <typename T>
void ClearFor(qelArray<T>& array, int32 count) {
    array.Clear();
    if (array.Size() < static_cast<uint32>(count) + 1) array.Resize(static_cast<uint32>(count) + 1);
}

// Block 0 names a material for each layer and block 1 holds the layer records; entry i of both
// describes layer i. A failure can leave out partly filled, so the caller must go by the result.
bool ReadSkyLayers(qelBlockArchive& sky, mapSky_t& out, qelStr& error) {
    qelBlockArchive names;
    if (!NestedArchive(sky, 0, names, "il_materials", error)) return false;
    // The count has to match exactly, because the loops below run over a fixed number of layers
    // without asking again.
    if (names.GetBlockCount() != mapFile::MAX_SKY_LAYERS) {
        error = qelStr::Format("il_materials holds %d layers, not %d", names.GetBlockCount(), mapFile::MAX_SKY_LAYERS);
        return false;
    }
    for (int32 i = 0; i < mapFile::MAX_SKY_LAYERS; i++) {
        if (!TextChunk(names, i, out.materials[i], qelStr::Format("sky layer %d's material", i), error)) return false;
    }
    qelChunkArchive layers;
    if (!ChunkList(sky, 1, layers, "dl_skyData", error)) return false;
    if (layers.GetChunkCount() != mapFile::MAX_SKY_LAYERS) {
        error = qelStr::Format("dl_skyData holds %d layers, not %d", layers.GetChunkCount(), mapFile::MAX_SKY_LAYERS);
        return false;
    }
    // Longer elements are accepted and ElementAt takes their leading bytes; shorter ones are
    // refused.
    if (!CheckElementSize(layers, sizeof(mapSkyLayer_t), false, "dl_skyData", error)) return false;
    for (int32 i = 0; i < mapFile::MAX_SKY_LAYERS; i++) out.layers[i] = ElementAt<mapSkyLayer_t>(layers, i);
    return true;
}

// Opens one of the three lists in the geometry block: 0 for points, 1 for region sets, 2 for
// regions. Unlike other lists, none of these may be empty. The minimum size is the caller's, so a
// record with unused trailing bytes can be accepted without them.
bool GeometryList(qelBlockArchive& file, int32 index, qelChunkArchive& out, const char* what, int32 minSize,
                  qelStr& error) {
    qelBlockArchive geometry;
    if (!NestedArchive(file, mapFile::BLOCK_GEOMETRY, geometry, "the geometry block", error)) return false;
    if (!ChunkList(geometry, index, out, what, error)) return false;
    if (out.GetChunkCount() == 0) {
        error = qelStr::Format("%s is empty", what);
        return false;
    }
    return CheckElementSize(out, minSize, false, what, error);
}

// Checks one region against lists that must already be complete: the sets, the points and all
// regions, since a link may name a region further on. Later code indexes with these numbers
// without testing them again.
bool CheckRegion(const mapRegion_t& region, int32 index, const qelMapData& map, qelStr& error) {
    const int32 regionCount = static_cast<int32>(map.regions.Length());
    if (!InRange(region.region_id, static_cast<int32>(map.regionSets.Length()))) {
        error = qelStr::Format("region %d names region set %d of %u", index, region.region_id, map.regionSets.Length());
        return false;
    }
    for (int32 v = 0; v < 3; v++) {
        if (!InRange(region.points[v], static_cast<int32>(map.points.Length()))) {
            error = qelStr::Format("region %d names point %d of %u", index, region.points[v], map.points.Length());
            return false;
        }
        // A link of -1 marks an edge without a neighbour. Any other value must name a region: with
        // 10 regions, 9 passes, while 10 and -2 are refused.
        if (region.links[v] != -1 && !InRange(region.links[v], regionCount)) {
            error = qelStr::Format("region %d links edge %d to region %d of %d", index, v, region.links[v], regionCount);
            return false;
        }
    }
    const qelArray<mapPoint_t>& points = map.points;
    // Indexes the points directly, so it may be called only after the loop above has checked all
    // three numbers.
    const auto at = [&](int32 v) -> const mapPoint_t& { return points[static_cast<uint32>(region.points[v])]; };
    if (!MapBuild_CounterClockwise(at(0), at(1), at(2))) {
        error = qelStr::Format("region %d (points %d %d %d) does not run counter-clockwise seen from above, or has no area",
                               index, region.points[0], region.points[1], region.points[2]);
        return false;
    }
    return true;
}

// Block 0 holds the records and block 1 one mesh name for each, paired by position. That is why
// the counts must agree before the loop: name i is read for record i.
bool ReadPlacements(qelBlockArchive& cell, int32 cellIndex, mapGridSection_t& out, qelStr& error) {
    qelChunkArchive records;
    const char* what = qelStr::Format("cell %d's placements", cellIndex);
    if (!ChunkList(cell, 0, records, what, error)) return false;
    if (!CheckElementSize(records, sizeof(mapStaticMesh_t), false, what, error)) return false;
    qelBlockArchive names;
    if (!NestedArchive(cell, 1, names, qelStr::Format("cell %d's mesh names", cellIndex), error)) return false;
    const int32 count = records.GetChunkCount();
    if (names.GetBlockCount() != count) {
        error = qelStr::Format("cell %d has %d placements and %d mesh names", cellIndex, count, names.GetBlockCount());
        return false;
    }
    for (int32 i = 0; i < count; i++) {
        mapPlacementEntry_t* placement = PushFresh(out.placements);
        placement->record = ElementAt<mapStaticMesh_t>(records, i);
        const mapStaticMesh_t& r = placement->record;
        // Fifteen floats are checked from origin.x on and four from collisionWidth on, in one
        // sweep each. This relies on the order of the fields in mapStaticMesh_t: a field moved or
        // inserted there changes what is checked here.
        if (!AllFinite(&r.origin.x, 15) || !AllFinite(&r.collisionWidth, 4)) {
            error = qelStr::Format("cell %d's placement %d holds a value that is not a number", cellIndex, i);
            return false;
        }
        if (!TextChunk(names, i, placement->meshName, qelStr::Format("cell %d's mesh name %d", cellIndex, i), error)) {
            return false;
        }
    }
    return true;
}

// The strings alternate between key and value and stay in one flat array: four blocks are two
// pairs, with keys at 0 and 2 and values at 1 and 3.
bool ReadProperties(qelBlockArchive& entry, mapComponentEntry_t& out, const char* what, qelStr& error) {
    qelBlockArchive properties;
    if (!NestedArchive(entry, 1, properties, what, error)) return false;
    const int32 count = properties.GetBlockCount();
    if (count % 2 != 0) {
        error = qelStr::Format("%s holds a key without its value", what);
        return false;
    }
    // Set even when the archive holds no strings, which keeps an empty property list apart from a
    // component that has none.
    out.hasProperties = true;
    for (int32 i = 0; i < count; i++) {
        if (!TextChunk(properties, i, *PushFresh(out.properties), what, error)) return false;
    }
    return true;
}

// Each component is an archive of a class name and, optionally, its properties. Class names also
// go into the report in file order, with repeats kept, so a caller can look at them without
// walking the actors.
bool ReadComponents(qelBlockArchive& actor, int32 actorIndex, mapActorEntry_t& out, mapReadReport_t& report) {
    qelBlockArchive components;
    if (!NestedArchive(actor, 1, components, qelStr::Format("actor %d's il_component", actorIndex), report.error)) {
        return false;
    }
    for (int32 c = 0; c < components.GetBlockCount(); c++) {
        qelBlockArchive entry;
        const qelStr what = qelStr::Format("actor %d's component %d", actorIndex, c);
        if (!NestedArchive(components, c, entry, what.c_str(), report.error)) return false;
        // The count is held to 1 or 2 here because the number of blocks alone decides whether
        // properties are read below.
        if (entry.GetBlockCount() < 1 || entry.GetBlockCount() > 2) {
            report.error = qelStr::Format("%s holds %d blocks, not 1 or 2", what.c_str(), entry.GetBlockCount());
            return false;
        }
        mapComponentEntry_t* component = PushFresh(out.components);
        if (!TextChunk(entry, 0, component->className, what.c_str(), report.error)) return false;
        if (entry.GetBlockCount() == 2 && !ReadProperties(entry, *component, what.c_str(), report.error)) return false;
        report.componentClasses.Push(component->className);
    }
    return true;
}

// The actor's archive and its one header record, checked.
bool ReadActorHeader(qelBlockArchive& actors, int32 index, qelBlockArchive& actor, mapActor_t& out, qelStr& error) {
    // Kept apart from the components so that MapFile_FindActorByTID can scan headers without
    // reading any component. It hands back the opened archive as well, which ReadActor needs for
    // the second block.
    const qelStr what = qelStr::Format("actor %d", index);
    if (!NestedArchive(actors, index, actor, what.c_str(), error)) return false;
    if (actor.GetBlockCount() < 1 || actor.GetBlockCount() > 2) {
        error = qelStr::Format("actor %d holds %d blocks, not 1 or 2", index, actor.GetBlockCount());
        return false;
    }
    qelChunkArchive header;
    if (!ChunkList(actor, 0, header, what.c_str(), error)) return false;
    if (header.GetChunkCount() != 1) {
        error = qelStr::Format("actor %d's record list holds %d records, not 1", index, header.GetChunkCount());
        return false;
    }
    // Only the used bytes are required. An element that stops there is accepted, and ElementAt
    // leaves the rest of the record zero.
    if (!CheckElementSize(header, MAP_ACTOR_USED_BYTES, false, what.c_str(), error)) return false;
    out = ElementAt<mapActor_t>(header, 0);
    // Whatever the file held in the padding is cleared, so two actors that differ only there read
    // as equal records.
    std::memset(out.padding, 0, sizeof(out.padding));
    return true;
}

bool ReadActor(qelBlockArchive& actors, int32 index, mapActorEntry_t& out, mapReadReport_t& report) {
    qelBlockArchive actor;
    if (!ReadActorHeader(actors, index, actor, out.header, report.error)) return false;
    // One block means no component list at all, two mean a list that may be empty. The difference
    // is kept in the entry.
    out.hasComponentList = actor.GetBlockCount() == 2;
    return !out.hasComponentList || ReadComponents(actor, index, out, report);
}

// Used for both the visibility and the reject table. The bytes are copied as they are, rowCount
// rows of rowBytes each, without looking at single bits.
bool ReadBitTable(qelBlockArchive& file, int32 block, mapBitTable_t& out, const char* what, mapReadReport_t& report,
                  int32 expectedRows) {
    qelChunkArchive list;
    if (!ChunkList(file, block, list, what, report.error)) return false;
    // A row size without rows is a table of no rows, unlike a table of
    // element size 0, which is no table at all.
    out.rowCount = list.GetChunkCount();
    out.rowBytes = list.GetChunkSize();
    out.bytes.Clear();
    if (out.rowCount > 0) MapData_AppendBytes(out.bytes, list.GetChunks(), out.rowBytes * out.rowCount);
    // A wrong row count is a note and not an error, so the map still loads: 10 rows for 12 regions
    // gives a note and returns true. A table of element size 0 gets no note.
    if (out.rowBytes > 0 && out.rowCount != expectedRows) {
        report.notes.Push(qelStr::Format("%s has %d rows for %d regions", what, out.rowCount, expectedRows));
    }
    return true;
}

// Reads the vertices and indices of lookup i. The caller must have set out.page already, since it
// is checked first and named in the error.
bool ReadLookup(qelBlockArchive& vertexLists, qelBlockArchive& indexLists, int32 i, int32 pageCount,
                mapLightmapLookup_t& out, qelStr& error) {
    if (!InRange(out.page, pageCount)) {
        error = qelStr::Format("lookup %d names page %d of %d", i, out.page, pageCount);
        return false;
    }
    qelChunkArchive vertices;
    qelChunkArchive indices;
    if (!ChunkList(vertexLists, i, vertices, "il_vertices", error)) return false;
    if (!ChunkList(indexLists, i, indices, "il_triangles", error)) return false;
    // Both sizes must match exactly here, unlike the record lists elsewhere that allow longer
    // elements.
    if (!CheckElementSize(vertices, sizeof(mapLightmapVertex_t), true, "il_vertices", error)) return false;
    if (!CheckElementSize(indices, sizeof(uint16), true, "il_triangles", error)) return false;
    const int32 vertexCount = vertices.GetChunkCount();
    // The counts are held to the bytes their lists hold: sized once, not
    // grown a step at a time over a lookup of 65,536 vertices.
    out.vertices.Resize(static_cast<uint32>(vertexCount) + 1);
    out.indices.Resize(static_cast<uint32>(indices.GetChunkCount()) + 1);
    for (int32 v = 0; v < vertexCount; v++) *out.vertices.PushNew() = ElementAt<mapLightmapVertex_t>(vertices, v);
    for (int32 n = 0; n < indices.GetChunkCount(); n++) {
        const uint16 index = ElementAt<uint16>(indices, n);
        // Keeps every stored index inside this lookup's own vertices: with 4 vertices, 3 passes
        // and 4 is refused. A lookup without vertices can therefore hold no indices.
        if (index >= vertexCount) {
            error = qelStr::Format("lookup %d's index %d is %u, past its %d vertices", i, n, index, vertexCount);
            return false;
        }
        *out.indices.PushNew() = index;
    }
    return true;
}

// A section is three parallel lists: page numbers, vertex lists and index lists, where position i
// in each belongs to lookup i. Their counts are compared before the loop so that no lookup is left
// without its lists.
bool ReadLightmapSection(qelBlockArchive& sections, int32 cell, int32 pageCount, mapLightmapSection_t& out,
                         qelStr& error) {
    qelBlockArchive section;
    qelChunkArchive lookups;
    qelBlockArchive vertexLists;
    qelBlockArchive indexLists;
    if (!NestedArchive(sections, cell, section, "a lightmap section", error)) return false;
    if (!ChunkList(section, 0, lookups, "dl_lookups", error)) return false;
    if (!CheckElementSize(lookups, sizeof(int32), true, "dl_lookups", error)) return false;
    if (!NestedArchive(section, 1, vertexLists, "il_vertices", error)) return false;
    if (!NestedArchive(section, 2, indexLists, "il_triangles", error)) return false;
    const int32 count = lookups.GetChunkCount();
    if (vertexLists.GetBlockCount() != count || indexLists.GetBlockCount() != count) {
        error = qelStr::Format("section %d has %d lookups, %d vertex lists and %d index lists", cell, count,
                               vertexLists.GetBlockCount(), indexLists.GetBlockCount());
        return false;
    }
    for (int32 i = 0; i < count; i++) {
        mapLightmapLookup_t* lookup = PushFresh(out.lookups);
        // Set before the call, because ReadLookup checks the page it finds in the lookup.
        lookup->page = ElementAt<int32>(lookups, i);
        if (!ReadLookup(vertexLists, indexLists, i, pageCount, *lookup, error)) return false;
    }
    return true;
}

// A page is a raw deflate stream of at most one page of texels (a shorter
// one leaves the rest of the page dark). Anything else would fail the
// scene's inflate of the page, so the map is refused here. The texels go
// through a small window: only their count matters.
bool CheckLightmapPage(const uint8* bytes, int32 size, int32 page, qelStr& error) {
    constexpr uInt WINDOW = 16 * 1024;
    uint8 window[WINDOW];
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data, without a zlib header or trailing
    // checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        error = qelStr::Format("page %d cannot be inflated: zlib has no memory", page);
        return false;
    }
    // The cast only serves zlib's field type; inflate reads its input and does not write to it.
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(size);
    int err = Z_OK;
    // Runs on at exactly a full page, since zlib may need one more call to report the end of the
    // stream. Once the total passes the page size the loop stops, so an oversized stream costs at
    // most one window of extra output.
    while (err == Z_OK && stream.total_out <= static_cast<uLong>(mapFile::LIGHTMAP_PAGE_BYTES)) {
        // The window is offered whole again on each pass and its old content overwritten;
        // total_out keeps the running count.
        stream.next_out = window;
        stream.avail_out = WINDOW;
        err = inflate(&stream, Z_NO_FLUSH);
    }
    // Both the total and the message are taken while the stream is still open. Every path after a
    // successful init passes the single inflateEnd below, so the returns further down have nothing
    // left to free.
    const uLong texelBytes = stream.total_out;
    const qelStr reason = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    // Tested before the end of the stream: the last call can pass the limit and return
    // Z_STREAM_END at once, and such a page must still be refused.
    if (texelBytes > static_cast<uLong>(mapFile::LIGHTMAP_PAGE_BYTES)) {
        error = qelStr::Format("page %d inflates past its %d bytes", page, mapFile::LIGHTMAP_PAGE_BYTES);
        return false;
    }
    if (err == Z_STREAM_END) return true;
    // Each call gets a fresh window, so lack of output room cannot be the cause. This result means
    // that the input ran out before the stream was complete.
    if (err == Z_BUF_ERROR) {
        error = qelStr::Format("page %d ends before its deflate stream does", page);
    } else {
        error = qelStr::Format("page %d is not a raw deflate stream: %s", page, reason.c_str());
    }
    return false;
}

// Indexed by block number, so the order must follow the block constants. The names appear in the
// error text that FailIn builds.
const char* const BLOCK_NAMES[mapFile::BLOCK_COUNT] = {
    "version", "sky", "collision geometry", "grid bounds", "grid sections",
    "actors", "visibility", "lightmaps", "reject",
};

}  // namespace

const char* mapFile::BlockName(int32 block) {
    return block >= 0 && block < BLOCK_COUNT ? BLOCK_NAMES[block] : "unknown";
}

int32 MapData_PlacementCount(const qelMapData& map) {
    int32 count = 0;
    for (const mapGridSection_t& section : map.sections) count += static_cast<int32>(section.placements.Length());
    return count;
}

// Comes before the block readers in MapFile_Read and in the count and find functions. Blocks
// beyond the expected number are accepted and left unread; too few are refused.
bool MapFile_CheckBlockCount(qelBlockArchive& file, qelStr& error) {
    if (!file.IsValid()) {
        error = qelStr::Format("not an archive: %s", file.GetError());
        return false;
    }
    if (file.GetBlockCount() < mapFile::BLOCK_COUNT) {
        error = qelStr::Format("the file holds %d blocks, not %d", file.GetBlockCount(), mapFile::BLOCK_COUNT);
        return false;
    }
    return true;
}

bool MapFile_ReadSky(qelBlockArchive& file, mapSky_t& out, qelStr& error) {
    // Reset first, so a map without a sky returns true with present still false and nothing left
    // over from an earlier read.
    out = mapSky_t();
    if (!file.IsValid()) {
        error = qelStr::Format("not an archive: %s", file.GetError());
        return false;
    }
    // A sky block of no bytes at all is no sky, like the empty archive.
    if (mapFile::BLOCK_SKY < file.GetBlockCount()) {
        int32 size = 0;
        file.GetBlock(mapFile::BLOCK_SKY, &size);
        if (size == 0) return true;
    }
    qelBlockArchive sky;
    if (!NestedArchive(file, mapFile::BLOCK_SKY, sky, "the sky block", error)) return false;
    if (sky.GetBlockCount() == 0) return true;
    if (sky.GetBlockCount() != 2) {
        error = qelStr::Format("the sky holds %d blocks, not 2", sky.GetBlockCount());
        return false;
    }
    // Present is set only when both layer lists were read in full, and it doubles as the result.
    out.present = ReadSkyLayers(sky, out, error);
    return out.present;
}

bool MapFile_ReadPoints(qelBlockArchive& file, qelMapData& out, qelStr& error) {
    qelChunkArchive list;
    if (!GeometryList(file, 0, list, "the point list", sizeof(mapPoint_t), error)) return false;
    ClearFor(out.points, list.GetChunkCount());
    for (int32 i = 0; i < list.GetChunkCount(); i++) {
        const mapPoint_t point = ElementAt<mapPoint_t>(list, i);
        // All four floats of the point are checked from x on, before the point is stored.
        // CheckRegion later computes with these points and does not test for NaNs itself.
        if (!AllFinite(&point.x, 4)) {
            error = qelStr::Format("point %d holds a value that is not a number", i);
            return false;
        }
        out.points.Push(point);
    }
    return true;
}

bool MapFile_ReadRegionSets(qelBlockArchive& file, qelMapData& out, qelStr& error) {
    qelChunkArchive list;
    // Asks only for the used bytes of a set, so lists whose elements lack the padding are read
    // too. The padding is cleared below in any case.
    if (!GeometryList(file, 1, list, "the region set list", MAP_REGION_SET_USED_BYTES, error)) return false;
    ClearFor(out.regionSets, list.GetChunkCount());
    for (int32 i = 0; i < list.GetChunkCount(); i++) {
        mapRegionSet_t set = ElementAt<mapRegionSet_t>(list, i);
        std::memset(set.padding, 0, sizeof(set.padding));
        out.regionSets.Push(set);
    }
    return true;
}

// Points and region sets must have been read into out beforehand, as CheckRegion looks up both.
bool MapFile_ReadRegions(qelBlockArchive& file, qelMapData& out, qelStr& error) {
    qelChunkArchive list;
    if (!GeometryList(file, 2, list, "the region list", sizeof(mapRegion_t), error)) return false;
    ClearFor(out.regions, list.GetChunkCount());
    for (int32 i = 0; i < list.GetChunkCount(); i++) out.regions.Push(ElementAt<mapRegion_t>(list, i));
    // A second pass, because a link can name a later region: the checks need the full region
    // count.
    for (uint32 i = 0; i < out.regions.Length(); i++) {
        if (!CheckRegion(out.regions[i], static_cast<int32>(i), out, error)) return false;
    }
    return true;
}

// Block 0 holds the column and row counts, block 1 the cell minimums and block 2 the maximums. The
// counts stored here also fix how many sections the grid and the lightmaps must have, so this runs
// before either of them.
bool MapFile_ReadGridBounds(qelBlockArchive& file, qelMapData& out, qelStr& error) {
    qelBlockArchive grid;
    qelChunkArchive counts;
    qelChunkArchive mins;
    qelChunkArchive maxs;
    if (!NestedArchive(file, mapFile::BLOCK_GRID_BOUNDS, grid, "the grid bounds block", error)) return false;
    if (!ChunkList(grid, 0, counts, "the grid counts", error)) return false;
    if (counts.GetChunkCount() != 2 || !CheckElementSize(counts, sizeof(int16), true, "the grid counts", error)) {
        // A wrong number of values skips the element check and leaves the error empty, so the
        // general text is filled in; a wrong element size has already written its own. This relies
        // on the caller passing an empty error.
        if (error.Length() == 0) error = "the grid counts are not two 16-bit values";
        return false;
    }
    out.columns = ElementAt<int16>(counts, 0);
    out.rows = ElementAt<int16>(counts, 1);
    if (out.columns < 1 || out.rows < 1) {
        error = qelStr::Format("the grid has %d columns and %d rows", out.columns, out.rows);
        return false;
    }
    // Cannot overflow: two 16-bit counts give at most 32767 x 32767 = 1,073,676,289, which fits in
    // 32 bits.
    const int32 cells = out.columns * out.rows;
    if (!ChunkList(grid, 1, mins, "the cell minimums", error) || !ChunkList(grid, 2, maxs, "the cell maximums", error)) {
        return false;
    }
    if (mins.GetChunkCount() != cells || maxs.GetChunkCount() != cells) {
        error = qelStr::Format("the grid has %d x %d cells but %d minimums and %d maximums", out.columns, out.rows,
                               mins.GetChunkCount(), maxs.GetChunkCount());
        return false;
    }
    // Eight bytes are two floats, one for each grid axis. The exact size matters, because the loop
    // below steps through the raw bytes 8 at a time.
    if (!CheckElementSize(mins, 8, true, "the cell minimums", error)) return false;
    if (!CheckElementSize(maxs, 8, true, "the cell maximums", error)) return false;
    out.cellMins.Clear();
    out.cellMaxs.Clear();
    for (int32 i = 0; i < cells; i++) {
        const uint8* min = mins.GetChunks() + 8 * static_cast<int64>(i);
        const uint8* max = maxs.GetChunks() + 8 * static_cast<int64>(i);
        for (int32 axis = 0; axis < 2; axis++) {
            float value;
            std::memcpy(&value, min + 4 * axis, sizeof(float));
            // The two axes are stored in turn, so the value for cell i and a given axis is at 2 *
            // i + axis: cell 3 has its pair at 6 and 7.
            out.cellMins.Push(value);
            std::memcpy(&value, max + 4 * axis, sizeof(float));
            out.cellMaxs.Push(value);
        }
    }
    return true;
}

// Needs the columns and rows that MapFile_ReadGridBounds stored.
bool MapFile_ReadGridSections(qelBlockArchive& file, qelMapData& out, qelStr& error) {
    qelBlockArchive sections;
    if (!NestedArchive(file, mapFile::BLOCK_GRID_SECTIONS, sections, "the grid sections block", error)) return false;
    const int32 cells = out.columns * out.rows;
    if (sections.GetBlockCount() != cells) {
        error = qelStr::Format("%d sections for %d cells", sections.GetBlockCount(), cells);
        return false;
    }
    out.sections.Clear();
    for (int32 i = 0; i < cells; i++) {
        mapGridSection_t* section = PushFresh(out.sections);
        qelBlockArchive cell;
        if (!NestedArchive(sections, i, cell, qelStr::Format("cell %d", i), error)) return false;
        // The empty section pushed above stays in the array, so a section's position remains its
        // cell number.
        if (cell.GetBlockCount() == 0) continue;
        if (cell.GetBlockCount() != 2) {
            error = qelStr::Format("cell %d holds %d blocks, not 2", i, cell.GetBlockCount());
            return false;
        }
        if (!ReadPlacements(cell, i, *section, error)) return false;
    }
    return true;
}

bool MapFile_ReadActors(qelBlockArchive& file, qelMapData& out, mapReadReport_t& report) {
    qelBlockArchive actors;
    if (!NestedArchive(file, mapFile::BLOCK_ACTORS, actors, "the actors block", report.error)) return false;
    out.actors.Clear();
    // Cleared together with the actors, since ReadComponents appends to it.
    report.componentClasses.Clear();
    for (int32 i = 0; i < actors.GetBlockCount(); i++) {
        if (!ReadActor(actors, i, *PushFresh(out.actors), report)) return false;
    }
    return true;
}

// The region count is the expected number of rows, so the regions must be read first; otherwise
// the note would compare with the wrong count. The same goes for MapFile_ReadReject.
bool MapFile_ReadVisibility(qelBlockArchive& file, qelMapData& out, mapReadReport_t& report) {
    return ReadBitTable(file, mapFile::BLOCK_VISIBILITY, out.visibility, "the visibility table", report,
                        static_cast<int32>(out.regions.Length()));
}

bool MapFile_ReadReject(qelBlockArchive& file, qelMapData& out, mapReadReport_t& report) {
    return ReadBitTable(file, mapFile::BLOCK_REJECT, out.reject, "the reject table", report,
                        static_cast<int32>(out.regions.Length()));
}

bool MapFile_ReadLightmaps(qelBlockArchive& file, qelMapData& out, qelStr& error) {
    // Reset at the start and marked present only at the very end, so a failed or empty read does
    // not pass for a map with lightmaps.
    out.lightmaps = mapLightmaps_t();
    qelBlockArchive block;
    if (!NestedArchive(file, mapFile::BLOCK_LIGHTMAPS, block, "the lightmaps block", error)) return false;
    if (block.GetBlockCount() == 0) return true;
    qelBlockArchive sections;
    qelBlockArchive pages;
    if (block.GetBlockCount() != 2) {
        error = qelStr::Format("the lightmaps hold %d blocks, not 2", block.GetBlockCount());
        return false;
    }
    if (!NestedArchive(block, 0, sections, "il_sections", error)) return false;
    if (!NestedArchive(block, 1, pages, "the lightmap pages", error)) return false;
    const int32 cells = out.columns * out.rows;
    if (sections.GetBlockCount() != cells) {
        error = qelStr::Format("il_sections holds %d sections for %d cells", sections.GetBlockCount(), cells);
        return false;
    }
    // The page count is needed before the sections are read, because each lookup's page number is
    // checked against it. The pages themselves are looked at afterwards.
    const int32 pageCount = pages.GetBlockCount();
    for (int32 i = 0; i < cells; i++) {
        if (!ReadLightmapSection(sections, i, pageCount, *PushFresh(out.lightmaps.sections), error)) return false;
    }
    for (int32 i = 0; i < pageCount; i++) {
        int32 size = 0;
        const uint8* bytes = pages.GetBlock(i, &size);
        if (!CheckLightmapPage(bytes, size, i, error)) return false;
        // The page is kept compressed; the check above inflated it only to count its texels and
        // kept no output.
        MapData_AppendBytes(*PushFresh(out.lightmaps.compressedPages), bytes, size);
    }
    out.lightmaps.present = true;
    return true;
}

namespace {

bool FailIn(int32 block, mapReadReport_t& report, const qelStr& error) {
    report.error = qelStr::Format("block %d (%s): %s", block, mapFile::BlockName(block), error.c_str());
    return false;
}

// The block a file cut short ends in: the first whose end lies past the
// file's last byte; -1 when the header itself is cut or names no block.
int32 CutShortBlock(const uint8* bytes, int32 size) {
    if (size < 8) return -1;
    const int32 count = LoadInt32(bytes);
    // Makes sure that the whole table of offsets lies inside the file before the loop reads from
    // it.
    if (count < 1 || qelBlockArchive::HeaderSize(count) > size) return -1;
    for (int32 i = 0; i < count; i++) {
        // The block count fills bytes 0 to 3 and the offsets follow, so the end of block i is the
        // offset at 4 + 4 * (i + 1). With offsets 16, 40 and 90 in a file of 60 bytes, block 0
        // ends at 40 and fits, while block 1 ends at 90 and is returned.
        if (LoadInt32(bytes + 4 + 4 * static_cast<int64>(i + 1)) > size) return i;
    }
    return -1;
}

}  // namespace

// Both out and report are reset first, so nothing of an earlier read survives. On false, out may
// hold the blocks read so far and must not be used. On true, the report can still hold notes.
bool MapFile_Read(const void* bytes, int32 size, qelMapData& out, mapReadReport_t& report) {
    out = qelMapData();
    report = mapReadReport_t();
    qelBlockArchive file(const_cast<void*>(bytes), size);
    qelStr error;
    if (!MapFile_CheckBlockCount(file, error)) {
        // Only asked once the archive is known to be bad, to name the block where the bytes run
        // out. When it finds none, the plain archive error stands without a block name.
        const int32 cut = CutShortBlock(static_cast<const uint8*>(bytes), size);
        if (cut >= 0) return FailIn(cut, report, qelStr::Format("the file is cut short in this block (%s)", error.c_str()));
        report.error = error;
        return false;
    }
    if (!MapFile_ReadSky(file, out.sky, error)) return FailIn(mapFile::BLOCK_SKY, report, error);
    // The order inside this condition matters: the regions are checked against the points and sets
    // that the first two calls have stored.
    if (!MapFile_ReadPoints(file, out, error) || !MapFile_ReadRegionSets(file, out, error) ||
        !MapFile_ReadRegions(file, out, error)) {
        return FailIn(mapFile::BLOCK_GEOMETRY, report, error);
    }
    if (!MapFile_ReadGridBounds(file, out, error)) return FailIn(mapFile::BLOCK_GRID_BOUNDS, report, error);
    if (!MapFile_ReadGridSections(file, out, error)) return FailIn(mapFile::BLOCK_GRID_SECTIONS, report, error);
    if (!MapFile_ReadActors(file, out, report)) return FailIn(mapFile::BLOCK_ACTORS, report, report.error);
    if (!MapFile_ReadVisibility(file, out, report)) return FailIn(mapFile::BLOCK_VISIBILITY, report, report.error);
    if (!MapFile_ReadLightmaps(file, out, error)) return FailIn(mapFile::BLOCK_LIGHTMAPS, report, error);
    if (!MapFile_ReadReject(file, out, report)) return FailIn(mapFile::BLOCK_REJECT, report, report.error);
    return true;
}

// Counts the entries of the actors block without opening them, so a count is no proof that the
// actors can be read. A failure leaves count at 0.
bool MapFile_CountActors(const void* bytes, int32 size, int32& count, qelStr& error) {
    count = 0;
    qelBlockArchive file(const_cast<void*>(bytes), size);
    qelBlockArchive actors;
    if (!MapFile_CheckBlockCount(file, error)) return false;
    if (!NestedArchive(file, mapFile::BLOCK_ACTORS, actors, "the actors block", error)) return false;
    count = actors.GetBlockCount();
    return true;
}

bool MapFile_CountRegions(const void* bytes, int32 size, int32& count, qelStr& error) {
    count = 0;
    qelBlockArchive file(const_cast<void*>(bytes), size);
    qelChunkArchive list;
    if (!MapFile_CheckBlockCount(file, error)) return false;
    // Regions are not checked here, only that the list exists, is not empty and has large enough
    // elements.
    if (!GeometryList(file, 2, list, "the region list", sizeof(mapRegion_t), error)) return false;
    count = list.GetChunkCount();
    return true;
}

// Finding no such actor is not an error: the result is true with index -1, and false means that
// the file could not be read. With a repeated tid the first actor wins.
bool MapFile_FindActorByTID(const void* bytes, int32 size, int32 tid, int32& index, qelStr& error) {
    index = -1;
    qelBlockArchive file(const_cast<void*>(bytes), size);
    qelBlockArchive actors;
    if (!MapFile_CheckBlockCount(file, error)) return false;
    if (!NestedArchive(file, mapFile::BLOCK_ACTORS, actors, "the actors block", error)) return false;
    for (int32 i = 0; i < actors.GetBlockCount(); i++) {
        qelBlockArchive actor;
        mapActor_t header;
        // A bad header ends the search even if a later actor would match; actors after a match are
        // not looked at.
        if (!ReadActorHeader(actors, i, actor, header, error)) return false;
        if (header.tid != tid) continue;
        index = i;
        return true;
    }
    return true;
}
