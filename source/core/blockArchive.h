#pragma once
// The block archive: the binary container of levels, save games and
// serialised objects. One contiguous buffer (all integers 32-bit
// little-endian, the in-memory layout being the file layout):
//
//   int32 block count N
//   int32 offsets 0 .. N (offset i is where block i starts; offset N is the
//         total size), zero-padded so that the header ends on a multiple of 8
//   block 0, block 1, ... each zero-padded to a multiple of 8
//
// A block holds raw bytes, a whole nested archive or a chunk list. Blocks are
// 8-aligned so that readers can read values in place; a reader sees the padded
// size. An owned archive grows only by appending, and every append rebuilds
// the buffer: archives are written once, front to back, and read many times.
//
// Archives read from disk are views over loaded bytes and are not trusted:
// the header is checked when the view is built, and every read stays inside
// its block. A malformed archive fails (IsValid false, GetError tells why and
// where) instead of being read out of bounds; the failure is sticky, so a
// loader can read everything and check once at the end. Misuse by the writer
// (adding to a view, a bad block index passed to GetBlock) is an assertion.

#include <cstring>
#include <type_traits>

#include "core/types.h"
#include "framework/kstring.h"

class qelBitMask;
class qelChunkArchive;
class qelDict;
class qelObject;
class qelRuntimeClass;

class qelBlockArchive {
public:
    enum newArchive_t { NEW };

    // An empty archive: no buffer.
    qelBlockArchive() = default;
    // An owned, empty archive: the 8 bytes 0, 8.
    explicit qelBlockArchive(newArchive_t);
    // A view over size bytes that belong to someone else and must outlive it.
    qelBlockArchive(void* data, int32 size);
    // Copies own a copy of the other's whole buffer and take its cursor.
    qelBlockArchive(const qelBlockArchive& other);
    qelBlockArchive& operator=(const qelBlockArchive& other);
    // Moves hand the buffer over as it is: a view stays a view.
    qelBlockArchive(qelBlockArchive&& other) noexcept;
    qelBlockArchive& operator=(qelBlockArchive&& other) noexcept;
    ~qelBlockArchive();

    // Appends a copy of size bytes as a new block; returns its index, or -1.
    int32 AddBlock(const void* chunk, int32 size);
    int32 GetBlockCount() const;
    // Offset of a block; size receives its padded size.
    int32 GetBlockOffset(int32 block, int32* size = nullptr) const;
    // Moves the read cursor to the block and returns its first byte.
    uint8* GetBlock(int32 block, int32* size = nullptr);
    uint8* GetNextBlock(int32* size = nullptr);
    // The total size (the last offset); 0 without a buffer.
    int32 GetSize() const;
    void GetData(void** ptr, int32* size) const;
    // The index of the last block taken, -1 before the first.
    int32 GetCursor() const { return m_block; }
    // The next read takes the block after this one (-1: the first block).
    void SetCursor(int32 block) { m_block = block < -1 ? -1 : block; }

    int32 AddArchive(const qelBlockArchive& other);
    int32 AddChunkList(const qelChunkArchive& list);
    // Appends a copy of the other's block (padded size), moving its cursor there.
    int32 AddBlockFrom(qelBlockArchive& other, int32 block);

    // One block per value, of the value's own size (1 for a flag, 4 for an
    // int32 or a float, 12 for a vector of three floats, ...).
    template <typename T>
    int32 Write(const T& value) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "write values, not pointers");
        return AddBlock(&value, static_cast<int32>(sizeof(T)));
    }
    // The characters and the terminating NUL.
    int32 WriteString(const char* text);
    int32 WriteString(const qelStr& text) { return WriteString(text.c_str()); }
    // A chunk list with one element: the text with its NUL.
    int32 WriteTextChunk(const char* text);

    // Reads a value from the start of the next block; false (and the value
    // zeroed) when the block is missing or too small.
    template <typename T>
    bool ReadNext(T& out) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "read values, not pointers");
        const uint8* block = TakeNextBlock(static_cast<int32>(sizeof(T)), nullptr);
        if (!block) {
            std::memset(static_cast<void*>(&out), 0, sizeof(T));
            return false;
        }
        std::memcpy(static_cast<void*>(&out), block, sizeof(T));
        return true;
    }
    bool ReadNextString(qelStr& out);
    bool ReadNextTextChunk(qelStr& out);
    // Views the next block (or block n) as a nested archive.
    bool ReadNextArchive(qelBlockArchive& out);
    bool GetArchive(int32 block, qelBlockArchive& out);

    // A dictionary as a nested archive of key and value text chunks, in the
    // map's iteration order.
    int32 WriteDict(const qelDict& dict);
    // Reads this archive's blocks, taken as key and value pairs, into dict.
    bool ReadDict(qelDict& dict);
    bool ReadNextDict(qelDict& dict);
    // A nested archive with one block of the mask's bytes, or none.
    int32 WriteBitMask(const qelBitMask& mask);
    // Leaves the mask as it was when the nested archive holds no block.
    bool ReadNextBitMask(qelBitMask& mask);

    // A nested archive: the class name with its NUL, the class index (4
    // bytes), then whatever the object's Serialize adds.
    int32 WriteObject(qelObject& object);
    // Re-creates the object by class name and lets it read the rest. Null
    // when the record is malformed or names no class that can be made; the
    // archive has failed then.
    qelObject* ReadObject();
    // The same, refusing (before anything is made) a class that is not the
    // given base or derived from it: names in a save are outside input.
    qelObject* ReadObject(const qelRuntimeClass& requiredBase);

    // The whole buffer; a relative name is joined to the base path.
    bool WriteToFile(const char* name, bool relative) const;
    // Byte-swaps the count and the offsets into big-endian order and back;
    // the archive stays readable in either state.
    void SwapOffsets();

    // Fails the archive for a reason its reader found in the content.
    void FailLoad(const char* message) { Fail(message); }

    bool IsValid() const { return m_pData != nullptr && !m_bFailed; }
    bool HasFailed() const { return m_bFailed; }
    const char* GetError() const { return m_error.c_str(); }

    // Header size for count blocks: 4 + 4 * (count + 1) rounded up to 8.
    static int64 HeaderSize(int64 count) { return (4 * (count + 1) + 11) & ~int64{7}; }

private:
    int32 HeaderField(int32 index) const;
    int32 Offset(int32 block) const { return HeaderField(block + 1); }
    // Bounds-checked access for reads of content: fails the archive instead
    // of asserting.
    uint8* TakeBlock(int32 block, int32 minSize, int32* size);
    uint8* TakeNextBlock(int32 minSize, int32* size) { return TakeBlock(m_block + 1, minSize, size); }
    bool TakeText(int32 block, int32 start, qelStr& out);
    bool TakeArchive(int32 block, qelBlockArchive& out);
    void Fail(const char* message);
    void FailInBlock(int32 block, const qelBlockArchive& nested);
    void CopyFrom(const qelBlockArchive& other);
    void Release();

    uint8* m_pData = nullptr;
    bool m_bAllocated = false;
    int32 m_block = -1;
    bool m_bSwapped = false;
    bool m_bFailed = false;
    qelStr m_error;
};
