#pragma once
// The render world: made by the play loop for the loaded level, it draws
// the world once for each local player's view. It walks the world's grid
// from the camera outward, hands the scene the cells, meshes, lights and
// actors in view, keeps the fog of the camera's region and runs the scene's
// frame pipeline.

#include "core/types.h"
#include "framework/array.h"
#include "framework/refCount.h"
#include "math/vector.h"
#include "renderer/meshFormat.h"

class qelActor;
class qelBBox;
class qelMaterial;
class qelMatrix;
class qelPlayer;
class qelPlayerWeapon;
class qelPuppet;
class qelRegion;
class qelRenderView;
class qelRHIOcclusionQuery;
class qelRenderSceneLocal;
extern qelRenderSceneLocal g_renderSceneLocal;
struct qelGridSection;
struct qelStaticMeshPlacement;
struct qelRegionSet;

struct renderCell_t {
    qelGridSection* section = nullptr;
    qelRefCountPtr<qelRHIOcclusionQuery> query;
};

// What the fog blends toward from a region set, beside the game's state.
struct renderFogInputs_t {
    uint32 cheatFlags = 0;
    float extendedDrawDistance = 0.0f;
    float zFarExtent = 0.0f;
    bool bPathTrackPlaying = false;
    float cinemaDrawDistance = 0.0f;
    float cinemaFogColor[3] = {0, 0, 0};
};

class qelRenderWorld {
public:
    // The visit order of the walk: +1 / -1 looking along +x / -x, +2 / -2
    // along +y / -y.
    using cellVisitor_t = bool (*)(qelRenderWorld& world, qelRenderView& view, int32 column, int32 row);

    explicit qelRenderWorld(qelRenderSceneLocal& scene = g_renderSceneLocal);
    virtual ~qelRenderWorld();

    // Draws the level as the player's view sees it.
    virtual void Draw(qelPlayer& player);

    // The direction code of a view direction's horizontal part.
    static int32 WalkCode(float x, float y);
    // Visits every cell of a columns x rows grid once, the camera's first,
    // in the order the code gives.
    template <typename Visit>
    static void WalkCells(int32 code, int32 c0, int32 r0, int32 columns, int32 rows, Visit&& visit);
    void WalkGrid(qelRenderView& view, cellVisitor_t callback);

    static bool AddCell(qelRenderWorld& world, qelRenderView& view, int32 column, int32 row);
    static bool TestCellOcclusion(qelRenderWorld& world, qelRenderView& view, int32 column, int32 row);
    void AddObjects(qelRenderView& view);
    void AddParticleMeshes(qelRenderView& view);
    void AddLights(qelRenderView& view);
    void SetupFog(qelRenderView& view);
    // The fog step for a camera in a region of the set (null: no region).
    void BlendFog(qelRenderView& view, const qelRegionSet* set, const renderFogInputs_t& inputs);
    // Gives the static meshes the cheats' vertex colours while a colour
    // cheat is on, and their lighting back once none is.
    void UpdateCheatVertexColors();

    // The developer overlays that are on, over the player's viewport, in
    // their order: collision, static bounds, grid bounds, actor bounds,
    // object radius, origins, area nodes.
    void DrawOverlays(qelRenderView& view);
    // The collision view: the regions in place of the scene.
    void DrawCollision(qelRenderView& view);
    void DrawStaticBounds(qelRenderView& view);
    void DrawGridBounds(qelRenderView& view);
    void DrawObjectRadius(qelRenderView& view);

    renderCell_t* CellAt(int32 column, int32 row);
    uint32 CellCount() const { return m_cells.Length(); }

    int32 m_cameraColumn = 0;
    int32 m_cameraRow = 0;
    qelRegion* m_pCameraRegion = nullptr;
    float m_heightAboveFloor = 0.0f;

private:
    void FindCameraRegion(qelRenderView& view);
    void AddActor(qelRenderView& view, qelActor& actor);
    bool ShowsWeapon(const qelPlayerWeapon& weapon, uint32 ownFlags) const;
    // Hands the HUD the marker point of an important actor in view.
    void MarkImportantActor(qelRenderView& view, const qelActor& actor);
    void DrawDebugVolumes(qelRenderView& view);
    void DrawSelectedEnemy(qelRenderView& view);
    // A region the collision view draws: in view and, with the reject
    // table shown, not rejected from the camera's region.
    bool ShowsRegion(qelRenderView& view, const qelRegion& region) const;
    // Floor and ceiling triangles in their colours, or all in one.
    void DrawRegionTriangles(qelRenderView& view, const qelColor4b* only);
    void DrawRegionNormals(qelRenderView& view);
    void DrawRegionWater(qelRenderView& view);
    void DrawRegionCurrents(qelRenderView& view);
    void DrawCameraBridges();
    void DrawCameraRegionInfo(qelRenderView& view);
    // A cell the frame kept: neither its query nor its mark says occluded.
    bool CellShown(const renderCell_t& cell) const;
    // A placement the camera's region may see, as the grid walk judges it.
    bool PlacementSeen(const qelStaticMeshPlacement& placement) const;
    void ReportViewMissing(const char* reason);

