#pragma once
// The build's data check run over the game's package or a changed copy of it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "support/tempDir.h"
#include "zipWriter.h"

// The built package's entries, the named one replaced (or left out without a
// replacement), written as a package of the test's own.
inline std::string RepackedGame(const TempDir& dir, const std::string& name,
                                const std::optional<std::string>& replacement) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, "", 0);
    ZipWriter zip;
    for (const qelStr& file : files) {
        if (name == file.c_str()) {
            if (replacement) zip.Add(name, *replacement, ZipEntrySpec::DEFLATED);
            continue;
        }
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(file.c_str(), &data, g_tagFile);
        EXPECT_GE(size, 0) << file.c_str();
        zip.Add(file.c_str(), std::string(static_cast<const char*>(data), size < 0 ? 0 : size),
                ZipEntrySpec::DEFLATED);
        if (data) QEL_FREE(data);
    }
    g_pPakFile->Shutdown();
    return zip.WriteTo(dir.File("game.qpf"));
}

// The checker's exit status; its output in "check.txt". The source folders
// to look through for text references follow the package.
inline int RunDataCheck(const TempDir& dir, const std::string& package, const std::string& sourceFolders = "") {
    const std::string command = std::string("QEL_MESSAGEBOX_ANSWER=none ") + QEL_DATACHECK_TOOL + " " + package +
                                " " + sourceFolders + " > " + dir.File("check.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
