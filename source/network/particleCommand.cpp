#include "network/particleCommand.h"

namespace {

template <typename T>
void Append(qelArray<uint8>& data, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8*>(&value);
    for (size_t i = 0; i < sizeof(T); i++) data.Push(bytes[i]);
}

}  // namespace

qelNetCommand qelNetProtocol::Send::SpawnParticle(const netParticleSpawn_t& spawn) {
    qelNetCommand command;
    command.type = NETCMD_SPAWNPARTICLE;
    Append(command.data, spawn.netID);
    Append(command.data, spawn.typeID);
    Append(command.data, spawn.definitionIndex);
    Append(command.data, spawn.ownerID);
    for (float v : {spawn.velocity.x, spawn.velocity.y, spawn.velocity.z}) Append(command.data, v);
    for (float v : {spawn.position.x, spawn.position.y, spawn.position.z}) Append(command.data, v);
    for (float v : {spawn.rotation.x, spawn.rotation.y, spawn.rotation.z, spawn.rotation.w}) Append(command.data, v);
    Append(command.data, spawn.regionID);
    Append(command.data, spawn.parentID);
    Append(command.data, spawn.attachCode);
    Append(command.data, spawn.flags);
    return command;
}
