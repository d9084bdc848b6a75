// Deferred decals: textures projected along a box onto whatever surfaces the
// G-buffer holds inside it, drawn into its colour attachment before the
// lighting. Each is a full-screen pass limited by its scissor rectangle
// and, when it covers much of the screen, by a stencil mask of its volume.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// Keeps the list of projected decals and paints the visible ones into the G-buffer.
// AddDeferredDecal fills m_decals, which owns its entries; a drawing pass has UpdateDecals delete
// the expired ones, age the rest and gather borrowed pointers in m_visibleDecals. The drawing
// sorts those by texture, then sets each decal's stencil and scissor limits before its quad. Time
// is counted in passes, not read from a clock. DrawDecalDebug reuses the rectangles UpdateDecals
// stored, so it belongs after the drawing of the same view.
constexpr const char* PROGRAM_DECAL = "progs/decalProjection";
// Ages and delays advance by this much per pass, so they match seconds only at 60 passes a second;
// at 120, a delay of 2 is over after one second.
constexpr float PASS_STEP = 1.0f / 60.0f;
// From an alpha of 1, a fade takes about 120 passes at this step and about 60 at PASS_STEP.
constexpr float SLOW_FADE_STEP = 1.0f / 120.0f;
// A decal pass this slow (ms) fades decals faster and starts on the oldest.
constexpr double SLOW_PASS_MS = 2.4;
// Decals this young never start fading for the sake of speed.
constexpr float FADE_CANDIDATE_AGE = 1.5f;
constexpr float DRAW_DISTANCE_SQUARED = 2048.0f * 2048.0f;
// The middle of the 8-bit range leaves the count room to move either way.
constexpr int32 STENCIL_CLEAR = 128;
// Replaces the area of an empty rectangle, so that dividing by it gives nearly 0 instead of
// dividing by zero.
constexpr float NO_AREA = 1e30f;

bool Finite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Each array holds three minimums, then three maximums. The comparisons are strict, so boxes that
// merely touch overlap: spans 0 to 10 and 10 to 20 do, 0 to 10 and 11 to 20 do not.
bool BoundsOverlap(const float* a, const float* b) {
    for (int32 axis = 0; axis < 3; axis++) {
        if (a[axis] > b[axis + 3] || b[axis] > a[axis + 3]) return false;
    }
    return true;
}

// An id of 0 means there is no texture to bind; DrawDeferredDecals then uses white.
uint32 TextureID(const qelDeferredDecal* decal) {
    const qelTexture* texture = decal->texture.Get();
    return texture && texture->m_pTexture.IsValid() ? texture->m_pTexture->m_texid : 0;
}

// Equal ids end up side by side, which saves binds, and the untextured 0 comes last. The ids are
// compared rather than subtracted because an unsigned difference may not fit the int that qsort
// reads.
int CompareTextureDescending(const void* a, const void* b) {
    const uint32 ta = TextureID(*static_cast<qelDeferredDecal* const*>(a));
    const uint32 tb = TextureID(*static_cast<qelDeferredDecal* const*>(b));
    return ta < tb ? 1 : (ta > tb ? -1 : 0);
}

float RectArea(const qelScreenRect& rect) {
    // Tested before multiplying, because a rectangle inverted on both axes would give a positive
    // product: -5 times -4 is 20.
    if (rect.maxX < rect.minX || rect.maxY < rect.minY) return NO_AREA;
    const float area = static_cast<float>(rect.maxX - rect.minX) * static_cast<float>(rect.maxY - rect.minY);
    return area > 0.0f ? area : NO_AREA;
}

// The corners 1, 3 and 4 neighbour corner 0 along the box's three axes; a
// point is inside when it lies between each pair of opposite faces.
bool InsideVolume(const qelBoxVolume& volume, const qelVec3& point) {
    const qelVec3& o = volume.corners[0];
    for (int32 n : {1, 3, 4}) {
        const qelVec3 edge = volume.corners[n] - o;
        // Neither side is divided by the edge's length. For an edge of length 10 and a point 4
        // units along it, the product is 40, within 0 to 100. A point on a face counts as inside.
        const float along = (point - o).Dot(edge);
        if (along < 0.0f || along > edge.Dot(edge)) return false;
    }
    return true;
}

}  // namespace

