#pragma once
// Builds zip archives byte by byte: the package packer writes the game's
// packages with it, and the tests their fixtures. Stored and deflated
// entries, extra fields and comments, leading bytes, the data-descriptor
// flag, and deliberate damage (every header field can be overridden, and the
// layout tells where each part landed so that a test can corrupt it).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ZipEntrySpec {
    static constexpr uint16_t STORED = 0;
    static constexpr uint16_t DEFLATED = 8;

    std::string name;
    std::string data;  // uncompressed
    uint16_t method = STORED;
    int deflateLevel = 6;
    // Flag bit 3: the local header holds zero CRC and sizes, and a data
    // descriptor follows the data.
    bool dataDescriptor = false;
    uint16_t flags = 0;  // further flag bits
    uint16_t versionMadeBy = 20;
    uint16_t versionNeeded = 20;
    uint32_t dosDateTime = 0x00210000;  // 1980-01-01 00:00:00
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    std::string centralExtra;
    std::string localExtra;
    std::string comment;

    // Damage: values written in place of the true ones.
    std::optional<uint16_t> methodField;  // both headers (the data stays as the method made it)
    std::optional<uint16_t> localMethod;
    std::optional<std::string> localName;
    std::optional<uint32_t> crcField;  // both headers
    std::optional<uint32_t> localCrc;
    std::optional<uint32_t> compressedSizeField;    // both headers
    std::optional<uint32_t> uncompressedSizeField;  // both headers
    std::optional<uint32_t> localUncompressedSize;
    std::optional<uint16_t> nameLengthField;  // central header only
};

struct ZipLayout {
    std::vector<uint64_t> localOffsets;  // file positions (leading bytes included)
    std::vector<uint64_t> dataOffsets;
    std::vector<uint64_t> centralOffsets;
    std::vector<uint32_t> packedSizes;
    uint64_t directoryOffset = 0;
    uint64_t endRecordOffset = 0;
};

class ZipWriter {
public:
    ZipEntrySpec& Add(const std::string& name, const std::string& data, uint16_t method = ZipEntrySpec::STORED);

    std::string Build(ZipLayout* layout = nullptr) const;
    // Writes the archive and returns the path.
    std::string WriteTo(const std::string& path, ZipLayout* layout = nullptr) const;

    std::vector<ZipEntrySpec> entries;
    std::string leading;   // other data in front of the zip data
    std::string comment;   // the archive comment
    std::string trailing;  // bytes after the end record and its comment

    // Damage to the end record.
    std::optional<uint16_t> diskNumber;
    std::optional<uint16_t> directoryDisk;
    std::optional<uint16_t> entriesOnDisk;
    std::optional<uint16_t> entriesTotal;
    std::optional<uint32_t> directorySize;
    std::optional<uint32_t> directoryOffset;
};

// Raw deflate (no zlib header), as zip entries carry it.
std::string RawDeflate(const std::string& data, int level = 6);
