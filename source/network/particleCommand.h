#pragma once
// The message a host sends its clients when it spawns a network particle.

#include "math/quaternion.h"
#include "math/vector.h"
#include "network/mpGameSettings.h"

enum : uint8 { NETCMD_SPAWNPARTICLE = 2 };

// The fields in the order they are sent; objects travel as their ids.
struct netParticleSpawn_t {
    uint16 netID;  // 0xFFFF: the particle has no network id
    int32 typeID;
    uint8 definitionIndex;
    int32 ownerID;
    qelVec3 velocity;
    qelVec3 position;
    qelQuat rotation;
    int32 regionID;
    int32 parentID;
    int8 attachCode;
    uint16 flags;
};

namespace qelNetProtocol::Send {
qelNetCommand SpawnParticle(const netParticleSpawn_t& spawn);
}  // namespace qelNetProtocol::Send
