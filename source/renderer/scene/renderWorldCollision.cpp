// The collision view ("showcollision"): the regions the collision code
// walks, drawn in place of the scene and coloured by what their region sets
// do, with their wires, floor normals, water, currents and bridges.

#include "game/levelData/regionFlags.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/mathlib.h"
#include "renderer/batchedVertices.h"
#include "renderer/debugDraw.h"
#include "renderer/debugText.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/scene/renderWorldOverlays.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// The wires lie just in front of the filled triangles they outline.
constexpr float WIRE_DEPTH_FAR = 0.999992f;
// World units, since the floor plane's normal is scaled by this to give the far end of the line.
constexpr float NORMAL_LENGTH = 4.0f;
constexpr float NORMAL_LINE_WIDTH = 2.0f;
// Raises both ends of a current's arrow above the floor's middle, so the arrow does not lie in the
// floor triangle.
constexpr float CURRENT_LIFT = 10.24f;
// World units of arrow for each unit of current strength: a strength of 20 draws an arrow 60 units
// long.
constexpr float CURRENT_SCALE = 3.0f;
constexpr int32 CURRENT_ARROW = 16;
constexpr int32 BRIDGE_ARROW = 32;
constexpr int32 LINK_ARROW = 8;
// Flushed well before the batch's 16-bit indices run out.
constexpr int32 BATCH_VERTEX_LIMIT = 60000;

constexpr qelColor4b CAMERA_REGION = {224, 224, 224, 255};
constexpr qelColor4b NEIGHBOUR_REGION = {80, 80, 80, 255};
constexpr qelColor4b OTHER_REGION = {255, 128, 128, 255};
constexpr qelColor4b CEILING = {192, 255, 192, 255};
constexpr qelColor4b WIRE = {255, 255, 255, 255};
constexpr qelColor4b NORMAL_BASE = {0, 32, 255, 255};
constexpr qelColor4b NORMAL_TIP = {0, 255, 0, 255};
// The one colour here that is not opaque: at alpha 128 of 255 the blend set in
// PrepareCollisionView keeps about half of what lies behind the water.
constexpr qelColor4b WATER = {32, 32, 224, 128};
constexpr qelColor4b CURRENT = {0, 255, 255, 255};
constexpr qelColor4b CURRENT_ORIENTED = {255, 0, 255, 255};
constexpr qelColor4b BRIDGE_ARROW_COLOR = {255, 255, 0, 255};
constexpr qelColor4b LINK_ARROW_COLOR = {255, 0, 0, 255};
constexpr qelColor4b BRIDGE_BOX = {255, 128, 32, 255};

constexpr float REGION_INFO_LIFT = 100.0f;
constexpr float REGION_INFO_SCALE = 0.5f;
constexpr float REGION_INFO_FIRST_LINE = 16.0f;
constexpr float REGION_INFO_LINE_STEP = 8.0f;
constexpr qelColor4b REGION_INFO_TITLE = {0, 255, 0, 255};
constexpr qelColor4b REGION_INFO_LINE = {0, 0, 255, 255};

// The names the region text gives the bits of the set's three flag words;
// a bit without a name prints an empty line.
constexpr const char* FLAG1_NAMES[32] = {
    "Water",      "Block",        "Toggle",            "Cliff",       "Climb",    "Bridge",     "Ceiling",
    "Crawl",      "EnterCrawl",   "Hidden",            "Entered",     "LeapOfFaith", "Restricted", "SlopeTest",
    "DeathPit",   "Mapped",       "Tremor",            "Whispers",    "Teleport", "Damage",     "DrawSky",
    "TeleportAir", "Lava",        "WhispersCollected", "Antigravity", "Ladder",   "Checkpoint", "SaveGame",
    "WarpReturn", "ShallowWater", "DrawSun",           "StoreWarpReturn",
};
constexpr const char* FLAG2_NAMES[16] = {
    "PoisonWater", "Ghostwater", "Cave",         "Cavern",          "Falling",          "Spikes",
    "Quicksand",   "Swamp",      "Current",      "CurrentSwirl_CW", "CurrentSwirl_CCW", "CameraApplyInAir",
    "JumpPad",     "OrientCamera", "AllowPlayerCtrl", "StayInCurrent",
};
constexpr const char* FLAG3_NAMES[16] = {
    "QuickWarp", "PlayerBlock", "NoDamageAI", "DismountArea", "JumpPadWhispers", "Secret",
};

