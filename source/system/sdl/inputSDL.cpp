#include "system/sdl/inputSDL.h"

#include <SDL2/SDL.h>

#include "system/system.h"

qelInputSDL::qelInputSDL() { m_events.Allocate(EVENT_RING_SIZE, qelInputEvent{}); }

void qelInputSDL::PollInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) g_pSystem->Shutdown();
    }
}

static qelInputSDL s_input;
qelInput* g_pInput = &s_input;
