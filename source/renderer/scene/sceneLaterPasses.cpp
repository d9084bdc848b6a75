// The frame's passes whose drawing belongs to the shadows, lightmaps,
// lights, sky, water, particles, trails, actor effects and view weapons.
// Each keeps its place in the frame and draws nothing until its subsystem
// lands; that subsystem's own file then takes the pass over from here.

#include "renderer/scene/renderSceneLocal.h"

void qelRenderSceneLocal::DrawShadowMaps(qelRenderView& view) {}
void qelRenderSceneLocal::DrawLightmaps(qelRenderView& view) {}
void qelRenderSceneLocal::DrawLights(qelRenderView& view) {}
void qelRenderSceneLocal::DrawWaterRefraction(qelRenderView& view) {}
void qelRenderSceneLocal::DrawSky(qelRenderView& view) {}
void qelRenderSceneLocal::DrawParticles(qelRenderView& view) {}
void qelRenderSceneLocal::DrawTrails(qelRenderView& view) {}
void qelRenderSceneLocal::DrawLensFlares(qelRenderView& view) {}
void qelRenderSceneLocal::DrawLightScatterMask(qelRenderView& view) {}

// Until the scene measures its own brightness, the last brightness handed
// in counts, and nothing without auto exposure.
void qelRenderSceneLocal::UpdateAutoExposure(float& saturationExposure, float& bloomExposure) {
    saturationExposure = FrameExposure();
    bloomExposure = FrameExposure();
}