// The colour rules after the camera region and its neighbours, first match
// wins: which flag word, the bit, the colour.
struct regionColorRule_t {
    int32 word;  // 1, 2, 3: the set's flag words; 0: the region's own flags
    uint32 bit;
    qelColor4b color;
};

// The order of the rows decides between flags that are set together. A set with both
// RSF_SHALLOWWATER and RSF_WATER takes the pale {192, 192, 255}, because that row stands first;
// with the two swapped, the shallow colour would not show on such a set.
constexpr regionColorRule_t REGION_COLORS[] = {
    {3, RSF3_SECRET, {0, 128, 255, 255}},
    {3, RSF3_BLOCKPLAYERS, {255, 255, 255, 255}},
    {1, RSF_WHISPERSCOLLECTED, {64, 128, 8, 255}},
    {2, RSF2_FALLING, {255, 255, 0, 255}},
    {2, RSF2_JUMPPAD, {32, 48, 64, 255}},
    {2, RSF2_POISONWATER, {8, 32, 0, 255}},
    {2, RSF2_QUICKSAND, {32, 8, 0, 255}},
    {2, RSF2_RIVEROFSOULS, {0, 8, 32, 255}},
    {2, RSF2_SPIKES, {0, 32, 8, 255}},
    {2, RSF2_SWAMP, {8, 64, 8, 255}},
    {1, RSF_RESTRICTED, {0, 0, 0, 255}},
    {0, RSF_SLOPETEST, {128, 128, 128, 255}},
    {1, RSF_CLIMB, {255, 0, 255, 255}},
    {1, RSF_ENTERCRAWL, {255, 128, 0, 255}},
    {1, RSF_CRAWL, {208, 176, 128, 255}},
    {0, RSF_WALL, {255, 192, 128, 255}},
    {0, RSF_DOOROPENED, {192, 64, 64, 255}},
    {0, RSF_BLOCK, {48, 208, 96, 255}},
    {1, RSF_TREMOR, {128, 64, 8, 255}},
    {1, RSF_LEAPOFFAITH, {0, 0, 255, 255}},
    {1, RSF_WHISPERS, {32, 32, 32, 255}},
    {1, RSF_SHALLOWWATER, {192, 192, 255, 255}},
    {1, RSF_WATER, {64, 64, 255, 255}},
    {1, RSF_BRIDGE, {0, 255, 255, 255}},
    {1, RSF_DEATHPIT, {128, 128, 0, 255}},
    {1, RSF_DAMAGE, {255, 0, 0, 255}},
};

// Fetches the word a colour rule tests. A region without a set reads 0 for the set's words, so
// just the rules on its own flags (word 0) can match it.
uint32 FlagWord(const qelRegion& region, int32 word) {
    if (word == 0) return region.m_flags;
    const qelRegionSet* set = region.m_pRegionSet;
    if (!set) return 0;
    return word == 1 ? set->flags1 : (word == 2 ? set->flags2 : set->flags3);
}

// Compares addresses, so the region must be the element the links point at and not a copy. Null
// links do no harm here: they never equal the address of a region.
bool IsNeighbour(const qelRegion* camera, const qelRegion& region) {
    if (!camera) return false;
    for (const qelRegion* link : camera->m_pLinks) {
        if (link == &region) return true;
    }
    return false;
}


// Dereferences the corner without a test, as do the two functions below; callers must have passed
// the region through HasPoints first, directly or by way of ShowsRegion.
qelVec3 FloorPoint(const qelRegion& region, int32 i) {
    const mapPoint_t& p = *region.m_pPoints[i];
    return qelVec3(p.x, p.y, p.floorZ);
}

qelVec3 CeilingPoint(const qelRegion& region, int32 i) {
    const mapPoint_t& p = *region.m_pPoints[i];
    return qelVec3(p.x, p.y, p.ceilingZ);
}

// Uses the corner's x and y with a height of the caller's choice, which gives a level triangle
// even over a sloping floor.
qelVec3 PointAtHeight(const qelRegion& region, int32 i, float z) {
    const mapPoint_t& p = *region.m_pPoints[i];
    return qelVec3(p.x, p.y, z);
}

