#pragma once
// The scene renderer's timers, started and stopped around its stages and
// printed in list order with the scene statistics.

#include "core/profiler.h"

extern qelProfileItem g_sortTime;
extern qelProfileGPUItem g_drawMeshTime;
extern qelProfileGPUItem g_drawActorTime;
extern qelProfileGPUItem g_drawTransparentTime;
extern qelProfileGPUItem g_fogDrawTime;
extern qelProfileGPUItem g_miscDrawTime;
extern qelProfileGPUItem g_reflectionDrawTime;
extern qelProfileGPUItem g_skyDrawTime;
extern qelProfileGPUItem g_specialEffectsDrawTime;
extern qelProfileGPUItem g_transparentEffectsDrawTime;
extern qelProfileGPUItem g_deferredDecalTime;
extern qelProfileItem g_occlusionProcessTime;
extern qelProfileGPUItem g_postProcessTime;
extern qelProfileGPUItem g_lightingTime;
extern qelProfileGPUItem g_ambientOcclusionTime;
// The cached shadows' occlusion queries are timed apart from the scene's.
extern qelProfileItem g_shadowOcclusionProcessTime;
extern qelProfileGPUItem g_shadowTime;
