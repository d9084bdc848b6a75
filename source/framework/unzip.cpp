/*
 * Walks a zip archive's central directory and delivers an entry's bytes piecewise into a caller's
 * buffer. Unzip_Open finds the end record and derives where the zip data begins. A directory call
 * such as Unzip_GoToFirstFile must then load `current` before Unzip_OpenCurrentFile can check the
 * local header and set up a read state. Unzip_ReadCurrentFile refills a 64 KB input buffer and
 * copies or inflates from it. Directory calls and the open entry share one FILE, so SeekArchive
 * marks the entry as out of position and FillInput seeks back.
 */
#include "framework/unzip.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "core/memHeap.h"

// State of the open entry. It is allocated zeroed, which starts bPositioned, localExtraRead and
// delivered correctly and leaves zlib's allocator hooks null, selecting its defaults. The
// positions leave out precedingBytes, which is added at each seek.
struct Unzip_ReadState {
    uint8* pBuffer;  // compressed input, INPUT_BUFFER_SIZE bytes
    z_stream stream;
    // Guards inflateEnd: stored entries never start zlib.
    bool bInflateStarted;
    bool bPositioned;  // the file stands at nextCompressedPos
    uint64 localExtraPos;
    uint32 localExtraSize;
    uint32 localExtraRead;
    uint64 nextCompressedPos;
    // Bytes still to be read from the file; those waiting in pBuffer are already subtracted.
    uint64 compressedLeft;
    uint64 uncompressedLeft;
    uint64 delivered;
    int32 method;
    // Borrowed from the archive, which closes it.
    FILE* file;
    uint64 precedingBytes;
};

