// What the HUD draws over one local view before its widgets: the underwater
// tint and the screen flash, the objective markers, the weapon wheel and
// the crosshairs. Each step sets up the canvas it draws on.

#include <cmath>
#include <cstring>

#include "core/assert.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hudDrawSupport.h"
#include "game/hud/sorvanHud.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "math/mathlib.h"
#include "renderer/batchedVertices.h"
#include "renderer/canvas.h"
#include "renderer/draw2D.h"
#include "renderer/renderView.h"
#include "rhi/rhi.h"
#include "system/system.h"

using namespace hudDraw;

namespace {

constexpr float CANVAS_WIDTH = 640.0f;
constexpr float CANVAS_HEIGHT = 480.0f;
constexpr uint8 UNDERWATER_ALPHA = 160;
constexpr int32 FRAG_TAG_MODE = 3;
constexpr float MARKER_SIZE = 64.0f;
constexpr float FRAG_TAG_MARKER_SIZE = 32.0f;
constexpr float MARKER_MAX_ALPHA = 0.8f;
constexpr uint32 FAST_INVSQRT_MAGIC = 0x5f375a86;
// The wheel's canvas: left, top, right, bottom.
constexpr float WHEEL_LEFT = 32.0f;
constexpr float WHEEL_TOP = 64.0f;
constexpr float WHEEL_RIGHT = 512.0f;
constexpr float WHEEL_BOTTOM = 424.0f;
constexpr float WHEEL_ICON_WIDTH = 128.0f;
constexpr float WHEEL_ICON_HEIGHT = 64.0f;
constexpr float WHEEL_ICON_SCALE = 0.75f;
constexpr uint32 GAME_NO_TARGET_FRAME = 0x8;

// The screen-edge flash: outer corners at the flash's opacity, an inner
// ring at 0, so the colour fades toward the middle.
struct flashVertex_t {
    // Fractions of the canvas, scaled to 640 by 480 when drawn.
    float x, y;
    bool outer;
};
// FLASH_TRIANGLES refers to these by index, so their order matters: 0 to 3 are the screen corners,
// 4 to 11 the inner ring.
constexpr flashVertex_t FLASH_VERTICES[12] = {
    {0.0f, 0.0f, true},   {1.0f, 0.0f, true},   {1.0f, 1.0f, true},   {0.0f, 1.0f, true},
    {0.5f, 0.4f, false},  {0.5f, 0.6f, false},  {0.4f, 0.4f, false},  {0.6f, 0.4f, false},
    {0.3f, 0.5f, false},  {0.7f, 0.5f, false},  {0.4f, 0.6f, false},  {0.6f, 0.6f, false},
};
// The twelve triangles join the corners to the ring and leave the area inside it uncovered.
constexpr uint16 FLASH_TRIANGLES[12][3] = {{0, 1, 4}, {1, 7, 4},  {1, 9, 7}, {1, 2, 9},  {9, 2, 11}, {2, 5, 11},
                                           {2, 3, 5}, {3, 10, 5}, {3, 8, 10}, {3, 0, 8}, {0, 6, 8},  {0, 4, 6}};

qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

uint32 PuppetFlags(const qelPlayer& player) {
    const qelPuppet* puppet = player.Puppet();
    return puppet ? puppet->PlayerFlags : 0;
}

// One Newton step after the bit-level guess, as the engine has always done.
float FastDistance(float squared) {
    // Zero has no inverse square root, so it is answered before the bit work.
    if (squared <= 0.0f) return 0.0f;
    uint32 bits = 0;
    std::memcpy(&bits, &squared, sizeof(bits));
    // Shifting the float's bits halves its exponent and the subtraction negates it, giving a first
    // guess at 1 / sqrt(squared). Multiplying by squared at the end turns that into the distance:
    // for 4, about 4 * 0.5 = 2.
    bits = FAST_INVSQRT_MAGIC - (bits >> 1);
    float inverse = 0.0f;
    std::memcpy(&inverse, &bits, sizeof(inverse));
    inverse = inverse * (1.5f - 0.5f * squared * inverse * inverse);
    return squared * inverse;
}

void BindPicture(qelTexture* texture) { qelRHI::cState->BindTexture(texture->m_pTexture.Get()); }

void DrawCentred(float x, float y, float width, float height, float s0, float s1, const qelColor4b& color) {
    Draw_TexturedRect(x - width / 2.0f, width, y - height / 2.0f, height, s0, s1, 0.0f, 1.0f, color);
}

// Null for an index outside the list, such as -1, or for an empty entry; callers then choose a
// fallback or skip.
qelTexture* Entry(const qelArray<qelRefCountPtr<qelTexture>>& list, int32 index) {
    if (index < 0 || index >= static_cast<int32>(list.Length())) return nullptr;
    return list[static_cast<uint32>(index)].Get();
}

float VideoHeight() {
    const int32 height = g_pSystem->VideoHeight();
    if (height > 0) return static_cast<float>(height);
    float width = 0.0f;
    float window = 0.0f;
    Draw_WindowSize(width, window);
    return window;
}

}  // namespace

