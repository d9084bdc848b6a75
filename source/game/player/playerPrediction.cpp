/*
 * Lets a client move its own puppet ahead of the host's answer. Each input sent is kept in a
 * pending list until the host acknowledges it. Predict saves the puppet and command, applies the
 * latest network state and replays the pending commands on top; Restore puts the saved state back.
 * All of it works on one shared state for local player 0, and most entry points do nothing while
 * clients move their own puppets.
 */
#include "game/player/playerPrediction.h"

#include "core/cvar.h"
#include "framework/array.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerInput.h"
#include "game/player/puppet.h"
#include "game/player/puppetMoveSnapshot.h"
#include "network/network.h"
#include "system/system.h"

qelCvar cl_prediction("cl_prediction", "1", "Client player prediction", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar net_logpredict("net_logpredict", "0", "Logs all prediction input to net.log", CVF_BOOL, 0.0f, 1.0f);

namespace {

constexpr uint32 PENDING_GRANULARITY = 64;

// The flag separates a command's first run through the puppet from later repeats, which
// IsReplaying reports.
struct predictionEntry_t {
    qelPlayerInput command;
    bool replayed = false;
};

struct predictionState_t {
    qelPlayer* ownPlayer = nullptr;
    qelArray<predictionEntry_t> pending{PENDING_GRANULARITY};
    bool predicting = false;
    // Points into the pending list, so it is cleared whenever that list is emptied.
    const predictionEntry_t* current = nullptr;
    uint32 predictedTick = 0;
    puppetMoveSnapshot_t snapshot;
    qelPlayerInput savedCommand;
    qelVec3 oldPosition;
    qelVec3 predictedPosition;
    // The cap's warning is given once until the list empties again.
    bool warnedFull = false;
};

predictionState_t s_state;

bool ClientMovement() { return g_pNetwork && g_pNetwork->ClientMovement(); }

// Without a network object the game counts as local, which also keeps prediction off.
netRole_t Role() { return g_pNetwork ? g_pNetwork->GetRole() : NETROLE_LOCAL; }

bool InLevel() { return qelGame::cLocal && qelGame::cLocal->GameState() == GS_LEVEL; }

uint32 GameTick() { return qelGame::cLocal ? static_cast<uint32>(qelGame::cLocal->m_tick) : 0; }

void FreePending() {
    s_state.pending.Empty();
    s_state.current = nullptr;
    s_state.warnedFull = false;
}

void Forget(qelPlayer* player) {
    s_state.ownPlayer = player;
    FreePending();
    s_state.predicting = false;
    s_state.predictedTick = 0;
}

// Needs PlayerPrediction_Reset to have set the owner first, as Init and Clear leave it null.
qelPuppet& OwnPuppet() {
    qelAssert(s_state.ownPlayer && "ownPlayer");
    qelPuppet* puppet = s_state.ownPlayer->Puppet();
    qelAssert(puppet && "ownPlayer->Actor()");
    return *puppet;
}

bool ShouldPredict() {
    return cl_prediction.GetBool() && !ClientMovement() && Role() == NETROLE_CLIENT &&
           s_state.pending.Length() > 0 && InLevel();
}

// New commands go in at the end, so index 0 is the oldest.
void DropOldest(uint32 keep) {
    while (s_state.pending.Length() > keep) s_state.pending.Remove(0);
}

}  // namespace

void PlayerPrediction_Init() {
    Forget(nullptr);
    s_state.snapshot = puppetMoveSnapshot_t();
    s_state.savedCommand = qelPlayerInput();
}

void PlayerPrediction_Clear() {
    if (ClientMovement()) return;
    Forget(nullptr);
}

void PlayerPrediction_Reset() {
    if (ClientMovement()) return;
    Forget(qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr);
}

void PlayerPrediction_AddCommand(const qelPlayerInput& command, int32 unacknowledged) {
    if (ClientMovement()) return;
    // Nothing is outstanding, so the whole list goes and this command is not stored either.
    if (unacknowledged <= 0) {
        FreePending();
        return;
    }
    predictionEntry_t* entry = s_state.pending.PushNew();
    qelPlayerCmd::CopyInput(entry->command, command);
    entry->replayed = false;
    uint32 keep = static_cast<uint32>(unacknowledged);
    if (keep > static_cast<uint32>(PREDICTION_MAX_PENDING)) {
        keep = PREDICTION_MAX_PENDING;
        if (!s_state.warnedFull && g_pSystem) {
            g_pSystem->Warning("PlayerPrediction_AddCommand: the host has not acknowledged %d commands; only the "
                               "newest %d are replayed\n",
                               unacknowledged, PREDICTION_MAX_PENDING);
        }
        s_state.warnedFull = true;
    }
    // The host acknowledges in order, so the newest entries are the open ones: with 6 stored and 3
    // unacknowledged, the 3 oldest go.
    DropOldest(keep);
}

void PlayerPrediction_Predict() {
    if (ClientMovement()) return;
    s_state.predicting = false;
    if (!ShouldPredict()) return;
    qelPuppet& puppet = OwnPuppet();
    if (puppet.PlayerFlags & PF_DEAD) return;
    s_state.predicting = true;
    // The snapshot must come before the delta and the replay, because both change the puppet that
    // Restore has to bring back.
    puppet.SaveMoveSnapshot(s_state.snapshot);
    g_pNetwork->NetObjApplyLatestDelta(&puppet);
    qelPlayer& player = *s_state.ownPlayer;
    qelPlayerCmd::CopyInput(s_state.savedCommand, player.m_cmd);
    s_state.oldPosition = puppet.vOrigin;
    for (predictionEntry_t& entry : s_state.pending) {
        s_state.current = &entry;
        // The puppet reads its player's command, so each pending one is put there before its tick.
        qelPlayerCmd::CopyInput(player.m_cmd, entry.command);
        puppet.Tick();
        // Set after the tick, so IsReplaying is false during a command's first run and true when a
        // later Predict runs it again.
        entry.replayed = true;
    }
    // At game tick 100 with 3 pending commands this becomes 103.
    s_state.predictedTick = GameTick() + s_state.pending.Length();
    s_state.predictedPosition = puppet.vOrigin;
}

void PlayerPrediction_Restore() {
    if (!s_state.predicting || ClientMovement()) return;
    // Outside a level the puppet and command are left alone and only the predicting state ends.
    if (InLevel()) {
        qelPuppet& puppet = OwnPuppet();
        puppet.RestoreMoveSnapshot(s_state.snapshot);
        qelPlayerCmd::CopyInput(s_state.ownPlayer->m_cmd, s_state.savedCommand);
    }
    s_state.predicting = false;
}

bool PlayerPrediction_IsReplaying(const qelActor* actor) {
    const netRole_t role = Role();
    if (!cl_prediction.GetBool() || ClientMovement() || role == NETROLE_LOCAL || role == NETROLE_HOST) return false;
    if (!InLevel() || !s_state.ownPlayer || !actor || s_state.ownPlayer->m_puppet.Get() != actor) return false;
    // During the replay the current entry decides; otherwise ticks up to the last predicted one
    // count as already run.
    if (s_state.predicting) return s_state.current && s_state.current->replayed;
    return s_state.predictedTick >= GameTick();
}

bool PlayerPrediction_IsPredicting() { return s_state.predicting; }

bool PlayerPrediction_ClientMovesItself() { return ClientMovement(); }

int32 PlayerPrediction_PendingCount() { return static_cast<int32>(s_state.pending.Length()); }

// The index must be below PlayerPrediction_PendingCount, and the reference lasts only until the
// list changes.
const qelPlayerInput& PlayerPrediction_PendingCommand(int32 index) {
    return s_state.pending[static_cast<uint32>(index)].command;
}

bool PlayerPrediction_PendingReplayed(int32 index) { return s_state.pending[static_cast<uint32>(index)].replayed; }

uint32 PlayerPrediction_PredictedTick() { return s_state.predictedTick; }

const qelVec3& PlayerPrediction_OldPosition() { return s_state.oldPosition; }

const qelVec3& PlayerPrediction_PredictedPosition() { return s_state.predictedPosition; }