void AddTriangle(const qelVec3& a, const qelVec3& b, const qelVec3& c, const qelColor4b& color) {
    // Flushing comes before the base index is read, so the three indices refer to the batch that
    // receives the vertices. A counter of exactly 60000 does not flush yet; the indices are then
    // 60000 to 60002, still within 16 bits.
    if (g_batchedVertices.m_vertexCounter > BATCH_VERTEX_LIMIT) g_batchedVertices.DrawTriangles();
    const auto base = static_cast<uint16>(g_batchedVertices.m_vertexCounter);
    g_batchedVertices.AddVertexVec(a, 0.0f, 0.0f, color);
    g_batchedVertices.AddVertexVec(b, 0.0f, 0.0f, color);
    g_batchedVertices.AddVertexVec(c, 0.0f, 0.0f, color);
    g_batchedVertices.AddTriangle(base, static_cast<uint16>(base + 1), static_cast<uint16>(base + 2));
}

// Lines go into the same batch as triangles, and the flush here draws what is pending as lines. A
// pass must therefore empty the batch with its own draw call before a pass of the other kind
// begins.
void AddLine(const qelVec3& a, const qelVec3& b, const qelColor4b& from, const qelColor4b& to) {
    if (g_batchedVertices.m_vertexCounter > BATCH_VERTEX_LIMIT) g_batchedVertices.DrawLines();
    g_batchedVertices.AddLine(a.x, a.y, a.z, b.x, b.y, b.z, from, to);
}

// The rotation that, after the text frame's own turns (a half turn about z,
// then a quarter about x: text x along -x, text down along -z), lays the
// text across the screen: its x along the view's right, its down along the
// view's down. The view's rotation takes world directions to the eye, so
// its columns are the eye's axes in the world.
qelMatrix FacingFrame(const qelMatrix& viewRotation) {
    const qelVec3 right(viewRotation.m[0], viewRotation.m[4], viewRotation.m[8]);
    const qelVec3 up(viewRotation.m[1], viewRotation.m[5], viewRotation.m[9]);
    // The text runs along -x and down along -z, so the x row is minus right and the z row is up;
    // negated again, they give right and down. The middle row is z cross x, which keeps the frame
    // right-handed. With an unrotated view, right is (1,0,0) and up is (0,1,0), and the rows
    // become (-1,0,0), (0,0,1) and (0,1,0).
    const qelVec3 rows[3] = {-right, up.Cross(-right), up};
    qelMatrix frame;
    for (int32 row = 0; row < 3; row++) {
        for (int32 column = 0; column < 3; column++) frame.m[row * 4 + column] = rows[row][column];
    }
    return frame;
}

// One line of text for each set bit of the word, from lineY down.
void DrawFlagLines(const qelMatrix& rotation, const qelVec3& at, uint32 word, const char* const* names, int32 bits,
                   float& lineY) {
    for (int32 bit = 0; bit < bits; bit++) {
        // A clear bit takes no room, so the set flags stand in consecutive lines. The unsigned 1
        // keeps the shift well defined for bit 31.
        if (!(word & (1u << bit))) continue;
        Draw_DebugTextLine3D(rotation, REGION_INFO_SCALE, at, lineY, REGION_INFO_LINE, names[bit] ? names[bit] : "");
        lineY += REGION_INFO_LINE_STEP;
    }
}

// The guard for everything that reads corners or the middle of a region: all three corner pointers
// must be there.
bool HasPoints(const qelRegion& region) {
    return region.m_pPoints[0] && region.m_pPoints[1] && region.m_pPoints[2];
}

// Floor triangles, and the ceiling's (reversed) where the region has one;
// one colour for all when asked.
void AddRegionTriangles(const qelRegion* camera, const qelRegion& region, const qelColor4b* only) {
    // A colour passed in overrides both the rules and the ceiling colour; the wire pass uses this
    // to draw everything white.
    AddTriangle(FloorPoint(region, 0), FloorPoint(region, 1), FloorPoint(region, 2),
                only ? *only : qelRenderWorld_RegionDebugColor(camera, region));
    // Tests the region's own flags, not those of its set. The ceiling's corners are added in the
    // order 2, 1, 0 because back faces are culled: the reversed winding makes it visible from
    // below, where the floor's order would make it vanish.
    if (!(region.m_flags & RSF_CEILING)) return;
    AddTriangle(CeilingPoint(region, 2), CeilingPoint(region, 1), CeilingPoint(region, 0), only ? *only : CEILING);
}

void PrepareCollisionView() {
    qelRHIState* state = qelRHI::cState;
    state->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    // Needed for the water, whose colour is half transparent; the opaque colours come out
    // unchanged by this blend.
    state->SetBlend(true);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetDepthTest(true);
    state->SetDepthFunc(RCF_LEQUAL);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetDepthMask(1);
    Draw_BindWhite();
}

}  // namespace