namespace {

constexpr uint32 INPUT_BUFFER_SIZE = 65536;
constexpr uint32 END_RECORD_SIZE = 22;
constexpr uint32 CENTRAL_HEADER_SIZE = 46;
constexpr uint32 LOCAL_HEADER_SIZE = 30;
constexpr uint32 CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32 LOCAL_SIGNATURE = 0x04034b50;
constexpr uint64 END_SEARCH_LIMIT = 0xFFFF;
constexpr uint64 END_SEARCH_STEP = 1024;
// Counts the terminating zero, so names of up to 255 bytes can be located.
constexpr uint32 LOCATE_NAME_SIZE = 256;

// Zip fields are little-endian and may be unaligned, so they are built from single bytes.
uint32 Read16(const uint8* p) { return uint32(p[0]) | (uint32(p[1]) << 8); }
int32 ReadSigned16(const uint8* p) { return static_cast<int16>(Read16(p)); }
uint32 Read32(const uint8* p) { return Read16(p) | (Read16(p + 2) << 16); }

bool SeekTo(FILE* file, uint64 position) { return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0; }

// A short read counts as failure, so callers never parse a partly filled header.
bool ReadExactly(FILE* file, void* buffer, uint64 count) {
    return count == 0 || std::fread(buffer, 1, count, file) == count;
}

// Every seek of the reader goes through here: an open entry then has to
// position the file again before its next fill.
bool SeekArchive(Unzip_Archive* archive, uint64 position) {
    if (archive->pReadState) archive->pReadState->bPositioned = false;
    return SeekTo(archive->file, position);
}

// The position of the end record, or -1. The search covers the last 65535
// bytes, reading 1028-byte blocks backwards with four bytes of overlap.
int64 FindEndRecord(FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    if (end < 0) return -1;
    const uint64 fileSize = static_cast<uint64>(end);
    const uint64 limit = fileSize < END_SEARCH_LIMIT ? fileSize : END_SEARCH_LIMIT;
    uint8* block = static_cast<uint8*>(QEL_MALLOC(END_SEARCH_STEP + 4, g_tagStatic));
    int64 found = -1;
    // Starts at 4 because a signature needs four bytes; a file of four bytes or fewer skips the
    // loop and gives -1.
    uint64 distance = 4;
    while (distance < limit && found < 0) {
        // In a 5000-byte file the first block covers 3972 to 4999 and the second 2948 to 3975. The
        // shared bytes catch a signature that straddles the boundary. The last step is clipped to
        // the limit, so a 22-byte file is read whole from position 0.
        distance = distance + END_SEARCH_STEP < limit ? distance + END_SEARCH_STEP : limit;
        const uint64 readPos = fileSize - distance;
        const uint64 readSize = distance < END_SEARCH_STEP + 4 ? distance : END_SEARCH_STEP + 4;
        if (!SeekTo(file, readPos) || !ReadExactly(file, block, readSize)) break;
        // Scanning downwards picks the signature nearest the end of the file. Starting four bytes
        // before the end keeps block[i + 3] inside what was read.
        for (int64 i = int64(readSize) - 4; i >= 0; i--) {
            if (block[i] == 'P' && block[i + 1] == 'K' && block[i + 2] == 5 && block[i + 3] == 6) {
                // A hit at position 0 is an empty archive, not a miss.
                found = int64(readPos) + i;
                break;
            }
        }
    }
    QEL_FREE(block);
    return found;
}

// Reads the central header at the current directory position.
int32 ReadCentralHeader(Unzip_Archive* archive, Unzip_FileInfo& info, uint32& localHeaderOffset, char* name,
                        uint32 nameSize) {
    if (!SeekArchive(archive, archive->precedingBytes + archive->directoryPos)) return UNZIP_ERRNO;
    uint8 header[CENTRAL_HEADER_SIZE];
    if (!ReadExactly(archive->file, header, sizeof(header))) return UNZIP_ERRNO;
    const uint8* p = header;
    // The fields are filled before the signature check, so after a failure info may hold values
    // that mean nothing. Callers must go by the return code.
    info.versionMadeBy = ReadSigned16(p + 4);
    info.versionNeeded = ReadSigned16(p + 6);
    info.flags = ReadSigned16(p + 8);
    info.method = ReadSigned16(p + 10);
    info.dosDate = Read32(p + 12);
    info.crc = Read32(p + 16);
    info.compressedSize = Read32(p + 20);
    info.uncompressedSize = Read32(p + 24);
    info.nameLength = ReadSigned16(p + 28);
    info.extraLength = ReadSigned16(p + 30);
    info.commentLength = ReadSigned16(p + 32);
    info.diskNumberStart = ReadSigned16(p + 34);
    info.internalAttributes = ReadSigned16(p + 36);
    info.externalAttributes = Read32(p + 38);
    localHeaderOffset = Read32(p + 42);
    Unzip_DosDateToTm(info.dosDate, info.date);
    if (Read32(p) != CENTRAL_SIGNATURE) return UNZIP_BAD_ZIPFILE;

    // The name directly follows the fixed header, so the file already stands on it. One byte is
    // kept for the terminator: a 10-byte name in an 8-byte buffer gives 7 bytes and a zero.
    if (name && nameSize > 0) {
        const uint32 count = info.NameBytes() < nameSize ? info.NameBytes() : nameSize - 1;
        if (!ReadExactly(archive->file, name, count)) return UNZIP_ERRNO;
        name[count] = '\0';
    }
    return UNZIP_OK;
}

// Loads the header at directoryPos into `current`. A failed read may already have overwritten
// `current`, so bCurrentValid decides whether it can be used.
int32 ReadCurrentInfo(Unzip_Archive* archive) {
    const int32 result =
        ReadCentralHeader(archive, archive->current, archive->localHeaderOffset, nullptr, 0);
    archive->bCurrentValid = result == UNZIP_OK;
    return result;
}

// Positions taken from the local header, not counting the preceding bytes.
struct qelLocalData {
    uint64 dataPos;
    uint64 extraPos;
    uint32 extraSize;
};

// Checks the current entry's local header against its directory record.
int32 CheckLocalHeader(Unzip_Archive* archive, qelLocalData& local) {
    const Unzip_FileInfo& info = archive->current;
    if (!SeekArchive(archive, archive->precedingBytes + archive->localHeaderOffset)) return UNZIP_ERRNO;
    uint8 header[LOCAL_HEADER_SIZE];
    if (!ReadExactly(archive->file, header, sizeof(header))) return UNZIP_ERRNO;
    const bool descriptor = (ReadSigned16(header + 6) & UNZIP_FLAG_DATA_DESCRIPTOR) != 0;
    const int32 method = ReadSigned16(header + 8);
    const uint32 nameBytes = Read16(header + 26);
    const uint32 extraBytes = Read16(header + 28);
    if (Read32(header) != LOCAL_SIGNATURE) return UNZIP_BAD_ZIPFILE;
    // Both sides were widened with their sign, so equal stored values compare equal.
    if (method != info.method) return UNZIP_BAD_ZIPFILE;
    if (method != UNZIP_METHOD_STORED && method != UNZIP_METHOD_DEFLATED) return UNZIP_BAD_ZIPFILE;
    // With a data descriptor the real sizes and CRC-32 come after the data, so the local copies
    // are not compared and the directory's values are relied on.
    if (!descriptor && (Read32(header + 14) != info.crc || Read32(header + 18) != info.compressedSize ||
                        Read32(header + 22) != info.uncompressedSize)) {
        return UNZIP_BAD_ZIPFILE;
    }
    if (nameBytes != info.NameBytes()) return UNZIP_BAD_ZIPFILE;
    // The extra field's length comes from the local header because it may differ from the
    // directory's. With the header at 100, an 8-byte name and 12 extra bytes, the extra field
    // starts at 138 and the data at 150.
    local.extraPos = uint64(archive->localHeaderOffset) + LOCAL_HEADER_SIZE + nameBytes;
    local.extraSize = extraBytes;
    local.dataPos = local.extraPos + extraBytes;
    return UNZIP_OK;
}

// Folds ASCII letters only, independent of the locale; other bytes pass unchanged.
int32 FoldUpper(int32 c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Fills the input buffer from the file when it is empty and data remains.
int32 FillInput(Unzip_ReadState* state) {
    // Success does not promise input: once compressedLeft is 0, avail_in can stay 0, and the
    // caller has to handle that.
    if (state->stream.avail_in > 0 || state->compressedLeft == 0) return UNZIP_OK;
    const uint32 fill = state->compressedLeft < INPUT_BUFFER_SIZE ? uint32(state->compressedLeft) : INPUT_BUFFER_SIZE;
    // Seeks only after something else moved the file or before the first fill; consecutive fills
    // simply read on.
    if (!state->bPositioned) {
        if (!SeekTo(state->file, state->precedingBytes + state->nextCompressedPos)) return UNZIP_ERRNO;
        state->bPositioned = true;
    }
    if (!ReadExactly(state->file, state->pBuffer, fill)) return UNZIP_ERRNO;
    state->nextCompressedPos += fill;
    state->compressedLeft -= fill;
    state->stream.next_in = state->pBuffer;
    state->stream.avail_in = fill;
    return UNZIP_OK;
}

}  // namespace

// Unpacks the DOS format: the time is in the low 16 bits, with seconds in units of two, and the
// date in the high 16, with years from 1980. For example, 0x246F6DAF gives 13:45:30 on day 15,
// month 2 (March), 1998. Nothing is range-checked, so a stored month of 0 becomes -1.
void Unzip_DosDateToTm(uint32 dosDate, Unzip_Date& date) {
    date.seconds = int32((dosDate & 0x1f) * 2);
    date.minutes = int32((dosDate >> 5) & 0x3f);
    date.hours = int32((dosDate >> 11) & 0x1f);
    date.day = int32((dosDate >> 16) & 0x1f);
    date.month = int32((dosDate >> 21) & 0xf) - 1;
    date.year = int32(dosDate >> 25) + 1980;
}

// Returns an archive that the caller must release with Unzip_Close. No entry is current yet: the
// zeroed bCurrentValid stays false until a directory call loads one.
Unzip_Archive* Unzip_Open(const char* path, const char** whyNot) {
    const char* ignored = nullptr;
    // Binding to a local when whyNot is null lets the code below set the reason unconditionally.
    // It is set before the checks run, so it means something only when the result is null.
    const char*& why = whyNot ? *whyNot : ignored;
    why = "no file is named";
    if (!path) return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        // This text belongs to the C library and a later strerror call may overwrite it.
        why = std::strerror(errno);
        return nullptr;
    }
    const int64 endPos = FindEndRecord(file);
    uint8 record[END_RECORD_SIZE];
    if (endPos < 0 || !SeekTo(file, uint64(endPos)) || !ReadExactly(file, record, sizeof(record))) {
        why = "it has no zip end record";
        std::fclose(file);
        return nullptr;
    }
    const int32 diskNumber = ReadSigned16(record + 4);
    const int32 directoryDisk = ReadSigned16(record + 6);
    const int32 entriesOnDisk = ReadSigned16(record + 8);
    const int32 entriesTotal = ReadSigned16(record + 10);
    const uint32 directorySize = Read32(record + 12);
    const uint32 directoryOffset = Read32(record + 16);
    const int32 commentLength = ReadSigned16(record + 20);
    if (entriesOnDisk != entriesTotal || diskNumber != 0 || directoryDisk != 0) {
        why = "it is one part of an archive split over several files";
        std::fclose(file);
        return nullptr;
    }
    // Widening to 64 bits keeps the sum of two 32-bit fields from wrapping. The check also keeps
    // the subtraction for precedingBytes from going below zero.
    if (uint64(endPos) < uint64(directoryOffset) + directorySize) {
        why = "its zip end record places the directory past the record";
        std::fclose(file);
        return nullptr;
    }
    Unzip_Archive* archive = static_cast<Unzip_Archive*>(QEL_CALLOC(sizeof(Unzip_Archive), g_tagStatic));
    archive->file = file;
    archive->entryCount = entriesOnDisk;
    archive->commentLength = commentLength;
    // The directory is taken to end where the end record begins, so any surplus is data in front
    // of the zip. With the record at 1500, a directory offset of 1000 and a size of 300, 200 bytes
    // precede it, and stored offsets are shifted by that much.
    archive->precedingBytes = uint64(endPos) - (uint64(directoryOffset) + directorySize);
    archive->endRecordPos = uint64(endPos);
    archive->centralDirSize = directorySize;
    archive->centralDirOffset = directoryOffset;
    return archive;
}

