// Entry of every test program: no test may ever wait for a person at a
// message box, so boxes answer "Continue" unless a test says otherwise.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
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

}  // namespace

int main(int argc, char** argv) {
    setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SelectSlice();
    return RUN_ALL_TESTS();
}