// The camera's region and its neighbours are decided before any flag, so a neighbour is dark grey
// even if it is a death pit. With a null camera both tests fail and the rules alone choose, down
// to OTHER_REGION when none matches.
qelColor4b qelRenderWorld_RegionDebugColor(const qelRegion* camera, const qelRegion& region) {
    if (&region == camera) return CAMERA_REGION;
    if (IsNeighbour(camera, region)) return NEIGHBOUR_REGION;
    for (const regionColorRule_t& rule : REGION_COLORS) {
        if (FlagWord(region, rule.word) & rule.bit) return rule.color;
    }
    return OTHER_REGION;
}

bool qelRenderWorld::ShowsRegion(qelRenderView& view, const qelRegion& region) const {
    // The corner test belongs here because the drawing passes dereference the corners of any
    // region this function accepts.
    if (!HasPoints(region) || !qelRenderWorld_BoxInView(view, region.m_bounds)) return false;
    // The reject table narrows the view only while its switch is on and the camera's region is
    // known; otherwise being in view is enough.
    if (!g_renderWorldOverlays.bDebugRejectTable || !m_pCameraRegion) return true;
    return g_pWorld->CheckReject(m_pCameraRegion, &region);
}

void qelRenderWorld::DrawCollision(qelRenderView& view) {
    // The passes below use g_pWorld without testing it again.
    if (!g_pWorld) return;
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    PrepareCollisionView();
    DrawRegionTriangles(view, nullptr);
    qelRHIState* state = qelRHI::cState;
    state->SetPolygonMode(RPM_LINE);
    // Compresses the depth of the wires slightly towards the viewer, so that they pass the depth
    // test against the fill of the same triangles: a fill at depth 0.5 meets its wire at 0.499996.
    state->SetDepthRange(0.0f, WIRE_DEPTH_FAR);
    DrawRegionTriangles(view, &WIRE);
    // Fill mode and the full depth range must come back before the later passes, or the water
    // would be drawn as outlines.
    state->SetPolygonMode(RPM_FILL);
    state->SetDepthRange(0.0f, 1.0f);
    DrawRegionNormals(view);
    DrawRegionWater(view);
    DrawRegionCurrents(view);
    DrawCameraBridges();
    if (g_renderWorldOverlays.bShowRegionInfo) DrawCameraRegionInfo(view);
    state->SetDepthMask(1);
}

// The camera region's set flags as text over its middle, facing the view.
void qelRenderWorld::DrawCameraRegionInfo(qelRenderView& view) {
    const qelRegion* camera = m_pCameraRegion;
    if (!camera || !HasPoints(*camera)) return;
    const qelMatrix rotation = FacingFrame(view.m_current.rotation);
    const qelVec3 at = camera->Centroid() + qelVec3(0.0f, 0.0f, REGION_INFO_LIFT);
    // The title sits at line position 0 and is drawn before the set is looked up, so a region
    // without a set shows the title alone.
    Draw_DebugTextLine3D(rotation, REGION_INFO_SCALE, at, 0.0f, REGION_INFO_TITLE, "------flags------");
    const qelRegionSet* set = camera->m_pRegionSet;
    if (!set) return;
    // One running position is passed by reference through the three calls, so each word continues
    // below the last. If flags1 has three bits set, they take 16, 24 and 32, and flags2 starts at
    // 40.
    float lineY = REGION_INFO_FIRST_LINE;
    DrawFlagLines(rotation, at, set->flags1, FLAG1_NAMES, 32, lineY);
    DrawFlagLines(rotation, at, set->flags2, FLAG2_NAMES, 16, lineY);
    DrawFlagLines(rotation, at, set->flags3, FLAG3_NAMES, 16, lineY);
}

// A null colour means colouring by rule; DrawCollision calls this once that way for the fill and
// once with WIRE for the outlines.
void qelRenderWorld::DrawRegionTriangles(qelRenderView& view, const qelColor4b* only) {
    qelArray<qelRegion>& regions = g_pWorld->m_regions;
    for (uint32 i = 0; i < regions.Length(); i++) {
        if (ShowsRegion(view, regions[i])) AddRegionTriangles(m_pCameraRegion, regions[i], only);
    }
    // Empties the batch before returning: the caller changes polygon mode and depth range next,
    // and triangles still pending would be drawn with the wrong state.
    g_batchedVertices.DrawTriangles();
}

