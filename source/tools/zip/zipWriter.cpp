/*
 * Assembles a zip archive in one string: for each entry a local header, the packed data and, if
 * asked for, a descriptor, then the central directory and the end record. Build packs each entry
 * once and keeps the result and its offset, because the central header written later needs both.
 * Overridden sizes, CRCs and methods change only what the headers say, while the data stays as it
 * was packed. Bytes appends straight to the archive, so the string's size is at each moment the
 * position of the next part.
 */
#include "zipWriter.h"

#include <zlib.h>

#include <fstream>

namespace {

// Appends integers low byte first, the order zip uses, whatever the host's own order. It holds
// only a reference, so the string must outlive it.
class Bytes {
public:
    explicit Bytes(std::string& out) : m_out(out) {}
    void U16(uint16_t v) {
        m_out.push_back(char(v & 0xFF));
        m_out.push_back(char(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v & 0xFFFF));
        U16(uint16_t(v >> 16));
    }
    void Raw(const std::string& s) { m_out += s; }

private:
    std::string& m_out;
};

struct PackedEntry {
    std::string packed;
    uint32_t crc;
};

PackedEntry Pack(const ZipEntrySpec& entry) {
    PackedEntry out;
    // The CRC covers the uncompressed data, whichever method packs it.
    out.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size())));
    // Any method other than DEFLATED keeps the data as it is and ignores deflateLevel.
    out.packed = entry.method == ZipEntrySpec::DEFLATED ? RawDeflate(entry.data, entry.deflateLevel) : entry.data;
    return out;
}

uint16_t Flags(const ZipEntrySpec& entry) { return uint16_t(entry.flags | (entry.dataDescriptor ? 0x8 : 0)); }

void WriteLocal(Bytes& out, const ZipEntrySpec& entry, const PackedEntry& packed) {
    // An override for the local header wins over one for both headers, and that one over the true
    // value. With crcField 5, localCrc 7 and no data descriptor, the local header says 7 and the
    // central one 5.
    const uint32_t crc = entry.crcField.value_or(packed.crc);
    const uint32_t compressed = entry.compressedSizeField.value_or(uint32_t(packed.packed.size()));
    const uint32_t uncompressed = entry.uncompressedSizeField.value_or(uint32_t(entry.data.size()));
    const std::string& name = entry.localName ? *entry.localName : entry.name;
    out.U32(0x04034b50);
    out.U16(entry.versionNeeded);
    out.U16(Flags(entry));
    out.U16(entry.localMethod.value_or(entry.methodField.value_or(entry.method)));
    // The low half is the time and the high half the date: the default 0x00210000 writes time 0
    // and date 0x0021, which is month 1, day 1 of 1980.
    out.U16(uint16_t(entry.dosDateTime & 0xFFFF));
    out.U16(uint16_t(entry.dosDateTime >> 16));
    // With a data descriptor these three are zero even if an override is set; the overrides for
    // both headers then appear in the descriptor.
    out.U32(entry.dataDescriptor ? 0 : entry.localCrc.value_or(crc));
    out.U32(entry.dataDescriptor ? 0 : compressed);
    out.U32(entry.dataDescriptor ? 0 : entry.localUncompressedSize.value_or(uncompressed));
    // Measured on the name that is really written, so a localName of another length still leaves
    // the data where this header says it starts.
    out.U16(uint16_t(name.size()));
    out.U16(uint16_t(entry.localExtra.size()));
    out.Raw(name);
    out.Raw(entry.localExtra);
}

void WriteDescriptor(Bytes& out, const ZipEntrySpec& entry, const PackedEntry& packed) {
    out.U32(0x08074b50);
    out.U32(entry.crcField.value_or(packed.crc));
    out.U32(entry.compressedSizeField.value_or(uint32_t(packed.packed.size())));
    out.U32(entry.uncompressedSizeField.value_or(uint32_t(entry.data.size())));
}

