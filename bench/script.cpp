// Building a generated core module of 5,000 lines: through the manager's
// preprocessing (the C preprocessor, the lexer and the directives, token by
// token) and built, against the same text added as one section and built.
// The difference is what preprocessing costs a start-up.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/cvar.h"
#include "script/scriptManagerLocal.h"

using namespace AngelScript;

namespace {

constexpr int LINES = 5000;

// The script under a temporary base path, read as a loose file (developer
// mode); the manager started over it once for the run.
class GeneratedScript {
public:
    GeneratedScript() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelbench-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_folder / "scripts");
        // Five lines a function; main takes the last five.
        char block[512];
        for (int i = 0; i < LINES / 5 - 1; i++) {
            std::snprintf(block, sizeof(block),
                          "int step_%d(int value)\n{\n\tint scaled = value * %d + %d; // a comment\n"
                          "\treturn scaled - step_%d(value / 2) / 3;\n}\n",
                          i, i % 13 + 1, i, i > 0 ? i - 1 : 0);
            m_text += block;
        }
        m_text += "void main(void)\n{\n\tint unused = 0;\n\tunused++;\n}\n";
        std::ofstream(m_folder / "scripts/main.txt") << m_text;
        qf_basepath.Set(m_folder.c_str());
        developer.Set("1");
        g_pScriptManager->Init();
    }
    ~GeneratedScript() {
        g_pScriptManager->Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::string& Text() const { return m_text; }

private:
    std::filesystem::path m_folder;
    std::string m_text;
};

const GeneratedScript& Script() {
    static GeneratedScript script;
    return script;
}

asIScriptModule* FreshModule() {
    return g_scriptManagerLocal.m_pEngine->GetModule("bench", asGM_ALWAYS_CREATE);
}

void BM_ScriptBuildThroughProcessScript(benchmark::State& state) {
    Script();
    for (auto _ : state) {
        g_scriptManagerLocal.ResetPreprocessing();
        asIScriptModule* module = FreshModule();
        g_scriptManagerLocal.ProcessScript(qelScriptManagerLocal::MAIN_SCRIPT, module);
        if (module->Build() < 0) state.SkipWithError("the build failed");
    }
}
BENCHMARK(BM_ScriptBuildThroughProcessScript)->Unit(benchmark::kMillisecond);

void BM_ScriptBuildOneSection(benchmark::State& state) {
    const std::string& text = Script().Text();
    for (auto _ : state) {
        asIScriptModule* module = FreshModule();
        module->AddScriptSection("main", text.c_str(), text.size(), 0);
        if (module->Build() < 0) state.SkipWithError("the build failed");
    }
}
BENCHMARK(BM_ScriptBuildOneSection)->Unit(benchmark::kMillisecond);

// The preprocessing alone, for the share of the difference.
void BM_ScriptProcessOnly(benchmark::State& state) {
    Script();
    for (auto _ : state) {
        g_scriptManagerLocal.ResetPreprocessing();
        g_scriptManagerLocal.ProcessScript(qelScriptManagerLocal::MAIN_SCRIPT, FreshModule());
    }
}
BENCHMARK(BM_ScriptProcessOnly)->Unit(benchmark::kMillisecond);

// A script loop of plain lines, run as every engine call into scripts runs
// (the budget's line callback on each line), against the same loop on a
// context without the callback: the difference is what the budget costs a
// line.
constexpr int LOOP_LINES = 100000;

asIScriptFunction* LoopFunction() {
    Script();
    static asIScriptFunction* function = [] {
        asIScriptModule* module = g_scriptManagerLocal.m_pEngine->GetModule("loop", asGM_ALWAYS_CREATE);
        module->AddScriptSection("loop", "int loop(int n) { int sum = 0; for (int i = 0; i < n; i++) { sum += i; }"
                                         " return sum; }");
        return module->Build() < 0 ? nullptr : module->GetFunctionByDecl("int loop(int)");
    }();
    return function;
}

void RunLoop(benchmark::State& state, asIScriptContext* context, bool underBudget) {
    asIScriptFunction* function = LoopFunction();
    if (!function) {
        state.SkipWithError("the loop did not build");
        return;
    }
    for (auto _ : state) {
        context->Prepare(function);
        context->SetArgDWord(0, LOOP_LINES);
        const int result = underBudget ? g_scriptManagerLocal.ExecuteContext(context) : context->Execute();
        if (result != asEXECUTION_FINISHED) state.SkipWithError("the loop did not finish");
    }
    state.SetItemsProcessed(state.iterations() * LOOP_LINES);
}

void BM_ScriptLoopUnderTheBudget(benchmark::State& state) {
    Script();
    RunLoop(state, g_scriptManagerLocal.m_pCtx, true);
}
BENCHMARK(BM_ScriptLoopUnderTheBudget)->Unit(benchmark::kMillisecond);

void BM_ScriptLoopWithoutLineCallback(benchmark::State& state) {
    Script();
    asIScriptContext* context = g_scriptManagerLocal.m_pEngine->CreateContext();
    RunLoop(state, context, false);
    context->Release();
}
BENCHMARK(BM_ScriptLoopWithoutLineCallback)->Unit(benchmark::kMillisecond);

}  // namespace
