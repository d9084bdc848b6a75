// The CPU timers join the same list as the GPU ones, so the scene statistics
// print every stage in one list and in the order the stages are listed here;
// the engine's own CPU list stays for the game loop's timers.

#include "renderer/scene/sceneProfile.h"

#include "rhi/rhiResources.h"

qelProfileItem g_sortTime("Sort Time", g_profileGPUItems);
qelProfileGPUItem g_drawMeshTime("Draw Mesh Time");
qelProfileGPUItem g_drawActorTime("Draw Actor Time");
qelProfileGPUItem g_drawTransparentTime("Draw Transparent Time");
qelProfileGPUItem g_fogDrawTime("Fog Draw Time");
qelProfileGPUItem g_miscDrawTime("Misc Draw Time");
qelProfileGPUItem g_reflectionDrawTime("Reflection Draw Time");
qelProfileGPUItem g_skyDrawTime("Sky Draw Time");
qelProfileGPUItem g_specialEffectsDrawTime("Special Effects Draw Time");
qelProfileGPUItem g_transparentEffectsDrawTime("Transparent Effects Draw Time");
qelProfileGPUItem g_deferredDecalTime("Deferred Decal Time");
qelProfileItem g_occlusionProcessTime("Occlusion Process Time", g_profileGPUItems);
qelProfileGPUItem g_postProcessTime("Post Process Time");
qelProfileGPUItem g_lightingTime("Lighting Time");
qelProfileGPUItem g_ambientOcclusionTime("Ambient Occlusion Time");
qelProfileItem g_shadowOcclusionProcessTime("Occlusion Process Time", g_profileGPUItems);
qelProfileGPUItem g_shadowTime("Shadow Time");
