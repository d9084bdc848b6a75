// The script console commands and their messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "renderer/statsLine.h"
#include "script/scriptTestSupport.h"
#include "support/standInGame.h"

using namespace AngelScript;

namespace scriptCommandsTest {

// Feeds command lines to the console and checks what they print and which script functions they
// run. The fixture starts the script system, adds the script functions note and pause, and its Run
// helper returns just the messages of one command; pause, defined here, suspends the running
// context so that a call can be left unfinished. Tests outside the fixture cover the saved switch
// and the warnings given before scripting starts.
void Script_Pause() { asGetActiveContext()->Suspend(); }

class ScriptCommandTest : public ScriptTest {
protected:
    // The engine must be started before functions can be registered on it, and they must be
    // registered before a script that uses them is compiled. Forgetting comes last so that
    // messages from startup do not reach the tests.
    void SetUp() override {
        StartWith({{"scripts/main.txt", COUNTING_MAIN},
                   {"levels/test.txt", "$script 3 { note(instigator is null ? 30 : 31); }\n"}});
        RegisterNote();
        g_scriptManagerLocal.m_pEngine->RegisterGlobalFunction("void pause()", asFUNCTION(Script_Pause),
                                                               asCALL_CDECL);
        m_system.Forget();
    }

    // Clears the record first, so the result holds this command's output alone. The messages stay
    // recorded until the next Run, which lets a test look at their colours or warnings afterwards.
    std::string Run(const char* line) {
        m_system.Forget();
        Cmd_ExecuteString(line, 0);
        return m_system.All();
    }
};

TEST(ScriptCommands, DumpSwitchIsASavedBoolean) {
    const qelCvar* dump = qelCvar::Find("g_dumpmapscripts");
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->flags, 0x11u);
    EXPECT_STREQ(dump->defaultValue, "0");
    EXPECT_STREQ(dump->description, "Dumps compiled level scripts to disk");
    EXPECT_EQ(dump->min, 0.0f);
    EXPECT_EQ(dump->max, 1.0f);
}

TEST_F(ScriptCommandTest, MissingArgumentsPrintTheUsage) {
    const std::pair<const char*, const char*> cases[] = {
        {"call", "Usage: call <\"function name\">\n"},
        {"callfile", "Usage: callfile <\"file name\"> <\"function name\">\n"},
        {"callfile only.txt", "Usage: callfile <\"file name\"> <\"function name\">\n"},
    };
    for (const auto& [line, usage] : cases) EXPECT_EQ(Run(line), usage) << line;
}

// Starting the system has already run main once, so the first call brings the count to 2 and the
// second to 3. An unknown function prints nothing.
TEST_F(ScriptCommandTest, CallRunsACoreFunctionAgainAndIgnoresExtraArguments) {
    EXPECT_EQ(Run("call main"), "");
    EXPECT_EQ(CoreGlobal<int>("mainRuns"), 2);
    Run("call main and more");
    EXPECT_EQ(CoreGlobal<int>("mainRuns"), 3);
    EXPECT_EQ(Run("call nothing"), "");
}

TEST_F(ScriptCommandTest, CallFileReportsWhatItCannotRun) {
    BaseDir().Write("bad.txt", "void f(void)\n{\n  int x = ;\n}\n");
    BaseDir().Write("other.txt", "void g2(void) { }\n");
    EXPECT_EQ(Run("callfile missing.txt f"), "No file named missing.txt\n");
    EXPECT_EQ(Run("callfile other.txt g"), "No function declared as void g(void)\n");
    const std::string bad = Run("callfile bad.txt f");
    EXPECT_NE(bad.find("bad.txt (3, 11) : Expected expression value\n"), std::string::npos) << bad;
    EXPECT_NE(bad.find("bad.txt does not compile\n"), std::string::npos) << bad;
    EXPECT_EQ(bad.find("No function declared"), std::string::npos) << bad;
    // With asGM_ONLY_IF_EXISTS the lookup does not create the module it asks for, so null means
    // the failed module was discarded.
    EXPECT_EQ(g_scriptManagerLocal.m_pEngine->GetModule("bad", asGM_ONLY_IF_EXISTS), nullptr);
    // The exception report names the file given.
    BaseDir().Write("divide.txt", "void f(void)\n{\n  int zero = 0;\n  zero = 1 / zero;\n}\n");
    EXPECT_DEATH(Run("callfile divide.txt f"),
                 "Exception: Divide by zero\nFunction: f\nLine: 4\nColumn: 3\nSection: divide.txt\n");
}

TEST_F(ScriptCommandTest, CallFileRunsTheFunctionAndDiscardsAFinishedModule) {
    BaseDir().Write("good.txt", "void f(void) { note(1); }\n");
    BaseDir().Write("stops.txt", "void p(void) { pause(); note(2); }\n");
    EXPECT_EQ(Run("callfile good.txt f"), "");
    EXPECT_EQ(Notes(), std::vector<int>{1});
    asIScriptEngine* engine = g_scriptManagerLocal.m_pEngine;
    EXPECT_EQ(engine->GetModule("good", asGM_ONLY_IF_EXISTS), nullptr);

    // The script suspends itself inside pause, before note(2). Its module has to stay because the
    // suspended context still has that function to finish.
    EXPECT_EQ(Run("callfile stops.txt p"), "Execution of void p(void) did not finish\n");
    EXPECT_NE(engine->GetModule("stops", asGM_ONLY_IF_EXISTS), nullptr);
    // Ends the suspended run so that the shared context is not left in the middle of a function
    // when the fixture is torn down.
    g_scriptManagerLocal.m_pCtx->Abort();
}

