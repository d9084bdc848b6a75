// The script manager: start-up from a test package, the recompile prompt of
// a failed core build, the script-text dump, nested calls on the shared
// context and fatal script exceptions.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <angelscript/scriptarray.h>

#include "script/scriptTestSupport.h"
#include "support/scopedCvar.h"
#include "support/scopedEnv.h"

using namespace AngelScript;

extern qelCvar g_dumpmapscripts;

TEST_F(ScriptTest, StartUpReadsTheConstantsRunsMainOnceAndShutsDownClean) {
    StartWith({{"scripts/main.txt",
                "float frameTime = GAME_FRAME_TIME;\n"
                "float deltaTime = GAME_DELTA_TIME;\n"
                "float frameUnit = GAME_FRAME_UNIT;\n"
                "float seconds = GAME_SECONDS;\n"
                "float scale = GAME_SCALE;\n"
                "int mainRuns = 0;\n"
                "int[] numbers = {1, 2, 3};\n"
                "class Thing : ScriptObject { }\n"
                "void main(void) { mainRuns++; }\n"}});
    EXPECT_EQ(CoreGlobal<float>("frameTime"), 0.25f);
    EXPECT_EQ(CoreGlobal<float>("deltaTime"), 0.016666668f);
    EXPECT_EQ(CoreGlobal<float>("frameUnit"), 4.0f);
    EXPECT_EQ(CoreGlobal<float>("seconds"), 0.06666667f);
    EXPECT_EQ(CoreGlobal<float>("scale"), 10.24f);
    EXPECT_EQ(CoreGlobal<int>("mainRuns"), 1);
    // "T[]" is the array add-on's type.
    asIScriptModule* core = g_scriptManagerLocal.m_pModule;
    const int numbers = core->GetGlobalVarIndexByName("numbers");
    ASSERT_GE(numbers, 0);
    EXPECT_EQ(static_cast<CScriptArray*>(core->GetAddressOfGlobalVar(static_cast<asUINT>(numbers)))->GetSize(), 3u);
    // Registration and the build said nothing.
    EXPECT_EQ(m_system.All(), "Script System Initialized\n");
    // The engine's memory is charged to the tag "script".
    EXPECT_GT(qelHeap::BlockCount(g_tagScript), 0);

    g_pScriptManager->Shutdown();
    EXPECT_EQ(m_system.messages.back().text, "Shutting down scripting system\n");
    EXPECT_EQ(qelHeap::BlockCount(g_tagScript), 0);
    EXPECT_EQ(g_scriptManagerLocal.m_pEngine, nullptr);
    // Nothing the first run freed is still in use: a second start works.
    g_pScriptManager->Init();
    EXPECT_EQ(CoreGlobal<int>("mainRuns"), 1);
}

TEST_F(ScriptTest, ConstantsCannotBeChangedByScripts) {
    StartWith({{"scripts/main.txt", COUNTING_MAIN}});
    AngelScript::asIScriptModule* module = g_scriptManagerLocal.m_pEngine->GetModule("test", asGM_ALWAYS_CREATE);
    module->AddScriptSection("test", "void f() { GAME_SCALE = 1.0f; }");
    EXPECT_LT(module->Build(), 0);
    EXPECT_NE(m_system.All().find("test (1, 23) : Reference is read-only\n"), std::string::npos) << m_system.All();
}

// ---------------------------------------------------------------------------
// A failed build of the core module

namespace scriptManagerTest {

struct BuildFailureCase {
    const char* name;
    const char* mainText;  // the broken scripts/main.txt
    const char* developer;
    const char* answer;  // to the recompile prompt
    std::vector<std::string> promptLines;  // in the prompt, in order (none: no prompt)
    std::vector<std::string> printedLines;
    bool exits;  // the answer ends the program
};

void PrintTo(const BuildFailureCase& c, std::ostream* out) { *out << c.name; }

const char* const SYNTAX_ERROR = "int mainRuns = 0;\nvoid main(void)\n{\n  int x = ;\n  mainRuns++;\n}\n";
const char* const SIGN_WARNING = "int mainRuns = 0;\nvoid main(void)\n{\n  uint z = -1;\n  mainRuns++;\n}\n";

const BuildFailureCase BUILD_FAILURES[] = {
    {"SyntaxErrorFixedThenYes", SYNTAX_ERROR, "1", "Yes",
     {"scripts/main.txt (4, 11) : Expected expression value\n", "scripts/main.txt (4, 11) : Instead found ';'\n",
      "\n\nRecompile?"},
     {"scripts/main.txt (2, 1) : Compiling void main()\n"},
     false},
    {"SyntaxErrorNo", SYNTAX_ERROR, "1", "No", {}, {}, true},
    // No box could be shown (or it was closed).
    {"SyntaxErrorNoBox", SYNTAX_ERROR, "1", "none", {}, {}, true},
    {"WarningsAloneFail", SIGN_WARNING, "1", "Yes",
     {"scripts/main.txt (4, 12) : Implicit conversion changed sign of value\n",
      " (0, 0) : Warnings are treated as errors by the application\n", "\n\nRecompile?"},
     {"scripts/main.txt (2, 1) : Compiling void main()\n"},
     false},
};

class BuildFailureTest : public ScriptTest, public testing::WithParamInterface<BuildFailureCase> {};

std::string Joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts) all += part;
    return all;
}

