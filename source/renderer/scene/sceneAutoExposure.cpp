// Auto exposure: the lit scene shrunk to 4 x 4 pixels, read back through a
// buffer one frame later so that the frame never waits for the GPU. Bloom
// and saturation damp themselves by the brightest channel's mean.

#include <algorithm>

#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// The chain of targets the scene is shrunk through, the last one read back.
constexpr int32 STEP_SIDES[] = {1024, 512, 256, 4};
constexpr int32 STEP_COUNT = 4;
constexpr int32 READ_SIDE = 4;
constexpr int32 READ_PIXELS = READ_SIDE * READ_SIDE;
constexpr float MEAN_OF_PIXELS = 1.0f / READ_PIXELS;
constexpr qelColor4b OPAQUE_WHITE = {255, 255, 255, 255};

// The 2D projection spans the window, so the quad over the render size
// fills each smaller target whole.
qelRHIRenderTarget* ShrinkInto(int32 side, qelRHITexture* source) {
    qelRHIRenderTarget* target = PostProcess_PooledTarget(side, side, RTF_LINEAR, RTPF_RGB8, RTDF_RGB);
    Draw_BeginRenderTarget(target, 0.0f, 0.0f, 0.0f, 1.0f);
    qelRHI::cState->SetActiveTextureUnit(0);
    qelRHI::cState->BindTexture(source);
    g_batchedVertices.AddQuad(0.0f, 0.0f, 0.0f, static_cast<float>(g_sceneRenderSize.width),
                              static_cast<float>(g_sceneRenderSize.height), 0.0f, 0.0f, 1.0f, 1.0f, OPAQUE_WHITE);
    g_batchedVertices.DrawTriangles();
    return target;
}

// The brightest channel's mean over the 4 x 4 pixels (RGB rows).
float ExposureOf(const uint8* pixels) {
    float sums[3] = {0.0f, 0.0f, 0.0f};
    for (int32 i = 0; i < READ_PIXELS; i++) {
        for (int32 c = 0; c < 3; c++) sums[c] += static_cast<float>(pixels[i * 3 + c]) / 255.0f;
    }
    return std::max({sums[0], sums[1], sums[2]}) * MEAN_OF_PIXELS;
}

}  // namespace

void qelRenderSceneLocal::UpdateAutoExposure(float& saturationExposure, float& bloomExposure) {
    if (!r_autoexposure.GetBool()) {
        saturationExposure = bloomExposure = 0.0f;
        return;
    }
    if (!m_sceneColor.IsValid() || !m_readBackBuffer.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    float windowWidth = 0.0f;
    float windowHeight = 0.0f;
    Draw_WindowSize(windowWidth, windowHeight);
    Draw_SetOrtho2D(0.0f, 0.0f, windowWidth, windowHeight);
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetCull(false);
    // The lit scene's alpha is no coverage: the colour is copied as it is.
    state->SetBlend(false);

    qelRefCountPtr<qelRHIRenderTarget> steps[STEP_COUNT];
    qelRHITexture* source = m_sceneColor->m_colorTextures[0].Get();
    for (int32 i = 0; i < STEP_COUNT; i++) {
        steps[i] = ShrinkInto(STEP_SIDES[i], source);
        source = steps[i]->m_colorTextures[0].Get();
    }
    state->BindRenderTarget(m_sceneColor.Get());

    qelRHIBuffer* buffer = m_readBackBuffer.Get();
    buffer->Bind();
    if (const uint8* pixels = static_cast<const uint8*>(buffer->AllocateAndMap(RBA_READ, false))) {
        saturationExposure = bloomExposure = ExposureOf(pixels);
    }
    buffer->Unmap();
    void* intoBuffer = nullptr;
    steps[STEP_COUNT - 1]->ReadPixels(0, &intoBuffer);
    buffer->Unbind();
    state->BindRenderTarget(m_sceneColor.Get());

    for (qelRefCountPtr<qelRHIRenderTarget>& step : steps) {
        step->Detach(0);
        step = nullptr;
    }
    state->ResetTextureUnits();
}
