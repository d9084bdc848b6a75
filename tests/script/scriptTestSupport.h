#pragma once
// The script tests' set-up: a package of script files mounted for the test,
// a system object that records prints and warnings, answers the recompile
// prompt through the real message box (QEL_MESSAGEBOX_ANSWER) and reports a
// fatal error or the orderly shutdown on stderr before it ends the process,
// and engine functions that scripts report to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "script/scriptManagerLocal.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

// Holds the system object that was installed before the recording one.
struct RealSystemHolder {
    qelSystem* m_pReal = g_pSystem;
};

class ScriptTestSystem : private RealSystemHolder, public RecordingSystem {
public:

    [[noreturn]] void Error(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        std::fputs("Error - ", stderr);
        std::vfprintf(stderr, format, args);
        std::fputs("\n", stderr);
        va_end(args);
        std::fflush(stderr);
        _exit(1);
    }
    // With the exit code asked for: a failed assertion's "Exit" sets 1, so
    // the test program never ends as a success after one.
    [[noreturn]] void Shutdown() override {
        std::fputs("orderly shutdown\n", stderr);
        std::fflush(stderr);
        _exit(ExitCode());
    }
    // The answer comes from the real box; then the test may change files.
    int32 Info(const char* format, ...) override {
        char text[8192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        infoTexts.push_back(text);
        const int32 answer = m_pReal->Info("%s", text);
        if (afterInfo) afterInfo();
        return answer;
    }

    std::vector<std::string> infoTexts;
    std::function<void()> afterInfo;
};

// What scripts tell the test through "void note(int)".
inline std::vector<int>& Notes() {
    static std::vector<int> notes;
    return notes;
}

inline void Script_Note(int value) { Notes().push_back(value); }

// Registers the test's engine functions; after Init, for the modules the
// test builds itself.
inline void RegisterNote() {
    g_scriptManagerLocal.m_pEngine->RegisterGlobalFunction("void note(int)", AngelScript::asFunctionPtr(Script_Note),
                                                           AngelScript::asCALL_CDECL);
}

// A global variable of the core module.
template <typename T>
T CoreGlobal(const char* name) {
    AngelScript::asIScriptModule* module = g_scriptManagerLocal.m_pModule;
    const int index = module->GetGlobalVarIndexByName(name);
    EXPECT_GE(index, 0) << name;
    return index < 0 ? T() : *static_cast<T*>(module->GetAddressOfGlobalVar(static_cast<AngelScript::asUINT>(index)));
}

// Builds a module of the test's own and returns the function.
inline AngelScript::asIScriptFunction* BuildTestFunction(const char* code, const char* declaration) {
    AngelScript::asIScriptModule* module =
        g_scriptManagerLocal.m_pEngine->GetModule("test", AngelScript::asGM_ALWAYS_CREATE);
    module->AddScriptSection("test", code);
    EXPECT_GE(module->Build(), 0) << code;
    return module->GetFunctionByDecl(declaration);
}

// The script files mounted as a package, the recording system installed and
// the manager started for each test; shut down again afterwards.
class ScriptTest : public testing::Test {
protected:
    // A main script that counts its runs.
    static constexpr const char* COUNTING_MAIN = "int mainRuns = 0;\nvoid main(void) { mainRuns++; }\n";

    void StartWith(const MountedPackage::FileList& files, const char* developerValue = "0") {
        m_pPackage = std::make_unique<MountedPackage>(files);
        // The package puts the previous value back when it goes.
        developer.Set(developerValue);
        m_system.Forget();
        g_pScriptManager->Init();
    }
    void TearDown() override {
        g_pScriptManager->Shutdown();
        m_pPackage.reset();
        g_parser.ClearDefines();
        Notes().clear();
        EXPECT_EQ(g_parser.LexerCount(), 0);
    }
    const TempDir& BaseDir() const { return m_pPackage->Dir(); }

    ScriptTestSystem m_system;
    std::unique_ptr<MountedPackage> m_pPackage;
};
