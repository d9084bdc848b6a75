/*
 * Draws a top-down line map of the world's regions over a player's view and remembers which
 * regions the local players have come near. Tick reads the zoom, reveals regions around each
 * active local puppet and moves the fade; Draw then works from the zoom, fade and visibility that
 * Tick left. Lines are only gathered in the shared vertex batch until DrawLines is called, so the
 * matrices and render state for a group must be in place by then. The console command just flips
 * the open state, and the fade follows over later ticks.
 */
#include "game/extras/automap.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/actions.h"
#include "core/cmd.h"
#include "game/cheats/cheatFlags.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/playLoop/playLoop.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "math/quaternion.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderView.h"
#include "rhi/rhi.h"

namespace {

constexpr uint8 COLORS[][3] = {
    {255, 255, 255}, {0, 255, 0},   {0, 0, 255},   {255, 0, 0},     {255, 0, 128}, {255, 0, 255},
    {128, 64, 0},    {0, 255, 255}, {255, 255, 0}, {255, 128, 0},   {0, 0, 0},
};
constexpr uint8 OTHER_COLOR[3] = {0, 255, 0};
constexpr uint8 UNSEEN_COLOR[3] = {128, 128, 128};
constexpr uint8 NORTH_COLOR[3] = {255, 0, 255};
// A region whose flag byte holds both is closed to the reveal walk.
constexpr uint16 WALK_CLOSED = RSF_BLOCK | RSF_DOOROPENED;
constexpr float BOX_MARGIN = 128.0f;
constexpr float MAP_Z_NEAR = 0.1f;
constexpr float MAP_Z_FAR = -0.999f;

// Shared by every automap for the whole run: the region each local slot was
// in at its last reveal, and the walk's work list.
qelRegion* s_lastRegion[MAX_LOCALPLAYERS] = {};
qelStack<qelRegion*> s_work{64};

// The pointer is not checked, so the local game must exist before anything here runs.
qelGameLocal& Game() { return *qelGame::cLocal; }

bool CinemaShowing() { return g_pCinemaPlayer && (g_pCinemaPlayer->Enabled() || g_pCinemaPlayer->Playing()); }

// Regions without a set draw as type 0 and are never hidden.
const uint8* RegionColor(const qelRegion& region) {
    const int32 type = region.AutomapColor();
    // The table covers types 0 to 10; a negative type, or 11 and up, falls back to green instead
    // of reading past the end.
    if (type >= 0 && type < static_cast<int32>(std::size(COLORS))) return COLORS[type];
    return OTHER_COLOR;
}

bool HiddenFromMap(const qelRegion& region) {
    return region.m_pRegionSet && (region.m_pRegionSet->flags1 & RSF_HIDDEN);
}

// Only horizontal distance to the corners counts, compared squared to spare the root. One corner
// in reach is enough, and missing corners are passed over.
bool AnyCornerInReach(const qelRegion& region, float x, float y) {
    for (const mapPoint_t* point : region.m_pPoints) {
        if (!point) continue;
        const float dx = point->x - x;
        const float dy = point->y - y;
        if (dx * dx + dy * dy < qelAutomap::REVEAL_DISTANCE_SQ) return true;
    }
    return false;
}

qelRegion* PuppetRegion(qelActor* puppet) {
    if (!puppet || !puppet->m_pWorldComponent) return nullptr;
    return static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->Region();
}

void Line2D(float x1, float y1, float x2, float y2, const qelColor4b& color) {
    g_batchedVertices.AddLineColor(x1, y1, 0.0f, x2, y2, 0.0f, color);
}

void OpenAutomap_f() {
    // The toggle does nothing outside play or while a cinema shows.
    if (Game().m_gameState != GAMESTATE_PLAY || !g_pPlayLoop || CinemaShowing()) return;
    qelAutomap& automap = g_pPlayLoop->Automap();
    automap.m_bOpen = !automap.m_bOpen;
}

qelCommand s_automapCommand("automap", OpenAutomap_f);

}  // namespace

