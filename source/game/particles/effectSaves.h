#pragma once
// The effects' part in save games: the free pools of shakes, trail edges,
// trails and particles, the trail manager's owner maps, the live trails'
// save block and the relinking of restored particles. Until the effects
// carry their own state into saves these do nothing but count their calls;
// the save manager reaches them through g_pEffectSaves.

#include "core/types.h"

class qelBlockArchive;

class qelEffectSaves {
public:
    virtual ~qelEffectSaves() = default;

    // Deletes the pooled shake emitters, trail edges, trails and particles.
    virtual void EmptyPools() { m_calls[CALL_EMPTY_POOLS]++; }
    // Forgets which trails their owners carry.
    virtual void ClearTrailMaps() { m_calls[CALL_CLEAR_TRAIL_MAPS]++; }
    // Appends the live trails as one block: an archive without blocks.
    virtual void SerializeTrails(qelBlockArchive& archive);
    // Reads that block; false when it is missing or not an archive.
    virtual bool DeserializeTrails(qelBlockArchive& archive);
    virtual void RelinkLoadedParticles() { m_calls[CALL_RELINK]++; }

    enum call_t : int32 {
        CALL_EMPTY_POOLS,
        CALL_CLEAR_TRAIL_MAPS,
        CALL_SERIALIZE_TRAILS,
        CALL_DESERIALIZE_TRAILS,
        CALL_RELINK,
        CALL_COUNT
    };
    int32 Calls(call_t call) const { return m_calls[call]; }

protected:
    int32 m_calls[CALL_COUNT] = {};
};

extern qelEffectSaves* g_pEffectSaves;
