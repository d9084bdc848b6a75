#include "framework/binFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "system/outputFile.h"

// ---------------------------------------------------------------------------
// Opening and closing

namespace {

// Opens a file for reading only when it is a regular file: a folder opens
// too, but its size and its reads are nonsense.
FILE* OpenRegularFile(const char* path, const char* mode) {
    FILE* file = path ? std::fopen(path, mode) : nullptr;
    if (!file) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

}  // namespace

bool qelBinFile::Open(const char* path) {
    Close();
    m_pFile = OpenRegularFile(path, "rb");
    if (!m_pFile) return false;
    m_bOpened = true;

    std::fseek(m_pFile, 0, SEEK_END);
    const long size = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_SET);
    if (size <= 0) {
        Close();
        return false;
    }
    m_length = size;
    m_pBuffer = static_cast<uint8*>(QEL_CALLOC(static_cast<uint64>(size) + 1, g_tagFile));
    const size_t read = std::fread(m_pBuffer, 1, static_cast<size_t>(size), m_pFile);
    if (read != static_cast<size_t>(size)) {
        Close();
        return false;
    }
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_position = 0;
    return true;
}

bool qelBinFile::OpenFromPackage(const char* name) {
    Close();
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(name, &data, g_tagStatic);
    if (size <= 0) {
        if (data) QEL_FREE(data);
        return false;
    }
    m_pBuffer = static_cast<uint8*>(data);
    m_length = size;
    m_position = 0;
    m_bOpened = true;
    return true;
}

bool qelBinFile::OpenFromDisk(const char* name) {
    Close();
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFileFromDisk(name, &data);
    if (size <= 0) {
        if (size == 0 && data) QEL_FREE(data);
        return false;
    }
    m_pBuffer = static_cast<uint8*>(data);
    m_length = size;
    m_position = 0;
    m_bOpened = true;
    return true;
}

bool qelBinFile::OpenStream(const char* path) { return OpenDiskStream(path, "rb"); }

bool qelBinFile::OpenDiskStream(const char* path, const char* mode) {
    Close();
    m_pFile = mode[0] == 'r' ? OpenRegularFile(path, mode) : path ? std::fopen(path, mode) : nullptr;
    if (!m_pFile) return false;
    m_bOpened = true;
    m_position = 0;
    return true;
}

void qelBinFile::Attach(void* buffer, int64 length, bool owns) {
    Close();
    m_pBuffer = static_cast<uint8*>(buffer);
    m_length = length;
    m_position = 0;
    m_bOwnsBuffer = owns;
}

void* qelBinFile::Detach() {
    void* buffer = m_pBuffer;
    m_pBuffer = nullptr;
    m_length = 0;
    m_bOwnsBuffer = false;
    return buffer;
}

bool qelBinFile::Create(const char* path) { return OpenDiskStream(path, "wb"); }

bool qelBinFile::CloseWritten() {
    FILE* file = m_pFile;
    const bool failedBefore = m_bError;
    const int32 reason = m_writeReason;
    m_pFile = nullptr;
    Close();
    if (!file) return false;
    const bool closed = Sys_CloseWrittenFile(file, reason);
    // A write refused before it reached the stream (one adrift after a failed
    // seek) leaves no mark there.
    if (!closed || !failedBefore) return closed;
    errno = reason ? reason : EIO;
    return false;
}

void qelBinFile::Close() {
    if (m_bOpened) {
        if (m_pFile) std::fclose(m_pFile);
        if (m_pBuffer) QEL_FREE(m_pBuffer);
        m_bOpened = false;
    } else if (m_bOwnsBuffer && m_pBuffer) {
        QEL_FREE(m_pBuffer);
    }
    m_pFile = nullptr;
    m_pBuffer = nullptr;
    m_bOwnsBuffer = false;
    m_length = 0;
    m_position = 0;
    m_bError = false;
    m_writeReason = 0;
    m_bStreamAdrift = false;
}

// ---------------------------------------------------------------------------
// Queries

bool qelBinFile::Exists(const char* path) {
    if (!path) return false;
    FILE* file = std::fopen(path, "r");
    if (file) {
        std::fclose(file);
        return true;
    }
    return errno == EISDIR;
}

int64 qelBinFile::Length() {
    if (!m_bOpened) return 0;
    if (!m_pFile) return m_length;
    const long current = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
    const long end = std::ftell(m_pFile);
    std::fseek(m_pFile, current, SEEK_SET);
    return end;
}

void qelBinFile::Seek(int64 offset) {
    m_position = offset;
    // A stream that cannot go there stays where it was: until a Seek that
    // succeeds, its reads and writes fail as a memory reader's would.
    if (m_pFile) m_bStreamAdrift = offset < 0 || fseeko(m_pFile, static_cast<off_t>(offset), SEEK_SET) != 0;
}

// The position may be anything a caller seeked to: it stops at the largest
// value instead of wrapping.
void qelBinFile::Advance(int64 count) {
    m_position = m_position > INT64_MAX - count ? INT64_MAX : m_position + count;
}

int64 qelBinFile::ReadFromStart(void* buffer, int64 count) {
    if (!m_pFile || !buffer || count <= 0) return 0;
    const long current = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_SET);
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(count), m_pFile);
    std::fseek(m_pFile, current, SEEK_SET);
    return static_cast<int64>(read);
}

