/*
 * Declares the scene renderer's settings so that other source files share the single objects
 * defined in renderSceneCvars.cpp.
 */
#pragma once

#include "core/cvar.h"

/* These lines create nothing. A new setting needs a definition in the source file as well as its
   line here: with only the declaration, code that uses it compiles but fails to link. */
extern qelCvar r_resolutionscale;
extern qelCvar r_resolutionscale_fixedscale;
extern qelCvar r_resolutionscale_dynamicscale;
extern qelCvar r_resolutionscale_targetdrawtime;
extern qelCvar r_resolutionscale_gooddrawtime;
extern qelCvar r_resolutionscale_lowerspeed;
extern qelCvar r_resolutionscale_increasespeed;
extern qelCvar r_resolutionscale_numframesbeforeraising;
extern qelCvar r_resolutionscale_showstats;
extern qelCvar r_useocclusionquery;
extern qelCvar r_gridboundocclusionmultiplier;
extern qelCvar r_water_refraction;
extern qelCvar r_autoexposure;
extern qelCvar r_showDeferredDecals;
extern qelCvar r_maxoverlappingdeferreddecals;
extern qelCvar r_deferredDecalStencilThreshold;
extern qelCvar r_vertexlighting;
extern qelCvar r_visualizeShadowBuffer;
extern qelCvar r_wireframe;
extern qelCvar r_hideTransparency;
extern qelCvar r_showNormals;
extern qelCvar r_showweapons;
extern qelCvar r_debugDrawDeferredDecals;
extern qelCvar r_fadeDeferredDecalsOnBadPerformance;
extern qelCvar r_showlightmaps;
extern qelCvar r_lightmaps;
extern qelCvar r_shadowmaps;
extern qelCvar r_showsunshadowvolumes;
extern qelCvar r_shadowmappixelformat;
extern qelCvar r_shadowmapmaxresolution;
extern qelCvar r_shadowmapresolutionscale;
/* Unlike its neighbours this picks content, the texture set of selectable materials, and not a
   rendering feature. */
extern qelCvar g_mpTextureSet;
extern qelCvar r_antialiasmode;
extern qelCvar r_ambientOcclusionMode;
extern qelCvar r_aoDisableBlur;
