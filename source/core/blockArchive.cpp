/*
 * Packs numbered blocks of bytes into one buffer: a count N, N + 1 offsets from the buffer's
 * start, then the blocks, padded to 8 bytes. Writers turn a value into bytes or a nested archive
 * and append it through AddBlock, which rebuilds the buffer. Checked reads go through TakeBlock,
 * which moves m_block, so values must be read in the order they were written. The first failed
 * read is remembered and stops the later ones, so a caller can read several values and test once
 * at the end. An archive either owns its buffer or is a view of bytes held elsewhere.
 */
#include "core/blockArchive.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/archiveBytes.h"
#include "core/assert.h"
#include "core/chunkArchive.h"
#include "core/object.h"
#include "framework/bitMask.h"
#include "framework/dict.h"
#include "system/byteOrder.h"

namespace {

// A zero count and the single offset 8, which is also the archive's size.
constexpr int32 EMPTY_ARCHIVE_SIZE = 8;
constexpr int32 CHUNK_HEADER_SIZE = 8;

int32 SwapInt32(int32 value) { return static_cast<int32>(g_pEndian->SwapBE32(static_cast<uint32>(value))); }

// Why loaded bytes cannot be read as an archive, or null when they can: the
// count and every offset must describe blocks that lie inside the bytes.
const char* CheckHeader(const uint8* data, int32 size) {
    if (size < EMPTY_ARCHIVE_SIZE) return qelStr::Format("archive of %d bytes is shorter than a header", size);
    const int32 count = Archive_LoadInt32(data);
    if (count < 0) return qelStr::Format("negative block count (%d)", count);
    const int64 header = qelBlockArchive::HeaderSize(count);
    // Must pass before the loop below, which reads count + 1 offsets out of the header.
    if (header > size) return qelStr::Format("header of %d blocks does not fit in %d bytes", count, size);
    // Starting from the header size puts offset 0 under the same rule as the others: none may be
    // below its predecessor. Equal neighbours are valid and describe an empty block.
    int64 previous = header;
    for (int32 i = 0; i <= count; i++) {
        const int32 offset = Archive_LoadInt32(data + 4 + 4 * static_cast<int64>(i));
        if (offset % 8 != 0) return qelStr::Format("offset %d (%d) is not a multiple of 8", i, offset);
        if (offset < previous) {
            if (i == 0) {
                return qelStr::Format("offset 0 (%d) lies inside the header (%d bytes)", offset,
                                      static_cast<int32>(header));
            }
            return qelStr::Format("offset %d (%d) is smaller than offset %d (%d)", i, offset, i - 1,
                                  static_cast<int32>(previous));
        }
        if (offset > size) return qelStr::Format("offset %d (%d) lies past the end (%d bytes)", i, offset, size);
        previous = offset;
    }
    // Rising offsets that end exactly at size keep every block inside the bytes, and let GetSize
    // return the last offset.
    if (previous != size) {
        return qelStr::Format("last offset (%d) is not the archive size (%d)", static_cast<int32>(previous), size);
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

qelBlockArchive::qelBlockArchive(newArchive_t) {
    m_pData = static_cast<uint8*>(std::calloc(EMPTY_ARCHIVE_SIZE, 1));
    qelAssert(m_pData);
    if (!m_pData) return;
    m_bAllocated = true;
    Archive_StoreInt32(m_pData, 0);
    Archive_StoreInt32(m_pData + 4, EMPTY_ARCHIVE_SIZE);
}

qelBlockArchive::qelBlockArchive(void* data, int32 size) {
    qelAssert(data);
    if (!data) {
        Fail("archive without data");
        return;
    }
    if (const char* problem = CheckHeader(static_cast<const uint8*>(data), size)) {
        Fail(problem);
        return;
    }
    // The bytes are borrowed, not copied, so they must outlive this archive and the views taken
    // from it. AddBlock refuses such an archive because it does not own the buffer.
    m_pData = static_cast<uint8*>(data);
}

qelBlockArchive::qelBlockArchive(const qelBlockArchive& other) { CopyFrom(other); }

qelBlockArchive& qelBlockArchive::operator=(const qelBlockArchive& other) {
    if (this != &other && !(m_pData && m_pData == other.m_pData)) CopyFrom(other);
    return *this;
}

qelBlockArchive::qelBlockArchive(qelBlockArchive&& other) noexcept { *this = std::move(other); }

qelBlockArchive& qelBlockArchive::operator=(qelBlockArchive&& other) noexcept {
    if (this == &other) return *this;
    Release();
    m_pData = other.m_pData;
    m_bAllocated = other.m_bAllocated;
    m_block = other.m_block;
    m_bSwapped = other.m_bSwapped;
    m_bFailed = other.m_bFailed;
    m_error = std::move(other.m_error);
    // The source ends up without data and with its read position before block 0, so its destructor
    // frees nothing.
    other.m_pData = nullptr;
    other.m_bAllocated = false;
    other.m_block = -1;
    other.m_bSwapped = false;
    other.m_bFailed = false;
    return *this;
}

qelBlockArchive::~qelBlockArchive() { Release(); }

void qelBlockArchive::Release() {
    if (m_bAllocated) std::free(m_pData);
    m_pData = nullptr;
    m_bAllocated = false;
}

void qelBlockArchive::CopyFrom(const qelBlockArchive& other) {
    // The copy is made before Release because other may be a view into this archive's own buffer.
    // The result owns its bytes even when other only borrows them, so blocks can be added to it.
    uint8* copy = Archive_CopyBytes(other.m_pData, other.m_pData ? other.GetSize() : 0);
    qelAssert(copy || !other.m_pData);
    Release();
    m_pData = copy;
    m_bAllocated = copy != nullptr;
    m_block = other.m_block;
    m_bSwapped = other.m_bSwapped;
    m_bFailed = other.m_bFailed;
    m_error = other.m_error;
}

// ---------------------------------------------------------------------------
// Blocks

int32 qelBlockArchive::HeaderField(int32 index) const {
    // Field 0 is the count and field i + 1 is offset i. After SwapOffsets the stored fields are in
    // the other byte order and are converted on each read.
    const int32 value = Archive_LoadInt32(m_pData + 4 * static_cast<int64>(index));
    return m_bSwapped ? SwapInt32(value) : value;
}

int32 qelBlockArchive::GetBlockCount() const { return m_pData ? HeaderField(0) : 0; }

int32 qelBlockArchive::GetSize() const { return m_pData ? Offset(GetBlockCount()) : 0; }

void qelBlockArchive::GetData(void** ptr, int32* size) const {
    qelAssert(ptr);
    qelAssert(size);
    if (ptr) *ptr = m_pData;
    if (size) *size = GetSize();
}

int32 qelBlockArchive::AddBlock(const void* chunk, int32 size) {
    qelAssert(size >= 0);
    qelAssert(chunk);
    qelAssert(m_bAllocated);
    qelAssert(m_pData);
    if (size < 0 || !chunk || !m_bAllocated || !m_pData) return -1;
    // The fields stored below are in host order and would not match a swapped header.
    qelAssert(!m_bSwapped);
    if (m_bSwapped) return -1;

    const int32 count = GetBlockCount();
    const int64 oldHeader = HeaderSize(count);
    const int64 newHeader = HeaderSize(count + 1);
    // Measured from the end of the header, so any gap before the first block of a copied archive
    // moves along with the blocks.
    const int64 blockBytes = Offset(count) - oldHeader;
    // The size is rounded up to a multiple of 8: 5 bytes take 8, 8 take 8, 0 take none. Readers
    // get the padded size back, with zeros in the padding from calloc. The sum is 64-bit so that a
    // total beyond INT32_MAX is refused instead of wrapping.
    const int64 total = newHeader + blockBytes + ((static_cast<int64>(size) + 7) & ~int64{7});
    uint8* newData = total <= INT32_MAX ? static_cast<uint8*>(std::calloc(static_cast<size_t>(total), 1)) : nullptr;
    qelAssert(newData);
    if (!newData) return -1;

    // One more offset can enlarge the header, and every block then moves by the same amount. If it
    // grows from 8 to 16 bytes, a block that began at 8 begins at 16.
    const int32 shift = static_cast<int32>(newHeader - oldHeader);
    Archive_StoreInt32(newData, count + 1);
    for (int32 i = 0; i <= count; i++) Archive_StoreInt32(newData + 4 + 4 * static_cast<int64>(i), Offset(i) + shift);
    Archive_StoreInt32(newData + 4 + 4 * static_cast<int64>(count + 1), static_cast<int32>(total));
    std::memcpy(newData + newHeader, m_pData + oldHeader, static_cast<size_t>(blockBytes));
    std::memcpy(newData + newHeader + blockBytes, chunk, static_cast<size_t>(size));

    // Freed only after both copies, so chunk may point into this same archive. Pointers and views
    // obtained from the old buffer are invalid from here on.
    std::free(m_pData);
    m_pData = newData;
    return count;
}

int32 qelBlockArchive::GetBlockOffset(int32 block, int32* size) const {
    if (size) *size = 0;
    qelAssert(m_pData);
    if (!m_pData) return -1;
    qelAssert(block >= 0);
    qelAssert(block < GetBlockCount());
    if (block < 0 || block >= GetBlockCount()) return -1;
    const int32 offset = Offset(block);
    // Offset N, the end of the data, gives the last block its size without a special case.
    if (size) *size = Offset(block + 1) - offset;
    return offset;
}

uint8* qelBlockArchive::GetBlock(int32 block, int32* size) {
    const int32 offset = GetBlockOffset(block, size);
    if (offset < 0) return nullptr;
    // Direct access moves the read position too: after GetBlock(5), the next sequential read takes
    // block 6. A bad index leaves it unchanged.
    m_block = block;
    return m_pData + offset;
}

uint8* qelBlockArchive::GetNextBlock(int32* size) { return GetBlock(m_block + 1, size); }

int32 qelBlockArchive::AddArchive(const qelBlockArchive& other) {
    void* data = nullptr;
    int32 size = 0;
    other.GetData(&data, &size);
    // Offsets count from an archive's own start, so its bytes can be nested at any place without
    // being rewritten. An archive without data makes AddBlock assert and return -1.
    return AddBlock(data, size);
}

int32 qelBlockArchive::AddChunkList(const qelChunkArchive& list) {
    void* data = nullptr;
    int32 size = 0;
    list.GetData(&data, &size);
    return AddBlock(data, size);
}

int32 qelBlockArchive::AddBlockFrom(qelBlockArchive& other, int32 block) {
    int32 size = 0;
    // This moves the read position of other to the copied block.
    const uint8* data = other.GetBlock(block, &size);
    if (!data) return -1;
    return AddBlock(data, size);
}

// ---------------------------------------------------------------------------
// Checked reads

uint8* qelBlockArchive::TakeBlock(int32 block, int32 minSize, int32* size) {
    // Bad input is recorded here through Fail, whereas GetBlock asserts on a bad index. Once
    // failed, nothing more is read and the position stays put.
    if (m_bFailed) return nullptr;
    if (!m_pData) {
        Fail("read from an archive without data");
        return nullptr;
    }
    const int32 count = GetBlockCount();
    if (block < 0 || block >= count) {
        Fail(qelStr::Format("block %d read past the last block (the archive has %d)", block, count));
        return nullptr;
    }
    const int32 offset = Offset(block);
    const int32 blockSize = Offset(block + 1) - offset;
    if (blockSize < minSize) {
        Fail(qelStr::Format("block %d holds %d bytes, fewer than the %d read", block, blockSize, minSize));
        return nullptr;
    }
    m_block = block;
    if (size) *size = blockSize;
    return m_pData + offset;
}

bool qelBlockArchive::TakeText(int32 block, int32 start, qelStr& out) {
    int32 size = 0;
    // Asking for start + 1 bytes leaves at least one byte to search for the NUL. With start 8, a
    // block of 8 bytes is rejected.
    const uint8* data = TakeBlock(block, start + 1, &size);
    if (!data) return false;
    const void* end = std::memchr(data + start, 0, static_cast<size_t>(size - start));
    if (!end) {
        Fail(qelStr::Format("block %d holds a text without its terminating NUL", block));
        return false;
    }
    out = reinterpret_cast<const char*>(data + start);
    return true;
}

bool qelBlockArchive::TakeArchive(int32 block, qelBlockArchive& out) {
    int32 size = 0;
    uint8* data = TakeBlock(block, 0, &size);
    if (!data) return false;
    // A view into this archive's block, not a copy: out stays usable only while this buffer
    // exists, and adding a block here replaces the buffer.
    qelBlockArchive nested(data, size);
    if (!nested.IsValid()) {
        FailInBlock(block, nested);
        return false;
    }
    out = std::move(nested);
    return true;
}

void qelBlockArchive::Fail(const char* message) {
    // The first failure is kept, since later ones tend to follow from it.
    if (m_bFailed) return;
    m_bFailed = true;
    m_error = message;
}

void qelBlockArchive::FailInBlock(int32 block, const qelBlockArchive& nested) {
    // Each level puts its block number in front, so the text gives the path from the outside in,
    // such as "block 3: block 1 holds ...".
    Fail(qelStr::Format("block %d: %s", block, nested.GetError()));
}

// ---------------------------------------------------------------------------
// Typed values

int32 qelBlockArchive::WriteString(const char* text) {
    if (!text) text = "";
    return AddBlock(text, static_cast<int32>(std::strlen(text)) + 1);
}

int32 qelBlockArchive::WriteTextChunk(const char* text) {
    if (!text) text = "";
    qelChunkArchive list;
    // The list's single chunk has an 8-byte header before its text, which ReadNextTextChunk skips
    // without examining it.
    list.AddChunk(text, static_cast<int32>(std::strlen(text)) + 1);
    return AddChunkList(list);
}

bool qelBlockArchive::ReadNextString(qelStr& out) { return TakeText(m_block + 1, 0, out); }

bool qelBlockArchive::ReadNextTextChunk(qelStr& out) { return TakeText(m_block + 1, CHUNK_HEADER_SIZE, out); }

bool qelBlockArchive::ReadNextArchive(qelBlockArchive& out) { return TakeArchive(m_block + 1, out); }

bool qelBlockArchive::GetArchive(int32 block, qelBlockArchive& out) { return TakeArchive(block, out); }

// ---------------------------------------------------------------------------
// Dictionaries and bit masks

int32 qelBlockArchive::WriteDict(const qelDict& dict) {
    qelBlockArchive nested(NEW);
    dict.GetMap().ForEach([&nested](const qelDict::node_t& node) {
        nested.WriteTextChunk(node.key.c_str());
        nested.WriteTextChunk(node.value.c_str());
    });
    return AddArchive(nested);
}

bool qelBlockArchive::ReadDict(qelDict& dict) {
    // Pair i is the key in block 2i and the value in block 2i + 1. With 5 blocks, two pairs are
    // read and the last block is ignored. Pairs added before a failure stay in dict.
    const int32 pairs = GetBlockCount() / 2;
    for (int32 i = 0; i < pairs; i++) {
        qelStr key;
        qelStr value;
        if (!TakeText(2 * i, CHUNK_HEADER_SIZE, key) || !TakeText(2 * i + 1, CHUNK_HEADER_SIZE, value)) return false;
        dict.Add(key.c_str(), value.c_str());
    }
    return !m_bFailed;
}

bool qelBlockArchive::ReadNextDict(qelDict& dict) {
    // Noted before TakeArchive moves m_block, so that a nested error names the right block.
    const int32 block = m_block + 1;
    qelBlockArchive nested;
    if (!TakeArchive(block, nested)) return false;
    if (nested.ReadDict(dict)) return true;
    FailInBlock(block, nested);
    return false;
}

int32 qelBlockArchive::WriteBitMask(const qelBitMask& mask) {
    qelBlockArchive nested(NEW);
    // An empty mask becomes an archive without blocks, because AddBlock asserts on null data.
    if (mask.GetMask() && mask.GetSize() > 0) nested.AddBlock(mask.GetMask(), mask.GetSize());
    return AddArchive(nested);
}

bool qelBlockArchive::ReadNextBitMask(qelBitMask& mask) {
    const int32 block = m_block + 1;
    qelBlockArchive nested;
    if (!TakeArchive(block, nested)) return false;
    // An empty stored mask counts as success and leaves the caller's mask as it was.
    if (nested.GetBlockCount() == 0) return true;
    int32 size = 0;
    const uint8* bytes = nested.TakeBlock(0, 1, &size);
    if (!bytes) {
        FailInBlock(block, nested);
        return false;
    }
    // The size is the padded one, so a mask written with 5 bytes is assigned 8.
    mask.Assign(bytes, size);
    return true;
}

// ---------------------------------------------------------------------------
// Objects

int32 qelBlockArchive::WriteObject(qelObject& object) {
    qelBlockArchive nested(NEW);
    // ReadObject depends on this order: class name, index, then whatever Serialize writes.
    nested.WriteString(object.GetClassName());
    nested.Write(object.GetClass()->m_dwIndex);
    object.Serialize(nested);
    return AddArchive(nested);
}

qelObject* qelBlockArchive::ReadObject() { return ReadObject(qelObject::s_runtimeClass); }

qelObject* qelBlockArchive::ReadObject(const qelRuntimeClass& requiredBase) {
    const int32 block = m_block + 1;
    qelBlockArchive nested;
    if (!TakeArchive(block, nested)) return nullptr;
    qelStr className;
    uint32 writtenIndex = 0;  // the writer's numbering; the name is what counts
    if (!nested.ReadNextString(className) || !nested.ReadNext(writtenIndex)) {
        FailInBlock(block, nested);
        return nullptr;
    }
    const qelRuntimeClass* record = qelRuntimeClass::Find(className.c_str());
    // The class is checked before anything is constructed, so an object of the wrong kind is never
    // created.
    if (record && !record->IsKindOf(requiredBase)) {
        Fail(qelStr::Format("block %d: class \"%s\" is not a %s", block, className.c_str(), requiredBase.m_pName));
        return nullptr;
    }
    qelObject* object = record ? record->m_pfnCreate() : nullptr;
    if (!object) {
        Fail(qelStr::Format("block %d: %s class \"%s\"", block, record ? "cannot construct an object of" : "unknown",
                            className.c_str()));
        return nullptr;
    }
    object->Deserialize(nested);
    // The object is returned even when its data was bad. A non-null result is therefore not proof
    // of a full read; the caller must also check HasFailed on this archive.
    if (nested.HasFailed()) FailInBlock(block, nested);
    return object;
}

// ---------------------------------------------------------------------------
// Files and byte order

bool qelBlockArchive::WriteToFile(const char* name, bool relative) const {
    if (!m_pData || !name) return false;
    const qelStr path = relative ? qelStr::MakeBasePath(name) : qelStr(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const size_t size = static_cast<size_t>(GetSize());
    const bool written = std::fwrite(m_pData, 1, size, file) == size;
    // Buffered bytes may reach the disk only at fclose, so its result counts as well. It stands
    // first so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

void qelBlockArchive::SwapOffsets() {
    qelAssert(m_pData);
    if (!m_pData) return;
    // Read before the loop, which overwrites the count itself.
    const int32 count = GetBlockCount();
    // The count and the N + 1 offsets.
    for (int64 i = 0; i <= static_cast<int64>(count) + 1; i++) {
        Archive_StoreInt32(m_pData + 4 * i, SwapInt32(Archive_LoadInt32(m_pData + 4 * i)));
    }
    // Flipped last, once every field is converted, so HeaderField keeps returning host-order
    // values. Only the header is swapped, not the blocks' contents; a second call restores it.
    m_bSwapped = !m_bSwapped;
}