// Builds the decal first, because the overlap test needs the bounds that SetupDecalView computes;
// every rejection after that must delete it. Once pushed, it belongs to m_decals. The list never
// grows past MAX_DECALS here, since a full one either gives up an entry or refuses the new decal.
void qelRenderSceneLocal::AddDeferredDecal(const qelVec3& origin, float yaw, float pitch, float rotation, float width,
                                           float height, float depth, const char* textureName, bool expireUnseen,
                                           bool limitOverlap, float fadeDelay, bool greenBlood) {
    if (!textureName || !*textureName || !r_showDeferredDecals.GetBool()) return;
    // Callers compute these from traces and random draws: a bad one would
    // poison the projector's matrices.
    const float numbers[] = {yaw, pitch, rotation, width, height, depth, fadeDelay};
    if (!Finite(origin) || !std::all_of(std::begin(numbers), std::end(numbers), [](float f) { return std::isfinite(f); })) {
        return;
    }
    if (!(width > 0.0f) || !(height > 0.0f) || !(depth > 0.0f)) return;
    auto* decal = new qelDeferredDecal;
    SetupDecalView(decal->projector, origin, yaw, pitch, width, height, depth);
    if (limitOverlap) {
        // Settings below 2 all mean 1. With a limit of 3, the new decal is dropped when it meets a
        // third existing decal that its bounds overlap.
        const int32 limit = r_maxoverlappingdeferreddecals.GetInt() < 2 ? 1 : r_maxoverlappingdeferreddecals.GetInt();
        int32 overlapping = 0;
        for (const qelDeferredDecal* other : m_decals) {
            if (!BoundsOverlap(other->projector.bounds, decal->projector.bounds)) continue;
            if (++overlapping >= limit) {
                delete decal;
                return;
            }
        }
    }
    // A full list makes room by its oldest decal that will leave anyway.
    if (m_decals.Length() >= MAX_DECALS) {
        uint32 oldest = 0;
        // Skips the decals that have no delay, are not fading and do not expire unseen: they count
        // as permanent. If the whole list is like that, the new decal is the one given up.
        while (oldest < m_decals.Length() && m_decals[oldest]->fadeDelay <= 0.0f && !m_decals[oldest]->fading &&
               !m_decals[oldest]->expireUnseen) {
            oldest++;
        }
        if (oldest == m_decals.Length()) {
            delete decal;
            return;
        }
        delete m_decals[oldest];
        m_decals.Remove(oldest);
    }
    if (g_pRenderResources) decal->texture = g_pRenderResources->LoadTextureFromFile(textureName, RTW_CLAMP, RTF_LINEAR);
    decal->rotation = rotation;
    decal->expireUnseen = expireUnseen;
    decal->fadeDelay = fadeDelay;
    // A delay of 0 or less makes the decal stay until it expires unseen, or until a slow pass
    // picks it to fade.
    decal->fading = fadeDelay > 0.0f;
    decal->greenBlood = greenBlood;
    m_decals.Push(decal);
}

// Removes finished decals, advances the others and rebuilds the visible list. Returns the oldest
// visible decal that is not fading yet and is older than FADE_CANDIDATE_AGE, or null; the caller
// decides whether to fade it.
qelDeferredDecal* qelRenderSceneLocal::UpdateDecals(const qelRenderView& view) {
    m_visibleDecals.Clear();
    // The index advances only when nothing was removed, since a removal puts another decal at the
    // same position.
    for (uint32 i = 0; i < m_decals.Length();) {
        qelDeferredDecal* decal = m_decals[i];
        const bool fadedOut = decal->fading && decal->fadeDelay <= 0.0f && decal->alpha <= 0.0f;
        if (fadedOut || (decal->expireUnseen && decal->unseen >= DECAL_UNSEEN_LIMIT)) {
            delete decal;
            m_decals.Remove(i);
            continue;
        }
        i++;
    }
    qelDeferredDecal* candidate = nullptr;
    float oldest = FADE_CANDIDATE_AGE;
    for (qelDeferredDecal* decal : m_decals) {
        decal->age += PASS_STEP;
        if (decal->fading) {
            decal->fadeDelay = std::max(decal->fadeDelay - PASS_STEP, 0.0f);
            // Alpha starts to drop in the very pass in which the delay reaches 0. The decal is
            // deleted at the start of a later pass, once alpha is 0 or less.
            if (decal->fadeDelay == 0.0f) decal->alpha -= m_deferredDecalTime >= SLOW_PASS_MS ? PASS_STEP : SLOW_FADE_STEP;
        }
        const qelRenderView& projector = decal->projector.view;
        if (!view.TestHexahedron(decal->projector.volume.corners) ||
            view.m_origin.DistanceSq(projector.m_origin) >= DRAW_DISTANCE_SQUARED) {
            // Counts passes out of view in a row, as being visible resets it. The count is kept
            // for every decal but removes only those with expireUnseen.
            decal->unseen++;
            continue;
        }
        if (!decal->fading && decal->age > oldest) {
            candidate = decal;
            oldest = decal->age;
        }
        qelRenderView::HexahedronScreenRect(decal->rect, view, decal->projector.volume.corners);
        decal->unseen = 0;
        m_visibleDecals.Push(decal);
    }
    return candidate;
}

