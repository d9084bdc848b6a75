// Map scripts and delayed calls: a level script compiled from a package,
// calls queued and run at once or by the per-tick service, "delay" counted
// down in single-precision ticks, cancelling, failures that end only their
// own call.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/scriptTestSupport.h"

using namespace AngelScript;

namespace scriptDelayedCallTest {

float Script_NotANumber() { return std::nanf(""); }

const MountedPackage::FileList LEVEL_FILES = {
    {"scripts/main.txt",
     "int afterDelay = 0;\n"
     "void main(void) { }\n"
     "void coreDelay(void) { delay(1.0f); afterDelay = 1; }\n"},
    {"levels/test.txt",
     "$script 0 { note(0); }\n"
     "$script 1 { note(1); delay(2.0f); note(10); }\n"
     "$script 2 { note(2); delay(1.0f); note(20); }\n"
     "$script 12 { note(12); delay(1.0f); note(120); }\n"
     "$script 3 { int zero = 0; note(3 / zero); }\n"
     "$script 4 { delay(notANumber()); note(4); }\n"
     "$script 5 { note(instigator is null ? 50 : 51); }\n"
     "$script 6 { int n = 0; while (true) { n++; } }\n"
     "void dive(int depth) { dive(depth + 1); }\n"
     "$script 7 { dive(0); }\n"},
    // A level script of more than one section.
    {"levels/loop.txt",
     "#include \"levels/lib.txt\"\n"
     "$script 3 {\n"
     "  int n = 0;\n"
     "  while (true) { n++; }\n"
     "}\n"},
    {"levels/lib.txt", "void helper() { }\n"},
};

class DelayedCallTest : public ScriptTest {
protected:
    void SetUp() override {
        StartWith(LEVEL_FILES);
        RegisterNote();
        g_scriptManagerLocal.m_pEngine->RegisterGlobalFunction("float notANumber()", asFUNCTION(Script_NotANumber),
                                                               asCALL_CDECL);
        ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/test.txt"));
        ASSERT_NE(g_scriptManagerLocal.LevelModule(), nullptr);
        m_system.Forget();
    }

    bool Noted(int value) const {
        for (int note : Notes()) {
            if (note == value) return true;
        }
        return false;
    }

    // Runs service passes until the value is noted; the pass it came on, or
    // 0 when it did not come within the limit.
    int PassesUntilNoted(int value, int limit) {
        for (int pass = 1; pass <= limit; pass++) {
            g_pScriptManager->RunDelayedCalls();
            if (Noted(value)) return pass;
        }
        return 0;
    }
};

TEST_F(DelayedCallTest, CompilingNeedsAnExistingFile) {
    EXPECT_FALSE(g_pScriptManager->CompileLevelScript(""));
    EXPECT_FALSE(g_pScriptManager->CompileLevelScript("levels/missing.txt"));
    EXPECT_NE(g_scriptManagerLocal.LevelModule(), nullptr);
}

TEST_F(DelayedCallTest, DelayResumesOnThe121stPassForTwoSecondsAndThe61stForOne) {
    g_pScriptManager->InvokeMapScript(1, nullptr);
    g_pScriptManager->InvokeMapScript(2, nullptr);
    EXPECT_EQ(Notes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(PassesUntilNoted(20, 200), 61);
    EXPECT_EQ(PassesUntilNoted(10, 200), 121 - 61);
}

TEST_F(DelayedCallTest, InvokeMapScript2RunsNumberZeroAtOnceAndOthersAfterTheirDelay) {
    g_pScriptManager->InvokeMapScript2(0, nullptr, 5.0f);
    EXPECT_EQ(Notes(), std::vector<int>{0});
    g_pScriptManager->InvokeMapScript2(2, nullptr, 1.0f);
    EXPECT_FALSE(Noted(2));
    EXPECT_EQ(PassesUntilNoted(2, 200), 61);
}

TEST_F(DelayedCallTest, FinishedCallsLeaveOnTheNextPass) {
    g_pScriptManager->InvokeMapScript(0, nullptr);
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 1);
    ASSERT_NE(g_scriptManagerLocal.FirstPendingCall(), nullptr);
    EXPECT_TRUE(g_scriptManagerLocal.FirstPendingCall()->finished);
    g_pScriptManager->RunDelayedCalls();
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 0);
}

TEST_F(DelayedCallTest, CancelMatchesTheNumberNotItsPrefix) {
    g_pScriptManager->InvokeMapScript(1, nullptr);
    g_pScriptManager->InvokeMapScript(12, nullptr);
    g_pScriptManager->CancelMapScript(1);
    g_pScriptManager->RunDelayedCalls();
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 1);
    EXPECT_STREQ(g_scriptManagerLocal.FirstPendingCall()->name.c_str(), "mapscript_12_root");
    EXPECT_EQ(PassesUntilNoted(120, 200), 60);
    EXPECT_EQ(PassesUntilNoted(10, 200), 0);
}

