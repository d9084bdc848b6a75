// Configuration files: written by the system object, executed as console commands.

#include <gtest/gtest.h>

#include <string>

#include "core/cmd.h"
#include "core/cvar.h"
#include "support/tempDir.h"
#include "system/system.h"

namespace configTest {

// The three differ in their flags: of them, only the one that is saved and not hidden is expected
// in a written file.
qelCvar cfg_saved("cfg_saved", "default", "a saved test cvar", CVF_STRING | CVF_SAVED);
qelCvar cfg_hidden("cfg_hidden", "h", "a hidden saved test cvar", CVF_STRING | CVF_SAVED | CVF_HIDDEN);
qelCvar cfg_unsaved("cfg_unsaved", "u", "an unsaved test cvar", CVF_STRING);

struct ConfigFiles : testing::Test {
    // The old base path is copied before it is replaced, and the destructor puts it back before
    // the temporary folder goes, since members are destroyed after the destructor's body.
    ConfigFiles() : savedBase(qf_basepath.GetValue()) { qf_basepath.Set(dir.Path().c_str()); }
    ~ConfigFiles() override { qf_basepath.Set(savedBase.c_str()); }
    TempDir dir;
    std::string savedBase;
};

TEST_F(ConfigFiles, WriteThenExecRestoresSavedCvars) {
    cfg_saved.Set("value with \"quotes\"\r\nand lines");
    cfg_unsaved.Set("changed");
    g_pSystem->WriteConfig("written.cfg");
    std::string text = dir.Read("written.cfg");
    // Quotes, carriage returns and line feeds are dropped from the value, which keeps it within
    // one quoted argument on one line; that is why "quotes" and "and" run together.
    EXPECT_NE(text.find("seta cfg_saved \"value with quotesand lines\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("cfg_hidden"), std::string::npos);
    EXPECT_EQ(text.find("cfg_unsaved"), std::string::npos);

    // A different value here makes sure that the check below sees what the file set, not what was
    // left from before.
    cfg_saved.Set("something else");
    EXPECT_TRUE(g_pSystem->ExecConfig("written.cfg"));
    EXPECT_STREQ(cfg_saved.GetValue(), "value with quotesand lines");
}

TEST_F(ConfigFiles, ExecRunsCommandsAndReportsMissingFiles) {
    // Two commands on one line, parted by a semicolon, must both run.
    dir.Write("set.cfg", "seta cfg_unsaved one; seta cfg_saved two\n");
    Cmd_ExecuteString("exec set.cfg", 0);
    EXPECT_STREQ(cfg_unsaved.GetValue(), "one");
    EXPECT_STREQ(cfg_saved.GetValue(), "two");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(g_pSystem->ExecConfig("missing.cfg"));
    // Without a file name the command prints its usage, caught in the same output as the warning.
    Cmd_ExecuteString("exec", 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: missing.cfg not found\n"), std::string::npos) << out;
    EXPECT_NE(out.find("exec <file.cfg>\n"), std::string::npos) << out;
}

TEST_F(ConfigFiles, AFileThatExecutesItselfStops) {
    dir.Write("loop.cfg", "seta cfg_unsaved x$; exec loop.cfg\n");
    cfg_unsaved.Set("");
    testing::internal::CaptureStdout();
    // The outermost call still succeeds: the nesting limit shows as a message, and the depth must
    // be back at 0 afterwards so that later files can run.
    EXPECT_TRUE(g_pSystem->ExecConfig("loop.cfg"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("loop.cfg executes configuration files too deeply"), std::string::npos) << out;
    EXPECT_EQ(Cmd_ExecDepth(), 0);
}

TEST_F(ConfigFiles, FileExistsLooksUnderTheBasePath) {
    dir.Write("here.cfg", "x");
    EXPECT_TRUE(g_pSystem->FileExists("here.cfg"));
    EXPECT_FALSE(g_pSystem->FileExists("absent.cfg"));
}

}  // namespace configTest
