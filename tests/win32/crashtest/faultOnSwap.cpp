// Preloaded into the game by the crash test: once the file that the
// environment names exists, the next buffer swap faults on the main thread.
// A fault there lands between frames, where the game holds no lock, as a real
// fault of the frame's own code would; a fault signal sent from outside can
// land inside the allocator instead.

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

volatile int* volatile s_nowhere = nullptr;

bool FaultRequested() {
    const char* trigger = std::getenv("QEL_FAULT_TRIGGER");
    struct stat info;
    return trigger && stat(trigger, &info) == 0;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using swap_t = void (*)(SDL_Window*);
    static const auto realSwap = reinterpret_cast<swap_t>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (FaultRequested()) *s_nowhere = 1;
    if (realSwap) realSwap(window);
}
