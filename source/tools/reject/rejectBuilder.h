#pragma once
// The reject builder: for every collision region of a level map, one row of
// bits naming the regions that can be seen from it, the table the world
// answers "can this region see that one" from. Sight is a flood over the
// region graph in the horizontal plane: from each sample point of the source
// region, neighbours are reached edge to edge, and a neighbour outside the
// source's grown bounds is reached only when a straight line from the point
// to one of its samples crosses none of the boundary edges met so far.
//
// The work records live as long as the program and are rebuilt by each
// build; one job per region writes only that region's row.

#include <atomic>

#include "framework/array.h"
#include "framework/bitMask.h"
#include "framework/stack.h"
#include "math/bounds.h"
#include "math/line.h"
#include "math/vector.h"

struct qelMapData;
class qelParallelJobList;

namespace qelReject {

// How far a region's bounds reach out on every side of every axis: regions
// whose grown boxes overlap see each other without a sight test.
constexpr float BOUNDS_GROWTH = 307.19998f;
// Sample points closer than 20.48 units (squared) to one already taken are
// left out; a point exactly that far away is taken.
constexpr float SAMPLE_SPACING_SQ = 419.4304f;
// Steps from each corner towards the centre.
constexpr int32 CORNER_STEPS = 10;
constexpr int32 JOB_LIST_ID = 1;
constexpr int32 SAMPLE_STACK_STEP = 128;
constexpr int32 FLOOD_LIST_STEP = 128;

}  // namespace qelReject

struct rejectRegion_t {
    // Edge j runs from corner (j + 2) mod 3 to corner j.
    qelLine edges[3];
    qelVec3 centre;
    qelBBox bounds;
    int16 links[3] = {-1, -1, -1};
    qelBitMask row;
    qelArray<qelVec3> samples{64};
    int32 index = 0;
};

// The program-long work records, one per region of the last build.
qelArray<rejectRegion_t>& Reject_Regions();

// The bytes of one row: one bit per region in whole 64-bit words.
int32 Reject_RowBytes(int32 regionCount);

// Builds the work records from a checked map (its point and link indices
// are in range): edges, links, centre, grown bounds, samples and a zeroed
// row for each region.
void Reject_PrepareRegions(const qelMapData& map);

// The region's samples after its centre: the corners, the centre again, the
// thirty points from each corner towards the centre, then the subdivision's.
void Reject_GenerateSamples(rejectRegion_t& region, const qelVec3 (&corners)[3]);
// Pops triangles (three points each) until the stack is empty, halving
// long edges, and adds the corners of triangles with no long edge.
void Reject_SubdivideTriangles(qelStack<qelVec3>& stack, qelArray<qelVec3>& samples);
// Appends the point unless one already listed lies closer than the spacing.
void Reject_AddSample(const qelVec3& point, qelArray<qelVec3>& samples);

// The flood of one sample point of the source: sets the bits of every
// region it reaches in the source's row.
void Reject_MarkVisibleRegions(rejectRegion_t& source, const qelVec3& point);

// The job of one region: argument a pointer to its index.
void Job_ProcessReject(void* data);

// Regions whose rows are complete in the running build.
extern std::atomic<int32> g_rejectFinishedRegions;

// A list of one job per region (no sync points) from the job manager.
qelParallelJobList* Reject_AllocJobList();
// Fills the list with one job per region, submits it and waits for it.
void Reject_RunJobs(qelParallelJobList* list);
// From any thread while the jobs run: the jobs not begun yet return at
// once, leaving their rows unmade (the build must not be written). Reset by
// Reject_PrepareRegions.
void Reject_AskToStop();

// The rows as a chunk list (row bytes, region count, rows in order); eight
// zero bytes with no regions.
void Reject_TableBytes(qelArray<uint8>& out);
