// Everything the renderer's files register for the scene renderer, the
// post-processing passes and the rendering interface: each setting, command
// and profile item exists once, with its default, kind, flags, range and
// text, in registration order.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "renderer/render.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderWorldOverlays.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/scene/sceneSwitches.h"
#include "rhi/rhi.h"
#include "rhi/rhiResources.h"

// Test programs take engine objects from an archive: naming a record links
// the files that register these settings. The table has external linkage so
// that an optimising build keeps it, and with it the references.
extern const void* const g_renderCvarsTestLinks[];
// Compares the engine's global lists of settings, commands and profile items with tables written
// out by hand. The first test looks each setting up by name and checks its recorded values. The
// next two pass a whole list through ListedInOrder, which keeps only the expected names and so
// tests their relative order. The last walks the profile list item by item from g_sortTime, where
// neighbours must match exactly. No test starts the renderer or changes a list, so the tests do
// not depend on each other's order. A changed registration needs the same change in the tables
// here.
const void* const g_renderCvarsTestLinks[] = {&r_brightness,          &r_fov,      &r_resolutionscale,
                                              &g_renderWorldOverlays, &g_sortTime, &g_renderSceneSwitches,
                                              &r_gl_useUniformBuffers};

namespace renderCvarsTest {

// One expected registration. The flags are compared with the low byte of the record's flags, so a
// row can only describe bits within 0xFF. The range is compared for every kind of setting, also
// for booleans and strings, whose rows all hold 0 and 1. That same pair stands beside integer
// defaults such as 18 and 30, so it must not be read as a limit that the default has to meet.
struct CvarRow {
    const char* name;
    const char* defaultValue;
    uint32 flags;
    float min;
    float max;
    const char* description;
};

// Counts every record of this name by walking the list to its end. A lookup by name hands back a
// single record and would hide a second registration, which is why the row test calls this as well
// as Find.
int Occurrences(const char* name) {
    int count = 0;
    // The comparison gives a bool, which adds 1 for a match and 0 otherwise. The match is exact,
    // including case.
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) count += std::strcmp(cvar->name, name) == 0;
    return count;
}

