#pragma once
// The checking reader of level map files. A map comes from a package or a
// mod: every count, element size, index and string is checked against what
// the file holds before anything is read through it, and a broken rule fails
// the read with a text naming the block and the rule. Table rows that do not
// match the region count and component class names are reported, not
// refused: the loader decides what they mean.
//
// Each block has its own reader so the world loader can read step by step;
// a reader of a later block checks its indices against what the earlier
// readers put into the map (regions against points and sets, sections and
// lightmaps against the grid's cells).

#include "core/blockArchive.h"
#include "game/levelData/mapData.h"

struct mapReadReport_t {
    qelStr error;
    // Things a loader warns about: rows unlike the region count.
    qelArray<qelStr> notes;
    // Every component class name of block 5, in file order.
    qelArray<qelStr> componentClasses;
};

// The whole file, every block in order.
bool MapFile_Read(const void* bytes, int32 size, qelMapData& out, mapReadReport_t& report);

// Block readers over the file's top-level archive. Each returns false with
// error set to the broken rule (without the block's name).
bool MapFile_CheckBlockCount(qelBlockArchive& file, qelStr& error);
bool MapFile_ReadSky(qelBlockArchive& file, mapSky_t& out, qelStr& error);
bool MapFile_ReadPoints(qelBlockArchive& file, qelMapData& out, qelStr& error);
bool MapFile_ReadRegionSets(qelBlockArchive& file, qelMapData& out, qelStr& error);
bool MapFile_ReadRegions(qelBlockArchive& file, qelMapData& out, qelStr& error);
bool MapFile_ReadGridBounds(qelBlockArchive& file, qelMapData& out, qelStr& error);
bool MapFile_ReadGridSections(qelBlockArchive& file, qelMapData& out, qelStr& error);
bool MapFile_ReadActors(qelBlockArchive& file, qelMapData& out, mapReadReport_t& report);
bool MapFile_ReadVisibility(qelBlockArchive& file, qelMapData& out, mapReadReport_t& report);
bool MapFile_ReadLightmaps(qelBlockArchive& file, qelMapData& out, qelStr& error);
bool MapFile_ReadReject(qelBlockArchive& file, qelMapData& out, mapReadReport_t& report);

// The number of placed actors (the actors block's entries) and of regions
// (the region list's elements) of a whole file, checked as a full read
// checks them; false with the broken rule in error.
bool MapFile_CountActors(const void* bytes, int32 size, int32& count, qelStr& error);
bool MapFile_CountRegions(const void* bytes, int32 size, int32& count, qelStr& error);
// The index of the first placed actor with that TID (-1 for none), each
// actor's header checked as a full read checks it up to the one found;
// false with the broken rule in error.
bool MapFile_FindActorByTID(const void* bytes, int32 size, int32 tid, int32& index, qelStr& error);

// The placements of all sections in running order.
int32 MapData_PlacementCount(const qelMapData& map);
