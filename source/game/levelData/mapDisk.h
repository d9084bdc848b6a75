#pragma once
// Level map files on disk. Every program part that reads a map from disk or
// rewrites one goes through here and through the one checking reader and
// writer: the editor, the map tool and the builders that replace one block.

#include "game/levelData/mapReader.h"

// A map larger than this is refused before a byte of it is read: the
// biggest level with its lightmap pages stays far below it.
constexpr int64 MAP_FILE_MAX_BYTES = int64{1} << 30;

// Reads the file whole from disk (not through the packages) and checks it
// with the checking reader. False with report.error set when the file cannot
// be read, is empty or larger than MAP_FILE_MAX_BYTES, or breaks a rule.
bool MapFile_ReadDisk(const char* path, qelMapData& out, mapReadReport_t& report);

// For a tool that rebuilds one table: the file is read through the checking
// reader, blocks 0 to 8 are copied byte for byte in block order with only
// the given block replaced by bytes (padded to 8), a block past 8 is not
// carried, and the result is checked again before it is written under a
// temporary name and renamed into place. False with error set (the file
// untouched) when the file or the result is refused or cannot be written.
bool MapFile_ReplaceBlock(const char* path, int32 block, const void* bytes, int32 size, qelStr& error);
// The same, with the result written to outPath and the file at path left as it is.
bool MapFile_ReplaceBlockInto(const char* path, const char* outPath, int32 block, const void* bytes, int32 size,
                              qelStr& error);

// For a tool that reads a map at its start and rewrites it at its end from
// what it read, whatever the disk holds by then: MapFile_ReadDisk that also
// keeps the file's bytes, and MapFile_ReplaceBlockInto over those bytes.
bool MapFile_ReadDiskCopy(const char* path, qelArray<uint8>& fileBytes, qelMapData& out, mapReadReport_t& report);
bool MapFile_ReplaceBlockOfCopy(const void* fileBytes, int32 fileSize, const char* outPath, int32 block,
                                const void* bytes, int32 size, qelStr& error);
