#pragma once
// Little-endian binary files. A reader holds the whole file in one heap block
// (read from disk, from the packages, or handed in) or streams from an open
// file; a writer streams to a file and counts the bytes written. Every value
// is moved one byte at a time, least significant first, so the format does
// not depend on the machine's byte order.
//
// Reading past the end never touches memory beyond the data: the read
// returns 0 and sets the error flag, which stays set until ClearError. A
// write that fails returns false and sets the flag as well.

#include <cstdio>

#include "core/types.h"
#include "framework/kstring.h"

class qelVec2;
class qelVec3;
class qelVec4;
class qelQuat;
class qelMatrix;

class qelBinFile {
public:
    qelBinFile() = default;
    ~qelBinFile() { Close(); }
    qelBinFile(const qelBinFile&) = delete;
    qelBinFile& operator=(const qelBinFile&) = delete;

    // Reads a disk file whole into a zero-filled block of tag "file" with a
    // NUL after the contents. False (and closed) for a missing, empty or
    // short-read file and for anything that is not a regular file.
    bool Open(const char* path);
    bool OpenFromPackage(const char* name);
    bool OpenFromDisk(const char* name);
    // Streams from a regular file on disk.
    bool OpenStream(const char* path);
    // A memory reader over the caller's block; with owns set, Close frees it
    // through the heap.
    void Attach(void* buffer, int64 length, bool owns);
    // Hands the block to the caller.
    void* Detach();
    bool Create(const char* path);
    void Close();
    // Closes a file made by Create: false, with errno saying why, when any
    // write to it or the flush of what stdio still held failed.
    bool CloseWritten();

    static bool Exists(const char* path);
    int64 Length();
    void Seek(int64 offset);
    int64 ReadFromStart(void* buffer, int64 count);

    uint8 Read8();
    uint16 Read16();
    uint32 Read32();
    float ReadFloat();
    void ReadVec2(qelVec2& out);
    void ReadVec3(qelVec3& out);
    void ReadVec4(qelVec4& out);
    void ReadQuat(qelQuat& out);
    void ReadMatrix(qelMatrix& out);
    qelStr ReadString();

    bool Write8(uint8 value);
    bool Write16(uint16 value);
    bool Write32(uint32 value);
    bool WriteFloat(float value);
    bool WriteVec2(const qelVec2& v);
    bool WriteVec3(const qelVec3& v);
    bool WriteVec4(const qelVec4& v);
    bool WriteMatrix(const qelMatrix& m);
    bool WriteString(const qelStr& text);
    bool SaveBuffer(const char* path) const;

    bool HasError() const { return m_bError; }
    void ClearError() { m_bError = false; }

    FILE* GetFile() const { return m_pFile; }
    uint8* GetBuffer() const { return m_pBuffer; }
    int64 Position() const { return m_position; }
    int64 BufferLength() const { return m_length; }
    bool IsOpened() const { return m_bOpened; }

private:
    // Opens a file on disk for streaming in the given stdio mode.
    bool OpenDiskStream(const char* path, const char* mode);
    // Fills bytes[0 .. count) from the file or the block; false (bytes set
    // to 0) when the data ends first.
    bool ReadBytes(uint8* bytes, int32 count);
    bool WriteBytes(const uint8* bytes, int32 count);
    void Advance(int64 count);

    FILE* m_pFile = nullptr;
    uint8* m_pBuffer = nullptr;
    int64 m_position = 0;
    int64 m_length = 0;
    bool m_bOpened = false;
    bool m_bOwnsBuffer = false;
    bool m_bError = false;
    int32 m_writeReason = 0;  // why the first failed write failed (errno), 0 when none did
    bool m_bStreamAdrift = false;  // the last Seek of a stream failed
};
