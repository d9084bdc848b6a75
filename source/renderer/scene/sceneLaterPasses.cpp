// The frame's passes whose drawing belongs to the particles, trails and
// lens flares.
// Each keeps its place in the frame and draws nothing until its subsystem
// lands; that subsystem's own file then takes the pass over from here.

#include "renderer/scene/renderSceneLocal.h"

void qelRenderSceneLocal::DrawParticles(qelRenderView& view) {}
void qelRenderSceneLocal::DrawTrails(qelRenderView& view) {}
void qelRenderSceneLocal::DrawLensFlares(qelRenderView& view) {}
