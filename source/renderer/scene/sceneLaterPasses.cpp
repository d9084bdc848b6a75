// The frame's passes whose drawing belongs to the shadows, sky, water,
// particles, trails, actor effects and view weapons.
// Each keeps its place in the frame and draws nothing until its subsystem
// lands; that subsystem's own file then takes the pass over from here.

#include "renderer/scene/renderSceneLocal.h"

void qelRenderSceneLocal::DrawShadowMaps(qelRenderView& view) {}
void qelRenderSceneLocal::DrawFlatShadows(qelRenderView& view) {}
void qelRenderSceneLocal::DrawWaterRefraction(qelRenderView& view) {}
void qelRenderSceneLocal::DrawSky(qelRenderView& view) {}
void qelRenderSceneLocal::DrawParticles(qelRenderView& view) {}
void qelRenderSceneLocal::DrawTrails(qelRenderView& view) {}
void qelRenderSceneLocal::DrawShockedActors(qelRenderView& view) {}
void qelRenderSceneLocal::DrawLensFlares(qelRenderView& view) {}
void qelRenderSceneLocal::DrawCloakedActors(qelRenderView& view) {}
void qelRenderSceneLocal::DrawViewWeapons(qelRenderView& view) {}
void qelRenderSceneLocal::DrawWeaponScope(qelRenderView& view) {}
void qelRenderSceneLocal::DrawEdgeOutlines(qelRenderView& view) {}