// Rows are found by name, so their order here has no effect; the list order is checked by the next
// test. That test also names five settings that have no row here: r_fov, r_zfarextent,
// r_antialiasmode, r_ambientOcclusionMode and r_aoDisableBlur. Their place is checked but not
// their values.
TEST(RenderCvars, EveryRowMatchesItsRegistration) {
    const CvarRow rows[] = {
        {"r_resolutionscale", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f, "Enable resolution scaling"},
        {"r_resolutionscale_fixedscale", "1.0", CVF_FLOAT | CVF_SAVED, 0.1f, 1.0f,
         "Forces the resolution to scale at this value (ignored if dynamic "
         "scaling is enabled)"},
        {"r_resolutionscale_dynamicscale", "0", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f,
         "Resolution dynamically resizes based on GPU performance"},
        {"r_resolutionscale_targetdrawtime", "18", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "The targeted session draw time before downscaling the resolution "
         "(Note: use the statrhi command to see the session draw time)"},
        {"r_resolutionscale_gooddrawtime", "10", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "The required time in which the session draw time must fall under in "
         "order to upscale the resolution (Note: use the statrhi command to see "
         "the session draw time)"},
        {"r_resolutionscale_lowerspeed", "0.15", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f,
         "Sets how fast to downscale the resolution"},
        {"r_resolutionscale_increasespeed", "0.2", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f,
         "Sets how fast to upscale the resolution"},
        {"r_resolutionscale_numframesbeforeraising", "30", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "Number of frames to wait before increasing resolution when performance "
         "is good"},
        {"r_resolutionscale_showstats", "0", CVF_BOOL, 0.0f, 1.0f, "Displays resolution scale information"},
        {"r_useocclusionquery", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f, "Use hardware occlusion queries"},
        {"r_gridboundocclusionmultiplier", "2.0", CVF_FLOAT | CVF_SAVED, 1.0f, 10.0f,
         "Multiplies the threshold to re-issue an occlusion query for grid "
         "bounds"},
        {"r_water_refraction", "0", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f,
         "Draws underwater geometry with a refraction effect"},
        {"r_autoexposure", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f,
         "Automatically lower bloom and saturation when scene becomes too "
         "bright"},
        {"r_showDeferredDecals", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f, "Allow rendering of deferred decals"},
        {"r_maxoverlappingdeferreddecals", "8", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "Set the maximum count in which decals can overlap each other. The "
         "number of overlapping decals on the screen greatly impacts "
         "performance."},
        {"r_deferredDecalStencilThreshold", "4.0", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f,
         "Controls a per-decal stencil pass that allows large decals in screen "
         "space to render faster based on a threshold in which that decal covers "
         "the screen. The stencil pass adds a lot of overhead so this should be "
         "adjusted for large decals only."},
        {"r_vertexlighting", "1", CVF_BOOL, 0.0f, 1.0f, "Enables vertex lighting"},
        {"r_visualizeShadowBuffer", "0", CVF_BOOL, 0.0f, 1.0f, "Show SSAO and shadow map results (debugging)"},
        {"r_wireframe", "0", CVF_BOOL, 0.0f, 1.0f, "Draws wireframe outline over scene"},
        {"r_hideTransparency", "0", CVF_BOOL, 0.0f, 1.0f, "Disable transparent geometry"},
        {"r_showNormals", "0", CVF_BOOL, 0.0f, 1.0f, "Renders GBuffer normals (debugging)"},
        {"r_showweapons", "1", CVF_BOOL, 0.0f, 1.0f, "Draws weapon models"},
        {"r_debugDrawDeferredDecals", "0", CVF_BOOL, 0.0f, 1.0f, "Display debugging information on deferred decals"},
        {"r_fadeDeferredDecalsOnBadPerformance", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f,
         "If enabled, oldest decals on screen will fade out if performance "
         "drops"},
        {"r_showlightmaps", "0", CVF_BOOL, 0.0f, 1.0f, "Show lightmaps over scene"},
        {"r_lightmaps", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f, "Rendering of pre-baked lightmaps"},
        {"r_shadowmaps", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f,
         "If enabled, renderer will use shadow maps instead of simple flat "
         "shadows."},
        {"r_showsunshadowvolumes", "0", CVF_BOOL, 0.0f, 1.0f,
         "Renders stencil volumes used for objects casting sunlight shadow "
         "(debugging)"},
        {"r_shadowmappixelformat", "0", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "Specifies the type of texture format to use for shadow maps (0 = "
         "32-bit float R, 1 = 16-bit float R, 2 = 8-bit R - NOT RECOMMENDED)"},
        {"r_shadowmapmaxresolution", "0", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "Specifies the maximum resolution to render a shadow map texture (0 = "
         "2048x2048, 1 = 1024x1024, 2 = 512x512, 3 = 256x256)"},
        {"r_shadowmapresolutionscale", "0", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "Sets shadow map resolution to be halved or dynamically adjust based on "
         "performance"},
        {"g_mpTextureSet", "0", CVF_INT, 0.0f, 1.0f, " "},
        {"r_brightness", "0.0", CVF_FLOAT | CVF_SAVED, 0.0f, 2.0f, "Applies overall display brightness"},
        {"r_gl_useUniformBuffers", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f,
         "Enables OpenGL uniform buffers (requires restart)"},
        {"r_gl_forcePipelineSync", "0", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f,
         "Syncs CPU by stalling until GPU has finished executing commands. "
         "Disable to improve GPU performance, but may result in input lag."},
        {"r_maxocclusionunit", "0.01", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f,
         "Determines the threshold to re-issue an occlusion query"},
        {"r_rhirenderfamily", "opengl", CVF_STRING | CVF_SAVED, 0.0f, 1.0f, "Set which graphics API to use"},
    };
    for (const CvarRow& row : rows) {
        qelCvar* cvar = qelCvar::Find(row.name);
        // The lines below read through the pointer, so a missing setting has to end the test here.
        // The other checks are EXPECTs, which let one run report every row that differs.
        ASSERT_NE(cvar, nullptr) << row.name;
        EXPECT_EQ(Occurrences(row.name), 1) << row.name;
        // Defaults are compared as text, not as numbers: "1.0" and "1" would not match. Only the
        // default is looked at, so a current value changed elsewhere in the program does not
        // matter.
        EXPECT_STREQ(cvar->defaultValue, row.defaultValue) << row.name;
        // Bits above the low byte are masked off, so they may differ from the row without failing
        // it. Within that byte the match is exact: an extra or a missing CVF_SAVED fails.
        EXPECT_EQ(cvar->flags & 0xFF, row.flags) << row.name;
        EXPECT_FLOAT_EQ(cvar->min, row.min) << row.name;
        EXPECT_FLOAT_EQ(cvar->max, row.max) << row.name;
        EXPECT_STREQ(cvar->description, row.description) << row.name;
    }
}

