#pragma once
// Replaces one of the back end's GL entry points for a scope, so a test can
// count or record the calls; Real() is the driver's entry point, to which a
// hook forwards.
//
//   ScopedGLHook<qglUseProgram> hook([](GLuint p) { calls++; ScopedGLHook<qglUseProgram>::Real()(p); });

#include <type_traits>

template <auto& SLOT>
class ScopedGLHook {
public:
    using function_t = std::remove_reference_t<decltype(SLOT)>;

    explicit ScopedGLHook(function_t hook) : m_saved(SLOT) {
        s_real = SLOT;
        SLOT = hook;
    }
    ~ScopedGLHook() { SLOT = m_saved; }
    ScopedGLHook(const ScopedGLHook&) = delete;
    ScopedGLHook& operator=(const ScopedGLHook&) = delete;

    static function_t Real() { return s_real; }

private:
    static inline function_t s_real = nullptr;
    function_t m_saved;
};
