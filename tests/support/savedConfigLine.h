#pragma once
// What the configuration file would keep of a cvar: its "seta" line as
// Cvar_WriteConfig writes it at exit, without the line's end.

#include <cstdio>
#include <string>

#include "core/cvar.h"

// The line, or "" when the cvar is not written.
inline std::string SavedConfigLine(const char* name) {
    FILE* file = std::tmpfile();
    if (!file) return "(no temporary file)";
    Cvar_WriteConfig(file);
    std::rewind(file);
    const std::string start = std::string("seta ") + name + " ";
    std::string found;
    char line[1024];
    while (std::fgets(line, sizeof(line), file)) {
        std::string text = line;
        if (text.rfind(start, 0) != 0) continue;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        found = text;
    }
    std::fclose(file);
    return found;
}