void qelSorvanHud::DrawTintAndFlash(int32 localIndex) {
    const qelPlayer& player = *m_views[localIndex].player;
    const hudViewState_t& state = m_viewStates[localIndex];
    const qelPuppet* puppet = player.Puppet();
    const qelWorldComponent* world = WorldOf(puppet);
    const qelRegion* region = world ? world->Region() : nullptr;
    // A null puppet or world also ends here, so puppet can be dereferenced below.
    if (!region) return;
    const bool underwater = puppet->state == PS_UNDERWATER;
    const bool flashing = state.flashState != hudViewState_t::FLASH_OFF;
    if (!underwater && !flashing) return;
    Draw_SetOrtho2D(0.0f, 0.0f, CANVAS_WIDTH, CANVAS_HEIGHT);
    BindPicture(WhiteTexture());
    if (underwater) {
        const uint8* tint = region->m_pRegionSet ? region->m_pRegionSet->waterFogColor : nullptr;
        const qelColor4b color = tint ? qelColor4b{tint[0], tint[1], tint[2], UNDERWATER_ALPHA}
                                      : qelColor4b{0, 0, 0, UNDERWATER_ALPHA};
        Draw_TexturedRect(0.0f, CANVAS_WIDTH, 0.0f, CANVAS_HEIGHT, 0.0f, 1.0f, 0.0f, 1.0f, color);
    }
    if (flashing) {
        g_batchedVertices.Reset();
        for (const flashVertex_t& v : FLASH_VERTICES) {
            // Vertex colours are interpolated, so an alpha of 0 on the ring fades the flash from
            // the corners inward.
            const qelColor4b color{state.flashColor.r, state.flashColor.g, state.flashColor.b,
                                   v.outer ? state.flashColor.a : uint8(0)};
            g_batchedVertices.AddVertex(v.x * CANVAS_WIDTH, v.y * CANVAS_HEIGHT, 0.0f, 0.0f, 0.0f, color);
        }
        for (const uint16* t : FLASH_TRIANGLES) g_batchedVertices.AddTriangle(t[0], t[1], t[2]);
        g_batchedVertices.DrawTriangles();
    }
}

void qelSorvanHud::DrawObjectiveMarkers(int32 localIndex) {
    const qelPlayer& player = *m_views[localIndex].player;
    hudViewState_t& state = m_viewStates[localIndex];
    const bool fragTag = Game().GameMode() == FRAG_TAG_MODE;
    qelTexture* picture = m_pObjectiveMarker.Get();
    if ((hud_showhints.GetInt() > 0 || fragTag) && m_tickCount > 0 && picture) {
        const qelRenderView* view = player.m_pView;
        qelAssert(view && "pView");
        if (view) {
            Draw_SetOrtho2D(0.0f, 0.0f, view->m_width, view->m_height);
            BindPicture(picture);
            const float extended = view->m_zFar + Game().GetExtendedDrawDistance();
            // Kept at 1 or more because DrawMarker divides by it.
            const float far = extended > 1.0f ? extended : 1.0f;
            for (uint32 i = 0; i < state.markers.Count(); i++) DrawMarker(*view, state.markers[i], far, fragTag);
        }
    }
    // Cleared even when nothing was drawn, so markers must be added again for the next draw and
    // cannot pile up while hints are off.
    state.markers.Clear();
}

