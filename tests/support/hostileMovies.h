#pragma once
// Movies a broken or hostile file could be, made by the ffmpeg program: a
// header that claims a gigantic frame, sound that turns from stereo to mono
// mid-file, and video that never decodes a frame. The player must end each
// with a warning that names the file.

#include <filesystem>
#include <string>
#include <vector>

struct HostileMovie {
    std::string name;  // the file made in the folder
    std::string warningBefore;  // the warning is this, the file's path and
    std::string warningAfter;   // this
    bool reachesThePlayingLoop;  // known only once the picture should start
};

const std::vector<HostileMovie>& HostileMovies();

// Makes every one of them in `folder` (with the parts they are made from);
// false when the ffmpeg program fails.
bool MakeHostileMovies(const std::filesystem::path& folder);
