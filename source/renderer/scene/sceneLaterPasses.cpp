// The frame's passes whose drawing belongs to the shadow maps, sky, water
// and trails.
// Each keeps its place in the frame and draws nothing until its subsystem
// lands; that subsystem's own file then takes the pass over from here.

#include "renderer/scene/renderSceneLocal.h"

void qelRenderSceneLocal::DrawShadowMaps(qelRenderView& view) {}
void qelRenderSceneLocal::DrawTrails(qelRenderView& view) {}
