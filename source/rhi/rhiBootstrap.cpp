// The smallest OpenGL back end: clear the frame and present it. It is found
// through the window's context, so it works once video is up.

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include "rhi/rhi.h"
#include "system/system.h"

namespace {

class qelRHIStateMinimalGL final : public qelRHIState {
public:
    void Clear(uint32 mask) override {
        if (!m_clear) m_clear = reinterpret_cast<ClearFn>(g_pSystem->GetProcAddress("glClear"));
        if (!m_clear) return;
        GLbitfield bits = 0;
        if (mask & RCF_COLOR) bits |= GL_COLOR_BUFFER_BIT;
        if (mask & RCF_DEPTH) bits |= GL_DEPTH_BUFFER_BIT;
        if (mask & RCF_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
        m_clear(bits);
    }
    void SwapBuffers() override { g_pSystem->SwapBuffers(); }
    void PipelineSync() override {}

private:
    using ClearFn = void (*)(GLbitfield);
    ClearFn m_clear = nullptr;
};

qelRHIStateMinimalGL s_state;

}  // namespace

qelRHIState* qelRHI::cState = nullptr;

void qelRHI::Init() { cState = &s_state; }