    qelRenderSceneLocal& m_scene;
    // Set while frames go undrawn for want of a view, so that the reason is
    // told once each time it starts.
    bool m_bViewMissing = false;

    qelArray<renderCell_t> m_cells{64};
};

// The player being drawn; the scene's actor code reads it.
extern qelPlayer* g_pRenderWorldPlayer;
// Set while the static meshes carry a cheat's vertex colours.
extern uint8 g_renderWorldCheatColors;

// Shared by the render world's files.
qelPuppet* qelRenderWorld_PuppetOf(const qelPlayer* player);
// The puppet of the first active local player, if any.
qelPuppet* qelRenderWorld_FirstLocalPuppet();
bool qelRenderWorld_BoxInView(const qelRenderView& view, const qelBBox& box);
// The box's twelve edges through the debug drawing, in the colour.
void qelRenderWorld_DrawBox(const qelBBox& box, const qelColor4b& color);
uint32 qelRenderWorld_CheatFlags();
// Every enabled light of the scene whose bounds the view sees, onto the
// frame's light list as the deferred lighting takes it.
void qelRenderScene_AddSceneLights(qelRenderSceneLocal& scene, qelRenderView& view);
// The sun's shadow volumes collected while they are shown, in the view's
// space: filled grey, then outlined in white (blending left on).
void qelRenderScene_DrawDebugVolumes(qelRenderSceneLocal& scene, const qelRenderView& view);

// Overlays that belong to no render world's state.
void qelRenderWorld_DrawActorBounds(qelRenderView& view);
void qelRenderWorld_DrawOrigins(qelRenderView& view);
void qelRenderWorld_DrawAreaNodes(qelRenderView& view);

// The collision view's fill of the region: the camera region, its
// neighbours, then the first flag rule that matches.
qelColor4b qelRenderWorld_RegionDebugColor(const qelRegion* camera, const qelRegion& region);

// The probe behind "traceworldinfo": only while the play loop runs, a
// polygon trace along the first local player's view that prints the
// material it hits.
void qelRenderWorld_TraceWorldInfo();
// Where the view looks (unit length; zero for a broken rotation) and where
// a probe from the origin along it ends.
qelVec3 qelRenderWorld_ViewDirection(const qelRenderView& view);
qelVec3 qelRenderWorld_ProbeEnd(const qelVec3& origin, const qelVec3& direction);
uint32 qelRenderWorld_ProbeFlags();
// The material's eight lines and an empty closing one.
void qelRenderWorld_PrintMaterialInfo(const qelMaterial& material);

// Writes the cheat's colour of each vertex placed by the transform into the
// red, green and blue bytes of its 4-byte entry; the fourth byte is left as
// it is.
void qelRenderWorld_FillCheatColors(uint32 cheatFlags, const qelMeshFormat::staticVertex_t* vertices, int32 count,
                                    const qelMatrix& transform, uint8* colors);

template <typename Visit>
void qelRenderWorld::WalkCells(int32 code, int32 c0, int32 r0, int32 columns, int32 rows, Visit&& visit) {
    // Signed loops: a camera in column or row 0 must not wrap below it.
    auto outward = [](int32 start, int32 count, bool upFirst, auto&& each) {
        if (upFirst) {
            for (int32 i = start; i < count; i++) each(i);
            for (int32 i = start - 1; i >= 0; i--) each(i);
        } else {
            for (int32 i = start; i >= 0; i--) each(i);
            for (int32 i = start + 1; i < count; i++) each(i);
        }
    };
    const bool alongX = code == 1 || code == -1;
    const bool forward = code > 0;
    if (alongX) {
        outward(r0, rows, forward, [&](int32 r) { outward(c0, columns, forward, [&](int32 c) { visit(c, r); }); });
    } else {
        // Looking along +y the columns go down first, along -y up first.
        outward(c0, columns, !forward, [&](int32 c) { outward(r0, rows, forward, [&](int32 r) { visit(c, r); }); });
    }
}
