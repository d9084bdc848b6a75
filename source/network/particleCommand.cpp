/*
 * Flattens a particle spawn record into one command, field after field with no tag or count
 * between them, so a reader must take them back in exactly this order.
 */
#include "network/particleCommand.h"

#include "network/netCommandBytes.h"

qelNetCommand qelNetProtocol::Send::SpawnParticle(const netParticleSpawn_t& spawn) {
    qelNetCommand command;
    command.type = NETCMD_SPAWNPARTICLE;
    NetCommand_Append(command.data, spawn.netID);
    NetCommand_Append(command.data, spawn.typeID);
    NetCommand_Append(command.data, spawn.definitionIndex);
    NetCommand_Append(command.data, spawn.ownerID);
    for (float v : {spawn.velocity.x, spawn.velocity.y, spawn.velocity.z}) NetCommand_Append(command.data, v);
    for (float v : {spawn.position.x, spawn.position.y, spawn.position.z}) NetCommand_Append(command.data, v);
    // The rotation goes out as x, y, z and then w, the scalar part last, as four separate floats.
    for (float v : {spawn.rotation.x, spawn.rotation.y, spawn.rotation.z, spawn.rotation.w}) NetCommand_Append(command.data, v);
    NetCommand_Append(command.data, spawn.regionID);
    NetCommand_Append(command.data, spawn.parentID);
    NetCommand_Append(command.data, spawn.attachCode);
    NetCommand_Append(command.data, spawn.flags);
    return command;
}
