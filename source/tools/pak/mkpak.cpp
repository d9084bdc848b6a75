// qelpak: packs a folder into a package (a zip archive) the game mounts.
//
//   qelpak <package.qpf> <folder> [<folder> ...]
//
// Several folders (the data sources and the files the build generates) pack
// into one package; a name that two of them hold is refused, since the game
// matches names without regard to letter case.
//
// The package is reproducible: entries in byte order of their paths, one fixed
// DOS time stamp, deflate at one fixed level (an entry that does not shrink is
// stored), no extra fields. So the archive key of the package changes only
// when the files do. Names beginning with '.' (at any level) are left out, as
// the game never lists them. The package is written by the rule every tool
// keeps (system/outputFile.h): a folder (one of the packed ones among them)
// or a package or folder the user may not write is refused before anything
// is read, and the package goes in place through a temporary renamed over
// it, which a failed run does not leave behind. The package is never packed
// into itself: an earlier package found at the output's place in a packed
// folder (the same file, however it is spelt) is left out, so a second run
// gives the same bytes; an output that is any other file to pack is refused
// before anything is read, as writing it would lose that file.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system/outputFile.h"
#include "zipWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int DEFLATE_LEVEL = 9;
// What the game's package file system accepts.
constexpr size_t MAX_ENTRIES = 32767;
constexpr size_t MAX_NAME = 511;
constexpr uint64_t MAX_OFFSET = 0xFFFFFFFFu;

bool IsHidden(const fs::path& relative) {
    for (const fs::path& part : relative) {
        if (!part.empty() && part.string()[0] == '.') return true;
    }
    return false;
}

bool ReadWhole(const fs::path& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

struct SourceFile {
    std::string name;
    fs::path folder;
};

// Whether the file begins as a zip archive does: its first local header, or
// the end record of an empty one.
bool IsPackage(const fs::path& path) {
    char start[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(start, sizeof(start));
    return in.gcount() == 4 && (std::memcmp(start, "PK\3\4", 4) == 0 || std::memcmp(start, "PK\5\6", 4) == 0);
}

// A found file that is the output itself, however it is spelt: an earlier
// package is left out of the new one (`leaveOut`); any other file would be
// lost by writing the package over it, so the output is refused (false,
// printed).
bool MayWriteOver(const fs::path& found, const fs::path& target, bool& leaveOut) {
    leaveOut = Sys_SameFile(found.c_str(), target.c_str());
    if (!leaveOut || IsPackage(target)) return true;
    std::fprintf(stderr, "qelpak: cannot write %s: it is one of the files to pack; it stays as it is\n",
                 target.c_str());
    return false;
}

bool CollectFiles(const fs::path& folder, const fs::path& target, std::vector<SourceFile>& files) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) {
        std::fprintf(stderr, "qelpak: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    for (; it != end; it.increment(error)) {
        if (error) break;
        const fs::path relative = it->path().lexically_relative(folder);
        if (IsHidden(relative)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        bool leaveOut = false;
        if (!MayWriteOver(it->path(), target, leaveOut)) return false;
        if (!leaveOut) files.push_back({relative.generic_string(), folder});
    }
    if (error) {
        std::fprintf(stderr, "qelpak: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// In byte order of their names; false when two folders hold one name.
bool SortFiles(std::vector<SourceFile>& files) {
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    std::vector<std::string> lowered;
    for (const SourceFile& file : files) lowered.push_back(Lower(file.name));
    std::sort(lowered.begin(), lowered.end());
    const auto twin = std::adjacent_find(lowered.begin(), lowered.end());
    if (twin == lowered.end()) return true;
    std::fprintf(stderr, "qelpak: %s is in more than one folder\n", twin->c_str());
    return false;
}

// An entry that deflate does not shrink is stored.
bool AddEntry(const fs::path& folder, const std::string& name, ZipWriter& writer) {
    std::string contents;
    if (!ReadWhole(folder / name, contents)) {
        std::fprintf(stderr, "qelpak: cannot read %s\n", (folder / name).c_str());
        return false;
    }
    if (contents.size() > MAX_OFFSET) {
        std::fprintf(stderr, "qelpak: %s is too large for a package\n", name.c_str());
        return false;
    }
    const bool shrinks = RawDeflate(contents, DEFLATE_LEVEL).size() < contents.size();
    ZipEntrySpec& entry = writer.Add(name, contents, shrinks ? ZipEntrySpec::DEFLATED : ZipEntrySpec::STORED);
    entry.deflateLevel = DEFLATE_LEVEL;
    return true;
}

// Refused as every tool refuses an output (system/outputFile.h): a folder,
// or a package or folder the user may not write; false with the reason.
bool MayWrite(const fs::path& target) {
    const int32 refusal = Sys_OutputRefusal(target.c_str());
    if (refusal == 0) return true;
    std::fprintf(stderr, "qelpak: cannot write %s: %s; it stays as it is\n", target.c_str(), Sys_FailureText(refusal));
    return false;
}

// Written beside the target and renamed over it, so a failed run never
// leaves half a package behind, nor its temporary.
bool WritePackage(const fs::path& target, const std::string& bytes) {
    std::error_code error;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
    const int32 failure = Sys_ReplaceFile(target.c_str(), [&bytes](const char* written) {
        return Sys_WriteBytes(written, bytes.data(), bytes.size());
    }, outputSync_t::TO_DISK);
    if (failure == 0) return true;
    std::fprintf(stderr, "qelpak: cannot write %s: %s; it stays as it is\n", target.c_str(), Sys_FailureText(failure));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qelpak <package.qpf> <folder> [<folder> ...]\n");
        return 2;
    }
    const fs::path target = argv[1];
    if (!MayWrite(target)) return 1;
    std::vector<SourceFile> files;
    for (int i = 2; i < argc; i++) {
        if (!CollectFiles(argv[i], target, files)) return 1;
    }
    if (!SortFiles(files)) return 1;
    if (files.size() > MAX_ENTRIES) {
        std::fprintf(stderr, "qelpak: %zu files, a package holds at most %zu\n", files.size(), MAX_ENTRIES);
        return 1;
    }
    ZipWriter writer;
    for (const SourceFile& file : files) {
        if (file.name.size() > MAX_NAME) {
            std::fprintf(stderr, "qelpak: %s: names are limited to %zu bytes\n", file.name.c_str(), MAX_NAME);
            return 1;
        }
        if (!AddEntry(file.folder, file.name, writer)) return 1;
    }
    ZipLayout layout;
    const std::string bytes = writer.Build(&layout);
    if (layout.directoryOffset > MAX_OFFSET) {
        std::fprintf(stderr, "qelpak: the package grows beyond 4 GiB\n");
        return 1;
    }
    if (!WritePackage(target, bytes)) return 1;
    std::printf("qelpak: %zu files packed into %s\n", writer.entries.size(), target.c_str());
    return 0;
}