// The names in the order they must be met in a list; each once.
template <typename Record>
std::vector<std::string> ListedInOrder(Record* first, const std::vector<std::string>& names) {
    // Names are gathered in the order of the list, not of the argument, and records with other
    // names are passed over. For names {a, b}, a list a, x, b gives {a, b} and passes; b, a gives
    // {b, a}; a, b, a gives {a, b, a}; and a alone gives {a}. Comparing the result with the names
    // therefore catches a swapped, doubled or missing record. The names themselves must not
    // repeat, or one record would be added twice.
    std::vector<std::string> seen;
    // Works for any record type that has a next pointer and a name, which is what lets settings
    // and commands share it. An empty list gives an empty result.
    for (Record* record = first; record; record = record->next) {
        for (const std::string& name : names) {
            if (name == record->name) seen.push_back(name);
        }
    }
    return seen;
}

// The order tested is relative. A setting registered between two of these does not break the test,
// but moving, removing or doubling one of them does.
TEST(RenderCvars, EverySettingKeepsItsPlaceInTheList) {
    const std::vector<std::string> expected = {"r_brightness",
                                               "r_fov",
                                               "r_zfarextent",
                                               "r_resolutionscale",
                                               "r_resolutionscale_fixedscale",
                                               "r_resolutionscale_dynamicscale",
                                               "r_resolutionscale_targetdrawtime",
                                               "r_resolutionscale_gooddrawtime",
                                               "r_resolutionscale_lowerspeed",
                                               "r_resolutionscale_increasespeed",
                                               "r_resolutionscale_numframesbeforeraising",
                                               "r_resolutionscale_showstats",
                                               "r_useocclusionquery",
                                               "r_gridboundocclusionmultiplier",
                                               "r_water_refraction",
                                               "r_autoexposure",
                                               "r_showDeferredDecals",
                                               "r_maxoverlappingdeferreddecals",
                                               "r_deferredDecalStencilThreshold",
                                               "r_vertexlighting",
                                               "r_visualizeShadowBuffer",
                                               "r_wireframe",
                                               "r_hideTransparency",
                                               "r_showNormals",
                                               "r_showweapons",
                                               "r_debugDrawDeferredDecals",
                                               "r_fadeDeferredDecalsOnBadPerformance",
                                               "r_showlightmaps",
                                               "r_lightmaps",
                                               "r_shadowmaps",
                                               "r_showsunshadowvolumes",
                                               "r_shadowmappixelformat",
                                               "r_shadowmapmaxresolution",
                                               "r_shadowmapresolutionscale",
                                               "g_mpTextureSet",
                                               "r_antialiasmode",
                                               "r_ambientOcclusionMode",
                                               "r_aoDisableBlur",
                                               "r_gl_useUniformBuffers",
                                               "r_gl_forcePipelineSync",
                                               "r_maxocclusionunit",
                                               "r_rhirenderfamily"};
    // One comparison covers presence, count and order, and a failure prints both lists, so the
    // first difference shows which setting moved.
    EXPECT_EQ(ListedInOrder(qelCvar::First(), expected), expected);
}

