// Messages of the system object: the console, the time-stamped log and the cut rules.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/console.h"
#include "core/cvar.h"
#include "support/textPattern.h"
#include "system/system.h"

TEST(Messages, PrintReachesConsoleAndTimeStampedLog) {
    testing::internal::CaptureStdout();
    g_pSystem->Printf("value %s\n", "100% sure");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(MatchesWhole(out, "[0-9]{2}:[0-9]{2}:[0-9]{2}: value 100% sure\n")) << out;
    ASSERT_NE(g_console.NewestLine(0), nullptr);
    EXPECT_STREQ(g_console.NewestLine(0)->text, "value 100% sure");
    EXPECT_EQ(g_console.NewestLine(0)->color.g, 255);
    EXPECT_EQ(g_console.NewestLine(0)->color.b, 255);

    g_pSystem->Warning("careful\n");
    EXPECT_EQ(g_console.NewestLine(0)->color.b, 0);  // yellow
}

TEST(Messages, LongMessagesAreCutForTheConsoleAndTheLog) {
    std::string longText(5000, 'x');
    int32 before = g_console.LineCount();
    testing::internal::CaptureStdout();
    g_pSystem->Printf("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.size(), 10u + 3583u);  // "hh:mm:ss: " and the cut line
    // 4095 characters reach the console: seven lines of 511, each dropping
    // the character that did not fit, and a last line of 511.
    int32 added = g_console.LineCount() - before;
    if (g_console.LineCount() < qelConsole::MAX_LINES) {
        EXPECT_EQ(added, 8);
    }
    EXPECT_EQ(std::strlen(g_console.NewestLine(0)->text), 511u);
}

TEST(Messages, DeveloperPrintsOnlyInDeveloperMode) {
    developer.Set("0");
    testing::internal::CaptureStdout();
    g_pSystem->DPrintf("hidden\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    developer.Set("1");
    testing::internal::CaptureStdout();
    g_pSystem->DPrintf("shown\n");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("shown"), std::string::npos);
    EXPECT_EQ(g_console.NewestLine(0)->color.r, 224);
    developer.Set("0");
}

TEST(Messages, CheckParamComparesWholeArgumentsIgnoringCase) {
    char program[] = "sorvan2", window[] = "-WINDOW", width[] = "-width", value[] = "800";
    char* argv[] = {program, window, width, value};
    int32 savedCount = g_pSystem->ArgCount();
    char** savedValues = g_pSystem->ArgValues();
    g_pSystem->SetArgs(4, argv);
    EXPECT_EQ(g_pSystem->CheckParam("-window"), 1);
    EXPECT_EQ(g_pSystem->CheckParam("-width"), 2);
    EXPECT_EQ(g_pSystem->CheckParam("-wid"), 0);
    EXPECT_EQ(g_pSystem->CheckParam("sorvan2"), 0);  // argument 0 is never looked at
    g_pSystem->SetArgs(savedCount, savedValues);
}

TEST(Messages, InfoAnswersFromTheBox) {
    for (auto [answer, expected] : {std::pair{"Yes", 0}, std::pair{"No", 1}, std::pair{"none", -1}}) {
        setenv("QEL_MESSAGEBOX_ANSWER", answer, 1);
        EXPECT_EQ(g_pSystem->Info("Recompile?"), expected) << answer;
    }
    setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);
}

// A question too long for its box is cut after its last whole line that
// leaves room for a note saying where the whole text is; the log has all of it.
TEST(Messages, ACutBoxTextEndsAtALineAndSaysWhereTheWholeIs) {
    std::string text;
    for (int i = 1; i <= 300; i++) {
        text += "scripts/main.txt (" + std::to_string(i) + ", 11) : Expected expression value\n";
    }
    setenv("QEL_MESSAGEBOX_ANSWER", "none", 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    g_pSystem->Info("%s", text.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);

    const std::string prefix = "Info - ";
    const std::string note = "...\n(cut here: the whole text is in stdout.txt)\n";
    ASSERT_GT(err.size(), prefix.size() + note.size());
    EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
    EXPECT_EQ(err.compare(err.size() - note.size(), note.size(), note), 0) << err;
    // The box holds 4095 bytes; what is shown is whole lines of the text.
    const std::string shown = err.substr(prefix.size(), err.size() - prefix.size() - note.size());
    EXPECT_LE(shown.size() + note.size(), 4096u);
    EXPECT_GT(shown.size() + note.size() + 60, 4096u) << "more than the last line was left out";
    EXPECT_EQ(text.compare(0, shown.size(), shown), 0);
    EXPECT_EQ(shown.back(), '\n');
    EXPECT_NE(out.find(text), std::string::npos) << out.size();
}