void qelAutomap::Tick() {
    m_bMapAll = (Game().m_cheatFlags & CHEAT_MAPALL) != 0;
    const int32 zoomIn = qelActions::GetActionState(ACTION_ZOOM_IN, 0);
    const int32 zoomOut = qelActions::GetActionState(ACTION_ZOOM_OUT, 0);
    if (m_bOpen) {
        // The zoom is the map camera's height, so zooming in lowers it. The clamp holds it in
        // range while an action stays down.
        if (zoomIn) m_zoom = std::clamp(m_zoom - ZOOM_STEP, MIN_ZOOM, MAX_ZOOM);
        if (zoomOut) m_zoom = std::clamp(m_zoom + ZOOM_STEP, MIN_ZOOM, MAX_ZOOM);
    }
    // Runs while the map is closed too, so the ground already covered is there when it opens.
    RevealRegions();
    // Taken from the fade before this tick's step. On opening, the first tick only raises the fade
    // and the map shows from the second; on closing, the tick that reaches 0 still counts as
    // visible and the next one ends it.
    m_bVisible = m_fade > 0.0f;
    if (m_bOpen) {
        m_fade = std::min(m_fade + FADE_STEP, 1.0f);
    } else {
        m_fade = std::max(m_fade - FADE_STEP, 0.0f);
    }
}

void qelAutomap::RevealRegions() {
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!Game().IsLocalPlayerActive(slot)) continue;
        qelActor* puppet = Game().GetLocalPuppet(slot);
        qelRegion* region = PuppetRegion(puppet);
        // The walk is repeated only when the puppet enters another region; moving about inside one
        // reveals nothing more.
        if (!region || region == s_lastRegion[slot]) continue;
        s_lastRegion[slot] = region;
        RevealFrom(region, puppet->vOrigin.x, puppet->vOrigin.y);
    }
}

// Breadth first from the start; the walk ends at the first region taken
// from the list that lies wholly out of reach, whatever follows it.
void qelAutomap::RevealFrom(qelRegion* start, float originX, float originY) {
    // The list and the region bits are shared scratch, so each walk clears what the last one left;
    // several slots may walk in the same tick.
    s_work.Clear();
    g_pWorld->ClearRegionBits();
    g_pWorld->SetRegionBitOf(start);
    s_work.Push(start);
    // The list grows while it is read and entries are never popped, so going by index gives the
    // breadth-first order.
    for (uint32 next = 0; next < s_work.CurrentLength(); next++) {
        qelRegion* region = s_work[next];
        if (!AnyCornerInReach(*region, originX, originY)) return;
        // Must be tested before the flag is set below: the save manager is told only of regions
        // not yet seen.
        if (!(region->m_flags & REGION_AUTOMAP_SEEN)) g_pSaveManager->MarkRegion(region, true);
        region->m_flags |= REGION_AUTOMAP_SEEN;
        for (qelRegion* neighbour : region->m_pLinks) {
            // Both bits must be set to close a region; a plain non-zero test would stop at either.
            // The start is not tested, so a puppet standing in a closed region still reveals from
            // it.
            if (!neighbour || (neighbour->m_flags & WALK_CLOSED) == WALK_CLOSED) continue;
            if (g_pWorld->TestRegionBitOf(neighbour)) continue;
            // Marked when queued, not when taken, so a region bordering two listed ones enters the
            // list once.
            g_pWorld->SetRegionBitOf(neighbour);
            s_work.Push(neighbour);
        }
    }
}

// Edges fade with their height away from the viewer, and the farther of the two corners decides.
// Up to 128 units (50 after scaling) an edge is opaque. At 256 units the scaled distance is 100,
// giving 255 - 50 = 205, which a fade of 0.5 turns into 102. From about 589 units on it stays at
// 75 before the fade.
uint8 qelAutomap::EdgeAlpha(float viewZ, float cornerZ, float previousCornerZ, float fade) {
    const float d1 = std::fabs(viewZ - cornerZ) / 10.24f * 4.0f;
    const float d2 = std::fabs(viewZ - previousCornerZ) / 10.24f * 4.0f;
    float a = 255.0f;
    if (d1 > 50.0f || d2 > 50.0f) a = std::max(75.0f, 255.0f - (std::max(d1, d2) - 50.0f));
    return static_cast<uint8>(a / 255.0f * (fade * 255.0f));
}