// ---------------------------------------------------------------------------
// Reading

bool qelBinFile::ReadBytes(uint8* bytes, int32 count) {
    bool complete = true;
    if (m_pFile && !m_bStreamAdrift) {
        // One byte per read; the position advances even past the end.
        for (int32 i = 0; i < count; i++) {
            if (std::fread(&bytes[i], 1, 1, m_pFile) != 1) {
                bytes[i] = 0;
                complete = false;
            }
            Advance(1);
        }
    } else if (!m_pFile && m_pBuffer && m_position >= 0 && count <= m_length - m_position) {
        std::memcpy(bytes, m_pBuffer + m_position, static_cast<size_t>(count));
        m_position += count;
    } else {
        std::memset(bytes, 0, static_cast<size_t>(count));
        Advance(count);
        complete = false;
    }
    if (!complete) {
        // A value cut by the end reads as 0, never as a part of a value.
        std::memset(bytes, 0, static_cast<size_t>(count));
        m_bError = true;
    }
    return complete;
}

uint8 qelBinFile::Read8() {
    uint8 bytes[1];
    ReadBytes(bytes, 1);
    return bytes[0];
}

uint16 qelBinFile::Read16() {
    uint8 bytes[2];
    ReadBytes(bytes, 2);
    return static_cast<uint16>(bytes[0] | (bytes[1] << 8));
}

uint32 qelBinFile::Read32() {
    uint8 bytes[4];
    ReadBytes(bytes, 4);
    return static_cast<uint32>(bytes[0]) | (static_cast<uint32>(bytes[1]) << 8) |
           (static_cast<uint32>(bytes[2]) << 16) | (static_cast<uint32>(bytes[3]) << 24);
}

float qelBinFile::ReadFloat() {
    const uint32 bits = Read32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void qelBinFile::ReadVec2(qelVec2& out) {
    out.x = ReadFloat();
    out.y = ReadFloat();
}

void qelBinFile::ReadVec3(qelVec3& out) {
    out.x = ReadFloat();
    out.y = ReadFloat();
    out.z = ReadFloat();
}

void qelBinFile::ReadVec4(qelVec4& out) {
    out.x = ReadFloat();
    out.y = ReadFloat();
    out.z = ReadFloat();
    out.w = ReadFloat();
}

void qelBinFile::ReadQuat(qelQuat& out) {
    out.x = ReadFloat();
    out.y = ReadFloat();
    out.z = ReadFloat();
    out.w = ReadFloat();
}

void qelBinFile::ReadMatrix(qelMatrix& out) {
    for (float& element : out.m) element = ReadFloat();
}

qelStr qelBinFile::ReadString() {
    qelStr text;
    for (;;) {
        uint8 c = 0;
        if (!ReadBytes(&c, 1)) break;
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

// ---------------------------------------------------------------------------
// Writing

bool qelBinFile::WriteBytes(const uint8* bytes, int32 count) {
    for (int32 i = 0; i < count; i++) {
        errno = 0;
        if (!m_pFile || m_bStreamAdrift || std::fwrite(&bytes[i], 1, 1, m_pFile) != 1) {
            // The first failure's reason, taken now: later calls change errno.
            if (!m_bError) m_writeReason = errno ? errno : EIO;
            m_bError = true;
            return false;
        }
        Advance(1);
    }
    return true;
}

bool qelBinFile::Write8(uint8 value) { return WriteBytes(&value, 1); }

bool qelBinFile::Write16(uint16 value) {
    const uint8 bytes[2] = {static_cast<uint8>(value), static_cast<uint8>(value >> 8)};
    return WriteBytes(bytes, 2);
}

bool qelBinFile::Write32(uint32 value) {
    const uint8 bytes[4] = {static_cast<uint8>(value), static_cast<uint8>(value >> 8), static_cast<uint8>(value >> 16),
                            static_cast<uint8>(value >> 24)};
    return WriteBytes(bytes, 4);
}

bool qelBinFile::WriteFloat(float value) {
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return Write32(bits);
}

bool qelBinFile::WriteVec2(const qelVec2& v) { return WriteFloat(v.x) && WriteFloat(v.y); }

bool qelBinFile::WriteVec3(const qelVec3& v) { return WriteFloat(v.x) && WriteFloat(v.y) && WriteFloat(v.z); }

bool qelBinFile::WriteVec4(const qelVec4& v) {
    return WriteFloat(v.x) && WriteFloat(v.y) && WriteFloat(v.z) && WriteFloat(v.w);
}

bool qelBinFile::WriteMatrix(const qelMatrix& m) {
    for (float element : m.m) {
        if (!WriteFloat(element)) return false;
    }
    return true;
}

bool qelBinFile::WriteString(const qelStr& text) {
    if (!WriteBytes(reinterpret_cast<const uint8*>(text.c_str()), text.Length())) return false;
    return Write8(0);
}

bool qelBinFile::SaveBuffer(const char* path) const {
    if (m_length <= 0 || !m_pBuffer || !path) return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const size_t written = std::fwrite(m_pBuffer, 1, static_cast<size_t>(m_length), file);
    const bool closed = std::fclose(file) == 0;
    return written == static_cast<size_t>(m_length) && closed;
}
