#include "system/system.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "framework/kstring.h"

int32 qelSystem::CheckParam(const char* name) {
    for (int32 i = 1; i < m_argc; i++) {
        if (m_argv[i] && strcasecmp(m_argv[i], name) == 0) return i;
    }
    return 0;
}

void qelSystem::Error(const char* format, ...) { std::exit(1); }

bool qelSystem::FileExists(const char* name) {
    qelStr path = qelStr::MakeBasePath(name);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool qelSystem::ExecConfig(const char* name) { return false; }

void qelSystem::WriteConfig(const char* name) {}
