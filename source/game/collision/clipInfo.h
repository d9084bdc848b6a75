#pragma once
// The result of one collision query: what stopped the segment or the mover,
// where, and how. Particles keep theirs across save games.

#include "core/types.h"
#include "math/vector.h"

class qelBlockArchive;
class qelMaterial;
class qelComponent;
class qelRegion;
class qelWorldComponent;
struct qelStaticMeshPlacement;
struct regionEdge_t;

class qelClipInfo {
public:
    // The blocks of the saved record.
    static constexpr int32 SAVED_BLOCKS = 16;

    qelClipInfo() { Clear(); }

    // Nothing hit: no pointers, region number -1, zero vectors, the whole
    // segment travelled, no joint.
    void Clear();
    // Adds the record as one nested archive of SAVED_BLOCKS blocks.
    void Serialize(qelBlockArchive& archive) const;
    // Reads that archive from the next block. The collider, platform and
    // material stay as they are (the caller resolves them); a region number
    // outside the world's regions leaves its pointer alone. False (the
    // archive failed, the record partly restored) on a damaged record.
    bool Deserialize(qelBlockArchive& archive);

    qelWorldComponent* pContactCollider;
    qelComponent* pPlatform;  // the platform component
    qelRegion* pContactRegion;
    qelRegion* pExtraRegion;  // saved with the record; no query sets it
    qelStaticMeshPlacement* pStaticObject;
    qelRegion* pClimbRegion;
    int32 contactRegion;  // -1; no query sets it
    regionEdge_t* pEdge;
    regionEdge_t* pExitEdge;
    qelVec3 vInterceptVector;
    qelVec3 vWaterPoint;
    qelVec3 vContactNormal;
    float fraction;
    uint32 clipResult;  // clipResult_t
    int32 impactType;
    int16 wBoneID;
    int16 wBoneType;
    bool bHitWater;
    qelMaterial* pMaterial;
};
