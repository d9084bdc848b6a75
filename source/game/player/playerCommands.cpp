// The host's queue of commands received from a remote player, and the
// network modes' per-tick step that runs them.

#include "core/cvar.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "network/network.h"
#include "system/system.h"

namespace {

// A client flooding the host outruns the at most 4 commands a tick that the
// host drains for it: past this many the newer ones are refused.
constexpr uint32 MAX_QUEUED_COMMANDS = 128;
// Commands run per tick: a dead player catches up quickly, a live one does not.
constexpr int32 DEAD_COMMANDS_PER_TICK = 15;
constexpr int32 LIVE_COMMANDS_PER_TICK = 4;

const qelPlayerCmd& NoCommand() {
    static qelPlayerCmd none;
    none = qelPlayerCmd();
    return none;
}

qelWorldComponent* WorldComponentOf(qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

void ApplyPositionReport(int32 playerID, qelPuppet& puppet, const qelPlayerCmd& command) {
    // A report with a non-finite value would poison the puppet's place for good.
    if (!command.PositionReportUsable()) return;
    puppet.vOrigin = command.origin;
    puppet.pitch = command.pitch;
    puppet.yaw = command.yaw;
    const int32 index = command.regionIndex;
    if (index < 0 || index >= static_cast<int32>(g_pWorld->m_regions.Length())) {
        if (developer.GetBool()) {
            g_pSystem->Warning("qelPlayer::GrabNextInput: player %d Region %i is out of range!\n", playerID, index);
        }
        return;
    }
    qelRegion* region = &g_pWorld->m_regions[static_cast<uint32>(index)];
    qelWorldComponent* component = WorldComponentOf(&puppet);
    if (component && component->m_pRegion != region) {
        component->SetRegion(region, true);
        component->LinkArea();
    }
}

bool TakesCommands(int32 state) { return state == PLAYER_OUTOFPLAY || state == PLAYER_INLEVEL; }

// The object walk passes over every puppet in a network game: the player's
// step runs its puppet's tick with the command it just took, or the puppet
// would neither move nor pose its mesh (and so not be drawn), and a dead one
// would never count the ticks to its respawn. A puppet without its movement
// and world components cannot move at all.
void TickWithPuppet(qelPlayer& player) {
    player.Tick();
    qelPuppet* puppet = player.Puppet();
    if (puppet && puppet->m_pMovementComponent && puppet->m_pWorldComponent) puppet->Tick();
}

void RunQueuedCommands(qelPlayer& player) {
    const int32 n = player.CommandsToRun();
    for (int32 i = 0; i < n; i++) {
        qelPlayerCmd::CopyInput(player.m_cmd, player.GrabNextInput());
        if (player.m_state == PLAYER_INLEVEL) TickWithPuppet(player);
        player.PopCommand();
    }
}

}  // namespace

int32 qelPlayer::AddCommand(int32 inputTic, const qelPlayerCmd& command) {
    const int32 last = m_cmdBuffers.Length() ? m_cmdBuffers.Last().inputTic : -1;
    if (inputTic <= last || m_cmdBuffers.Length() >= MAX_QUEUED_COMMANDS) return inputTic;
    qelPlayerCmd* queued = m_cmdBuffers.PushNew();
    *queued = command;
    queued->inputTic = inputTic;
    return inputTic;
}

const qelPlayerCmd& qelPlayer::GrabNextInput() {
    if (!TakesCommands(m_state)) return NoCommand();
    if (m_cmdBuffers.Length() == 0) {
        g_pSystem->Printf("qelPlayer::GrabNextInput: player %d m_cmdBuffers.Length() == 0\n", m_id);
        return NoCommand();
    }
    qelPlayerCmd& command = m_cmdBuffers[0];
    m_bAltAmmo = (command.flags & qelPlayerCmd::CMD_ALTAMMO) ? 1 : 0;
    auto* puppet = static_cast<qelPuppet*>(m_puppet.Get());
    if ((command.flags & qelPlayerCmd::CMD_POSITION) && puppet) ApplyPositionReport(m_id, *puppet, command);
    // The network form carries no held times: the host counts them again.
    command.RecountHeldTime(m_cmd);
    return command;
}

void qelPlayer::PopCommand() { m_cmdBuffers.Remove(0); }

int32 qelPlayer::CommandsToRun() const {
    int32 n = static_cast<int32>(m_cmdBuffers.Length());
    if (n > DEAD_COMMANDS_PER_TICK) n = DEAD_COMMANDS_PER_TICK;
    const auto* puppet = static_cast<const qelActor*>(m_puppet.Get());
    const bool dead = puppet && (puppet->Flags & AF_DEAD) != 0;
    if (!dead && n > LIVE_COMMANDS_PER_TICK) n = LIVE_COMMANDS_PER_TICK;
    return n;
}

// A remote player's commands on the host drive its own ticks; every other
// player steps once per game tick.
void Player_TickNetworkModePlayers() {
    qelGameLocal* game = qelGame::cLocal;
    const netRole_t role = g_pNetwork->GetRole();
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        qelPlayer* player = game->GetPlayer(id);
        const bool local = game->IsLocalPlayer(player);
        if (role == NETROLE_HOST && !local) {
            if (TakesCommands(player->m_state)) RunQueuedCommands(*player);
        } else if (role == NETROLE_HOST) {
            if (TakesCommands(player->m_state)) TickWithPuppet(*player);
        } else if (role == NETROLE_CLIENT) {
            // A client's own puppet moves by its own commands (it reports
            // where it went); the others by the host's echo until the
            // host's frames place them.
            if (local || player->m_state == PLAYER_INLEVEL) TickWithPuppet(*player);
        } else if (player->m_state == PLAYER_INLEVEL) {
            player->Tick();
        }
    }
}
