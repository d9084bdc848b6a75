// Entry of every test program: no test may ever wait for a person at a
// message box, so boxes answer "Continue" unless a test says otherwise.

#include <gtest/gtest.h>
#include <stdlib.h>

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

int main(int argc, char** argv) {
    setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
