#include "network/mpGameSettings.h"

#include <cstring>

#include "network/network.h"

namespace {

void AppendBytes(qelArray<uint8>& data, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8*>(bytes);
    for (size_t i = 0; i < size; i++) data.Push(p[i]);
}

}  // namespace

qelMPGameSettings qelMPGameSettings::GetCurrent() { return g_pNetwork->CurrentSettings(); }

void qelMPGameSettings::Apply(qelMPGameSettings& settings) {
    g_pNetwork->SetCurrentSettings(settings);
    settings.mapName.Clear();
}

qelNetCommand qelNetProtocol::Send::NewGame(const qelMPGameSettings& settings) {
    qelNetCommand command;
    command.type = NETCMD_NEWGAME;
    AppendBytes(command.data, &settings.gameMode, sizeof(settings.gameMode));
    AppendBytes(command.data, settings.mapName.c_str(), std::strlen(settings.mapName.c_str()) + 1);
    AppendBytes(command.data, &settings.fragLimit, sizeof(settings.fragLimit));
    AppendBytes(command.data, &settings.pointLimit, sizeof(settings.pointLimit));
    AppendBytes(command.data, &settings.timeLimit, sizeof(settings.timeLimit));
    return command;
}

qelNetCommand qelNetProtocol::Send::AutoSwitchWeapon(uint8 playerNumber, bool autoSwitch) {
    qelNetCommand command;
    command.type = NETCMD_AUTOSWITCHWEAPON;
    command.data.Push(playerNumber);
    command.data.Push(autoSwitch ? 1 : 0);
    return command;
}

qelNetCommand qelNetProtocol::Send::SelectWeapon(uint8 playerNumber, int32 weapon) {
    qelNetCommand command;
    command.type = NETCMD_SELECTWEAPON;
    command.data.Push(playerNumber);
    AppendBytes(command.data, &weapon, sizeof(weapon));
    return command;
}

qelNetCommand qelNetProtocol::Send::PlayerOutOfPlay(uint8 playerNumber) {
    qelNetCommand command;
    command.type = NETCMD_PLAYEROUTOFPLAY;
    command.data.Push(playerNumber);
    return command;
}

qelNetCommand qelNetProtocol::Send::PlayerInPlay(uint8 playerNumber) {
    qelNetCommand command;
    command.type = NETCMD_PLAYERINPLAY;
    command.data.Push(playerNumber);
    return command;
}