void qelAutomap::BuildMapCamera(qelRenderView& camera, const qelRenderView& view) const {
    camera.m_width = view.m_width;
    camera.m_height = view.m_height;
    camera.m_aspect = view.m_aspect;
    camera.SetFov(view.m_fov);
    // The map lies flat at height 0, so the zoom replaces the view's own height and a larger value
    // shows more ground.
    camera.m_origin = qelVec3(view.m_origin.x, view.m_origin.y, m_zoom);
    camera.m_yaw = view.m_yaw;
    camera.m_pitch = qelMath::HALF_PI;
    camera.m_roll = 0.0f;
    camera.m_zNear = MAP_Z_NEAR;
    camera.m_zFar = MAP_Z_FAR;
    // The view's yaw goes in here, so the map turns with the player.
    camera.m_orientation = qelQuat(-qelMath::HALF_PI, 0.0f, qelAngle::Wrap(view.m_yaw + qelMath::PI));
    camera.SetupProjection();
    camera.SetupModelView();
    camera.BuildFrustum();
}

// Each edge shared by two regions is drawn once, by the region of the
// smaller index.
void qelAutomap::AddRegionLines(const qelRenderView& mapCamera, float viewZ) {
    qelArray<qelRegion>& regions = g_pWorld->m_regions;
    for (uint32 index = 0; index < regions.Length(); index++) {
        const qelRegion& region = regions[index];
        const bool revealed = (region.m_flags & REGION_AUTOMAP_SEEN) != 0;
        // The cheat adds unrevealed regions, in grey, but hidden ones stay off the map even then.
        if ((!revealed && !m_bMapAll) || HiddenFromMap(region)) continue;
        const qelBBox& bounds = region.m_bounds;
        // Flat, because the lines are drawn at height 0 whatever the region's real height.
        const float box[6] = {bounds.min.x - BOX_MARGIN, bounds.min.y - BOX_MARGIN, 0.0f,
                              bounds.max.x + BOX_MARGIN, bounds.max.y + BOX_MARGIN, 0.0f};
        if (!mapCamera.TestBoundingBox(box)) continue;
        const uint8* rgb = revealed ? RegionColor(region) : UNSEEN_COLOR;
        for (int32 edge = 0; edge < 3; edge++) {
            const qelRegion* neighbour = region.m_pLinks[edge];
            // Between regions 3 and 7, region 3 draws the edge and 7 skips it. An edge without a
            // neighbour is always left to its own region.
            if (neighbour && g_pWorld->RegionIndex(neighbour) <= static_cast<int32>(index)) continue;
            const mapPoint_t* corner = region.m_pPoints[edge];
            // Edge 0 runs between corners 2 and 0, edge 1 between 0 and 1, edge 2 between 1 and 2.
            // A missing corner counts as height 0.
            const mapPoint_t* previous = region.m_pPoints[edge == 0 ? 2 : edge - 1];
            const uint8 alpha = EdgeAlpha(viewZ, corner ? corner->floorZ : 0.0f,
                                          previous ? previous->floorZ : 0.0f, m_fade);
            const regionEdge_t& line = region.m_edges[edge];
            g_batchedVertices.AddLineColor(line.start.x, line.start.y, 0.0f, line.end.x, line.end.y, 0.0f,
                                           qelColor4b{rgb[0], rgb[1], rgb[2], alpha});
        }
    }
}

// Two strokes meet in a tip at the point. At angle 0 they trail to (-30, -80) and (30, -80), so
// the tip faces +y; a quarter turn brings them to (-80, 30) and (-80, -30), facing +x.
void qelAutomap::AddMarker(float x, float y, float angle, uint8 r, uint8 g, uint8 b, uint8 alpha) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const qelColor4b color{r, g, b, alpha};
    Line2D(x, y, x + (-80.0f * s - 30.0f * c), y + (-80.0f * c + 30.0f * s), color);
    Line2D(x, y, x + (30.0f * c - 80.0f * s), y + (-30.0f * s - 80.0f * c), color);
}