int32 Unzip_Close(Unzip_Archive* archive) {
    if (!archive) return UNZIP_PARAM_ERROR;
    // The read state is reachable only through the archive, so it has to be freed first.
    if (archive->pReadState) Unzip_CloseCurrentFile(archive);
    std::fclose(archive->file);
    QEL_FREE(archive);
    return UNZIP_OK;
}

// Moves to the first directory entry. An entry open for reading stays open, since its state holds
// its own positions.
int32 Unzip_GoToFirstFile(Unzip_Archive* archive) {
    if (!archive) return UNZIP_PARAM_ERROR;
    archive->directoryPos = archive->centralDirOffset;
    archive->index = 0;
    return ReadCurrentInfo(archive);
}

int32 Unzip_GoToNextFile(Unzip_Archive* archive) {
    if (!archive) return UNZIP_PARAM_ERROR;
    // The last entry is recognised by its index, not by meeting the end record.
    if (!archive->bCurrentValid || archive->index + 1 == archive->entryCount) return UNZIP_END_OF_LIST;
    const Unzip_FileInfo& info = archive->current;
    // Directory records lie back to back, each a 46-byte header plus three variable parts. From
    // 1000, with an 8-byte name and no extra field or comment, the next one is at 1054. The
    // unsigned accessors matter here, as a negative length would step backwards.
    const uint64 next =
        uint64(archive->directoryPos) + CENTRAL_HEADER_SIZE + info.NameBytes() + info.ExtraBytes() + info.CommentBytes();
    // directoryPos is 32 bits wide, so a larger position would wrap to an unrelated place.
    if (next > UINT32_MAX) {
        archive->bCurrentValid = false;
        return UNZIP_BAD_ZIPFILE;
    }
    archive->directoryPos = uint32(next);
    archive->index++;
    return ReadCurrentInfo(archive);
}

