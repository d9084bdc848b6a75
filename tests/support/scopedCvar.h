#pragma once
// Sets a cvar for the scope and puts its previous value back afterwards.

#include <string>

#include "core/cvar.h"

class ScopedCvar {
public:
    ScopedCvar(qelCvar& cvar, const char* value) : m_cvar(cvar), m_saved(cvar.GetValue()) { m_cvar.Set(value); }
    ~ScopedCvar() { m_cvar.Set(m_saved.c_str()); }

    ScopedCvar(const ScopedCvar&) = delete;
    ScopedCvar& operator=(const ScopedCvar&) = delete;

private:
    qelCvar& m_cvar;
    std::string m_saved;
};
