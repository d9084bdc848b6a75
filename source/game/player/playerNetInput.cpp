/*
 * Carries player commands between clients and host. A client writes one section per local slot,
 * and the host parses all of a node's sections before it queues any of them on the players. The
 * host then echoes the commands of players in the level, and each client stores these in its own
 * player records. Writers and readers must keep the same field order, since the data has no field
 * markers.
 */
#include "game/player/playerNetInput.h"

#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "network/network.h"
#include "network/packetbuff/packetBuffer.h"

namespace {

// The most local players one node has.
constexpr int32 MAX_NODE_PLAYERS = 4;

// A puppet that is alive reports where it is, so the host can follow a client
// that moves it itself.
qelPuppet* ReportingPuppet(qelPlayer& player) {
    if (!g_pNetwork->ClientMovement()) return nullptr;
    auto* puppet = static_cast<qelPuppet*>(player.m_puppet.Get());
    return puppet && !(puppet->PlayerFlags & PF_DEAD) ? puppet : nullptr;
}

void FillPositionReport(qelPlayerCmd& report, const qelPuppet& puppet) {
    report.origin = puppet.vOrigin;
    const auto* component = static_cast<const qelWorldComponent*>(puppet.m_pWorldComponent);
    // A puppet without a world component reports region -1.
    report.regionIndex = static_cast<int16>(component ? g_pWorld->RegionIndex(component->m_pRegion) : -1);
    report.pitch = puppet.pitch;
    report.yaw = puppet.yaw;
}

}  // namespace

void netInput::WriteLocalSection(qelPacketBuffer& buffer, int32 localSlot, int32 unacknowledged) {
    const qelPlayerInput& input = g_playerInputs[localSlot];
    qelPlayer& player = *qelGame::cLocal->GetLocalPlayer(localSlot);
    qelPlayerCmd::Write(input, buffer);
    // Only the flags and the report of this temporary command are sent; the input itself was
    // written just above.
    qelPlayerCmd section;
    section.flags = player.m_bAltAmmo ? qelPlayerCmd::CMD_ALTAMMO : 0;
    if (qelPuppet* puppet = ReportingPuppet(player)) {
        section.flags |= qelPlayerCmd::CMD_POSITION;
        FillPositionReport(section, *puppet);
    }
    buffer.WriteByte(section.flags);
    if (section.flags & qelPlayerCmd::CMD_POSITION) section.WritePositionReport(buffer);
    if (g_pNetwork->ClientMovement()) {
        // With client movement the puppet obeys this command at once, with no wait for the echo.
        qelPlayerCmd::CopyInput(player.m_cmd, input);
    } else if (localSlot == 0) {
        PlayerPrediction_AddCommand(input, unacknowledged);
    }
}

const char* netInput::ReadSection(qelPacketBuffer& buffer, qelPlayerCmd& command) {
    command.Read(buffer);
    command.flags = buffer.ReadByte();
    // The flag alone tells whether a report follows, so it must be read before the report. A
    // report is refused while the host moves the puppets.
    if (command.flags & qelPlayerCmd::CMD_POSITION) {
        if (!g_pNetwork->ClientMovement()) return ILLEGAL_FLAG;
        command.ReadPositionReport(buffer);
    }
    return buffer.Error() ? ILLEGAL_LENGTH : nullptr;
}

const char* netInput::ReceiveSections(qelPacketBuffer& buffer, int32 inputTic, qelPlayer* const* players,
                                      int32 count, int32& lastReceived) {
    // Sections are parsed into this array first, so an error in the second one leaves the first
    // player's queue untouched.
    qelPlayerCmd commands[MAX_NODE_PLAYERS];
    if (count > MAX_NODE_PLAYERS) count = MAX_NODE_PLAYERS;
    for (int32 i = 0; i < count; i++) {
        if (const char* reason = ReadSection(buffer, commands[i])) return reason;
    }
    // Repeated or late messages are parsed but not queued: with lastReceived at 10, input 10 or 9
    // changes nothing and input 11 is taken.
    if (inputTic <= lastReceived) return nullptr;
    for (int32 i = 0; i < count; i++) lastReceived = players[i]->AddCommand(inputTic, commands[i]);
    return nullptr;
}

void netInput::WriteEcho(qelPacketBuffer& buffer) {
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        const qelPlayer& player = *qelGame::cLocal->GetPlayer(id);
        if (player.m_state != PLAYER_INLEVEL) continue;
        buffer.WriteByte(static_cast<uint8>(id));
        qelPlayerCmd::Write(player.m_cmd, buffer);
        buffer.WriteByte(player.m_bAltAmmo ? qelPlayerCmd::CMD_ALTAMMO : 0);
    }
}

void netInput::ReadEcho(qelPacketBuffer& buffer) {
    // No player count is sent, so entries are read until the message ends.
    while (!buffer.Error() && buffer.GetPosition() < buffer.GetLength()) {
        const int32 id = buffer.ReadByte();
        if (id >= MAX_PLAYERS) return;
        qelPlayer& player = *qelGame::cLocal->GetPlayer(id);
        const bool local = qelGame::cLocal->IsLocalPlayer(&player);
        // Starts from the current command because reading fills only the five network fields; held
        // times and tick keep their values.
        qelPlayerInput echoed = player.m_cmd;
        qelPlayerCmd::Read(echoed, buffer);
        const uint8 flags = buffer.ReadByte();
        // This check comes before the store, so a truncated entry leaves the player as it was.
        if (buffer.Error()) return;
        // A client that moves its own puppet keeps its own commands.
        if (!local || !g_pNetwork->ClientMovement()) player.m_cmd = echoed;
        if (!local) player.m_bAltAmmo = (flags & qelPlayerCmd::CMD_ALTAMMO) ? 1 : 0;
    }
}
