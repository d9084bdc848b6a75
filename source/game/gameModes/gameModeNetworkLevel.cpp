// What a network mode adds to a level as it begins: each local view's HUD
// widgets, and on a client that joined a running game the pickups and
// particles the host told of before the level was loaded.

#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/hud/sorvanHud.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "network/network.h"
#include "system/system.h"

namespace {

// Where the widgets sit on the 640 x 480 HUD canvas.
constexpr float HEALTH_X = 48.0f;
constexpr float AMMO_X = 136.0f;
constexpr float BOTTOM_ROW_Y = 452.0f;
constexpr float ICON_SIZE = 32.0f;
constexpr float TIMER_X = 320.0f;
constexpr float TIMER_Y = 20.0f;
constexpr float FRAGS_HIDDEN_X = -200.0f;
constexpr float FRAGS_SHOWN_X = 32.0f;
constexpr float FRAGS_Y = 32.0f;
constexpr float FRAGS_SLIDE_TICKS = 20.0f;
constexpr float FRAGS_HOLD_TICKS = 120.0f;
constexpr float FRAGS_NUMBER_X = 64.0f;
constexpr float FRAGS_NUMBER_Y = 48.0f;
constexpr float FRAGS_ICON_SCALE = 0.5f;

// Whether the pool can bind a pending entry's NETID: one it holds for no
// object yet.
bool NetIDFree(int32 netID) {
    return netID >= 0 && netID < NETOBJ_MAX_IDS && g_pNetwork->NetObjGet(netID) == nullptr;
}

}  // namespace

void qelGameModeNetwork::AddPlayerHudWidgets(int32 view, const int32* matchClock) {
    if (view < 0 || view >= LOCAL_VIEWS) return;
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(view);
    if (!player) return;
    g_sorvanHud.AddWidget(view, qelSharedPtr<qelHudWidget>(new qelHudIconWidget(
                                    &player->m_health, HEALTH_X, BOTTOM_ROW_Y, ICON_SIZE, ICON_SIZE)));
    g_sorvanHud.AddWidget(view, qelSharedPtr<qelHudWidget>(new qelHudAmmoWidget(player, AMMO_X, BOTTOM_ROW_Y)));
    s_viewTimers[view].Release();
    if (m_timeLimit > 0.0f && matchClock) {
        s_viewTimers[view] = qelSharedPtr<qelHudTimerWidget>(
            new qelHudTimerWidget(matchClock, static_cast<int32>(m_timeLimit), TIMER_X, TIMER_Y));
        g_sorvanHud.AddWidget(view, s_viewTimers[view]);
    }
    const int32 id = player->m_id >= 0 && player->m_id < SCORE_ROWS ? player->m_id : 0;
    s_viewFragCounters[view] = qelSharedPtr<qelHudSlideIconWidget<int32>>(new qelHudSlideIconWidget<int32>(
        HUD_FRAGS_ICON, &m_scores[id][SCORE_FRAGS], FRAGS_HIDDEN_X, FRAGS_Y, FRAGS_SHOWN_X, FRAGS_Y,
        FRAGS_SLIDE_TICKS, FRAGS_HOLD_TICKS, FRAGS_NUMBER_X, FRAGS_NUMBER_Y, FRAGS_ICON_SCALE));
    g_sorvanHud.AddWidget(view, s_viewFragCounters[view]);
    s_viewFragCounters[view]->Restart();
}

// The lists are emptied with the flag, so an entry that could not be spawned
// is not tried again at every later level.
void qelGameModeNetwork::SpawnPendingNetObjects() {
    if (!qelGame::cLocal->m_bNetObjectsDirty) return;
    SpawnPendingObjects();
    SpawnPendingParticles();
    g_pNetwork->joinState.pickups.Empty();
    g_pNetwork->joinState.particles.Empty();
    qelGame::cLocal->m_bNetObjectsDirty = 0;
}

void qelGameModeNetwork::SpawnPendingObjects() {
    for (const qelNetPickupEntry& entry : g_pNetwork->joinState.pickups) {
        if (!g_pActorFactory->FindDefinition(entry.typeID).IsValid()) {
            g_pSystem->Warning("qelGameModeNetwork::SpawnPendingNetObjects: object type %d is not known\n",
                               entry.typeID);
            continue;
        }
        if (!NetIDFree(entry.netID)) {
            g_pSystem->Warning("qelGameModeNetwork::SpawnPendingNetObjects: NETID %d cannot be bound\n", entry.netID);
            continue;
        }
        qelActor* actor = g_pActorFactory->Spawn(entry.typeID, entry.origin, 0.0f, 0.0f, 0.0f, true, -1);
        if (actor) g_pNetwork->NetObjAssignIDForce(actor, entry.netID);
    }
}

void qelGameModeNetwork::SpawnPendingParticles() {
    for (const qelNetParticleSpawn& entry : g_pNetwork->joinState.particles) {
        if (entry.netID != -1 && !NetIDFree(entry.netID)) {
            g_pSystem->Warning("qelGameModeNetwork::SpawnPendingNetObjects: NETID %d cannot be bound\n", entry.netID);
            continue;
        }
        qelActor* owner = g_pNetwork->GetNetActor(entry.owner);
        qelParticle* source = g_pNetwork->GetNetParticle(entry.source);
        // The attach code travels as its low byte.
        const int32 attachCode = static_cast<int8>(entry.impact);
        qelParticle* particle = qelGame::cParticleManager->SpawnNetParticleClient(
            entry.typeID, entry.definition, owner, entry.velocity, entry.origin, entry.rotation, source, attachCode,
            static_cast<uint16>(entry.flags));
        if (particle && entry.netID != -1) g_pNetwork->NetObjAssignIDForce(particle, entry.netID);
    }
}
