#pragma once
// A level as the editor keeps it: plain records that can change one by one,
// turned back into a map file by the one writer. Loading gives each region
// its own copy of its set and each placement bounds from its mesh; saving
// merges identical connected sets again, links the edges afresh, lays the
// grid and carries the visibility, lightmap and reject tables over from the
// file last loaded (their builders rebuild them).

#include "game/levelData/mapBuild.h"
#include "game/levelData/mapData.h"
#include "framework/hash.h"
#include "math/bounds.h"

struct mapEditLevel_t {
    qelArray<mapPoint_t> points;
    // Each region's record is its own copy of its set, its own flags ORed
    // into the first word; its links are the file's (saving links afresh).
    qelArray<mapBuildRegion_t> regions;
    // In running order, each record holding the bounds loading computed.
    qelArray<mapPlacementEntry_t> placements;
    qelArray<mapActorEntry_t> actors;
    mapSky_t sky;
};

// The bounds of a static mesh by its resource name; false when there is no
// such mesh.
using mapMeshBoundsFn_t = bool (*)(const char* meshName, qelBBox& out);

// The level of a map the checking reader accepted: placement and actor
// angles wrapped into -pi .. pi; a placement's flat axes (minimum not below
// maximum) widened to maximum -+ 4, then its bounds computed from its mesh
// (a box of 64 each way without one, or without meshBounds).
void MapEdit_FromMapData(const qelMapData& map, mapMeshBoundsFn_t meshBounds, mapEditLevel_t& out);

// Writes the level to path, carrying the tables of lastLoadedPath (may be
// null or empty): visibility and reject when their rows have a size and a
// count, lightmaps when the file has them and one section for each new grid
// cell (else dropped with a warning). The result must pass the checking
// reader before anything is written, and is written under a temporary name
// and renamed into place. False, with a warning saying why and the old file
// untouched, when it is refused or cannot be written; why, when given, gets
// the reason.
bool MapEdit_Save(const mapEditLevel_t& level, const char* path, const char* lastLoadedPath,
                  qelStr* why = nullptr);

// The SHA-1 digest of the level's own blocks as a save builds them, without
// the carried tables: two levels that would save alike give equal digests.
// A level that would be refused gives the digest of no bytes.
qelHash MapEdit_LevelDigest(const mapEditLevel_t& level);
