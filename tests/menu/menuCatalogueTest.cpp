// The menu code's own settings and its developer command: the cvars the
// server lists, the gallery and the video page keep, and "testquickwarp"
// asking the manager for the quick-warp list by name.

#include <gtest/gtest.h>

#include "core/cmd.h"
#include "core/cvar.h"
#include "support/recordingMenuManager.h"

// Looks each setting up by name and compares its texts, flags and limits with a table. The lower
// limit is 0 for all six, so it is a constant in the loop and not a column.
TEST(MenuCvars, EachHasItsDefaultTextFlagsAndRange) {
    const struct {
        const char* name;
        const char* value;
        const char* description;
        uint32 flags;
        float max;
        bool callback;
    } cases[] = {
        {"mn_galleryviewitem", "0", "Gallery view item", CVF_INT | CVF_HIDDEN, 0.0f, false},
        {"svlist_lanseachtimeout", "5000", "The timeout time for searching for LAN servers", CVF_INT | CVF_SAVED,
         1.0f, false},
        {"svlist_listlocalversion", "1", "List only servers with compatible versions", CVF_BOOL | CVF_SAVED, 1.0f,
         false},
        {"svlist_listcompatmodded", "0", "List only servers with compatible mods", CVF_BOOL | CVF_SAVED, 1.0f, false},
        {"svlist_sortby", "0", "The method in which to sort all listed servers", CVF_INT | CVF_SAVED, 1.0f, false},
        {"menu_videoResolution", "0",
         "Sets the video display resolution - Requires a restart for changes to take effect.", CVF_INT, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Found through the registry by name. The assertion below stops the test on a missing one,
        // since the lines after it read through the pointer.
        qelCvar* cvar = qelCvar::Find(c.name);
        ASSERT_NE(cvar, nullptr);
        EXPECT_STREQ(cvar->defaultValue, c.value);
        EXPECT_STREQ(cvar->description, c.description);
        // Compared as a whole, so an extra flag fails the test just as a missing one does.
        EXPECT_EQ(cvar->flags, c.flags);
        EXPECT_EQ(cvar->min, 0.0f);
        EXPECT_EQ(cvar->max, c.max);
        // Checks just whether a callback is set, which in this table is the video resolution
        // alone.
        EXPECT_EQ(cvar->callback != nullptr, c.callback);
    }
}

TEST(MenuCommands, TestQuickWarpAsksForTheQuickWarpListByName) {
    // Stands in for the menu manager for the length of the test and keeps the class name it was
    // asked for, so no GUI is needed.
    RecordingMenuManager menus;
    Cmd_ExecuteString("testquickwarp", 0);
    EXPECT_STREQ(menus.m_current.c_str(), "qelUIQuickWarpInstance");
}
