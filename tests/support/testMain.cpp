// Entry of every test program: no test may ever wait for a person at a
// message box, so boxes answer "Continue" unless a test says otherwise.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// System libraries that SDL loads keep a few allocations for the life of the
// process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:swrast_dri.so\n";
}

// OpenAL Soft hands data to its mixer thread through atomics that the race
// detector does not see (the library is not built for it); races inside it
// are not ours.
extern "C" const char* __tsan_default_suppressions() { return "race:libopenal.so\n"; }

namespace {

// QEL_TEST_SLICES=n and QEL_TEST_SLICE=i run the i-th of n runs of
// neighbouring cases, in the order the whole program runs them. The GL
// cases share the process's context and renderer: split round-robin, a
// case would follow other cases than it does in the whole run. Any filter
// given (and a death test's child has one) is left alone.
void SelectSlice() {
    const char* slices = getenv("QEL_TEST_SLICES");
    const char* slice = getenv("QEL_TEST_SLICE");
    if (!slices || !slice) return;
    const int count = atoi(slices);
    const int index = atoi(slice);
    if (count < 1 || index < 0 || index >= count) return;
    // A filter given wins; a death test's child is started with its own.
    if (GTEST_FLAG_GET(filter) != "*") return;
    std::vector<std::string> names;
    const testing::UnitTest& program = *testing::UnitTest::GetInstance();
    for (int s = 0; s < program.total_test_suite_count(); s++) {
        const testing::TestSuite& suite = *program.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); t++) {
            names.push_back(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
        }
    }
    const size_t first = names.size() * static_cast<size_t>(index) / static_cast<size_t>(count);
    const size_t end = names.size() * static_cast<size_t>(index + 1) / static_cast<size_t>(count);
    std::string filter;
    for (size_t i = first; i < end; i++) filter += (filter.empty() ? "" : ":") + names[i];
    GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
}

// With QEL_TEST_RESULTS_DIR set (scripts/test sets it), each case's outcome
// becomes a line of a file of this process's in that folder, written as the
// case ends, so that the run's summary (scripts/test-summary) can count the
// cases of every program and group the skips by their reason: "started",
// then "passed", "failed" or "skipped<TAB>reason", each followed by a tab and
// the case's name. A case whose program died midway has only its "started"
// line. Around them, "program<TAB>entry<TAB>cases to run" and, once the
// cases are over, "ended<TAB>entry", where entry is the ctest entry's name
// (QEL_TEST_ENTRY): a program killed at its time limit lacks the end, and
// the cases it never started are counted.
class ResultLines final : public testing::EmptyTestEventListener {
public:
    ResultLines(FILE* file, std::string entry) : m_file(file), m_entry(std::move(entry)) {}
    ~ResultLines() override { std::fclose(m_file); }

    void OnTestProgramStart(const testing::UnitTest& program) override {
        std::fprintf(m_file, "program\t%s\t%d\n", m_entry.c_str(), program.test_to_run_count());
        std::fflush(m_file);
    }

    void OnTestProgramEnd(const testing::UnitTest&) override {
        std::fprintf(m_file, "ended\t%s\n", m_entry.c_str());
        std::fflush(m_file);
    }

    void OnTestStart(const testing::TestInfo& test) override { Write("started", "", test); }

    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        if (result.Skipped()) {
            Write("skipped", SkipReason(result), test);
        } else {
            Write(result.Failed() ? "failed" : "passed", "", test);
        }
    }

private:
    static std::string SkipReason(const testing::TestResult& result) {
        std::string reason;
        for (int i = 0; i < result.total_part_count(); i++) {
            if (result.GetTestPartResult(i).skipped()) reason = result.GetTestPartResult(i).message();
        }
        for (char& c : reason) {
            if (c == '\t' || c == '\n') c = ' ';
        }
        return reason.empty() ? "no reason given" : reason;
    }

    void Write(const char* outcome, const std::string& reason, const testing::TestInfo& test) {
        std::fprintf(m_file, "%s\t%s%s%s.%s\n", outcome, reason.c_str(), reason.empty() ? "" : "\t",
                     test.test_suite_name(), test.name());
        std::fflush(m_file);
    }

    FILE* m_file;
    std::string m_entry;
};

// A death test's child runs one case of a program whose parent reports it.
void RecordResultsWhenAsked(const char* program) {
    const char* folder = getenv("QEL_TEST_RESULTS_DIR");
    if (!folder || !*folder || !GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    std::string name = program;
    name = name.substr(name.find_last_of('/') + 1);
    const std::string file = std::string(folder) + "/" + name + "." + std::to_string(getpid()) + ".txt";
    FILE* lines = std::fopen(file.c_str(), "w");
    if (!lines) {
        std::fprintf(stderr, "cannot write the results file %s\n", file.c_str());
        return;
    }
    const char* entry = getenv("QEL_TEST_ENTRY");
    testing::UnitTest::GetInstance()->listeners().Append(new ResultLines(lines, entry && *entry ? entry : name));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SelectSlice();
    RecordResultsWhenAsked(argv[0]);
    return RUN_ALL_TESTS();
}