// Compares the box's volume with its screen area: a box of 8000 cubic units over 100 pixels gives
// 80, over 40000 pixels 0.2. A low ratio means many pixels for a small box, where the mask pays
// off. With the camera inside the box its near faces are not in view, so the face count would not
// work.
bool qelRenderSceneLocal::DecalUsesStencil(const qelRenderView& view, const qelDeferredDecal& decal) {
    const float size = qelBoxVolume_Volume(decal.projector.volume);
    if (size / RectArea(decal.rect) > r_deferredDecalStencilThreshold.GetFloat()) return false;
    return !InsideVolume(decal.projector.volume, view.m_origin);
}

void qelRenderSceneLocal::SetupDecalStencil(qelRenderView& view, const qelDeferredDecal& decal) {
    qelRHIState* state = qelRHI::cState;
    if (!DecalUsesStencil(view, decal)) {
        // The previous decal may have left its stencil test on.
        state->SetStencil(false);
        return;
    }
    state->SetStencil(true);
    state->SetStencilMask(255);
    state->SetClearStencil(STENCIL_CLEAR);
    // The scissor rectangle may still be the previous decal's and would cut both the clear and the
    // volume.
    state->SetScissor(false);
    state->Clear(RBB_STENCIL);
    state->SetColorMask(0);
    state->SetDepthMask(0);
    state->SetDepthTest(true);
    // The count needs the box's front and back faces alike.
    state->SetCull(false);
    qelRHI::cShaderManager->BindDefaultShader();
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    // Surfaces inside the volume see one of its faces pass and the other
    // fail the depth test: their count leaves 128.
    state->SetStencilFuncOp(RCF_ALWAYS, RCF_ALWAYS, STENCIL_CLEAR, 255, RSO_KEEP, RSO_DECR, RSO_KEEP, RSO_KEEP, RSO_INCR,
                            RSO_KEEP);
    Draw_DebugHexahedron(decal.projector.volume.corners, qelColor4b{0, 0, 0, 255}, false);
    state->SetColorMask(1);
    state->SetDepthMask(1);
    state->SetDepthTest(false);
    state->SetScissor(true);
    // From here on the quad passes only where the count left 128, and changes no stencil value.
    state->SetStencilFuncOp(RCF_NOTEQUAL, RCF_NOTEQUAL, STENCIL_CLEAR, 255, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP,
                            RSO_KEEP, RSO_KEEP);
}

