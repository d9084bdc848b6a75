#include "tools/reject/rejectBuilder.h"

#include <cstring>

#include "core/assert.h"
#include "core/chunkArchive.h"
#include "game/levelData/mapData.h"
#include "system/parallelJobList.h"
#include "system/parallelJobManager.h"

std::atomic<int32> g_rejectFinishedRegions{0};

namespace {

qelJobRegistration s_processRejectJob(Job_ProcessReject, "Job_ProcessReject");

// The jobs' arguments: index i holds i.
qelArray<int32> s_jobIndices;
std::atomic<uint8> s_stop{0};

qelVec3 CornerOf(const qelMapData& map, const mapRegion_t& record, int32 corner) {
    const mapPoint_t& point = map.points[static_cast<uint32>(record.points[corner])];
    return qelVec3(point.x, point.y, point.floorZ);
}

qelVec2 Flat(const qelVec3& v) { return qelVec2(v.x, v.y); }

bool IsLong(const qelVec3& a, const qelVec3& b) { return a.DistanceSq(b) > qelReject::SAMPLE_SPACING_SQ; }

qelVec3 Midpoint(const qelVec3& a, const qelVec3& b) { return (a + b) * 0.5f; }

void PushAll(qelStack<qelVec3>& stack, std::initializer_list<qelVec3> points) {
    for (const qelVec3& p : points) stack.Push(p);
}

// Neither box lies wholly beyond the other on any axis; touching counts.
bool BoundsOverlap(const qelBBox& a, const qelBBox& b) {
    return !(a.min.x > b.max.x || a.min.y > b.max.y || a.min.z > b.max.z || b.min.x > a.max.x ||
             b.min.y > a.max.y || b.min.z > a.max.z);
}

bool SightBlocked(const qelLine& sight, const qelArray<const qelLine*>& walls) {
    for (const qelLine* wall : walls) {
        if (sight.IntersectSegments(*wall, nullptr)) return true;
    }
    return false;
}

// Whether the flood from point may enter region n of the source's flood.
bool CanEnter(const rejectRegion_t& source, const rejectRegion_t& region, const qelVec3& point,
              const qelArray<const qelLine*>& walls) {
    if (BoundsOverlap(region.bounds, source.bounds)) return true;
    if (walls.Length() == 0 || region.samples.Length() == 0) return true;
    for (const qelVec3& sample : region.samples) {
        if (!SightBlocked(qelLine(Flat(point), Flat(sample)), walls)) return true;
    }
    return false;
}

void BuildRegion(const qelMapData& map, int32 index, int32 rowBytes, rejectRegion_t& region) {
    const mapRegion_t& record = map.regions[static_cast<uint32>(index)];
    const qelVec3 corners[3] = {CornerOf(map, record, 0), CornerOf(map, record, 1), CornerOf(map, record, 2)};
    for (int32 j = 0; j < 3; j++) {
        region.edges[j].Set(Flat(corners[(j + 2) % 3]), Flat(corners[j]));
        region.links[j] = record.links[j];
    }
    region.centre = (corners[0] + corners[1] + corners[2]) / 3.0f;
    region.bounds.Clear();
    for (const qelVec3& corner : corners) region.bounds.AddPoint(corner);
    region.samples.Clear();
    region.samples.Push(region.centre);
    Reject_GenerateSamples(region, corners);
    const qelVec3 growth(qelReject::BOUNDS_GROWTH, qelReject::BOUNDS_GROWTH, qelReject::BOUNDS_GROWTH);
    region.bounds.min -= growth;
    region.bounds.max += growth;
    region.index = index;
    region.row = qelBitMask(rowBytes, qelBitMask::BYTES);
    region.row.Clear();
}

}  // namespace

qelArray<rejectRegion_t>& Reject_Regions() {
    static qelArray<rejectRegion_t> s_regions{64};
    return s_regions;
}

int32 Reject_RowBytes(int32 regionCount) { return ((regionCount + 63) >> 3) & ~7; }

void Reject_PrepareRegions(const qelMapData& map) {
    qelArray<rejectRegion_t>& regions = Reject_Regions();
    const int32 count = static_cast<int32>(map.regions.Length());
    const int32 rowBytes = Reject_RowBytes(count);
    regions.Clear();
    s_jobIndices.Clear();
    s_stop = 0;
    for (int32 i = 0; i < count; i++) {
        BuildRegion(map, i, rowBytes, *regions.PushNew());
        s_jobIndices.Push(i);
    }
}

void Reject_GenerateSamples(rejectRegion_t& region, const qelVec3 (&corners)[3]) {
    qelStack<qelVec3> triangles(qelReject::SAMPLE_STACK_STEP);
    PushAll(triangles, {corners[0], corners[1], corners[2]});
    const qelVec3 centre = (corners[0] + corners[1] + corners[2]) / 3.0f;
    for (const qelVec3& corner : corners) region.samples.Push(corner);
    region.samples.Push(centre);
    for (int32 step = 0; step < qelReject::CORNER_STEPS; step++) {
        const float t = static_cast<float>(step) / static_cast<float>(qelReject::CORNER_STEPS);
        for (const qelVec3& corner : corners) region.samples.Push(corner + (centre - corner) * t);
    }
    Reject_SubdivideTriangles(triangles, region.samples);
}

