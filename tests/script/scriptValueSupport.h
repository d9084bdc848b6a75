#pragma once
// Running a test's own script code on a context of its own, so that a script
// exception comes back to the test instead of ending the program, and reading
// the module's globals afterwards.

#include <string>

#include "script/scriptTestSupport.h"

struct ScriptRun {
    int result = -1;        // the context's execution result
    std::string exception;  // its exception text, when it raised one
};

// Builds the code as the module "test" and runs its "void run()".
inline ScriptRun RunScript(const char* code) {
    AngelScript::asIScriptFunction* function = BuildTestFunction(code, "void run()");
    if (!function) return {};
    AngelScript::asIScriptContext* context = g_scriptManagerLocal.m_pEngine->CreateContext();
    context->Prepare(function);
    ScriptRun run;
    run.result = context->Execute();
    if (run.result == AngelScript::asEXECUTION_EXCEPTION) run.exception = context->GetExceptionString();
    context->Release();
    return run;
}

// The address of a global of the module "test"; null when there is none.
inline void* TestGlobalAddress(const char* name) {
    AngelScript::asIScriptModule* module = g_scriptManagerLocal.m_pEngine->GetModule("test");
    const int index = module ? module->GetGlobalVarIndexByName(name) : -1;
    EXPECT_GE(index, 0) << name;
    return index < 0 ? nullptr : module->GetAddressOfGlobalVar(static_cast<AngelScript::asUINT>(index));
}

template <typename T>
T& TestGlobal(const char* name) {
    static T missing{};
    void* address = TestGlobalAddress(name);
    return address ? *static_cast<T*>(address) : missing;
}

// True when the code does not build; the compiler's messages in `messages`.
inline bool FailsToBuild(const char* code) {
    AngelScript::asIScriptModule* module =
        g_scriptManagerLocal.m_pEngine->GetModule("test", AngelScript::asGM_ALWAYS_CREATE);
    module->AddScriptSection("test", code);
    return module->Build() < 0;
}

class ScriptValueTest : public ScriptTest {
protected:
    void SetUp() override { StartWith({{"scripts/main.txt", COUNTING_MAIN}}); }
};
