#pragma once
// The build's tools run as programs, as the build runs them, and the
// pictures they write read back by the engine's own reader.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "renderer/image.h"
#include "support/tempDir.h"

// The tool's exit status (-1 when it did not exit); its error output goes to
// stderr.txt in the folder.
inline int RunToolProgram(const char* tool, const TempDir& dir, const std::string& arguments) {
    const std::string command = std::string(tool) + " " + arguments + " 2>" + dir.File("stderr.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture written into the folder, decoded as the game decodes its files.
inline void DecodeWrittenPicture(const TempDir& dir, const std::string& name, qelImage& image) {
    const std::string bytes = dir.Read(name);
    image.Decode(name.c_str(), reinterpret_cast<const uint8*>(bytes.data()), bytes.size());
}
