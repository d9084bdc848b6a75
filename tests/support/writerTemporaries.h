#pragma once
// The temporaries the writers leave beside an output while they write it:
// "<output>.<six letters or digits>.tmp", a fresh name each time, and the
// old file of a pair kept while the pair is placed, "<output>.kept<n>-<n>".

#include <filesystem>
#include <string>

// The names of the temporaries below the folder, each followed by a space;
// "" when none is there.
inline std::string WriterTemporaries(const std::filesystem::path& folder) {
    std::string found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool temporary = name.size() > 11 && name.ends_with(".tmp") && name[name.size() - 11] == '.';
        const bool kept = name.find(".kept") != std::string::npos && name.find('-') != std::string::npos;
        if (temporary || kept) found += name + " ";
    }
    return found;
}

// Whether a temporary of the output is beside it now.
inline bool HasWriterTemporary(const std::filesystem::path& output) {
    const std::string prefix = output.filename().string() + ".";
    std::error_code error;
    for (std::filesystem::directory_iterator it(output.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 10 && name.starts_with(prefix) && name.ends_with(".tmp")) return true;
    }
    return false;
}