TEST_F(DelayedCallTest, TheInstigatorIsTheArgument) {
    int stand_in = 0;
    g_pScriptManager->InvokeMapScript(5, nullptr);
    g_pScriptManager->InvokeMapScript(5, reinterpret_cast<qelActor*>(&stand_in));
    EXPECT_EQ(Notes(), (std::vector<int>{50, 51}));
}

TEST_F(DelayedCallTest, DelayInCoreCodeDoesNothing) {
    g_pScriptManager->CallDeclaration("void coreDelay(void)");
    EXPECT_EQ(CoreGlobal<int>("afterDelay"), 1);
    EXPECT_EQ(g_scriptManagerLocal.m_pCtx->GetState(), asEXECUTION_FINISHED);
}

// A delay that is not a number would never count down.
TEST_F(DelayedCallTest, ANonNumberDelayCountsAsNone) {
    g_pScriptManager->InvokeMapScript(4, nullptr);
    EXPECT_EQ(PassesUntilNoted(4, 5), 1);
}

TEST_F(DelayedCallTest, FailuresEndOnlyTheirOwnCall) {
    g_scriptManagerLocal.SetTimeBudget(100);
    g_pScriptManager->InvokeMapScript(2, nullptr);
    g_pScriptManager->InvokeMapScript(99, nullptr);  // no such map script
    g_pScriptManager->InvokeMapScript(3, nullptr);   // divides by zero
    g_pScriptManager->InvokeMapScript(6, nullptr);   // never ends
    // The depth limit must trip however slowly a loaded machine runs the
    // deep calls, so the clock is out of its way.
    g_scriptManagerLocal.SetTimeBudget(600000);
    g_pScriptManager->InvokeMapScript(7, nullptr);  // recurses without end
    // Each names the file, the function and the line, as an exception of
    // the core scripts does (columns count in the expanded "$script" line;
    // the overflow comes on entering "dive", placed past its body's end).
    EXPECT_EQ(m_system.Warnings(),
              (std::vector<std::string>{
                  "Script exception has occured:\nException: Divide by zero\nFunction: mapscript_3_root\n"
                  "Line: 5\nColumn: 59\nSection: levels/test.txt\n",
                  "Script exception has occured:\nException: Script ran past its time budget of 100 ms\n"
                  "Function: mapscript_6_root\nLine: 8\nColumn: 71\nSection: levels/test.txt\n",
                  "Script exception has occured:\nException: Stack overflow\nFunction: dive\n"
                  "Line: 9\nColumn: 42\nSection: levels/test.txt\n"}));
    EXPECT_EQ(PassesUntilNoted(20, 200), 61);
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 1);
    g_pScriptManager->RunDelayedCalls();
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 0);
}

// Stopped for its time as the first failure of a start: the report gives
// the place where it was stopped, the library has no exception place then.
TEST_F(DelayedCallTest, AStoppedCallAsTheFirstFailureNamesWhereItStopped) {
    ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/loop.txt"));
    g_scriptManagerLocal.SetTimeBudget(100);
    g_pScriptManager->InvokeMapScript(3, nullptr);
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{
                  "Script exception has occured:\nException: Script ran past its time budget of 100 ms\n"
                  "Function: mapscript_3_root\nLine: 4\nColumn: 18\nSection: levels/loop.txt\n"});
}

TEST_F(DelayedCallTest, RunningNoCallIsAWarning) {
    g_scriptManagerLocal.RunNewestCall();
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"Tried to invoke null map script\n"});
}

TEST_F(DelayedCallTest, ClearingDropsTheCallsAndTheLevelModule) {
    g_pScriptManager->InvokeMapScript(1, nullptr);
    g_pScriptManager->InvokeMapScript(2, nullptr);
    g_pScriptManager->ClearDelayedCalls();
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 0);
    EXPECT_EQ(g_scriptManagerLocal.LevelModule(), nullptr);
    // Without a level module nothing queues or runs.
    g_pScriptManager->InvokeMapScript(0, nullptr);
    g_pScriptManager->QueueDelayedMapScript("mapscript_0_root", nullptr, 0.0f);
    g_pScriptManager->RunDelayedCalls();
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 0);
    EXPECT_EQ(Notes(), (std::vector<int>{1, 2}));
}

// Pending calls hold contexts of the engine: shutting down with some waiting
// returns them first.
TEST_F(DelayedCallTest, ShutdownWithWaitingCallsLeavesNothing) {
    g_pScriptManager->InvokeMapScript(1, nullptr);
    g_pScriptManager->Shutdown();
    EXPECT_EQ(g_scriptManagerLocal.PendingCallCount(), 0);
    EXPECT_EQ(qelHeap::BlockCount(g_tagScript), 0);
}

}  // namespace scriptDelayedCallTest