// Checks all the commands for relative order first, then the first ten again more strictly, as
// direct neighbours.
TEST(RenderCvars, CommandsKeepTheirPlaceInTheList) {
    const std::vector<std::string> expected = {
        "showActorTID",        "showcollision",        "showregioninfo",   "showbounds",
        "showstaticbounds",    "showorigins",          "showgridbounds",   "showobjectradius",
        "showlinkedareanodes", "debugrejecttable",     "statscene",        "hidedrawmeshes",
        "hidedrawactors",      "hidedrawfx",           "disableanimation", "showdeferredlightrects",
        "traceworldinfo",      "listopenglextensions", "reloadshaders"};
    EXPECT_EQ(ListedInOrder(qelCommand::First(), expected), expected);
    // The overlays' ten follow one another.
    qelCommand* command = qelCommand::Find("showActorTID");
    // Follows the next pointers from showActorTID to debugrejecttable, the first ten expected
    // names. ListedInOrder skips foreign records, so a command that slipped in between two of
    // these would be noticed only here. The null check at the top of the body serves both a failed
    // Find and a list that ends early, and it runs before the loop header reads command->next.
    for (int i = 0; i < 10; i++, command = command->next) {
        ASSERT_NE(command, nullptr);
        EXPECT_STREQ(command->name, expected[i].c_str());
    }
}

// Checks the items as an unbroken run: after Sort Time, each next item on the list must be the
// next row. An item registered in between would shift all the later rows and fail them.
TEST(RenderCvars, SceneProfileItemsAreListedInOrderWithTheirKinds) {
    struct ItemRow {
        const char* name;
        bool gpu;
    };
    // Position identifies an item here, not its name: "Occlusion Process Time" stands in two rows,
    // once before the post-process item and once before the shadow item, so a search by name could
    // not tell the two apart.
    const ItemRow rows[] = {
        {"Sort Time", false},
        {"Draw Mesh Time", true},
        {"Draw Actor Time", true},
        {"Draw Transparent Time", true},
        {"Fog Draw Time", true},
        {"Misc Draw Time", true},
        {"Reflection Draw Time", true},
        {"Sky Draw Time", true},
        {"Special Effects Draw Time", true},
        {"Transparent Effects Draw Time", true},
        {"Deferred Decal Time", true},
        {"Occlusion Process Time", false},
        {"Post Process Time", true},
        {"Lighting Time", true},
        {"Ambient Occlusion Time", true},
        {"Occlusion Process Time", false},
        {"Shadow Time", true},
    };
    // Items registered by other files may come first, so the walk goes to g_sortTime by address
    // and the rows start from there.
    qelProfileItem* item = g_profileGPUItems.m_pFirst;
    while (item && item != &g_sortTime) item = item->Next();
    // Separates a start item that never joined the list from a list that ends too early, which the
    // check inside the loop reports with the name of the row it was waiting for.
    ASSERT_NE(item, nullptr) << "\"Sort Time\" is not on the list";
    for (const ItemRow& row : rows) {
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_STREQ(item->Name(), row.name);
        // The list hands out base pointers to both kinds of item. The cast gives null for one that
        // is not a GPU item, so "Sort Time" must yield null and "Draw Mesh Time" must not.
        EXPECT_EQ(dynamic_cast<qelProfileGPUItem*>(item) != nullptr, row.gpu) << row.name;
        // After the last row the item may be null or some further entry. Neither is checked, so
        // more items may follow the run.
        item = item->Next();
    }
    // Two entries of one name, each timing its own stage.
    EXPECT_NE(&g_occlusionProcessTime, &g_shadowOcclusionProcessTime);
}

}  // namespace renderCvarsTest
