#pragma once
// Writes a level map file from plain records: nine top-level blocks, each in
// the layout the world loader and the editor read. The writer checks
// nothing (tests write damaged maps through it); the checking reader is the
// judge of a well-formed file.

#include "core/blockArchive.h"
#include "game/levelData/mapData.h"

// The nine-block archive of the map.
void MapFile_Build(const qelMapData& map, qelBlockArchive& out);

// Appends block 1, the sky: the empty archive when the sky has no layers.
// The scene renderer writes its sky through this too.
void MapFile_AddSky(const mapSky_t& sky, qelBlockArchive& out);

// Block 7, the lightmaps: the empty archive when there are none. The
// lightmap builder makes its block through this too.
void MapFile_BuildLightmaps(const mapLightmaps_t& lightmaps, qelBlockArchive& out);

// Writes the archive to a disk path by the rule every tool keeps
// (Sys_ReplaceFile): under a temporary name renamed into place, so a failed
// write never leaves a truncated map behind; an existing file keeps its
// mode; one the user may not write, or one in such a folder, is refused and
// stays as it is. False with error set ("cannot write <path>: <the system's
// reason>") when the file cannot be written.
bool MapFile_WriteArchive(const qelBlockArchive& archive, const char* path, qelStr& error);

// Compresses one 2048 x 2048 RGBA lightmap page as a raw deflate stream (no
// zlib header), the form block 7 stores.
bool MapFile_CompressLightmapPage(const uint8* pixels, qelArray<uint8>& out);
