#pragma once
// The visibility builder: for every collision region of a level map file, a
// row of bits over all static-mesh placements of the map saying which can be
// seen from somewhere in the region. It measures by rendering: sample points
// scattered over the region, six directions at several eye heights, every
// placement in a flat colour of its own, the pictures read back and every
// colour found marks its placement. Run by the console command "buildvis" in
// the game's window; the rows go into block 6 of "out.map" and into
// "visibility.bin" under the base path.
//
// The map is outside input: it is read by the checking reader, and the
// builder checks every point, region-set and placement index again before it
// uses one.

#include "core/types.h"
#include "framework/array.h"
#include "framework/bitMask.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "math/bounds.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "renderer/renderView.h"
#include "renderer/staticMesh.h"

struct qelMapData;
class qelRHIShader;

// Region-set flags the builder reads.
constexpr uint32 VIS_REGION_CEILING = 0x40;
constexpr uint32 VIS_REGION_CRAWL = 0x80;
constexpr uint32 VIS_REGION_ENTER_CRAWL = 0x100;
// Regions that see every placement ("Slope Test" and "Death Pit").
constexpr uint32 VIS_REGION_SEES_ALL = 0x2000 | 0x4000;

constexpr int32 VIS_VIEW_SIDE = 128;
constexpr int32 VIS_PIXEL_COUNT = VIS_VIEW_SIDE * VIS_VIEW_SIDE;
constexpr int32 VIS_READBACK_BYTES = VIS_PIXEL_COUNT * 4;
constexpr float VIS_FOV = 120.0f;
constexpr float VIS_Z_NEAR = 0.1f;
// Added to the region set's "ZFar": the view reaches past the fog.
constexpr float VIS_FAR_EXTRA = 4000.0f;
// The spacing of samples is this many units per step of the command's
// second argument; three steps by default.
constexpr float VIS_SPACING_UNIT = 10.24f;
constexpr float VIS_DEFAULT_SPACING = 30.72f;
// Eye heights over a sample, each held under the cap.
constexpr float VIS_EYE_HEIGHTS[4] = {20.48f, 51.2f, 122.88f, 245.76f};
constexpr float VIS_EYE_CAP = 245.76f;
// How far under a low ceiling the highest eye stays.
constexpr float VIS_CEILING_CLEARANCE = 51.2f;
constexpr float VIS_CRAWL_EYE = 12.8f;
// The background's pixel value: opaque black.
constexpr uint32 VIS_BACKGROUND = 0xFF000000u;
// The flat-colour program the views are drawn with.
constexpr const char* VIS_PROGRAM = "progs/vistest";
// Samples one region may have. Each sample costs 24 renders, and a new
// sample is compared with every one before it: a spacing that would scatter
// more over a region (a tiny second argument) is refused before anything is
// built. A right triangle of 800-unit legs, as the demo level's largest
// regions are, takes 1,831 at the spacing of an argument of 1.
constexpr int32 VIS_MAX_REGION_SAMPLES = 8192;
// The colour counter's first value and its step.
constexpr uint32 VIS_COLOR_STEP = 104681u;

// One static-mesh placement of the map.
struct visMesh_t {
    qelBBox bounds;
    qelRefCountPtr<qelStaticMesh> mesh;  // null when it did not load: never marked
    qelMatrix transform;                 // row vectors: rotation and scale, then the origin
    float color[3] = {0.0f, 0.0f, 0.0f};
    uint32 pixel = VIS_BACKGROUND;  // the colour as the read-back sees it
    int32 bit = 0;
};

// One grid cell with its placements.
struct visSection_t {
    qelBBox bounds;
    qelArray<visMesh_t> meshes{64};
};

// A region as the builder needs it: its triangle at the floor heights, the
// same corners at their second (ceiling) heights, its flags and its set's far.
struct visRegion_t {
    qelVec3 floor[3];
    qelVec3 ceiling[3];
    uint32 flags = 0;
    float zFar = 0.0f;
};

// The view and read-back of a build.
struct visRender_t {
    qelRenderView view;
    qelRHIShader* program = nullptr;
    // VIS_READBACK_BYTES from the heap; after a read-back its first values
    // are the picture's distinct pixels in order.
    uint32* pixels = nullptr;
    int64 renders = 0;
};

// What a build made: the rows in region order (fewer than the regions when
// Escape stopped it, and then nothing is written) and why none was made
// when the table is empty.
struct visBuildResult_t {
    int32 rowBytes = 0;
    int32 rows = 0;
    int32 regions = 0;
    qelArray<uint8> bytes;
    bool stopped = false;
    qelStr emptyReason;  // empty when rows were built
};

// --- Sizes and colours ---

