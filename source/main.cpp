// The program's entry: start the online service, then hand everything to the
// system object, which never returns in normal operation.

#include <SDL2/SDL.h>

#include "core/programEntry.h"
#include "social/socialManager.h"
#include "system/system.h"

// Hybrid-graphics drivers look for these in the executable and then prefer
// the discrete GPU.
extern "C" {
__attribute__((visibility("default"))) unsigned long NvOptimusEnablement = 1;
__attribute__((visibility("default"))) int AmdPowerXpressRequestHighPerformance = 1;
}

#if defined(__SANITIZE_ADDRESS__)
// The software GL driver keeps allocations for the life of the process and is
// unloaded before the leak check runs, so its leaks cannot be told apart from
// ours by any suppression. The whole program is not leak-checked; the engine's
// code is, by the unit tests. Memory comparisons are checked up to their
// first difference (see the preprocessor).
extern "C" const char* __asan_default_options() { return "detect_leaks=0:strict_memcmp=0"; }
#endif

namespace {

void RunGame(int argc, char** argv) {
    g_pSocialManager->Init();
    g_pSystem->Main(argc, argv);
}

void ReportFatal(const char* message) { g_pSystem->Error("%s", message); }

}  // namespace

int main(int argc, char** argv) { return Sys_ProgramEntry(argc, argv, RunGame, ReportFatal); }
