#pragma once
// The world's one implementation: the level data of qelWorld, plus the load
// state, the region tree, the region marks, the visibility and reject rows,
// the ambience and the map's name.

#include "core/chunkArchive.h"
#include "framework/bitMask.h"
#include "framework/kstring.h"
#include "game/levelData/mapData.h"
#include "game/world/world.h"

class qelActor;
class qelGameObjectNode;

struct worldLoad_t;
struct worldRestore_t;

class qelWorldLocal : public qelWorld {
public:
    // A point this far below a region's floor still stands on it.
    static constexpr float FLOOR_TOLERANCE = 0.1f;
    // The ambience tries every 16th tick and sounds on 75 tries in 100.
    static constexpr int32 AMBIENCE_TICK_MASK = 15;
    static constexpr int32 AMBIENCE_CHANCE = 75;

    qelWorldLocal() = default;
    ~qelWorldLocal() override;
    qelWorldLocal(const qelWorldLocal&) = delete;
    qelWorldLocal& operator=(const qelWorldLocal&) = delete;

    bool LoadMap(const char* name) override;
    void Unload() override;
    void SetGlobalAmbience(int32 soundID) override { m_ambienceID = soundID; }
    void Serialize(qelBlockArchive& archive) override;
    // Restores a world from its save block: the saved level data, then what
    // the named map file adds. A damaged block leaves an empty world, a
    // missing map one without its grid; neither is loaded.
    void Deserialize(qelBlockArchive& archive) override;
    // One region as a 12-block archive.
    void SerializeRegion(qelBlockArchive& archive, const qelRegion& region);
    void PointToGridCell(const qelVec3& point, int32& column, int32& row) override;
    qelGridSection* GetGridCell(const qelVec3& point) override;
    qelGridSection* GetGridCellAt(int32 column, int32 row) override;
    // Walks the region tree from its root down the point's side of each
    // split and keeps, among the regions linked on the way that hold the
    // point's x, y and lie under it (down to FLOOR_TOLERANCE above it), the
    // one whose floor is nearest below. Without a hit and without a region
    // to skip, the region whose centroid is nearest; null when a region to
    // skip was given.
    qelRegion* FindRegionAtPoint(const qelRegion* skip, const qelVec3& point) override;
    bool CheckVisibility(const qelStaticMeshPlacement* placement, const qelRegion* region) override;
    bool CheckReject(const qelRegion* source, const qelRegion* destination) override;
    void ClearRegionBits() override;
    void SetRegionBitOf(const qelRegion* region) override { SetRegionBit(RegionIndex(region)); }
    void SetRegionBit(int32 index) override;
    bool TestRegionBitOf(const qelRegion* region) override { return TestRegionBit(RegionIndex(region)); }
    bool TestRegionBit(int32 index) override;
    void TickAmbience() override;

    // Set-up that a load runs once the points, sets and regions are in
    // place; a world filled in code runs the same.
    // Points a region at its set, points and neighbours from its map record
    // and derives its geometry; false when the record names one that does
    // not exist.
    bool SetupRegion(qelRegion& region);
    // The region tree over the bounds of all points, with every region linked.
    void BuildRegionNodes();
    // The actor tree over the bounds of all grid sections and all points, empty.
    void BuildActorNodes();
    // One clear mark per region.
    void AllocateRegionMarks();

    // Links every region to the candidates that overlap it from another
    // level of a bridge; prints how many links it made. False, with the
    // reason in error, when the links would be out of proportion to the
    // level's regions.
    bool LinkSectorBridges(const qelArray<qelRegion*>& candidates, qelStr& error);
    // Whether the candidate bridges the region (the candidate rules of
    // LinkSectorBridges and the edge test).
    static bool BridgesRegion(const qelRegion& region, const qelRegion& candidate);
    // Everything a load fills, released, whether the load finished or not;
    // the map name and the scene's copies stay.
    void ReleaseLevelData();

    bool m_bLoaded = false;
    qelAreaNodeTree m_regionNodes{qelAreaNodeTree::REGION_DEPTH, qelAreaNodeTree::REGION_BUDGET};
    qelBitMask m_regionMarks;
    // Owned copies of the map's rows, null when the map has none: row r of
    // the visibility holds a bit per placement, row r of the reject a bit
    // per destination region.
    qelChunkArchive* m_pVisibility = nullptr;
    qelChunkArchive* m_pReject = nullptr;
    // A sound shader reference index; 0 and below play nothing.
    int32 m_ambienceID = -1;
    qelStr m_mapName;

private:
    // The load steps, in the order they run. Each reads its blocks through
    // the checking reader and fails (false) on a file that breaks a rule.
    bool LoadPoints(worldLoad_t& load);
    bool LoadRegionSets(worldLoad_t& load);
    bool LoadRegions(worldLoad_t& load);
    bool LoadGridBounds(worldLoad_t& load);
    bool LoadGridSections(worldLoad_t& load);
    bool LoadActors(worldLoad_t& load);
    bool LoadVisibilitySet(worldLoad_t& load);
    bool LoadReject(worldLoad_t& load);
    bool LoadLightmaps(worldLoad_t& load);
    bool RunLoadSteps(worldLoad_t& load);
    // Takes out every game object linked after the mark.
    void RemoveObjectsAfter(qelGameObjectNode& mark);
    void LoadSky(worldLoad_t& load);
    void LoadSection(qelGridSection& section, const mapGridSection_t& records, int32& placementIndex,
                     qelBBox& overall);
    void LoadComponents(qelActor& actor, int32 actorIndex, const mapActorEntry_t& entry);
    void LoadLightmapSection(qelGridSection& section, const mapLightmapSection_t& records);
    bool HoldsLevelData() const;

    // The restore steps; each checks what it reads and fails (false) with
    // the block it found damaged.
    bool RestoreSavedData(worldRestore_t& restore);
    bool RestorePoints(worldRestore_t& restore);
    bool RestoreRegionSets(worldRestore_t& restore);
    bool DeserializeRegion(qelRegion& region, qelBlockArchive& regions, worldRestore_t& restore);
    bool RestoreRegionGeometry(qelRegion& region, qelBlockArchive& saved, worldRestore_t& restore);
    bool RestoreRegionLinks(qelRegion& region, worldRestore_t& restore);
    bool RestoreBridges(qelRegion& region, qelBlockArchive& saved, worldRestore_t& restore);

    qelGridSection* SectionAt(int64 index);
    qelRegion* NearestCentroid(const qelVec3& point);
};
