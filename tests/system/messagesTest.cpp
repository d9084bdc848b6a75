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