TEST_P(BuildFailureTest, AsksToRecompileOrPrints) {
    const BuildFailureCase& c = GetParam();
    ScopedEnv answer("QEL_MESSAGEBOX_ANSWER", c.answer);
    // Without its core scripts the start failed, and the exit status says so.
    if (c.exits) {
        EXPECT_EXIT(StartWith({{"scripts/main.txt", c.mainText}}, c.developer), testing::ExitedWithCode(1),
                    "Recompile\\?(.|\n)*orderly shutdown");
        return;
    }
    // The author fixes the file while the prompt is up; "Yes" reads it again.
    m_system.afterInfo = [this] { BaseDir().Write("scripts/main.txt", COUNTING_MAIN); };
    StartWith({{"scripts/main.txt", c.mainText}}, c.developer);

    const std::string all = m_system.All();
    std::size_t at = 0;
    for (const std::string& line : c.printedLines) {
        at = all.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << all;
    }
    if (c.promptLines.empty()) {
        EXPECT_TRUE(m_system.infoTexts.empty());
        return;
    }
    ASSERT_EQ(m_system.infoTexts.size(), 1u);
    EXPECT_EQ(m_system.infoTexts[0], Joined(c.promptLines));
    // Rebuilt from the fixed file, and main ran once.
    EXPECT_EQ(CoreGlobal<int>("mainRuns"), 1);
}

INSTANTIATE_TEST_SUITE_P(Script, BuildFailureTest, testing::ValuesIn(BUILD_FAILURES));

// Without the prompt the start-up ends with the compiler's messages: a game
// without its core scripts would fail later for an unrelated reason.
TEST_F(ScriptTest, WithoutDeveloperAFailedBuildEndsTheStartUpWithItsMessages) {
    EXPECT_EXIT(StartWith({{"scripts/main.txt", SYNTAX_ERROR}}), testing::ExitedWithCode(1),
                "Error - qelScriptManager::Init: scripts/main.txt does not compile:\n"
                "scripts/main.txt \\(4, 11\\) : Expected expression value\n"
                "scripts/main.txt \\(4, 11\\) : Instead found ';'\n");
    EXPECT_EXIT(StartWith({{"scripts/main.txt", SIGN_WARNING}}), testing::ExitedWithCode(1),
                "does not compile:\nscripts/main.txt \\(4, 12\\) : Implicit conversion changed sign of value\n"
                " \\(0, 0\\) : Warnings are treated as errors by the application\n");
}

TEST_F(ScriptTest, DumpWritesTheScriptTextUnderTheBasePath) {
    ScopedCvar dump(g_dumpmapscripts, "1");
    StartWith({{"scripts/main.txt", "int mainRuns = 0;\n#include \"scripts/lib.txt\"\nvoid main(void) { }\n"},
               {"scripts/lib.txt", "int fromLib = 1;\n"}});
    EXPECT_EQ(BaseDir().Read("scriptout.txt"), "int mainRuns = 0;\nint fromLib = 1;\nvoid main(void) { }\n");
}

// ---------------------------------------------------------------------------
// Nested calls

asIScriptFunction* s_pTestFunction = nullptr;

// Engine functions that call back into scripts.
void Script_Nest() {
    g_pScriptManager->CallDeclaration("void inner(void)");
    Script_Note(CoreGlobal<int>("innerRuns"));
}
void Script_NestPrepared() {
    if (g_pScriptManager->PrepareDeclaration("void inner(void)")) g_pScriptManager->Execute();
    Script_Note(CoreGlobal<int>("innerRuns"));
}
void Script_Pause() { asGetActiveContext()->Suspend(); }
void Script_Again() {
    if (g_pScriptManager->Prepare(s_pTestFunction)) g_pScriptManager->Execute();
}

void RegisterCallbacks() {
    RegisterNote();
    asIScriptEngine* engine = g_scriptManagerLocal.m_pEngine;
    engine->RegisterGlobalFunction("void nest()", asFUNCTION(Script_Nest), asCALL_CDECL);
    engine->RegisterGlobalFunction("void nestPrepared()", asFUNCTION(Script_NestPrepared), asCALL_CDECL);
    engine->RegisterGlobalFunction("void pause()", asFUNCTION(Script_Pause), asCALL_CDECL);
    engine->RegisterGlobalFunction("void again()", asFUNCTION(Script_Again), asCALL_CDECL);
}

const char* const NESTING_MAIN =
    "int innerRuns = 0;\n"
    "void inner(void) { innerRuns++; }\n"
    "void main(void) { }\n"
    "void divide(void)\n"
    "{\n"
    "  int zero = 0;\n"
    "  innerRuns = 1 / zero;\n"
    "}\n"
    "void spin(void) { int n = 0; while (true) { n++; } }\n"
    "void dive(int depth) { dive(depth + 1); }\n"
    "void startDive(void) { dive(0); }\n";

