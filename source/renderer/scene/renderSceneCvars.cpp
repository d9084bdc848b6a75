// The scene renderer's settings, registered here so that they exist with
// their defaults before any configuration file runs.

#include "renderer/scene/renderSceneCvars.h"

// Defines the renderer's settings as global objects, each built from a console name, a default
// given as text, a description and flags. Being globals, they are constructed during static
// initialisation, in the order written here, but their order against globals of other source files
// is not fixed, so no other global's constructor should read them. The drawing code asks for a
// value at the moment it needs it, through calls such as GetBool and GetInt, so a change takes
// effect at the next read.
qelCvar r_resolutionscale("r_resolutionscale", "1",
             "Enable resolution scaling", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_resolutionscale_fixedscale("r_resolutionscale_fixedscale", "1.0",
             "Forces the resolution to scale at this value (ignored if dynamic scaling is enabled)", CVF_FLOAT | CVF_SAVED, 0.1f, 1.0f);
qelCvar r_resolutionscale_dynamicscale("r_resolutionscale_dynamicscale", "0",
             "Resolution dynamically resizes based on GPU performance", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
// Together with r_resolutionscale_gooddrawtime this leaves a gap that keeps the scale from
// swinging. By the two descriptions a draw time of 20 asks for a smaller picture, 8 for a larger
// one, and 14, between the defaults 10 and 18, for neither. Keep this value above the other one.
qelCvar r_resolutionscale_targetdrawtime("r_resolutionscale_targetdrawtime", "18",
             "The targeted session draw time before downscaling the resolution (Note: use the statrhi command to see the session draw time)", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_resolutionscale_gooddrawtime("r_resolutionscale_gooddrawtime", "10",
             "The required time in which the session draw time must fall under in order to upscale the resolution (Note: use the statrhi command to see the session draw time)", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_resolutionscale_lowerspeed("r_resolutionscale_lowerspeed", "0.15",
             "Sets how fast to downscale the resolution", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_resolutionscale_increasespeed("r_resolutionscale_increasespeed", "0.2",
             "Sets how fast to upscale the resolution", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);
// The wait applies to raising alone: at 60 frames a second the default 30 holds a rise back for
// half a second.
qelCvar r_resolutionscale_numframesbeforeraising("r_resolutionscale_numframesbeforeraising", "30",
             "Number of frames to wait before increasing resolution when performance is good", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_resolutionscale_showstats("r_resolutionscale_showstats", "0",
             "Displays resolution scale information", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_useocclusionquery("r_useocclusionquery", "1",
             "Use hardware occlusion queries", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_gridboundocclusionmultiplier("r_gridboundocclusionmultiplier", "2.0",
             "Multiplies the threshold to re-issue an occlusion query for grid bounds", CVF_FLOAT | CVF_SAVED, 1.0f, 10.0f);
qelCvar r_water_refraction("r_water_refraction", "0",
             "Draws underwater geometry with a refraction effect", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_autoexposure("r_autoexposure", "1",
             "Automatically lower bloom and saturation when scene becomes too bright", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_showDeferredDecals("r_showDeferredDecals", "1",
             "Allow rendering of deferred decals", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_maxoverlappingdeferreddecals("r_maxoverlappingdeferreddecals", "8",
             "Set the maximum count in which decals can overlap each other. The number of overlapping decals on the screen greatly impacts performance.", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_deferredDecalStencilThreshold("r_deferredDecalStencilThreshold", "4.0",
             "Controls a per-decal stencil pass that allows large decals in screen space to render faster based on a threshold in which that decal covers the screen. The stencil pass adds a lot of overhead so this should be adjusted for large decals only.", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);
// DrawSurfaceList reads this once per list. When it is off, static surfaces with baked colours
// keep their vertex-lit program but are fed a constant colour instead of the colour stream.
qelCvar r_vertexlighting("r_vertexlighting", "1",
             "Enables vertex lighting", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_visualizeShadowBuffer("r_visualizeShadowBuffer", "0",
             "Show SSAO and shadow map results (debugging)", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_wireframe("r_wireframe", "0",
             "Draws wireframe outline over scene", CVF_BOOL, 0.0f, 1.0f);
// Checked in DrawTransparentSurfaces, which then returns before it touches any render state.
// DrawEffects still calls the particles, trails and lens flares.
qelCvar r_hideTransparency("r_hideTransparency", "0",
             "Disable transparent geometry", CVF_BOOL, 0.0f, 1.0f);
// DrawNormals also needs the program progs/displayNormals: where qelRenderScene_OwnProgram returns
// null for it, this setting changes nothing.
qelCvar r_showNormals("r_showNormals", "0",
             "Renders GBuffer normals (debugging)", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_showweapons("r_showweapons", "1",
             "Draws weapon models", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_debugDrawDeferredDecals("r_debugDrawDeferredDecals", "0",
             "Display debugging information on deferred decals", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_fadeDeferredDecalsOnBadPerformance("r_fadeDeferredDecalsOnBadPerformance", "1",
             "If enabled, oldest decals on screen will fade out if performance drops", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_showlightmaps("r_showlightmaps", "0",
             "Show lightmaps over scene", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_lightmaps("r_lightmaps", "1",
             "Rendering of pre-baked lightmaps", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_shadowmaps("r_shadowmaps", "1",
             "If enabled, renderer will use shadow maps instead of simple flat shadows.", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_showsunshadowvolumes("r_showsunshadowvolumes", "0",
             "Renders stencil volumes used for objects casting sunlight shadow (debugging)", CVF_BOOL, 0.0f, 1.0f);
qelCvar r_shadowmappixelformat("r_shadowmappixelformat", "0",
             "Specifies the type of texture format to use for shadow maps (0 = 32-bit float R, 1 = 16-bit float R, 2 = 8-bit R - NOT RECOMMENDED)", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
// A higher value means a smaller map. The listed sizes are 2048 >> value, as in 2048 >> 3 = 256,
// and each step leaves a quarter of the texels.
qelCvar r_shadowmapmaxresolution("r_shadowmapmaxresolution", "0",
             "Specifies the maximum resolution to render a shadow map texture (0 = 2048x2048, 1 = 1024x1024, 2 = 512x512, 3 = 256x256)", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_shadowmapresolutionscale("r_shadowmapresolutionscale", "0",
             "Sets shadow map resolution to be halved or dynamically adjust based on performance", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
// AddStaticMesh uses this as the texture index for materials flagged MTF_SELECTABLE when the
// placement names no usable index of its own. An index that the placement does supply wins over
// it.
qelCvar g_mpTextureSet("g_mpTextureSet", "0", " ", CVF_INT, 0.0f, 1.0f);
// Post-processing settings that the scene renderer reads too, to choose and
// call the passes.
qelCvar r_antialiasmode("r_antialiasmode", "1", "Enables antialiasing", CVF_INT | CVF_SAVED, 0.0f, 2.0f);
qelCvar r_ambientOcclusionMode("r_ambientOcclusionMode", "0",
             "Enables a specific ambient occlusion technique. (Warning: Ambient Occlusion has a severe impact on performance)", CVF_INT | CVF_SAVED, 0.0f, 3.0f);
qelCvar r_aoDisableBlur("r_aoDisableBlur", "0", "Disables AO bluring (debug only)", CVF_BOOL, 0.0f, 1.0f);