// The spacing of the command's arguments: the default, or the second
// argument times 10.24; 0 when the second argument is not a positive number.
float Vis_Spacing(int32 argc, const char* second);
// The row of n placements in whole 64-bit words: ((n + 63) >> 3) & ~7.
int32 Vis_RowBytes(int32 placements);
// The colour counter, kept while the program runs.
uint32 Vis_ColorCounter();
void Vis_SetColorCounter(uint32 value);
// One step: + 104681 modulo 2^32; 0xFFFFFFFF becomes 0, and a 0 steps again.
uint32 Vis_AdvanceColor(uint32 value);
// The pixel value the read-back finds for colour bytes red, green, blue.
uint32 Vis_PixelValue(uint32 red, uint32 green, uint32 blue);

// --- Samples ---

// The region's three corners and, subdivided until no edge exceeds the
// spacing, the corners of every smaller triangle, none closer than the
// spacing to another (the region's own corners are always kept).
// False, as soon as they are more than the limit, when there are too many.
bool Vis_GenerateSamples(const visRegion_t& region, float spacing, qelArray<qelVec3>& samples,
                         int32 limit = VIS_MAX_REGION_SAMPLES);
// Whether every region of the map takes no more than VIS_MAX_REGION_SAMPLES
// at the spacing; when not, `region` is the first that takes more.
bool Vis_CheckSpacing(const qelMapData& map, float spacing, int32& region);
// The triangles a triangle P1, P2, P3 splits into at its long edges (those
// longer than the spacing), each as three corners in push order; 0 when it
// has none (its corners are then samples).
int32 Vis_SplitTriangle(const qelVec3& p1, const qelVec3& p2, const qelVec3& p3, float spacing, qelVec3 out[4][3]);
// Pops triangles (three corners, the last pushed first) until the stack is
// empty; false, leaving the rest, once the samples are more than the limit.
bool Vis_SubdivideTriangles(qelArray<qelVec3>& stack, float spacing, qelArray<qelVec3>& samples,
                            int32 limit = VIS_MAX_REGION_SAMPLES);
// Appends the point unless a sample lies closer than the spacing.
void Vis_AddSample(qelArray<qelVec3>& samples, const qelVec3& point, float spacing);
// The centre and the bounds of the region's triangle.
void Vis_RegionBounds(const visRegion_t& region, qelVec3& centre, qelBBox& bounds);
// The region's record from the map; false when one of its indices is outside its list.
bool Vis_ReadRegion(const qelMapData& map, int32 index, visRegion_t& out);
// The eye positions over a sample, lowest first: one for crawl regions, four
// otherwise (each under the cap). Returns their count.
int32 Vis_EyeHeights(const visRegion_t& region, const qelVec3& sample, float heights[4]);
// Renders made from one sample point.
int32 Vis_RendersPerSample(const visRegion_t& region);

// --- Rendering ---

// Perspective: m0 = m5 = 1 / tan(fov pi / 360), m10 = -(far + near) / (far - near),
// m11 = -1, m14 = -2 far near / (far - near), all others 0.
qelMatrix Vis_ProjectionMatrix(float fov, float zNear, float zFar);
// The placements of the map by grid cell with their colours, meshes,
// transforms and bounds; the bit numbers are the running placement count.
void Vis_LoadSections(const qelMapData& map, qelArray<visSection_t>& sections);
// Every placement whose x, y bounds widened by far overlap the region's
// (touching counts).
void Vis_FindCandidates(qelArray<visSection_t>& sections, const qelBBox& regionBounds, float zFar,
                        qelArray<visMesh_t*>& candidates);
// The rendering state of a build: no scissor, depth test, culling of back
// faces, no blending, the program bound, clear colour black, the 128 x 128 viewport.
void Vis_SetRenderState(visRender_t& render);
// The view of a build: near 0.1, 128 x 128, aspect 1, 120 degrees.
void Vis_SetupView(qelRenderView& view);
void Vis_RenderViewsFromPoint(visRender_t& render, float pitch, int32 directions, const qelVec3& sample,
                              const visRegion_t& region, qelArray<visMesh_t*>& candidates, qelBitMask& row);
void Vis_RenderView(visRender_t& render, qelArray<visMesh_t*>& candidates, qelBitMask& row);
void Vis_ReadBack(visRender_t& render, qelArray<visMesh_t*>& candidates, qelBitMask& row);
// Sorts the pixels and moves each distinct value once to the front; their count.
int32 Vis_DistinctPixels(uint32* pixels, int32 count);

// --- The build ---

// The rows of every region of the map, rendered; an empty table (with the
// reason) when the program, the grid sections or the placements are missing.
void Vis_Build(const qelMapData& map, float spacing, visBuildResult_t& result, const char* program = VIS_PROGRAM);
// Block 6's bytes: the chunk list of the rows, or the empty list.
void Vis_TableBytes(const visBuildResult_t& result, qelArray<uint8>& out);
// The whole command over the map named under the base path. False (nothing
// written) when the name, the map or the spacing is refused, or when Escape
// stopped the build (Escape is read between samples; so is the window's
// close, which ends the program).
bool Vis_Command(const char* mapName, float spacing, const char* program = VIS_PROGRAM);