// Expects the G-buffer to be the bound target, since it selects a draw buffer without binding one.
// UpdateDecals runs before the checks on the buffer and the program, so decals age even in a pass
// that cannot draw them.
void qelRenderSceneLocal::DrawDeferredDecals(qelRenderView& view) {
    if (m_decals.Length() == 0 || !r_showDeferredDecals.GetBool()) return;
    qelRHIState* state = qelRHI::cState;
    state->SetDepthFunc(RCF_LEQUAL);
    qelDeferredDecal* candidate = UpdateDecals(view);
    if (m_visibleDecals.Count() == 0 || !m_gBuffer.IsValid()) return;
    qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_DECAL);
    if (!PostProcess_ProgramUsable(program)) return;
    program->Bind();
    // At most one decal starts fading per pass. Its delay is already 0 or less, so its alpha drops
    // from the next pass on.
    if (r_fadeDeferredDecalsOnBadPerformance.GetBool() && candidate && !candidate->fading &&
        m_deferredDecalTime >= SLOW_PASS_MS) {
        candidate->fading = true;
    }
    state->SetDepthTest(false);
    state->SetBlend(true);
    state->SetCull(false);
    state->SetScissor(true);
    // The colour takes the decal; the alpha, the surface's reflective power, stays.
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ONE);
    state->SetActiveTextureUnit(1);
    state->BindTexture(m_gBuffer->m_colorTextures[GBUFFER_DEPTH].Get());
    state->SetActiveTextureUnit(0);
    state->SetDrawBuffer(RTB_COLOR2);
    // Taking the first element's address needs a non-empty list, which the count check above
    // ensures.
    std::qsort(&m_visibleDecals[0], m_visibleDecals.Count(), sizeof(qelDeferredDecal*), CompareTextureDescending);
    uint32 boundID = 0;
    for (uint32 i = 0; i < m_visibleDecals.Count(); i++) {
        const qelDeferredDecal& decal = *m_visibleDecals[i];
        SetupDecalStencil(view, decal);
        // SetupDecalStencil may have bound the default shader, and the uniforms below must reach
        // this program.
        program->Bind();
        Draw_SetSceneScissor(decal.rect);
        program->SetMat4("uVolumeMatrix", decal.projector.view.m_current.clip.m, false, 1);
        program->SetFloat("uRotation", decal.rotation);
        program->SetVec3("uDirection", &decal.projector.direction.x);
        program->SetFloat("uFadeAlpha", decal.alpha);
        if (g_fxParamsBlock.Get()) {
            const fxParams_t params = {decal.greenBlood ? 1 : 0, 0.0f, {0.0f, 0.0f}};
            g_fxParamsBlock->Update(&params, 0, sizeof(params));
        }
        const uint32 id = TextureID(&decal);
        // The first decal binds even when its id is 0, which equals the initial boundID; otherwise
        // white would not be bound. Ids 9, 9, 4, 0 lead to three binds.
        if (i == 0 || id != boundID) {
            state->SetActiveTextureUnit(0);
            if (id != 0) {
                state->BindTexture(decal.texture->m_pTexture.Get());
            } else {
                Draw_BindWhite();
            }
        }
        boundID = id;
        DrawFullScreenQuad(0xFFFFFFFF);
    }
    state->SetScissor(false);
    state->SetStencil(false);
    state->SetDrawBuffers(m_gBuffer.Get());
    state->ResetTextureUnits();
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
}

void qelRenderSceneLocal::DrawDecalDebug(qelRenderView& view) {
    if (!r_debugDrawDeferredDecals.GetBool() || !r_showDeferredDecals.GetBool() || m_decals.Length() == 0) return;
    qelRHIState* state = qelRHI::cState;
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetBlend(true);
    state->SetDepthMask(0);
    state->SetDepthTest(true);
    Draw_BindWhite();
    // Repeats the visibility test of UpdateDecals, because a decal's rectangle is computed only
    // when it passes.
    const auto shown = [&view](const qelDeferredDecal* decal) {
        return view.TestHexahedron(decal->projector.volume.corners) &&
               view.m_origin.DistanceSq(decal->projector.view.m_origin) < DRAW_DISTANCE_SQUARED;
    };
    // All boxes come before the rectangles: qelRenderScene_DrawScreenRect switches to a window
    // projection, under which further boxes would be misplaced.
    for (const qelDeferredDecal* decal : m_decals) {
        if (shown(decal)) Draw_DebugHexahedron(decal->projector.volume.corners, qelColor4b{255, 255, 255, 64}, false);
    }
    for (const qelDeferredDecal* decal : m_decals) {
        if (shown(decal)) qelRenderScene_DrawScreenRect(decal->rect, qelColor4b{0, 255, 255, 96});
    }
    state->SetDepthMask(1);
}

// The visible list holds pointers to the deleted decals, so it has to be emptied along with the
// owning one.
void qelRenderSceneLocal::FreeDecals() {
    for (qelDeferredDecal* decal : m_decals) delete decal;
    m_decals.Empty();
    m_visibleDecals.Free();
}
