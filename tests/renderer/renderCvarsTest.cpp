// The scene renderer's settings exist once each, with their defaults,
// kinds, flags, ranges and texts, in registration order.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "renderer/render.h"
#include "renderer/scene/renderSceneCvars.h"

// Test programs take engine objects from an archive: naming a record links
// the files that register these settings. The table has external linkage so
// that an optimising build keeps it, and with it the references.
extern const qelCvar* const g_renderCvarsTestLinks[];
const qelCvar* const g_renderCvarsTestLinks[] = {&r_resolutionscale, &r_brightness};

namespace {

struct CvarRow {
    const char* name;
    const char* defaultValue;
    uint32 flags;
    float min;
    float max;
    const char* description;
};

int Occurrences(const char* name) {
    int count = 0;
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) count += std::strcmp(cvar->name, name) == 0;
    return count;
}

TEST(RenderCvars, SampledRowsMatchTheirRegistration) {
    const CvarRow rows[] = {
        {"r_resolutionscale", "1", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f, "Enable resolution scaling"},
        {"r_resolutionscale_fixedscale", "1.0", CVF_FLOAT | CVF_SAVED, 0.1f, 1.0f,
         "Forces the resolution to scale at this value (ignored if dynamic scaling is enabled)"},
        {"r_resolutionscale_showstats", "0", CVF_BOOL, 0.0f, 1.0f, "Displays resolution scale information"},
        {"r_gridboundocclusionmultiplier", "2.0", CVF_FLOAT | CVF_SAVED, 1.0f, 10.0f,
         "Multiplies the threshold to re-issue an occlusion query for grid bounds"},
        {"r_maxoverlappingdeferreddecals", "8", CVF_INT | CVF_SAVED, 0.0f, 1.0f,
         "Set the maximum count in which decals can overlap each other. The number of overlapping decals on the "
         "screen greatly impacts performance."},
        {"r_brightness", "0.0", CVF_FLOAT | CVF_SAVED, 0.0f, 2.0f, "Applies overall display brightness"},
        {"g_mpTextureSet", "0", CVF_INT, 0.0f, 1.0f, " "},
    };
    for (const CvarRow& row : rows) {
        qelCvar* cvar = qelCvar::Find(row.name);
        ASSERT_NE(cvar, nullptr) << row.name;
        EXPECT_EQ(Occurrences(row.name), 1) << row.name;
        EXPECT_STREQ(cvar->defaultValue, row.defaultValue) << row.name;
        EXPECT_EQ(cvar->flags & 0xFF, row.flags) << row.name;
        EXPECT_FLOAT_EQ(cvar->min, row.min) << row.name;
        EXPECT_FLOAT_EQ(cvar->max, row.max) << row.name;
        EXPECT_STREQ(cvar->description, row.description) << row.name;
    }
}

TEST(RenderCvars, SceneSettingsKeepTheirOrder) {
    const std::vector<std::string> expected = {"r_resolutionscale", "r_resolutionscale_fixedscale",
                                               "r_useocclusionquery", "r_wireframe", "r_shadowmapresolutionscale",
                                               "g_mpTextureSet"};
    std::vector<std::string> seen;
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) {
        for (const std::string& name : expected) {
            if (name == cvar->name) seen.push_back(name);
        }
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace
