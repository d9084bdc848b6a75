/*
 * Packs a pickup spawn into one command.
 */
#include "network/pickupCommand.h"

#include "network/netCommandBytes.h"

qelNetCommand qelNetProtocol::Send::SpawnPickup(int16 netID, int32 typeID, const qelVec3& origin) {
    qelNetCommand command;
    command.type = NETCMD_SPAWNPICKUP;
    NetCommand_Append(command.data, netID);
    // The cast keeps the bits of the id: -1 is appended as 0xFFFFFFFF.
    NetCommand_Append(command.data, static_cast<uint32>(typeID));
    for (float v : {origin.x, origin.y, origin.z}) NetCommand_Append(command.data, v);
    return command;
}
