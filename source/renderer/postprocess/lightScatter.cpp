/*
 * Draws the light shafts in two steps: the program smears the sun source into a temporary
 * scene-size target, and the default shader then adds that target to the scene colour. The scene
 * renderer supplies the source, the sun's screen position and its visibility. Apply uses the
 * source up when it draws, while its early returns leave it in place.
 */
#include "renderer/postprocess/lightScatter.h"

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "math/mathlib.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"

qelCvar r_lightscatter("r_lightscatter", "0", "Enables light scatter post process", CVF_BOOL | CVF_SAVED, 0.0f,
                       1.0f);
qelCvar r_lightscatterexposure("r_lightscatterexposure", "0.25",
                               "Sets the intensity of light scatter emitted by sunlight", CVF_FLOAT | CVF_SAVED, 0.0f,
                               1.0f);

qelPostProcessLightScatter g_postProcessLightScatter;

namespace {

// The same byte goes into all four channels, so 0x80 gives 0x80808080. With both blend factors at
// one the alpha would not weaken the colour, so the grey has to carry the fade too.
uint32 GreyWithAlpha(uint8 value) {
    return (uint32(value) << 24) | (uint32(value) << 16) | (uint32(value) << 8) | uint32(value);
}

}  // namespace

void qelPostProcessLightScatter::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/lightScatter");
}

uint8 qelPostProcessLightScatter::EdgeFade(float sunX, float sunY, float visibility) {
    // Maps 0..1 to -1..1, so that the distance is measured from the middle of the screen.
    const float x = 2.0f * sunX - 1.0f;
    const float y = 2.0f * sunY - 1.0f;
    const float distanceSq = x * x + y * y;
    // The square times the inverse root is the distance itself.
    const float distance = distanceSq * qelMath::InvSqrt(distanceSq);
    // With full visibility, a sun in the middle of the right edge (1, 0.5) has distance 1 and fade
    // 0.5, which gives 127. In a corner the distance is about 1.41 and the fade about 0.77, which
    // leaves about 58.
    const float fade = std::clamp(0.5f * std::pow(distance, 1.25f), 0.0f, 1.0f);
    const int32 alpha = static_cast<int32>((1.0f - fade) * visibility * 255.0f);
    // Clamped as an integer first, since a visibility above 1 could pass 255 and wrap in the byte.
    return static_cast<uint8>(std::clamp(alpha, 0, 255));
}

void qelPostProcessLightScatter::Apply(qelRenderView& view) {
    if (!r_lightscatter.GetBool() || !PostProcess_ProgramUsable(m_pProgram)) return;
    qelRenderScene* scene = g_pRenderScene;
    // Without a visible sun the scene renderer keeps its source for later.
    if (scene->m_sunVisibility <= 0.0f || !scene->m_lightScatterSource.IsValid()) return;

    qelRHIState* state = qelRHI::cState;
    state->SetBlendFunc(RBF_ONE, RBF_ONE, RBF_ONE, RBF_ONE);
    state->SetBlend(true);
    m_pProgram->Bind();
    m_pProgram->SetVec3("uLightCoordinate", &scene->m_sunScreenPosition.x);
    // The cvar is in hundredths: its default of 0.25 reaches the program as 0.0025.
    m_pProgram->SetFloat("uExposure", r_lightscatterexposure.GetFloat() / 100.0f);
    const uint8 alpha =
        EdgeFade(scene->m_sunScreenPosition.x, scene->m_sunScreenPosition.y, scene->m_sunVisibility);

    qelRefCountPtr<qelRHIRenderTarget> temporary;
    g_pRenderScene->BindSceneRenderTarget(temporary);
    state->SetActiveTextureUnit(0);
    state->BindTexture(scene->m_lightScatterSource->m_colorTextures[0].Get());
    g_pRenderScene->DrawFullScreenQuad(GreyWithAlpha(alpha));

    state->SetBlend(true);
    // The additive blend function chosen above makes this second quad a sum with the scene colour
    // instead of a replacement.
    state->BindRenderTarget(scene->m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    state->BindTexture(temporary->m_colorTextures[0].Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    temporary = nullptr;

    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    // The scene renderer draws a new source in every frame that wants shafts.
    scene->m_lightScatterSource->Detach(0);
    scene->m_lightScatterSource = nullptr;
}