void qelAutomap::AddMarkers() {
    const uint8 alpha = static_cast<uint8>(m_fade * 255.0f);
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(qelPuppet::s_runtimeClass)) continue;
        // Tested before the actor class, so an object that is both gets the pickup's cyan and no
        // facing.
        if (object->IsKindOf(qelPickup::s_runtimeClass)) {
            AddMarker(object->vOrigin.x, object->vOrigin.y, 0.0f, 0, 255, 255, alpha);
        } else if (object->IsKindOf(qelActor::s_runtimeClass)) {
            AddMarker(object->vOrigin.x, object->vOrigin.y, object->yaw, 255, 0, 0, alpha);
        } else {
            AddMarker(object->vOrigin.x, object->vOrigin.y, object->yaw, 255, 128, 255, alpha);
        }
    }
}

void qelAutomap::Draw(qelRenderView& view) {
    if (!m_bVisible || CinemaShowing()) return;
    qelPlayer* player = Game().FindPlayerByView(&view);
    if (!player) return;

    qelRenderView camera;
    BuildMapCamera(camera, view);
    g_pMatrixStack->Load(MM_PROJECTION, camera.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, camera.m_current.modelView);

    AddRegionLines(camera, view.m_origin.z);
    if (m_bMapAll) AddMarkers();
    // Added last so that it lies over the other lines, since depth testing is off.
    AddMarker(view.m_origin.x, view.m_origin.y, view.m_yaw, 255, 255, 0, static_cast<uint8>(m_fade * 255.0f));

    const playerViewport_t& viewport = player->m_viewport;
    qelRHI::cState->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    Draw_BindWhite();
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetDepthTest(false);
    qelRHI::cState->SetScissor(false);
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    qelRHI::cState->SetLineWidth(2.0f);
    // The map's lines must go out here, before DrawNorth replaces the camera's matrices.
    g_batchedVertices.DrawLines();

    DrawNorth(view.m_yaw);
    qelRHI::cState->SetLineWidth(1.0f);
}

// An "N" and a needle that points north, low in the middle of the view.
void qelAutomap::DrawNorth(float viewYaw) {
    Draw_SetOrtho2D(0.0f, 0.0f, 640.0f, 480.0f);
    // Kept as a copy, because the loads below replace the matrix at the top of the stack.
    const qelMatrix ortho = *g_pMatrixStack->Top(MM_MODELVIEW);
    qelMatrix translation;
    translation.SetTranslation(qelVec3(NORTH_X, NORTH_Y, 0.0f));
    const qelMatrix placed = translation * ortho;
    g_pMatrixStack->Load(MM_MODELVIEW, placed);
    const qelColor4b color{NORTH_COLOR[0], NORTH_COLOR[1], NORTH_COLOR[2], static_cast<uint8>(m_fade * 255.0f)};
    Line2D(-7.0f, -7.0f, -7.0f, 10.6f, color);
    Line2D(8.0f, -7.0f, 8.0f, 10.6f, color);
    Line2D(-7.0f, -7.0f, 8.0f, 10.6f, color);
    // Flushed before the turn below, so the letter stays upright while only the needle rotates.
    g_batchedVertices.DrawLines();

    // The rotation stands first in the product, so the needle turns about its own origin before it
    // is moved into place.
    g_pMatrixStack->Load(MM_MODELVIEW, qelMatrix(-qelAngle::Wrap(viewYaw), 2) * placed);
    Line2D(0.0f, -15.0f, 0.0f, -64.0f, color);
    Line2D(0.0f, -64.0f, 6.0f, -48.0f, color);
    Line2D(0.0f, -64.0f, -6.0f, -48.0f, color);
    g_batchedVertices.DrawLines();
    g_pMatrixStack->Load(MM_MODELVIEW, ortho);
}
