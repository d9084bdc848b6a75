#pragma once
// The message a host sends its clients when a pickup appears in its game
// (a generator's product): the clients spawn the same pickup under the
// host's network id.

#include "math/vector.h"
#include "network/mpGameSettings.h"

enum : uint8 { NETCMD_SPAWNPICKUP = 19 };

namespace qelNetProtocol::Send {
// The network id, the actor type id and the origin, in that order.
qelNetCommand SpawnPickup(int16 netID, int32 typeID, const qelVec3& origin);
}  // namespace qelNetProtocol::Send
