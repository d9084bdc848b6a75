#pragma once
// Reads zip archives (PKWARE's format: end of central directory record,
// central directory headers, local headers): finds the end record, walks the
// central directory one entry at a time and reads one entry's data, stored or
// deflated, into a caller's buffer. No encryption, multi-disk or ZIP64
// support, and no CRC-32 verification: callers that need it check the data.
// The reader never prints; every failure is a return code. All memory comes
// from the heap tag "static".

#include <cstdio>

#include "core/types.h"

enum : int32 {
    UNZIP_OK = 0,
    UNZIP_ERRNO = -1,             // a seek or read of the file failed
    UNZIP_END_OF_LIST = -100,     // no further entry, or nothing to read
    UNZIP_PARAM_ERROR = -102,     // a bad argument or no entry open
    UNZIP_BAD_ZIPFILE = -103,     // a damaged or unsupported archive
    UNZIP_INTERNAL_ERROR = -104,  // memory could not be obtained
};

enum : int32 {
    UNZIP_METHOD_STORED = 0,
    UNZIP_METHOD_DEFLATED = 8,
};

constexpr int32 UNZIP_FLAG_DATA_DESCRIPTOR = 0x8;  // sizes and CRC-32 follow the data

struct Unzip_Date {
    int32 seconds;
    int32 minutes;
    int32 hours;
    int32 day;    // of the month
    int32 month;  // 0-11
    int32 year;   // e.g. 1998
};

// One central-directory entry. Two-byte fields are widened with their sign
// (a stored 0xFFFF is held as -1), as the archive key expects; lengths that
// are walked or read use the unsigned accessors.
struct Unzip_FileInfo {
    int32 versionMadeBy;
    int32 versionNeeded;
    int32 flags;
    int32 method;
    uint32 dosDate;
    uint32 crc;
    uint32 compressedSize;
    uint32 uncompressedSize;
    int32 nameLength;
    int32 extraLength;
    int32 commentLength;
    int32 diskNumberStart;
    int32 internalAttributes;
    uint32 externalAttributes;
    Unzip_Date date;

    uint32 NameBytes() const { return static_cast<uint16>(nameLength); }
    uint32 ExtraBytes() const { return static_cast<uint16>(extraLength); }
    uint32 CommentBytes() const { return static_cast<uint16>(commentLength); }
};

struct Unzip_ReadState;

struct Unzip_Archive {
    FILE* file;
    int32 entryCount;     // entries on this disk, as the end record holds them
    int32 commentLength;  // the archive comment's length
    uint64 precedingBytes;  // other data in front of the zip data
    int32 index;          // of the current entry
    uint32 directoryPos;  // the current entry's central header, not counting the preceding bytes
    bool bCurrentValid;
    uint64 endRecordPos;
    uint32 centralDirSize;
    uint32 centralDirOffset;
    Unzip_FileInfo current;
    uint32 localHeaderOffset;
    Unzip_ReadState* pReadState;  // null when no entry is open
};

// Null when the file cannot be opened or is not a usable archive; then,
// when `whyNot` is given, it is set to a phrase saying which ("it has no
// zip end record", or the system's reason the file could not be opened).
Unzip_Archive* Unzip_Open(const char* path, const char** whyNot = nullptr);
int32 Unzip_Close(Unzip_Archive* archive);

int32 Unzip_GoToFirstFile(Unzip_Archive* archive);
int32 Unzip_GoToNextFile(Unzip_Archive* archive);
int32 Unzip_SetOffset(Unzip_Archive* archive, uint32 directoryPos);
uint32 Unzip_GetOffset(const Unzip_Archive* archive);
// Case sensitivity 1 compares exactly, any other value ignores ASCII letter case.
int32 Unzip_LocateFile(Unzip_Archive* archive, const char* name, int32 caseSensitivity);

// Any of the outputs may be null. A name as long as the buffer or longer is
// cut to the buffer's size - 1 bytes and terminated; info->nameLength tells.
int32 Unzip_GetCurrentFileInfo(Unzip_Archive* archive, Unzip_FileInfo* info, uint32* localHeaderOffset, char* name,
                               uint32 nameSize);
int32 Unzip_GetGlobalInfo(const Unzip_Archive* archive, int32* entryCount, int32* commentLength);
// The count read, or a negative code.
int32 Unzip_GetGlobalComment(Unzip_Archive* archive, char* buffer, uint32 size);

int32 Unzip_OpenCurrentFile(Unzip_Archive* archive);
// Bytes delivered (0 at the end of the data) or a negative code; a zlib error
// is returned unchanged.
int32 Unzip_ReadCurrentFile(Unzip_Archive* archive, void* buffer, uint32 count);
int32 Unzip_CloseCurrentFile(Unzip_Archive* archive);
int64 Unzip_Tell(const Unzip_Archive* archive);
int32 Unzip_Eof(const Unzip_Archive* archive);
// With a null buffer: the unread size of the open entry's local extra field.
int32 Unzip_GetLocalExtraField(Unzip_Archive* archive, void* buffer, uint32 size);

// A second handle on the same archive with its own file stream, positioned
// on the same entry; the given handle's open entry (if any) is not shared.
Unzip_Archive* Unzip_Reopen(const char* path, const Unzip_Archive* archive);

int32 Unzip_CompareNames(const char* a, const char* b, int32 caseSensitivity);
void Unzip_DosDateToTm(uint32 dosDate, Unzip_Date& date);