// Jumps to a position obtained from Unzip_GetOffset. The outcome of the read shows in
// bCurrentValid, not in the return code, and index is left unchanged.
int32 Unzip_SetOffset(Unzip_Archive* archive, uint32 directoryPos) {
    if (!archive) return UNZIP_PARAM_ERROR;
    archive->directoryPos = directoryPos;
    ReadCurrentInfo(archive);
    return UNZIP_OK;
}

uint32 Unzip_GetOffset(const Unzip_Archive* archive) { return archive ? archive->directoryPos : 0; }

int32 Unzip_GetCurrentFileInfo(Unzip_Archive* archive, Unzip_FileInfo* info, uint32* localHeaderOffset, char* name,
                               uint32 nameSize) {
    if (!archive) return UNZIP_PARAM_ERROR;
    // Reads into locals so that info and localHeaderOffset stay untouched on failure. The name
    // buffer is written directly. The header is read again from the file because `current` does
    // not keep the name.
    Unzip_FileInfo read = {};
    uint32 offset = 0;
    const int32 result = ReadCentralHeader(archive, read, offset, name, nameSize);
    if (result != UNZIP_OK) return result;
    if (info) *info = read;
    if (localHeaderOffset) *localHeaderOffset = offset;
    return UNZIP_OK;
}

