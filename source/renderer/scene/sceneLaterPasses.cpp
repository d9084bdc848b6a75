// The frame's passes whose drawing belongs to the shadow maps, sky and
// water.
// Each keeps its place in the frame and draws nothing until its subsystem
// lands; that subsystem's own file then takes the pass over from here.

#include "renderer/scene/renderSceneLocal.h"

void qelRenderSceneLocal::DrawShadowMaps(qelRenderView& view) {}
