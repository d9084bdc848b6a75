#pragma once
// Sets (or removes) an environment variable for the scope and puts back its
// previous value (or its absence) afterwards.

#include <stdlib.h>

#include <optional>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = getenv(name)) m_saved = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_saved) {
            setenv(m_name, m_saved->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

// Removes an environment variable for the scope.
class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : m_name(name) {
        if (const char* old = getenv(name)) m_saved = old;
        unsetenv(name);
    }
    ~ScopedUnset() {
        if (m_saved) setenv(m_name, m_saved->c_str(), 1);
    }

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};