// Searches from the first entry and leaves the match current. An entry must already be current,
// because its position is what a failed search returns to.
int32 Unzip_LocateFile(Unzip_Archive* archive, const char* name, int32 caseSensitivity) {
    if (!archive || !name || std::strlen(name) >= LOCATE_NAME_SIZE) return UNZIP_PARAM_ERROR;
    if (!archive->bCurrentValid) return UNZIP_END_OF_LIST;
    const int32 savedIndex = archive->index;
    const uint32 savedPos = archive->directoryPos;
    char current[LOCATE_NAME_SIZE];
    for (int32 result = Unzip_GoToFirstFile(archive); result == UNZIP_OK; result = Unzip_GoToNextFile(archive)) {
        Unzip_FileInfo info;
        if (Unzip_GetCurrentFileInfo(archive, &info, nullptr, current, sizeof(current)) != UNZIP_OK) break;
        // A longer name was cut to fit the buffer and cannot be the one asked for.
        if (info.NameBytes() < LOCATE_NAME_SIZE && Unzip_CompareNames(current, name, caseSensitivity) == 0) {
            return UNZIP_OK;
        }
    }
    // Not found, or the walk failed: go back to the saved entry and reload its header, which the
    // walk replaced.
    archive->index = savedIndex;
    archive->directoryPos = savedPos;
    ReadCurrentInfo(archive);
    return UNZIP_END_OF_LIST;
}

int32 Unzip_GetGlobalInfo(const Unzip_Archive* archive, int32* entryCount, int32* commentLength) {
    if (!archive) return UNZIP_PARAM_ERROR;
    if (entryCount) *entryCount = archive->entryCount;
    if (commentLength) *commentLength = archive->commentLength;
    return UNZIP_OK;
}