// A file named like the core module gets a module of its own: the core
// module the manager holds stays.
TEST_F(ScriptCommandTest, CallFileNeverReplacesTheCoreModule) {
    BaseDir().Write("core.txt", "void f(void) { note(3); }\n");
    asIScriptModule* core = g_scriptManagerLocal.m_pModule;
    EXPECT_EQ(Run("callfile core.txt f"), "");
    EXPECT_EQ(Notes(), std::vector<int>{3});
    // Comparing the pointers shows that the name still leads to the very same module. The count of
    // 2 below, one run at startup and one now, shows that its globals were kept too.
    EXPECT_EQ(g_scriptManagerLocal.m_pEngine->GetModule("core", asGM_ONLY_IF_EXISTS), core);
    Run("call main");
    EXPECT_EQ(CoreGlobal<int>("mainRuns"), 2);
}

TEST_F(ScriptCommandTest, ScriptMemPrintsTheTagsSizeInKilobytes) {
    uint64 bytes = 0;
    // Adds up the tag's block list to get the expected figure independently of the command. The
    // division drops the remainder, so 10300 bytes would print as 10kb.
    for (const qelHeapBlock* block = g_tagScript.m_pHead; block; block = block->m_pNext) bytes += block->m_size;
    Run("scriptmem");
    ASSERT_EQ(m_system.messages.size(), 2u);
    EXPECT_EQ(m_system.messages[0].text, "Script Memory Usage:\n");
    EXPECT_TRUE(SameColor(m_system.messages[0].color, {0, 255, 255, 255}));
    EXPECT_EQ(m_system.messages[1].text, std::to_string(bytes / 1024) + "kb\n");
    EXPECT_TRUE(SameColor(m_system.messages[1].color, {255, 255, 0, 255}));
    // Without this, an empty list and a command that prints 0kb would agree with each other and
    // prove nothing.
    EXPECT_GT(bytes / 1024, 0u);
}

TEST_F(ScriptCommandTest, StatScriptsTogglesTheFiveStatisticsLines) {
    // The starting state is read rather than assumed: the first command must flip it and the
    // second must bring it back, which also leaves the switch as it was found.
    const bool before = g_scriptManagerLocal.StatsEnabled();
    Run("statscripts");
    ASSERT_NE(g_scriptManagerLocal.StatsEnabled(), before);
    const float top = g_statsLineY;
    g_pScriptManager->PrintObjectStats();
    // Five lines and the gap after them.
    EXPECT_EQ(g_statsLineY - top, 6 * STATS_LINE_STEP);
    // The line position is shared drawing state, so it is put back before checking that nothing
    // moves once the statistics are off.
    g_statsLineY = top;
    Run("statscripts");
    EXPECT_EQ(g_scriptManagerLocal.StatsEnabled(), before);
    g_pScriptManager->PrintObjectStats();
    EXPECT_EQ(g_statsLineY, top);
}

TEST_F(ScriptCommandTest, PukeRunsAMapScriptOnlyInThePlayLoop) {
    ScopedGame<> game;
    // Outside the play loop even the lines with wrong arguments stay silent, so the game state is
    // checked before the usage text is printed.
    for (const char* line : {"puke", "puke 3", "puke 3 4"}) EXPECT_EQ(Run(line), "") << line;
    game->m_gameState = GAMESTATE_PLAY;
    EXPECT_EQ(Run("puke"), "puke <script number>\n");
    EXPECT_EQ(Run("puke 3 4"), "puke <script number>\n");
    // Without a level module: nothing, and nothing said.
    EXPECT_EQ(Run("puke 3"), "");
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 0);
    ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/test.txt"));
    EXPECT_EQ(Run("puke 3"), "");
    // The level script notes 30 when its instigator is null and 31 otherwise, so this also shows
    // that the command passes no instigator.
    EXPECT_EQ(Notes(), std::vector<int>{30});
}

// One warning for each command, in the order the tests issue them: call goes through
// CallDeclaration and callfile through CallInSection.
const std::vector<std::string> NOT_RUNNING = {
    "qelScriptManagerLocal::CallDeclaration: the script system is not running\n",
    "qelScriptManagerLocal::CallInSection: the script system is not running\n"};

// "autoexec.cfg" runs before the manager starts: its script commands warn.
TEST(ScriptCommandBeforeStart, CallAndCallFileWarnWhenScriptingIsNotRunning) {
    RecordingSystem system;
    Cmd_ExecuteString("call main", 0);
    Cmd_ExecuteString("callfile some.txt f", 0);
    EXPECT_EQ(system.Warnings(), NOT_RUNNING);
}

TEST_F(ScriptCommandTest, CallAndCallFileWarnAfterShutdown) {
    g_pScriptManager->Shutdown();
    BaseDir().Write("good.txt", "void f(void) { }\n");
    Run("call main");
    // Run forgets the earlier messages, so the first command's warnings must be copied before the
    // second command is issued.
    const std::vector<std::string> first = m_system.Warnings();
    Run("callfile good.txt f");
    std::vector<std::string> warnings = first;
    for (const std::string& warning : m_system.Warnings()) warnings.push_back(warning);
    EXPECT_EQ(warnings, NOT_RUNNING);
}

}  // namespace scriptCommandsTest