void Reject_SubdivideTriangles(qelStack<qelVec3>& stack, qelArray<qelVec3>& samples) {
    while (stack.Count() >= 3) {
        const qelVec3 u = stack.Top();
        stack.Pop();
        const qelVec3 v = stack.Top();
        stack.Pop();
        const qelVec3 w = stack.Top();
        stack.Pop();
        const bool longVW = IsLong(v, w);
        const bool longUV = IsLong(u, v);
        const bool longWU = IsLong(w, u);
        const int32 longCount = int32{longVW} + int32{longUV} + int32{longWU};
        if (longCount == 0) {
            Reject_AddSample(w, samples);
            Reject_AddSample(v, samples);
            Reject_AddSample(u, samples);
        } else if (longCount == 1) {
            if (longVW) {
                const qelVec3 m = Midpoint(v, w);
                PushAll(stack, {u, v, m, u, m, w});
            } else if (longUV) {
                const qelVec3 m = Midpoint(u, v);
                PushAll(stack, {u, m, w, m, v, w});
            } else {
                const qelVec3 m = Midpoint(w, u);
                PushAll(stack, {u, v, m, m, v, w});
            }
        } else {
            const qelVec3 mUV = Midpoint(u, v);
            const qelVec3 mVW = Midpoint(v, w);
            const qelVec3 mWU = Midpoint(w, u);
            PushAll(stack, {mWU, mUV, mVW, u, mUV, mWU, mUV, v, mVW, mWU, mVW, w});
        }
    }
    // A stack not holding whole triangles is a caller's fault.
    qelAssert(stack.Count() == 0);
}

void Reject_AddSample(const qelVec3& point, qelArray<qelVec3>& samples) {
    for (const qelVec3& sample : samples) {
        if (sample.DistanceSq(point) < qelReject::SAMPLE_SPACING_SQ) return;
    }
    samples.Push(point);
}

void Reject_MarkVisibleRegions(rejectRegion_t& source, const qelVec3& point) {
    const qelArray<rejectRegion_t>& regions = Reject_Regions();
    const int32 count = static_cast<int32>(regions.Length());
    qelBitMask visited(source.row.GetSize(), qelBitMask::BYTES);
    qelArray<int32> open(qelReject::FLOOD_LIST_STEP);
    qelArray<const qelLine*> walls(64);
    open.Push(source.index);
    for (uint32 cursor = 0; cursor < open.Length(); cursor++) {
        const rejectRegion_t& region = regions[static_cast<uint32>(open[cursor])];
        source.row.SetBit(region.index);
        for (int32 j = 0; j < 3; j++) {
            if (region.links[j] < 0) walls.Push(&region.edges[j]);
        }
        for (int32 j = 0; j < 3; j++) {
            const int32 n = region.links[j];
            if (n < 0 || n >= count || visited.TestBit(n)) continue;
            visited.SetBit(n);
            if (CanEnter(source, regions[static_cast<uint32>(n)], point, walls)) open.Push(n);
        }
    }
}

void Job_ProcessReject(void* data) {
    qelArray<rejectRegion_t>& regions = Reject_Regions();
    const int32 index = *static_cast<const int32*>(data);
    if (index < 0 || index >= static_cast<int32>(regions.Length()) || s_stop.load()) return;
    rejectRegion_t& region = regions[static_cast<uint32>(index)];
    for (const qelVec3& sample : region.samples) Reject_MarkVisibleRegions(region, sample);
    g_rejectFinishedRegions.fetch_add(1);
}

qelParallelJobList* Reject_AllocJobList() {
    const int32 count = static_cast<int32>(Reject_Regions().Length());
    return g_pParallelJobManager->AllocJobList(qelReject::JOB_LIST_ID, JOB_PRIORITY_MEDIUM, count, 0);
}

void Reject_RunJobs(qelParallelJobList* list) {
    for (int32& index : s_jobIndices) list->AddJob(Job_ProcessReject, &index);
    list->Submit(nullptr);
    list->Wait();
}

void Reject_AskToStop() { s_stop = 1; }

void Reject_TableBytes(qelArray<uint8>& out) {
    const qelArray<rejectRegion_t>& regions = Reject_Regions();
    out.Clear();
    const int32 count = static_cast<int32>(regions.Length());
    // With no regions the list is its header alone: element size and count 0.
    qelChunkArchive table = count == 0 ? qelChunkArchive() : qelChunkArchive(regions[0].row.GetSize(), count);
    for (int32 i = 0; i < count; i++) {
        const qelBitMask& row = regions[static_cast<uint32>(i)].row;
        std::memcpy(table.GetChunk(i), row.GetMask(), static_cast<size_t>(row.GetSize()));
    }
    void* data = nullptr;
    int32 size = 0;
    table.GetData(&data, &size);
    MapData_AppendBytes(out, data, size);
}