// The text is terminated only when there is room: a 10-byte comment in a 10-byte buffer fills it
// without a zero.
int32 Unzip_GetGlobalComment(Unzip_Archive* archive, char* buffer, uint32 size) {
    if (!archive || !buffer) return UNZIP_PARAM_ERROR;
    const uint32 length = static_cast<uint16>(archive->commentLength);
    const uint32 count = length < size ? length : size;
    if (!SeekArchive(archive, archive->endRecordPos + END_RECORD_SIZE)) return UNZIP_ERRNO;
    if (!ReadExactly(archive->file, buffer, count)) return UNZIP_ERRNO;
    if (count < size) buffer[count] = '\0';
    return int32(count);
}

// Prepares the current entry for reading and closes one that is still open. Any failure of the
// local header check, a failed read included, is reported as UNZIP_BAD_ZIPFILE.
int32 Unzip_OpenCurrentFile(Unzip_Archive* archive) {
    if (!archive || !archive->bCurrentValid) return UNZIP_PARAM_ERROR;
    if (archive->pReadState) Unzip_CloseCurrentFile(archive);
    qelLocalData local;
    if (CheckLocalHeader(archive, local) != UNZIP_OK) return UNZIP_BAD_ZIPFILE;

    Unzip_ReadState* state = static_cast<Unzip_ReadState*>(QEL_CALLOC(sizeof(Unzip_ReadState), g_tagStatic));
    state->pBuffer = static_cast<uint8*>(QEL_MALLOC(INPUT_BUFFER_SIZE, g_tagStatic));
    state->method = archive->current.method;
    if (state->method != UNZIP_METHOD_STORED) {
        // Raw deflate: zip entries carry no zlib header.
        if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK) {
            QEL_FREE(state->pBuffer);
            QEL_FREE(state);
            return UNZIP_INTERNAL_ERROR;
        }
        state->bInflateStarted = true;
    }
    state->localExtraPos = local.extraPos;
    state->localExtraSize = local.extraSize;
    // bPositioned is still false, so the first fill seeks here.
    state->nextCompressedPos = local.dataPos;
    state->compressedLeft = archive->current.compressedSize;
    state->uncompressedLeft = archive->current.uncompressedSize;
    state->file = archive->file;
    state->precedingBytes = archive->precedingBytes;
    // Attached only once complete, so the failure paths above leave no entry open.
    archive->pReadState = state;
    return UNZIP_OK;
}

// Fills the buffer until it is full, the entry ends or an error occurs. For a stored entry of
// 100000 bytes read with a count of 80000, the first call fills 65536 and then 34464 bytes of
// input and uses 14464 of the second fill. The next call delivers the remaining 20000 from memory,
// and the one after that returns 0.
int32 Unzip_ReadCurrentFile(Unzip_Archive* archive, void* buffer, uint32 count) {
    if (!archive || !archive->pReadState) return UNZIP_PARAM_ERROR;
    Unzip_ReadState* state = archive->pReadState;
    if (!state->pBuffer) return UNZIP_END_OF_LIST;
    if (count == 0 || !buffer) return 0;
    // Capping at the uncompressed size in the directory means inflate can never write more than
    // the entry declares.
    const uint64 window = count < state->uncompressedLeft ? count : state->uncompressedLeft;
    if (window == 0) return 0;
    state->stream.next_out = static_cast<Bytef*>(buffer);
    state->stream.avail_out = uInt(window);
    uint32 delivered = 0;
    while (state->stream.avail_out > 0) {
        const int32 filled = FillInput(state);
        if (filled != UNZIP_OK) return filled;
        uint32 produced;
        int zlibResult = Z_OK;
        if (state->method == UNZIP_METHOD_STORED) {
            // The compressed data ran out before the window was full; what was copied so far is
            // returned.
            if (state->stream.avail_in == 0) break;
            produced = state->stream.avail_out < state->stream.avail_in ? state->stream.avail_out
                                                                       : state->stream.avail_in;
            std::memcpy(state->stream.next_out, state->stream.next_in, produced);
            state->stream.next_in += produced;
            state->stream.avail_in -= produced;
            state->stream.next_out += produced;
            state->stream.avail_out -= produced;
        } else {
            // total_out counts from the start of the entry, so the difference is what this call
            // produced.
            const uLong before = state->stream.total_out;
            zlibResult = inflate(&state->stream, Z_SYNC_FLUSH);
            produced = uint32(state->stream.total_out - before);
        }
        state->uncompressedLeft -= produced;
        state->delivered += produced;
        delivered += produced;
        // The deflate stream may end before the window is full. The bytes it produced are already
        // counted, so this comes before the error test.
        if (zlibResult == Z_STREAM_END) break;
        if (zlibResult != Z_OK) return zlibResult;
    }
    return int32(delivered);
}

