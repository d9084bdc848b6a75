#pragma once
// A chunk list: a contiguous list of equal-sized elements (vertices, regions,
// placements, a name with its NUL) laid out as
//   int32 element size S, int32 element count M, then M elements of S bytes,
// with no padding. The in-memory layout is the file layout (little-endian).
//
// A view over loaded bytes checks its header when it is built; a read that
// would leave the elements fails the list (HasFailed, GetError) and returns 0
// instead of touching memory outside it.

#include "core/types.h"
#include "framework/kstring.h"

class qelChunkArchive {
public:
    // The empty list 0, 0, owned.
    qelChunkArchive();
    // An owned list of count elements of size bytes, zeroed for the writer.
    qelChunkArchive(int32 chunkSize, int32 chunkCount);
    // A view over size bytes that belong to someone else.
    qelChunkArchive(void* data, int32 size);
    qelChunkArchive(const qelChunkArchive& other);
    qelChunkArchive& operator=(const qelChunkArchive& other);
    ~qelChunkArchive();

    // Appends one element; the first element of an empty list fixes the
    // element size. Returns the element's index, or -1.
    int32 AddChunk(const void* chunk, int32 size);

    int32 GetChunkSize() const;
    int32 GetChunkCount() const;
    // The first element; size receives S * M.
    uint8* GetChunks(int32* size = nullptr);
    // 8 + S * M.
    int32 GetSize() const;
    void GetData(void** ptr, int32* size) const;

    // Selects element index and points the read cursor at its first byte.
    uint8* GetChunk(int32 index);
    uint8 ReadByte();
    int16 ReadInt16();
    int32 ReadInt32();
    float ReadFloat();

    // Writes the whole list to the name joined to the base path.
    bool WriteToFile(const char* name) const;
    // Turns the header into big-endian order and back; the list stays
    // readable either way.
    void SwapHeader();

    bool IsValid() const { return m_pData != nullptr && !m_bFailed; }
    bool HasFailed() const { return m_bFailed; }
    const char* GetError() const { return m_error.c_str(); }

private:
    int32 HeaderField(int32 index) const;
    int64 ElementBytes() const { return static_cast<int64>(GetChunkSize()) * GetChunkCount(); }
    bool ReadValue(void* out, int32 width);
    void Fail(const char* message);
    void CopyFrom(const qelChunkArchive& other);
    void Release();

    uint8* m_pData = nullptr;
    uint8* m_pReadData = nullptr;
    int32 m_dwAllocated = 0;  // 0 for a view over foreign bytes
    bool m_bSwapped = false;
    bool m_bFailed = false;
    qelStr m_error;
};
