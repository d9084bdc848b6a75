#pragma once
// The effects' part in save games: the free pools of shakes, trail edges,
// trails and particles, the trail manager's id maps, the live trails' save
// block and the relinking of restored particles. The save manager reaches
// them through g_pEffectSaves.

#include "core/types.h"

class qelBlockArchive;

class qelEffectSaves {
public:
    virtual ~qelEffectSaves() = default;

    // Deletes the pooled shake emitters, trail edges, trails and particles.
    virtual void EmptyPools();
    // Forgets which trails their owners carry and which edges their trails.
    virtual void ClearTrailMaps();
    // Appends the live trails as one block: a nested archive of their ids.
    virtual void SerializeTrails(qelBlockArchive& archive);
    // Reads that block and rebuilds the live trails and their edges; false
    // when it is missing or damaged.
    virtual bool DeserializeTrails(qelBlockArchive& archive);
    // The restored particles go into the live list with their trails.
    virtual void RelinkLoadedParticles();
};

extern qelEffectSaves* g_pEffectSaves;
