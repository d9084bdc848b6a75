#pragma once
// The records that travel inside game messages and what a joining client
// keeps of them until its level has loaded.

#include "core/types.h"
#include "framework/array.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "network/mpGameSettings.h"

// A network particle as the host spawned it; objects travel as NETIDs.
struct qelNetParticleSpawn {
    int16 netID = -1;  // -1: the particle is not bound to a NETID
    int32 typeID = 0;  // the particle file's index in the manager's list
    uint8 definition = 0;
    int16 owner = -1;  // an actor's NETID
    qelVec3 velocity;
    qelVec3 origin;
    qelQuat rotation;
    int32 region = -1;  // index into the world's region table
    int16 source = -1;  // a particle's NETID
    uint8 impact = 0;
    int16 flags = 0;
};

// A pooled pickup as ObjectListEntry names it.
struct qelNetPickupEntry {
    int16 netID = -1;
    int32 typeID = 0;
    qelVec3 origin;
};

// What a client hears of a running game while it joins: the settings, then
// the pickups and particles to spawn once the level is loaded.
struct qelJoinSnapshot {
    qelMPGameSettings settings;
    qelArray<qelNetPickupEntry> pickups{64};
    qelArray<qelNetParticleSpawn> particles{64};
};
