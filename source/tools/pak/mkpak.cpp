// qelpak: packs a folder into a package (a zip archive) the game mounts.
//
//   qelpak <package.qpf> <folder> [<folder> ...]
//
// Several folders merge into one package (the build adds the files it makes
// to data/); a name found in two of them is refused.
//
// The package is reproducible: entries in byte order of their paths, one fixed
// DOS time stamp, deflate at one fixed level (an entry that does not shrink is
// stored), no extra fields. So the archive key of the package changes only
// when the files do. Names beginning with '.' (at any level) are left out, as
// the game never lists them.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t VERSION = 20;                // 2.0: deflate
constexpr uint16_t DOS_TIME = 0;                // 00:00:00
constexpr uint16_t DOS_DATE = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr int DEFLATE_LEVEL = 9;
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;
// What the game's package file system accepts.
constexpr size_t MAX_ENTRIES = 32767;
constexpr size_t MAX_NAME = 511;
constexpr uint64_t MAX_OFFSET = 0xFFFFFFFFu;

struct PackEntry {
    std::string name;
    uint16_t method = METHOD_STORED;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t localOffset = 0;
};

class ByteWriter {
public:
    void U16(uint16_t v) {
        m_bytes.push_back(char(v & 0xFF));
        m_bytes.push_back(char(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v & 0xFFFF));
        U16(uint16_t(v >> 16));
    }
    void Bytes(const std::string& s) { m_bytes += s; }
    uint64_t Size() const { return m_bytes.size(); }
    const std::string& Data() const { return m_bytes; }

private:
    std::string m_bytes;
};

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

bool Deflate(const std::string& input, std::string& output) {
    z_stream stream = {};
    if (deflateInit2(&stream, DEFLATE_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    output.resize(deflateBound(&stream, uLong(input.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

bool CollectFiles(const fs::path& folder, std::vector<std::string>& names) {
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
        if (it->is_regular_file()) names.push_back(relative.generic_string());
    }
    if (error) {
        std::fprintf(stderr, "qelpak: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool AddEntry(const fs::path& folder, const std::string& name, ByteWriter& out, std::vector<PackEntry>& entries) {
    std::string contents;
    if (!ReadWhole(folder / name, contents)) {
        std::fprintf(stderr, "qelpak: cannot read %s\n", (folder / name).c_str());
        return false;
    }
    if (contents.size() > MAX_OFFSET) {
        std::fprintf(stderr, "qelpak: %s is too large for a package\n", name.c_str());
        return false;
    }
    PackEntry entry;
    entry.name = name;
    entry.uncompressedSize = uint32_t(contents.size());
    entry.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(contents.data()), uInt(contents.size())));
    std::string packed;
    if (!Deflate(contents, packed)) {
        std::fprintf(stderr, "qelpak: cannot compress %s\n", name.c_str());
        return false;
    }
    if (packed.size() < contents.size()) {
        entry.method = METHOD_DEFLATED;
    } else {
        packed = std::move(contents);
    }
    entry.compressedSize = uint32_t(packed.size());
    if (out.Size() > MAX_OFFSET) {
        std::fprintf(stderr, "qelpak: the package grows beyond 4 GiB\n");
        return false;
    }
    entry.localOffset = uint32_t(out.Size());

    out.U32(0x04034b50);
    out.U16(VERSION);
    out.U16(0);  // flags
    out.U16(entry.method);
    out.U16(DOS_TIME);
    out.U16(DOS_DATE);
    out.U32(entry.crc);
    out.U32(entry.compressedSize);
    out.U32(entry.uncompressedSize);
    out.U16(uint16_t(name.size()));
    out.U16(0);  // extra field
    out.Bytes(name);
    out.Bytes(packed);
    entries.push_back(entry);
    return true;
}

void WriteDirectory(const std::vector<PackEntry>& entries, ByteWriter& out) {
    const uint32_t directoryOffset = uint32_t(out.Size());
    for (const PackEntry& entry : entries) {
        out.U32(0x02014b50);
        out.U16(VERSION);  // made by: MS-DOS attributes
        out.U16(VERSION);
        out.U16(0);  // flags
        out.U16(entry.method);
        out.U16(DOS_TIME);
        out.U16(DOS_DATE);
        out.U32(entry.crc);
        out.U32(entry.compressedSize);
        out.U32(entry.uncompressedSize);
        out.U16(uint16_t(entry.name.size()));
        out.U16(0);  // extra field
        out.U16(0);  // comment
        out.U16(0);  // disk number start
        out.U16(0);  // internal attributes
        out.U32(0);  // external attributes
        out.U32(entry.localOffset);
        out.Bytes(entry.name);
    }
    const uint32_t directorySize = uint32_t(out.Size() - directoryOffset);
    out.U32(0x06054b50);
    out.U16(0);
    out.U16(0);
    out.U16(uint16_t(entries.size()));
    out.U16(uint16_t(entries.size()));
    out.U32(directorySize);
    out.U32(directoryOffset);
    out.U16(0);  // comment
}

// Written beside the target and renamed over it, so a failed run never
// leaves half a package behind.
bool WritePackage(const fs::path& target, const std::string& bytes) {
    std::error_code error;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "qelpak: cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    fs::rename(temporary, target, error);
    if (error) {
        std::fprintf(stderr, "qelpak: cannot write %s: %s\n", target.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qelpak <package.qpf> <folder> [<folder> ...]\n");
        return 2;
    }
    const fs::path target = argv[1];
    std::vector<std::pair<std::string, fs::path>> files;  // name, folder
    for (int i = 2; i < argc; i++) {
        std::vector<std::string> names;
        if (!CollectFiles(argv[i], names)) return 1;
        for (std::string& name : names) files.emplace_back(std::move(name), fs::path(argv[i]));
    }
    std::sort(files.begin(), files.end());
    for (size_t i = 1; i < files.size(); i++) {
        if (files[i].first != files[i - 1].first) continue;
        std::fprintf(stderr, "qelpak: %s is in both %s and %s\n", files[i].first.c_str(),
                     files[i - 1].second.c_str(), files[i].second.c_str());
        return 1;
    }
    if (files.size() > MAX_ENTRIES) {
        std::fprintf(stderr, "qelpak: %zu files, a package holds at most %zu\n", files.size(), MAX_ENTRIES);
        return 1;
    }
    ByteWriter out;
    std::vector<PackEntry> entries;
    for (const auto& [name, folder] : files) {
        if (name.size() > MAX_NAME) {
            std::fprintf(stderr, "qelpak: %s: names are limited to %zu bytes\n", name.c_str(), MAX_NAME);
            return 1;
        }
        if (!AddEntry(folder, name, out, entries)) return 1;
    }
    WriteDirectory(entries, out);
    if (!WritePackage(target, out.Data())) return 1;
    std::printf("qelpak: %zu files packed into %s\n", entries.size(), target.c_str());
    return 0;
}