void qelSorvanHud::DrawMarker(const qelRenderView& view, const qelVec3& point, float far, bool fragTag) {
    if (view.PlaneDistance(VP_NEAR, point) < 0.0f) return;
    const qelVec3 delta = point - view.m_origin;
    // b is 1 at the viewer and falls to 0 at the far distance.
    const float b = 1.0f - FastDistance(delta.Dot(delta)) / far;
    float alpha = 1.0f;
    float size = FRAG_TAG_MARKER_SIZE;
    if (!fragTag) {
        if (b > 1.0f) return;
        // Fades with distance along a smoothed curve. With far 1000, a point at 100 has b = 0.9, u
        // clamps to 1 and alpha to 0.8; at 200, b = 0.8 gives u = 0.19, smoothed to about 0.09; at
        // 300, b to the eighth is 0.058, below 0.125, and the marker is skipped.
        float u = (std::pow(b, 8.0f) - 0.125f) / 0.225f;
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        u = (3.0f - 2.0f * u) * u * u;
        alpha = u < MARKER_MAX_ALPHA ? u : MARKER_MAX_ALPHA;
        if (alpha <= 0.0f) return;
        size = b * MARKER_SIZE;
    }
    qelVec3 screen;
    view.ProjectPoint(screen, point);
    DrawCentred(screen.x, screen.y, size, size, 0.0f, 1.0f,
                qelColor4b{255, 255, 255, static_cast<uint8>(alpha * 255.0f)});
}

// Packs the weapons the player owns and can use into consecutive positions: with weapons 0, 2 and
// 5, the map reads 0, 2, 5 and then -1, and count is 3. The wheel is shared by the local views, so
// it has to be refilled for the player about to be drawn. If the highlighted weapon is not usable,
// selectedPosition keeps its previous value.
void qelSorvanHud::FillWheelPositions(const qelPlayer& player) {
    qelHudWeaponWheel& wheel = m_weaponWheel;
    // A pending weapon switch takes precedence over the weapon in hand.
    const int32 highlighted = player.m_pendingWeapon >= 0 ? player.m_pendingWeapon : player.m_currentWeapon;
    for (int32& entry : wheel.positionMap) entry = -1;
    int32 count = 0;
    const int32 slots = static_cast<int32>(wheel.positionMap.Length());
    for (int32 weapon = 0; weapon < player.WeaponCount() && count < slots; weapon++) {
        if (!player.HasWeapon(weapon) || !player.CanUseWeapon(weapon, false)) continue;
        if (weapon == highlighted) wheel.selectedPosition = count;
        wheel.positionMap[static_cast<uint32>(count++)] = weapon;
    }
    wheel.count = count;
}

void qelSorvanHud::DrawWeaponWheel(int32 localIndex) {
    const qelPlayer& player = *m_views[localIndex].player;
    const qelHudSlide& slide = m_views[localIndex].wheelSlide;
    if (!slide.active || (PuppetFlags(player) & (PF_RESPAWNWAIT | PF_HIDEWEAPON))) return;
    FillWheelPositions(player);
    qelHudWeaponWheel& wheel = m_weaponWheel;
    wheel.centerX = slide.x;
    wheel.centerY = slide.y;
    // An empty wheel must stop here: with a count of 0 the wrap loop below would not end for a
    // negative position, and the remainder would divide by zero.
    if (wheel.count <= 0 || wheel.visible <= 0) return;
    Draw_SetOrtho2D(WHEEL_LEFT, WHEEL_TOP, WHEEL_RIGHT, WHEEL_BOTTOM);
    // Starts half the visible places before the current one, so the current weapon comes to the
    // front. With 4 visible, 3 weapons and current position 0, 0 - 2 = -2 wraps to 1, and place 2
    // reaches position 0. Fewer weapons than places means some repeat.
    int32 position = wheel.currentPosition - wheel.visible / 2;
    while (position < 0) position += wheel.count;
    position %= wheel.count;
    const uint8 pulse = static_cast<uint8>(static_cast<int32>(std::cos(m_tickCount * 0.25f) * 63.0f) - 64);
    for (int32 i = 0; i < wheel.visible; i++) {
        // The added PI puts place 0 at the back. With 4 visible and nothing accumulated, place 2
        // has angle 2 * PI, whose cosine of 1 marks the front.
        const float angle = static_cast<float>(i) * qelMath::TWO_PI / static_cast<float>(wheel.visible) +
                            qelMath::PI - wheel.accumulated;
        const int32 weapon = wheel.positionMap[static_cast<uint32>(position)];
        qelTexture* icon = Entry(wheel.images, weapon);
        if (!icon) icon = DefaultTexture();
        const float c = std::cos(angle);
        // Runs from 1 at the back to 255 at the front and serves as alpha, and halved as grey. The
        // scale likewise goes from 0.75 * 0.2 = 0.15 to 0.75.
        const float depth = c * 127.0f + 128.0f;
        if (depth > 0.0f) {
            const uint8 grey = position == wheel.selectedPosition ? pulse : static_cast<uint8>(int32(depth) / 2);
            const float scale = WHEEL_ICON_SCALE * (c * 0.4f + 0.6f);
            const float width = std::fmin(PictureWidth(icon), WHEEL_ICON_WIDTH) * scale;
            const float height = std::fmin(PictureHeight(icon), WHEEL_ICON_HEIGHT) * scale;
            Draw_Texture(icon, c * wheel.radiusX + wheel.centerX, std::sin(angle) * wheel.radiusY + wheel.centerY,
                         qelColor4b{grey, grey, grey, static_cast<uint8>(depth)}, width, height);
        }
        if (++position >= wheel.count) position = 0;
    }
}

