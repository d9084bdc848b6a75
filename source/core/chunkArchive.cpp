/*
 * Builds, reads and saves a list of equal-sized elements in one buffer that starts with an 8-byte
 * header. The buffer is either owned (m_dwAllocated above 0) or borrowed, and sizes are computed
 * from the header on demand. Writers append with AddChunk; readers select an element with GetChunk
 * and then take values through ReadValue, which moves a shared cursor. After the first failure,
 * later reads yield 0.
 */
#include "core/chunkArchive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/archiveBytes.h"
#include "core/assert.h"
#include "system/byteOrder.h"

namespace {

constexpr int32 CHUNK_HEADER_SIZE = 8;

// Why a view's header cannot be trusted, or null when it can.
const char* CheckHeader(const uint8* data, int32 size) {
    if (size < CHUNK_HEADER_SIZE) return qelStr::Format("chunk list of %d bytes is shorter than its header", size);
    const int32 chunkSize = Archive_LoadInt32(data);
    const int32 chunkCount = Archive_LoadInt32(data + 4);
    if (chunkSize < 0) return qelStr::Format("chunk list has a negative element size (%d)", chunkSize);
    if (chunkCount < 0) return qelStr::Format("chunk list has a negative element count (%d)", chunkCount);
    // Elements of 0 bytes would let any count pass the size test below, since 0 times the count is
    // 0.
    if (chunkSize == 0 && chunkCount > 0) return qelStr::Format("chunk list has %d elements of 0 bytes", chunkCount);
    // Multiplied in 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32 bits and seem to
    // fit. Bytes left over after the last element are accepted, but GetSize does not count them.
    if (CHUNK_HEADER_SIZE + static_cast<int64>(chunkSize) * chunkCount > size) {
        return qelStr::Format("chunk list of %d elements of %d bytes does not fit in %d bytes", chunkCount, chunkSize,
                              size);
    }
    return nullptr;
}

}  // namespace

qelChunkArchive::qelChunkArchive() : qelChunkArchive(0, 0) {}

qelChunkArchive::qelChunkArchive(int32 chunkSize, int32 chunkCount) {
    const int64 size = CHUNK_HEADER_SIZE + static_cast<int64>(chunkSize) * chunkCount;
    qelAssert(chunkSize >= 0 && chunkCount >= 0 && size <= INT32_MAX);
    // The total must fit an int32 because m_dwAllocated and GetSize hold it as one. On refusal
    // m_pData stays null, so size and count read as 0.
    if (chunkSize < 0 || chunkCount < 0 || size > INT32_MAX) {
        Fail("chunk list too large");
        return;
    }
    m_pData = static_cast<uint8*>(std::calloc(static_cast<size_t>(size), 1));
    if (!m_pData) {
        Fail("out of memory");
        return;
    }
    m_dwAllocated = static_cast<int32>(size);
    Archive_StoreInt32(m_pData, chunkSize);
    Archive_StoreInt32(m_pData + 4, chunkCount);
}

qelChunkArchive::qelChunkArchive(void* data, int32 size) {
    qelAssert(data);
    if (!data) {
        Fail("chunk list without data");
        return;
    }
    if (const char* problem = CheckHeader(static_cast<const uint8*>(data), size)) {
        Fail(problem);
        return;
    }
    // m_dwAllocated stays 0, which tells Release to leave these bytes alone. The cursor starts at
    // the first element, so a view can be read at once, while a newly built owned list needs
    // GetChunk first.
    m_pData = static_cast<uint8*>(data);
    m_pReadData = m_pData + CHUNK_HEADER_SIZE;
}

qelChunkArchive::qelChunkArchive(const qelChunkArchive& other) { CopyFrom(other); }

qelChunkArchive& qelChunkArchive::operator=(const qelChunkArchive& other) {
    // Self-assignment must not reach CopyFrom, whose Release would clear the very cursor it is
    // about to carry over.
    if (this != &other) CopyFrom(other);
    return *this;
}

qelChunkArchive::~qelChunkArchive() { Release(); }

void qelChunkArchive::Release() {
    if (m_dwAllocated > 0) std::free(m_pData);
    m_pData = nullptr;
    m_pReadData = nullptr;
    m_dwAllocated = 0;
}

void qelChunkArchive::CopyFrom(const qelChunkArchive& other) {
    const int32 size = other.GetSize();
    // Copied before Release, because other may be a view over this list's own buffer. The result
    // is owned even when the source is a view, and has no spare capacity.
    uint8* copy = Archive_CopyBytes(other.m_pData, size);
    Release();
    m_pData = copy;
    m_dwAllocated = copy ? size : 0;
    m_pReadData = copy && other.m_pReadData ? copy + (other.m_pReadData - other.m_pData) : nullptr;
    m_bSwapped = other.m_bSwapped;
    m_bFailed = other.m_bFailed;
    m_error = other.m_error;
    if (other.m_pData && !copy) Fail("out of memory");
}

int32 qelChunkArchive::HeaderField(int32 index) const {
    if (!m_pData) return 0;
    const int32 value = Archive_LoadInt32(m_pData + 4 * index);
    // Undoes SwapHeader on the fly, so callers get native values in either state.
    return m_bSwapped ? static_cast<int32>(g_pEndian->SwapBE32(static_cast<uint32>(value))) : value;
}

int32 qelChunkArchive::GetChunkSize() const { return HeaderField(0); }

int32 qelChunkArchive::GetChunkCount() const { return HeaderField(1); }

int32 qelChunkArchive::GetSize() const { return m_pData ? static_cast<int32>(CHUNK_HEADER_SIZE + ElementBytes()) : 0; }

