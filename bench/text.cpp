// Reading a generated 1 MB definition file into a definition manager: the
// whole road (preprocessor, lexer, parser), the preprocessor alone, and the
// lexer and parser alone over the preprocessed text. Bytes are those of the
// file, so the three rates compare directly.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/cvar.h"
#include "core/defManager.h"
#include "core/memHeap.h"
#include "core/parser.h"
#include "core/preprocessor.h"
#include "framework/array.h"

namespace {

// The path is relative to the base path: the constructor writes the file there, and each benchmark
// later opens or labels its input by this same name.
constexpr const char* DEF_FILE = "defs/generated.def";

// Writes the file under a temporary base path once and reads loose files
// from there (developer mode) for the rest of the run.
class GeneratedDefinitions {
public:
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string. The
    // stream temporaries close at the end of their own statements, so both files are complete on
    // disk before anything reads them.
    GeneratedDefinitions() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelbench-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_folder / "defs");
        std::ofstream(m_folder / "defs/common.inc") << "#define BASE_DAMAGE 25\n#define TEAM \"blue team\"\n";

        std::string text = "#include \"common.inc\"\n// generated entities\n";
        char block[512];
        // Size ends the loop, so the text passes 1 MiB by less than one block. At roughly 175
        // bytes a block that is about 6,000 blocks and 12,000 lines, well under the limit. For i =
        // 123 the block gets thing_26, health 123, speed 3.5 and hit_4.wav.
        for (int i = 0; text.size() < 1024 * 1024; i++) {
            // Two lines a block: the preprocessor refuses files of more than 32767 lines.
            std::snprintf(block, sizeof(block),
                          "entity_%d { model \"models/things/thing_%d.mesh\" health %d speed %d.5 damage BASE_DAMAGE\n"
                          "\tteam TEAM label \"Entity number %d\" /* shown in the editor */ sounds/hit hit_%d.wav }\n",
                          i, i % 97, 100 + i % 50, i % 10, i, i % 7);
            text += block;
        }
        std::ofstream(m_folder / DEF_FILE) << text;
        // Counts the main file alone, without common.inc or the growth from expanded macros.
        m_size = static_cast<int64_t>(text.size());

        qf_basepath.Set(m_folder.c_str());
        developer.Set("1");
    }
    ~GeneratedDefinitions() {
        // The error_code overload reports a failed removal through its argument instead of
        // throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    int64_t Size() const { return m_size; }

private:
    std::filesystem::path m_folder;
    int64_t m_size = 0;
};

const GeneratedDefinitions& Definitions() {
    static GeneratedDefinitions definitions;
    return definitions;
}

void BM_DefinitionFileWhole(benchmark::State& state) {
    // The first call writes the files and sets the cvars, so it must come before the loop to stay
    // out of the timing.
    const int64_t size = Definitions().Size();
    for (auto _ : state) {
        // A new manager each round keeps entries from piling up; its construction and destruction
        // are part of the measured time.
        qelDefManager defs;
        defs.LoadFile(DEF_FILE);
        if (defs.EntryCount() == 0) state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(defs.GetEntry("entity_1"));
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_DefinitionFileWhole)->Unit(benchmark::kMillisecond);

void BM_DefinitionFilePreprocessOnly(benchmark::State& state) {
    const int64_t size = Definitions().Size();
    for (auto _ : state) {
        qelLexer* lexer = g_parser.Open(DEF_FILE);
        if (!lexer) state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(lexer);
        g_parser.Close();
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_DefinitionFilePreprocessOnly)->Unit(benchmark::kMillisecond);

// The preprocessed text of the file, made once.
const std::string& PreprocessedText() {
    // Needs Definitions() to have run already, since it does not create the file itself; both
    // callers ask for the size first. A failed run is cached as an empty string, which they test
    // for.
    static const std::string text = [] {
        qelArray<qelStr> defines;
        defines.Push("QEL_WIN32");
        qelPreprocessor::result_t result;
        if (!qelPreprocessor::Run(DEF_FILE, defines, result)) return std::string();
        std::string copy(result.pOutput, static_cast<size_t>(result.outputLength));
        // The output buffer is released here, once its bytes are copied by length.
        QEL_FREE(result.pOutput);
        return copy;
    }();
    return text;
}

qelLexer* OpenPreprocessed() {
    const std::string& text = PreprocessedText();
    // Each open gets its own copy, so the cached text stays unchanged; the allocation and copy are
    // timed too. The extra byte holds the terminator, which the length passed on leaves out.
    char* block = static_cast<char*>(QEL_MALLOC(text.size() + 1, g_tagStatic));
    std::memcpy(block, text.c_str(), text.size() + 1);
    return g_parser.OpenBuffer(DEF_FILE, block, static_cast<int32>(text.size()));
}

void BM_DefinitionFileLexAndParseOnly(benchmark::State& state) {
    const int64_t size = Definitions().Size();
    // Besides catching a failure, this test runs the preprocessor before timing starts.
    if (PreprocessedText().empty()) {
        state.SkipWithError("nothing read");
        return;
    }
    for (auto _ : state) {
        qelDefManager defs;
        defs.Parse(OpenPreprocessed());
        g_parser.Close();
        benchmark::DoNotOptimize(defs.GetEntry("entity_1"));
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_DefinitionFileLexAndParseOnly)->Unit(benchmark::kMillisecond);

void BM_DefinitionFileLexOnly(benchmark::State& state) {
    const int64_t size = Definitions().Size();
    if (PreprocessedText().empty()) {
        state.SkipWithError("nothing read");
        return;
    }
    for (auto _ : state) {
        qelLexer* lexer = OpenPreprocessed();
        int32 tokens = 0;
        // Find moves to the first token before the first test, and the end token is not counted:
        // three tokens take four Find calls.
        for (lexer->Find(); !lexer->IsEndToken(); lexer->Find()) tokens++;
        benchmark::DoNotOptimize(tokens);
        g_parser.Close();
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_DefinitionFileLexOnly)->Unit(benchmark::kMillisecond);

}  // namespace
