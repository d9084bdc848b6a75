/*
 * Loads a map file whole into memory, runs it through the checking reader, and can write it out
 * again with one block exchanged. The replacing functions all end in the one that works on bytes
 * in memory: it checks the old bytes, builds a new archive block by block, checks that too, and
 * only then writes. Thus a refused map or block never reaches the disk.
 */
#include "game/levelData/mapDisk.h"

#include <cerrno>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "framework/binFile.h"
#include "game/levelData/mapWriter.h"

namespace {

// The whole file in a block that holder frees; its length is checked
// before anything is allocated for it.
bool ReadWholeFile(const char* path, qelBinFile& holder, qelStr& error) {
    qelBinFile stream;
    if (!stream.OpenStream(path)) {
        error = qelStr::Format("cannot open %s: %s", path, std::strerror(errno));
        return false;
    }
    const int64 size = stream.Length();
    if (size <= 0) {
        error = qelStr::Format("%s is empty", path);
        return false;
    }
    if (size > MAP_FILE_MAX_BYTES) {
        error = qelStr::Format("%s holds %lld bytes, more than the %lld a map may hold", path,
                               static_cast<long long>(size), static_cast<long long>(MAP_FILE_MAX_BYTES));
        return false;
    }
    void* buffer = QEL_CALLOC(static_cast<uint64>(size) + 1, g_tagFile);
    // The holder owns nothing until Attach, so a short read must free the buffer here.
    if (stream.ReadFromStart(buffer, size) != size) {
        QEL_FREE(buffer);
        error = qelStr::Format("cannot read %s", path);
        return false;
    }
    holder.Attach(buffer, size, true);
    return true;
}

}  // namespace

bool MapFile_ReadDisk(const char* path, qelMapData& out, mapReadReport_t& report) {
    report = mapReadReport_t();
    qelBinFile file;
    if (!ReadWholeFile(path, file, report.error)) return false;
    // The cast cannot overflow: ReadWholeFile refuses more than 1 << 30 bytes, which is below the
    // int32 maximum.
    return MapFile_Read(file.GetBuffer(), static_cast<int32>(file.BufferLength()), out, report);
}

bool MapFile_ReplaceBlock(const char* path, int32 block, const void* bytes, int32 size, qelStr& error) {
    // Source and target may be one path because the file is read whole into memory before the
    // result is written.
    return MapFile_ReplaceBlockInto(path, path, block, bytes, size, error);
}

bool MapFile_ReplaceBlockInto(const char* path, const char* outPath, int32 block, const void* bytes, int32 size,
                              qelStr& error) {
    qelBinFile file;
    if (!ReadWholeFile(path, file, error)) return false;
    return MapFile_ReplaceBlockOfCopy(file.GetBuffer(), static_cast<int32>(file.BufferLength()), outPath, block, bytes,
                                      size, error);
}

bool MapFile_ReadDiskCopy(const char* path, qelArray<uint8>& fileBytes, qelMapData& out, mapReadReport_t& report) {
    report = mapReadReport_t();
    fileBytes.Clear();
    qelBinFile file;
    if (!ReadWholeFile(path, file, report.error)) return false;
    const int32 fileSize = static_cast<int32>(file.BufferLength());
    if (!MapFile_Read(file.GetBuffer(), fileSize, out, report)) return false;
    // Copied only after the check, so fileBytes stays empty when the file is refused.
    MapData_AppendBytes(fileBytes, file.GetBuffer(), fileSize);
    return true;
}

bool MapFile_ReplaceBlockOfCopy(const void* fileBytes, int32 fileSize, const char* outPath, int32 block,
                                const void* bytes, int32 size, qelStr& error) {
    qelAssert(block >= 0 && block < mapFile::BLOCK_COUNT);
    qelMapData map;
    mapReadReport_t report;
    // The records read here are not used further; only the verdict counts, and the blocks are
    // copied from the raw bytes.
    if (!MapFile_Read(fileBytes, fileSize, map, report)) {
        error = report.error;
        return false;
    }
    // The archive reader takes a writable pointer and only reads through it.
    qelBlockArchive old(const_cast<void*>(fileBytes), fileSize);
    qelBlockArchive rewritten(qelBlockArchive::NEW);
    // Blocks are added in index order, so each one keeps its number in the new archive.
    for (int32 i = 0; i < mapFile::BLOCK_COUNT; i++) {
        if (i == block) {
            rewritten.AddBlock(bytes, size);
        } else {
            rewritten.AddBlockFrom(old, i);
        }
    }
    void* data = nullptr;
    int32 dataSize = 0;
    rewritten.GetData(&data, &dataSize);
    // The old bytes have already passed, so a refusal now is put down to the new block, and the
    // message names it.
    if (!MapFile_Read(data, dataSize, map, report)) {
        error = qelStr::Format("the new %s block is refused: %s", mapFile::BlockName(block), report.error.c_str());
        return false;
    }
    return MapFile_WriteArchive(rewritten, outPath, error);
}
