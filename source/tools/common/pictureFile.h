#pragma once
// How the picture tools write their PNG files: under a temporary name beside
// the target, renamed into place, so a failed run leaves nothing half-made.

#include <filesystem>

#include "renderer/image.h"

inline bool Tool_WritePNGInPlace(const std::filesystem::path& path, const qelImage& image) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::path temporary = path;
    temporary += ".part";
    if (!image.WritePNGFile(temporary.c_str())) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}