TEST_F(ScriptTest, ACallFromARunningScriptNestsAndTheOuterCallGoesOn) {
    StartWith({{"scripts/main.txt", NESTING_MAIN}});
    RegisterCallbacks();
    asIScriptFunction* outer =
        BuildTestFunction("void outer() { note(1); nest(); note(3); nestPrepared(); note(5); }", "void outer()");
    ASSERT_TRUE(g_pScriptManager->Prepare(outer));
    EXPECT_TRUE(g_pScriptManager->Execute());
    EXPECT_EQ(Notes(), (std::vector<int>{1, 1, 3, 2, 5}));
    asIScriptContext* context = g_scriptManagerLocal.m_pCtx;
    EXPECT_EQ(context->GetState(), asEXECUTION_FINISHED);
    EXPECT_FALSE(context->IsNested());
}

TEST_F(ScriptTest, PrepareRefusesWhileTheSharedContextIsSuspended) {
    StartWith({{"scripts/main.txt", NESTING_MAIN}});
    RegisterCallbacks();
    asIScriptFunction* paused = BuildTestFunction("void paused() { pause(); note(7); }", "void paused()");
    ASSERT_TRUE(g_pScriptManager->Prepare(paused));
    EXPECT_TRUE(g_pScriptManager->Execute());
    ASSERT_EQ(g_scriptManagerLocal.m_pCtx->GetState(), asEXECUTION_SUSPENDED);
    EXPECT_FALSE(g_pScriptManager->Prepare(paused));
    EXPECT_FALSE(g_pScriptManager->PrepareDeclaration("void inner(void)"));
    EXPECT_TRUE(Notes().empty());
    // Executing again resumes the suspended call.
    EXPECT_TRUE(g_pScriptManager->Execute());
    EXPECT_EQ(Notes(), std::vector<int>{7});
}

TEST_F(ScriptTest, AnExceptionOnTheSharedContextIsFatalWithItsReport) {
    StartWith({{"scripts/main.txt", NESTING_MAIN}});
    EXPECT_DEATH(g_pScriptManager->CallDeclaration("void divide(void)"),
                 "Error - Script exception has occured:\nException: Divide by zero\nFunction: divide\n"
                 "Line: 7\nColumn: 3\nSection: scripts/main.txt\n");
}

// Scripts come from packages: a script that never ends, recurses without
// end or nests engine calls without end stops with a script exception.
TEST_F(ScriptTest, RunawayScriptsEndWithAScriptException) {
    StartWith({{"scripts/main.txt", NESTING_MAIN}});
    RegisterCallbacks();
    g_scriptManagerLocal.SetTimeBudget(200);
    EXPECT_DEATH(g_pScriptManager->CallDeclaration("void spin(void)"),
                 "Script exception has occured:\nException: Script ran past its time budget of 200 ms\n"
                 "Function: spin\nLine: 9\n");
    // The depth limits must trip however slowly a loaded machine runs the
    // deep calls, so the clock is out of their way.
    g_scriptManagerLocal.SetTimeBudget(600000);
    EXPECT_DEATH(g_pScriptManager->CallDeclaration("void startDive(void)"),
                 "Script exception has occured:\nException: Stack overflow\nFunction: dive\n");
    s_pTestFunction = BuildTestFunction("void recurse() { again(); }", "void recurse()");
    EXPECT_DEATH(Script_Again(), "Script exception has occured:\nException: Too many nested calls\n");
}

constexpr int SLOW_CALL_MS = 25;

// An engine function that takes its time, noting each call.
void Script_SlowCall() {
    std::this_thread::sleep_for(std::chrono::milliseconds(SLOW_CALL_MS));
    Script_Note(1);
}

// Forty calls of 25 ms are a second of engine time in forty lines: the
// budget of 100 ms stops the script on the line after the call that passed
// it, the fourth or (when the clock ran late) the fifth, not at the end.
TEST_F(ScriptTest, AFewSlowEngineCallsStopNearTheBudget) {
    StartWith({{"scripts/main.txt", NESTING_MAIN}});
    RegisterNote();
    g_scriptManagerLocal.m_pEngine->RegisterGlobalFunction("void slowCall()", asFUNCTION(Script_SlowCall),
                                                           asCALL_CDECL);
    asIScriptFunction* slow =
        BuildTestFunction("void slow() { for (int i = 0; i < 40; i++) slowCall(); note(2); }", "void slow()");
    g_scriptManagerLocal.SetTimeBudget(100);
    asIScriptContext* context = g_scriptManagerLocal.m_pCtx;
    ASSERT_GE(context->Prepare(slow), 0);
    EXPECT_EQ(g_scriptManagerLocal.ExecuteContext(context), asEXECUTION_ABORTED);
    // Only slow calls, never the end of the loop.
    EXPECT_EQ(std::count(Notes().begin(), Notes().end(), 1), static_cast<std::ptrdiff_t>(Notes().size()));
    EXPECT_LE(Notes().size(), 100u / SLOW_CALL_MS + 1);
    EXPECT_GE(Notes().size(), 1u);
}

}  // namespace scriptManagerTest