uint8* qelChunkArchive::GetChunks(int32* size) {
    if (size) *size = static_cast<int32>(ElementBytes());
    return m_pData ? m_pData + CHUNK_HEADER_SIZE : nullptr;
}

void qelChunkArchive::GetData(void** ptr, int32* size) const {
    qelAssert(ptr);
    qelAssert(size);
    if (ptr) *ptr = m_pData;
    if (size) *size = GetSize();
}

int32 qelChunkArchive::AddChunk(const void* chunk, int32 size) {
    qelAssert(m_pData);
    qelAssert(size > 0);
    qelAssert(chunk);
    if (!m_pData || size <= 0 || !chunk) return -1;
    qelAssert(!m_bSwapped);
    // The header fields below are stored in native order, so a swapped list must be swapped back
    // before it can grow.
    if (m_bSwapped) return -1;
    const int32 count = GetChunkCount();
    // Stored before the size check, so an empty list takes whatever size arrives: one built as
    // (12, 0) and given 4 bytes gets element size 4.
    if (count == 0) Archive_StoreInt32(m_pData, size);
    qelAssert(GetChunkSize() == size);
    if (GetChunkSize() != size) return -1;

    const int64 used = CHUNK_HEADER_SIZE + ElementBytes();
    const int64 need = used + size;
    if (need > INT32_MAX) return -1;
    if (need > m_dwAllocated) {
        // At least doubles, so that repeated appends seldom copy. From the empty list's 8 bytes, a
        // 12-byte element needs 20, more than 16, so 20 are allocated; the next needs 32 and gets
        // 40. If doubling would pass INT32_MAX, just the needed size is taken. A view counts as 0
        // allocated, so appending moves it into an owned buffer.
        const int64 grown = need > 2 * static_cast<int64>(m_dwAllocated) ? need : 2 * static_cast<int64>(m_dwAllocated);
        const int32 allocation = static_cast<int32>(grown > INT32_MAX ? need : grown);
        uint8* newData = static_cast<uint8*>(std::malloc(static_cast<size_t>(allocation)));
        qelAssert(newData);
        if (!newData) return -1;
        std::memcpy(newData, m_pData, static_cast<size_t>(used));
        // Worked out while the old buffer still exists; -1 stands for no cursor.
        const ptrdiff_t readOffset = m_pReadData ? m_pReadData - m_pData : -1;
        if (m_dwAllocated > 0) std::free(m_pData);
        m_pData = newData;
        m_dwAllocated = allocation;
        m_pReadData = readOffset >= 0 ? m_pData + readOffset : nullptr;
    }
    std::memcpy(m_pData + used, chunk, static_cast<size_t>(size));
    Archive_StoreInt32(m_pData + 4, count + 1);
    return count;
}

// A bad index leaves the cursor where it was. The returned pointer goes stale when AddChunk
// reallocates the buffer.
uint8* qelChunkArchive::GetChunk(int32 index) {
    qelAssert(index >= 0);
    qelAssert(index < GetChunkCount());
    if (index < 0 || index >= GetChunkCount()) return nullptr;
    m_pReadData = m_pData + CHUNK_HEADER_SIZE + static_cast<int64>(index) * GetChunkSize();
    return m_pReadData;
}

bool qelChunkArchive::ReadValue(void* out, int32 width) {
    // Cleared first, so the typed readers can ignore the result and still return 0 on failure.
    std::memset(out, 0, static_cast<size_t>(width));
    qelAssert(m_pReadData);
    if (!m_pReadData || m_bFailed) return false;
    // The limit is the end of the list, not of the selected element: with 4-byte elements, two
    // ReadInt32 calls after GetChunk(0) give elements 0 and 1.
    const int64 left = (m_pData + GetSize()) - m_pReadData;
    if (left < width) {
        Fail(qelStr::Format("read of %d bytes past the end of the chunk list", width));
        return false;
    }
    std::memcpy(out, m_pReadData, static_cast<size_t>(width));
    m_pReadData += width;
    return true;
}

uint8 qelChunkArchive::ReadByte() {
    uint8 value;
    ReadValue(&value, sizeof(value));
    return value;
}

int16 qelChunkArchive::ReadInt16() {
    int16 value;
    ReadValue(&value, sizeof(value));
    return value;
}

int32 qelChunkArchive::ReadInt32() {
    int32 value;
    ReadValue(&value, sizeof(value));
    return value;
}

float qelChunkArchive::ReadFloat() {
    float value;
    ReadValue(&value, sizeof(value));
    return value;
}

bool qelChunkArchive::WriteToFile(const char* name) const {
    if (!m_pData) return false;
    const qelStr path = qelStr::MakeBasePath(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const size_t size = static_cast<size_t>(GetSize());
    const bool written = std::fwrite(m_pData, 1, size, file) == size;
    // fclose flushes buffered bytes, so its result counts too. It stands first so that the file is
    // closed even after a short write.
    return std::fclose(file) == 0 && written;
}

void qelChunkArchive::SwapHeader() {
    qelAssert(m_pData);
    if (!m_pData) return;
    for (int32 i = 0; i < 2; i++) {
        const uint32 field = static_cast<uint32>(Archive_LoadInt32(m_pData + 4 * i));
        Archive_StoreInt32(m_pData + 4 * i, static_cast<int32>(g_pEndian->SwapBE32(field)));
    }
    // Must flip together with the fields, as HeaderField relies on it: on a little-endian machine
    // a swapped count of 1 would otherwise read as 16777216.
    m_bSwapped = !m_bSwapped;
}

void qelChunkArchive::Fail(const char* message) {
    // Later failures are dropped, so GetError names the earliest cause.
    if (m_bFailed) return;
    m_bFailed = true;
    m_error = message;
}