// Frees the input buffer, zlib's state and the read state. The FILE stays open for the archive,
// and clearing pReadState lets another entry be opened.
int32 Unzip_CloseCurrentFile(Unzip_Archive* archive) {
    if (!archive || !archive->pReadState) return UNZIP_PARAM_ERROR;
    Unzip_ReadState* state = archive->pReadState;
    QEL_FREE(state->pBuffer);
    if (state->bInflateStarted) inflateEnd(&state->stream);
    QEL_FREE(state);
    archive->pReadState = nullptr;
    return UNZIP_OK;
}

// Counts uncompressed bytes handed out, not a position in the file.
int64 Unzip_Tell(const Unzip_Archive* archive) {
    if (!archive || !archive->pReadState) return UNZIP_PARAM_ERROR;
    return int64(archive->pReadState->delivered);
}

// An empty entry is at its end as soon as it is opened.
int32 Unzip_Eof(const Unzip_Archive* archive) {
    if (!archive || !archive->pReadState) return UNZIP_PARAM_ERROR;
    return archive->pReadState->uncompressedLeft == 0 ? 1 : 0;
}

// Successive calls continue where the last one stopped: a 20-byte field read with size 12 gives
// 12, then 8, then 0.
int32 Unzip_GetLocalExtraField(Unzip_Archive* archive, void* buffer, uint32 size) {
    if (!archive || !archive->pReadState) return UNZIP_PARAM_ERROR;
    Unzip_ReadState* state = archive->pReadState;
    const uint32 unread = state->localExtraSize - state->localExtraRead;
    if (!buffer) return int32(unread);
    const uint32 count = size < unread ? size : unread;
    if (count == 0) return 0;
    // Going through SeekArchive makes the next data fill seek back, so this can be mixed with
    // Unzip_ReadCurrentFile.
    if (!SeekArchive(archive, state->precedingBytes + state->localExtraPos + state->localExtraRead)) {
        return UNZIP_ERRNO;
    }
    if (!ReadExactly(archive->file, buffer, count)) return UNZIP_ERRNO;
    state->localExtraRead += count;
    return int32(count);
}

// The copied offsets are not checked against the new file, so path has to name the same archive.
// The caller closes both handles separately.
Unzip_Archive* Unzip_Reopen(const char* path, const Unzip_Archive* archive) {
    if (!path || !archive) return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    Unzip_Archive* copy = static_cast<Unzip_Archive*>(QEL_MALLOC(sizeof(Unzip_Archive), g_tagStatic));
    *copy = *archive;
    copy->file = file;
    // The copied pointer belongs to the other handle; keeping it would free that state twice.
    copy->pReadState = nullptr;
    return copy;
}

// Gives -1, 0 or 1 by the first differing byte. A prefix sorts first: "ab" against "abc" compares
// 0 with 'c' and gives -1.
int32 Unzip_CompareNames(const char* a, const char* b, int32 caseSensitivity) {
    for (;; a++, b++) {
        // Going through uint8 keeps bytes above 127 positive, so the order does not depend on
        // whether char is signed.
        int32 ca = static_cast<uint8>(*a);
        int32 cb = static_cast<uint8>(*b);
        if (caseSensitivity != 1) {
            ca = FoldUpper(ca);
            cb = FoldUpper(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}