void qelSorvanHud::DrawCrosshair(int32 localIndex) {
    const qelPlayer& player = *m_views[localIndex].player;
    const hudViewState_t& state = m_viewStates[localIndex];
    if (hud_crosshair.GetInt() <= 0 || (PuppetFlags(player) & PF_RESPAWNWAIT)) return;
    const int32 weaponIndex = player.m_currentWeapon;
    const qelPlayerWeapon* weapon = player.WeaponActor();
    qelTexture* scope = Entry(m_scopeCrosshairs, weaponIndex);
    qelTexture* tracking = Entry(m_trackingCrosshairs, weaponIndex);
    qelTexture* lockOn = Entry(m_lockOnCrosshairs, weaponIndex);
    const bool scoped = scope && weapon && weapon->ScopeReady();
    const bool tracks = !scoped && tracking;
    // A ready scope wins over the tracking picture, which wins over the plain crosshair.
    qelTexture* picture = scoped ? scope : (tracks ? tracking : m_pCrosshair.Get());
    if (!picture) return;
    const playerViewport_t& viewport = player.m_viewport;
    // Keeps the crosshair's size in proportion to the view: a viewport 540 high on a 1080 video
    // height draws it at half size.
    const float f = static_cast<float>(viewport.height) / VideoHeight();
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    const qelColor4b color{255, 255, 255, state.crosshairOpacity};
    // A tracking picture holds two frames side by side: the right one while
    // the weapon has a target.
    const bool targetFrame = weapon && weapon->GetTarget() && !(Game().m_gameFlags & GAME_NO_TARGET_FRAME);
    const float s0 = targetFrame ? 0.5f : 0.0f;
    const qelRenderView* view = player.m_pView;
    BindPicture(picture);
    // Without a view nothing can be projected, so the picture goes to the middle of the viewport
    // at its full texture width.
    if (!tracks || !view) {
        DrawCentred(viewport.width / 2.0f, viewport.height / 2.0f, PictureWidth(picture) * f,
                    PictureHeight(picture) * f, 0.0f, 1.0f, color);
    } else {
        qelVec3 screen;
        // swayPosition is an offset from the view's origin, so the origin is added before
        // projecting.
        view->ProjectPoint(screen, view->m_origin + state.swayPosition);
        // Half the width, as one of the two frames is shown.
        DrawCentred(screen.x, screen.y, PictureWidth(picture) * f / 2.0f, PictureHeight(picture) * f, s0, s0 + 0.5f,
                    color);
    }
    // The lock-on picture is a second layer over the crosshair and needs its own binding; it uses
    // the same left or right frame choice.
    if (!lockOn || scoped || !view) return;
    qelVec3 screen;
    view->ProjectPoint(screen, view->m_origin + state.lockOnPosition);
    BindPicture(lockOn);
    DrawCentred(screen.x, screen.y, PictureWidth(lockOn) * f / 2.0f, PictureHeight(lockOn) * f, s0, s0 + 0.5f,
                color);
}
