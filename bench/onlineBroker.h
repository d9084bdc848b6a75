#pragma once
// The qelonline broker for a benchmark: a private socket in the folder, and
// the built broker program first on PATH, so that the first client starts it.

#include <cstdlib>
#include <string>

#include "support/tempDir.h"

inline void UsePrivateBroker(const TempDir& dir) {
    setenv("QEL_ONLINE_SOCKET", dir.File("broker.sock").c_str(), 1);
    const std::string tool = QEL_ONLINE_TOOL;
    const char* path = std::getenv("PATH");
    setenv("PATH", (tool.substr(0, tool.rfind('/')) + ":" + (path ? path : "/usr/bin")).c_str(), 1);
}
