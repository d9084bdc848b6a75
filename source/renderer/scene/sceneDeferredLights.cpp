// The dynamic lights of the deferred lighting: one additive full-screen pass
// per light of the frame's stack, each cut to the light's screen rectangle,
// and the rectangles' debug outlines.

#include <cmath>

#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/scene/sceneSwitches.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// Adds the light of each drawable entry in m_lights to the scene colour, reading surfaces from the
// G-buffer. DrawLights sets the shared state once; per light, only the scissor rectangle and the
// uniforms change before a full-screen quad. The shader receives the inverse of LightToWorld,
// which is why LightIsDrawable has to reject volumes that cannot be inverted. DrawLightRects
// outlines the same rectangles, through a helper that the decals' debug view shares.
constexpr const char* PROGRAM_DEFERRED_LIGHTING = "progs/deferred_lighting";
// A camera this close to a light's bounds may see the light cover the screen.
constexpr float INSIDE_MARGIN = 64.0f;

bool Finite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The position goes out under two uniform names, so a change to one has to be made to the other.
void SetLightUniforms(qelRHIShader* program, const sceneLight_t& light, const qelMatrix& worldToLight) {
    program->SetVec3("uvLightPos", &light.vOrigin.x);
    program->SetMat4("light_mtxWorldToLight", worldToLight.m, false, 1);
    program->SetVec3("light_info_vOrg", &light.vOrigin.x);
    program->SetVec3("light_info_cColor", &light.vColor.x);
    program->SetFloat("light_info_falloff", light.falloff);
    program->SetInt("light_info_inverse", light.inverse);
    program->SetFloat("light_info_ambience", light.ambience);
}

void BindUnit(qelRHIState* state, int32 unit, qelRHITexture* texture) {
    state->SetActiveTextureUnit(unit);
    state->BindTexture(texture);
}

}  // namespace

// Scales a box of -1 to 1 to the light's extents, turns it and moves it to the origin. Through the
// inverse, with no rotation and an x extent of 200, a point 100 units along x from the light lands
// at 0.5. Only the diagonal is written, so a new matrix must start as the identity.
qelMatrix qelRenderSceneLocal::LightToWorld(const sceneLight_t& light) {
    qelMatrix m;
    m.m[0] = light.vExtents.x;
    m.m[5] = light.vExtents.y;
    m.m[10] = light.vExtents.z;
    m.RotateZ(light.angles.z);
    m.RotateY(light.angles.y);
    m.RotateX(light.angles.x);
    // Set last, so that the rotations cannot turn the position.
    m.SetTranslation(light.vOrigin);
    return m;
}

// A flat or broken volume has no inverse: the light would shade with a
// matrix left as it was.
bool qelRenderSceneLocal::LightIsDrawable(const sceneLight_t& light) {
    const qelVec3& e = light.vExtents;
    // Negative extents pass, since a mirrored volume still has an inverse.
    return Finite(e) && Finite(light.angles) && Finite(light.vOrigin) && e.x != 0.0f && e.y != 0.0f && e.z != 0.0f;
}

// On false the rectangle is left unset and the caller must treat the light as covering the whole
// screen. For bounds from 0 to 100 on each axis, that holds for a camera between -64 and 164 on
// all three.
bool qelRenderSceneLocal::GetLightScreenRect(qelRenderView& view, const sceneLight_t& light, qelScreenRect& rect) {
    const qelVec3 margin(INSIDE_MARGIN, INSIDE_MARGIN, INSIDE_MARGIN);
    if (qelBBox(light.bounds.min - margin, light.bounds.max + margin).ContainsPoint(view.m_origin)) return false;
    const float box[6] = {light.bounds.min.x, light.bounds.min.y, light.bounds.min.z,
                          light.bounds.max.x, light.bounds.max.y, light.bounds.max.z};
    qelRenderView::BoxScreenRect(rect, view, box);
    return true;
}

// Leaves the scissor test and additive blending on; EndLighting, which DrawDeferredLighting calls
// next, resets them.
void qelRenderSceneLocal::DrawLights(qelRenderView& view) {
    qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_DEFERRED_LIGHTING);
    if (!PostProcess_ProgramUsable(program) || !m_gBuffer.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    program->Bind();
    state->BindRenderTarget(m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    // Bound from the highest unit down, so that unit 0 is the active one afterwards.
    BindUnit(state, 2, m_gBuffer->m_colorTextures[GBUFFER_COLOR].Get());
    BindUnit(state, 1, m_gBuffer->m_colorTextures[GBUFFER_VELOCITY].Get());
    BindUnit(state, 0, m_gBuffer->m_colorTextures[GBUFFER_DEPTH].Get());
    state->SetCull(false);
    state->SetScissor(true);
    state->SetDepthTest(false);
    state->SetBlend(true);
    // Source and target are summed, so each light adds to the base light and to the lights before
    // it.
    state->SetBlendFunc(RBF_ONE, RBF_ONE, RBF_ONE, RBF_ONE);

    for (uint32 i = 0; i < m_lights.Count(); i++) {
        const sceneLight_t& light = m_lights[i];
        // Counted before the check below, so the total includes lights that are then skipped.
        g_renderSceneCounters.visibleDeferredLights++;
        if (!LightIsDrawable(light)) continue;
        qelScreenRect rect;
        if (GetLightScreenRect(view, light, rect)) {
            Draw_SetSceneScissor(rect);
        } else {
            // Without this the light would be cut to the rectangle left by the one before it.
            state->SetScissorRect(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);
        }
        SetLightUniforms(program, light, LightToWorld(light).Inverse());
        DrawFullScreenQuad(0xFFFFFFFF);
    }
}

void qelRenderSceneLocal::DrawLightRects(qelRenderView& view) {
    if (!g_renderSceneSwitches.bShowDeferredLightRects) return;
    for (uint32 i = 0; i < m_lights.Count(); i++) {
        const sceneLight_t& light = m_lights[i];
        const float box[6] = {light.bounds.min.x, light.bounds.min.y, light.bounds.min.z,
                              light.bounds.max.x, light.bounds.max.y, light.bounds.max.z};
        if (!view.TestBoundingBox(box)) continue;
        // Seen from inside, the light has no rectangle to outline.
        qelScreenRect rect;
        // An inverted rectangle means that nothing of the box falls on the screen.
        if (!GetLightScreenRect(view, light, rect) || rect.minX > rect.maxX) continue;
        qelRenderScene_DrawScreenRect(rect, light.debugColor);
    }
}

// Leaves the window projection, the default shader and the white texture bound, so a caller that
// goes on drawing in the world must load its matrices again.
void qelRenderScene_DrawScreenRect(const qelScreenRect& rect, const qelColor4b& color) {
    Draw_SetOrtho2DWindow();
    qelRHI::cShaderManager->BindDefaultShader();
    Draw_BindWhite();
    // Each line starts where the last one ended, which closes the outline.
    g_batchedVertices.AddLineColor(rect.minX, rect.minY, 0.0f, rect.maxX, rect.minY, 0.0f, color);
    g_batchedVertices.AddLineColor(rect.maxX, rect.minY, 0.0f, rect.maxX, rect.maxY, 0.0f, color);
    g_batchedVertices.AddLineColor(rect.maxX, rect.maxY, 0.0f, rect.minX, rect.maxY, 0.0f, color);
    g_batchedVertices.AddLineColor(rect.minX, rect.maxY, 0.0f, rect.minX, rect.minY, 0.0f, color);
    g_batchedVertices.DrawLines();
}