void qelRenderWorld::DrawRegionNormals(qelRenderView& view) {
    qelRHIState* state = qelRHI::cState;
    state->SetCull(false);
    state->SetLineWidth(NORMAL_LINE_WIDTH);
    qelArray<qelRegion>& regions = g_pWorld->m_regions;
    for (uint32 i = 0; i < regions.Length(); i++) {
        const qelRegion& region = regions[i];
        if (!ShowsRegion(view, region)) continue;
        const qelVec3 centre = region.Centroid();
        AddLine(centre, centre + region.m_floorPlane.normal * NORMAL_LENGTH, NORMAL_BASE, NORMAL_TIP);
    }
    // The lines must be drawn before the width and culling are put back, since the batch is drawn
    // with the state in force at the flush.
    g_batchedVertices.DrawLines();
    state->SetCull(true);
    state->SetLineWidth(1.0f);
}

// Runs after the opaque floors so that the blend has them to mix with. Each triangle lies level at
// the set's waterHeight, whatever the slope of the floor below.
void qelRenderWorld::DrawRegionWater(qelRenderView& view) {
    qelArray<qelRegion>& regions = g_pWorld->m_regions;
    for (uint32 i = 0; i < regions.Length(); i++) {
        const qelRegion& region = regions[i];
        const qelRegionSet* set = region.m_pRegionSet;
        if (!set || !(set->flags1 & RSF_WATER) || !ShowsRegion(view, region)) continue;
        const float z = set->waterHeight;
        AddTriangle(PointAtHeight(region, 0, z), PointAtHeight(region, 1, z), PointAtHeight(region, 2, z), WATER);
    }
    g_batchedVertices.DrawTriangles();
}

void qelRenderWorld::DrawRegionCurrents(qelRenderView& view) {
    qelArray<qelRegion>& regions = g_pWorld->m_regions;
    for (uint32 i = 0; i < regions.Length(); i++) {
        const qelRegion& region = regions[i];
        const qelRegionSet* set = region.m_pRegionSet;
        if (!set || !(set->flags2 & RSF2_CURRENT) || !ShowsRegion(view, region)) continue;
        const int8* d = set->currentDirection;
        // The direction is stored as signed bytes, with 127 standing for 1.
        qelVec3 direction(d[0] / 127.0f, d[1] / 127.0f, d[2] / 127.0f);
        // Scaled to unit length so that the strength alone sets the arrow's length: bytes (0, 64,
        // 0) and (0, 127, 0) both give an arrow straight along y.
        direction *= qelMath::InvSqrt(direction.UnitSq());
        const qelVec3 from = region.Centroid() + qelVec3(0.0f, 0.0f, CURRENT_LIFT);
        const qelVec3 to = from + direction * (static_cast<float>(set->currentStrength) * CURRENT_SCALE);
        Draw_DebugArrow(from, to, CURRENT_ARROW, (set->flags2 & RSF2_ORIENTCAMERA) ? CURRENT_ORIENTED : CURRENT);
    }
}

// Works from the camera's region alone and does not ask ShowsRegion, so bridges outside the view
// or rejected by the table are submitted too.
void qelRenderWorld::DrawCameraBridges() {
    const qelRegion* camera = m_pCameraRegion;
    if (!camera || !HasPoints(*camera)) return;
    const qelVec3 centre = camera->Centroid();
    for (uint32 i = 0; i < camera->m_bridges.Length(); i++) {
        const qelRegion* bridge = camera->m_bridges[i];
        if (!bridge || !HasPoints(*bridge)) continue;
        Draw_DebugArrow(centre, bridge->Centroid(), BRIDGE_ARROW, BRIDGE_ARROW_COLOR);
        qelRenderWorld_DrawBox(bridge->m_bounds, BRIDGE_BOX);
    }
    // When the camera stands in a region that is itself flagged as a bridge, its links are shown
    // as well, with smaller red arrows but the same box colour.
    if (!(camera->m_flags & RSF_BRIDGE)) return;
    for (const qelRegion* link : camera->m_pLinks) {
        if (!link || !HasPoints(*link)) continue;
        Draw_DebugArrow(centre, link->Centroid(), LINK_ARROW, LINK_ARROW_COLOR);
        qelRenderWorld_DrawBox(link->m_bounds, BRIDGE_BOX);
    }
}