void WriteCentral(Bytes& out, const ZipEntrySpec& entry, const PackedEntry& packed, uint32_t localOffset) {
    out.U32(0x02014b50);
    out.U16(entry.versionMadeBy);
    out.U16(entry.versionNeeded);
    out.U16(Flags(entry));
    out.U16(entry.methodField.value_or(entry.method));
    out.U16(uint16_t(entry.dosDateTime & 0xFFFF));
    out.U16(uint16_t(entry.dosDateTime >> 16));
    out.U32(entry.crcField.value_or(packed.crc));
    out.U32(entry.compressedSizeField.value_or(uint32_t(packed.packed.size())));
    out.U32(entry.uncompressedSizeField.value_or(uint32_t(entry.data.size())));
    // Only the number changes. The whole name is still written below, so a wrong length shifts
    // where a reader looks for the extra field, the comment and the next header.
    out.U16(entry.nameLengthField.value_or(uint16_t(entry.name.size())));
    out.U16(uint16_t(entry.centralExtra.size()));
    out.U16(uint16_t(entry.comment.size()));
    out.U16(0);  // disk number start
    out.U16(entry.internalAttributes);
    out.U32(entry.externalAttributes);
    out.U32(localOffset);
    out.Raw(entry.name);
    out.Raw(entry.centralExtra);
    out.Raw(entry.comment);
}

}  // namespace

ZipEntrySpec& ZipWriter::Add(const std::string& name, const std::string& data, uint16_t method) {
    ZipEntrySpec entry;
    entry.name = name;
    entry.data = data;
    entry.method = method;
    entries.push_back(entry);
    // The reference points into entries, so set further fields before the next Add, which may move
    // the vector's storage.
    return entries.back();
}

std::string ZipWriter::Build(ZipLayout* layout) const {
    ZipLayout local;
    // Gives the code below a layout to fill in either case, so it need not test for null at each
    // step.
    ZipLayout& where = layout ? *layout : local;
    where = ZipLayout();
    std::string archive = leading;
    Bytes out(archive);
    // Offsets inside the zip data do not count the leading bytes.
    const uint64_t base = leading.size();
    std::vector<PackedEntry> packed;
    std::vector<uint32_t> localOffsets;
    for (const ZipEntrySpec& entry : entries) {
        packed.push_back(Pack(entry));
        where.localOffsets.push_back(archive.size());
        // With 100 leading bytes the first entry gets 0 here but 100 in the layout.
        localOffsets.push_back(uint32_t(archive.size() - base));
        WriteLocal(out, entry, packed.back());
        where.dataOffsets.push_back(archive.size());
        where.packedSizes.push_back(uint32_t(packed.back().packed.size()));
        out.Raw(packed.back().packed);
        if (entry.dataDescriptor) WriteDescriptor(out, entry, packed.back());
    }
    where.directoryOffset = archive.size();
    // A second loop, since the directory has to follow the data of all entries in one run. The
    // shared index ties each entry to its packed data and offset.
    for (size_t i = 0; i < entries.size(); i++) {
        where.centralOffsets.push_back(archive.size());
        WriteCentral(out, entries[i], packed[i], localOffsets[i]);
    }
    where.endRecordOffset = archive.size();
    const uint32_t realSize = uint32_t(where.endRecordOffset - where.directoryOffset);
    out.U32(0x06054b50);
    out.U16(diskNumber.value_or(0));
    out.U16(directoryDisk.value_or(0));
    out.U16(entriesOnDisk.value_or(uint16_t(entries.size())));
    out.U16(entriesTotal.value_or(uint16_t(entries.size())));
    out.U32(directorySize.value_or(realSize));
    out.U32(directoryOffset.value_or(uint32_t(where.directoryOffset - base)));
    out.U16(uint16_t(comment.size()));
    out.Raw(comment);
    out.Raw(trailing);
    return archive;
}

std::string ZipWriter::WriteTo(const std::string& path, ZipLayout* layout) const {
    const std::string bytes = Build(layout);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::string RawDeflate(const std::string& data, int level) {
    z_stream stream = {};
    // Negative window bits leave out the zlib header and checksum, which a zip entry does not
    // carry.
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Asked after the init because the bound depends on the stream's settings. A buffer of this
    // worst-case size lets a single Z_FINISH call take all the data without a loop.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // The bound is an upper limit, so the unused rest behind the output is cut off.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
