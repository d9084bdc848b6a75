// Deathmatch: every player against every other. A kill scores a frag and a
// suicide costs one; a match ends at the frag limit or when the time runs
// out, then the game slows to a stop through the intermission and the next
// match starts on a random map, or the network game ends.

#include <cmath>

#include "game/actors/actorFactory.h"
#include "game/components/movementComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/hud/hud.h"
#include "game/mpAnnouncer/mpAnnouncer.h"
#include "game/pickups/pickup.h"
#include "game/pickups/pickupFall.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "network/mpGameSettings.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

qelGameLocal& Game() { return *qelGame::cLocal; }

constexpr qelColor4b SCORE_COLOR = {255, 255, 255, 255};

// Slots without a player and players in any state but PLAYER_INLEVEL fail this test, so the winner
// searches pass over their rows whatever the score.
bool InPlay(int32 playerID) {
    const qelPlayer* player = Game().GetPlayer(playerID);
    return player && player->m_state == PLAYER_INLEVEL;
}

// An intermission's length from a message: never negative, never past what
// a tick count holds.
int32 IntermissionTicks(float seconds) {
    const float ticks = seconds * static_cast<float>(qelGameModeDM::TICKS_PER_SECOND);
    // The negated test also catches NaN, which compares false with everything, so it ends up as 0
    // along with zero and negative lengths.
    if (!(ticks > 0.0f)) return 0;
    // 2147483520 is the largest float below 2^31. Converting a float of 2^31 or more to int32 is
    // undefined, so the cap has to come before the cast.
    return ticks >= 2147483520.0f ? 0x7FFFFFFF : static_cast<int32>(ticks);
}

}  // namespace

void qelGameModeDM::Init() {
    InitNetworkMode("Sor Match");
    m_clockFrame.ResetNodeFrames();
    m_clockFrame.AddInt32(&m_clockSeconds);
    // The clock travels first, then the frags and the deaths.
    m_frames.Empty();
    // The list holds the addresses of this object's own members, so it must not be used after the
    // mode is gone.
    m_frames.Push(&m_clockFrame);
    m_frames.Push(&m_fragFrame);
    m_frames.Push(&m_deathFrame);
}

// Only the authority advances the clock, counts the intermission down and tests the limits. The
// announcer's remaining time is worked out on every machine from m_clockSeconds, the field
// m_clockFrame was given by address in Init.
void qelGameModeDM::Tick() {
    qelGameModeNetwork::Tick();
    if (g_pNetwork->IsAuthority()) {
        if (m_bIntermission) {
            TickIntermission();
        } else {
            m_elapsedTime += TICK_SECONDS;
            m_clockSeconds = static_cast<int32>(std::floor(m_elapsedTime));
            CheckLimits();
        }
    }
    if (m_timeLimit > 0.0f) {
        // With a limit of 600 and a clock at 45 the announcer gets 555. The clock stands still
        // during the intermission, and so does this value.
        g_mpAnnouncer.SetRemainingTime(static_cast<int32>(m_timeLimit) - m_clockSeconds);
    } else {
        g_mpAnnouncer.m_remainingTimeMark = -1;
    }
}

// Counted in game ticks: the intermission lasts as long however slow the
// game has become.
void qelGameModeDM::TickIntermission() {
    m_intermissionCountdown--;
    m_intermission = static_cast<float>(m_intermissionCountdown) / static_cast<float>(TICKS_PER_SECOND);
    if (m_intermissionCountdown > 0) return;
    if (qelMPGameSettings::GetCurrent().nextMap) {
        // The scores are not printed on this path; that is left to EndLevelPlayer and PreNewMap,
        // which do it while m_bIntermission is still set.
        Game().NewMultiplayerGame(true);
        return;
    }
    PrintFinalScores();
    g_pNetwork->EndGame();
}

void qelGameModeDM::PreNewMap() {
    // This must come before the resets below, since clearing m_bIntermission would lose the sign
    // that a finished match is waiting to be printed.
    if (m_bIntermission) PrintFinalScores();
    qelGameModeNetwork::PreNewMap();
    m_elapsedTime = 0.0f;
    m_clockSeconds = 0;
    m_intermissionCountdown = -1;
    m_intermission = -1.0f;
    m_bIntermission = false;
}

// The level's end zeroes the rows: a finished match's result is printed
// before the first of them goes.
void qelGameModeDM::EndLevelPlayer(int32 playerID, int32 mapID) {
    // The first call prints the rows of all players; m_bScoresPrinted makes the calls for the
    // remaining players do nothing.
    if (m_bIntermission) PrintFinalScores();
    qelGameModeNetwork::EndLevelPlayer(playerID, mapID);
}

void qelGameModeDM::PrintFinalScores() {
    if (m_bScoresPrinted) return;
    m_bScoresPrinted = true;
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        const qelPlayer* player = Game().GetPlayer(id);
        if (!player || (player->m_state != PLAYER_OUTOFPLAY && player->m_state != PLAYER_INLEVEL)) continue;
        Game().Printf(SCORE_COLOR, "Score: %s %i frags %i deaths\n", player->m_name.c_str(),
                      m_scores[id][SCORE_FRAGS], m_scores[id][SCORE_DEATHS]);
    }
}

// Runs both from Tick and straight after a kill, so the deciding frag ends the match at once. The
// frag limit is tested before the time limit, and a limit of zero or less is off. The intermission
// test keeps a second winner from being declared.
void qelGameModeDM::CheckLimits() {
    if (!g_pNetwork->IsAuthority() || m_bIntermission) return;
    if (m_fragLimit > 0) {
        const int32 winner = FragLimitWinner();
        if (winner >= 0) {
            DeclareWinner(winner);
            return;
        }
    }
    if (m_timeLimit > 0.0f && m_timeLimit <= m_elapsedTime) DeclareWinner(TimeLimitWinner());
}

// If several players have reached the limit, the lowest id wins.
int32 qelGameModeDM::FragLimitWinner() {
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        if (InPlay(id) && m_scores[id][SCORE_FRAGS] >= m_fragLimit) return id;
    }
    return -1;
}

// The leader at time-out, or -1 for a tie at the top or nobody in play. Frags of 3, 5, 5 give -1,
// while 3, 5, 5, 6 give player 3, because best survives a tie and a higher score still replaces
// it. The any flag lets a first score below zero lead, so a lone player at -2 wins.
int32 qelGameModeDM::TimeLimitWinner() {
    int32 winner = -1;
    int32 best = 0;
    bool any = false;
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        if (!InPlay(id)) continue;
        const int32 frags = m_scores[id][SCORE_FRAGS];
        if (!any || frags > best) {
            best = frags;
            winner = id;
            any = true;
        } else if (frags == best) {
            winner = -1;
        }
    }
    return winner;
}

void qelGameModeDM::DeclareWinner(int32 playerID) {
    // Starting the intermission first freezes the result: from here on ScoreKill and CheckLimits
    // return early.
    BeginIntermission(static_cast<float>(INTERMISSION_SECONDS));
    const qelStr text = WinnerText(playerID);
    AnnounceToAll(text.c_str(), WINNER_TICKS);
    if (!g_pNetwork->IsServer()) return;
    g_pNetwork->PushCommand(qelNetProtocol::Send::HudMessage(text, WINNER_TICKS));
    g_pNetwork->PushCommand(qelNetProtocol::Send::BeginIntermission(INTERMISSION_SECONDS));
}

qelStr qelGameModeDM::WinnerText(int32 winner) {
    if (winner < 0 || winner >= SCORE_ROWS) return qelStr("Draw game");
    return qelStr(qelStr::Format("%s claims victory", PlayerName(winner)));
}

// Gives an empty string, not null, for an id out of range or without a player. The pointer is into
// the player's own name, so use it before the player or the name changes.
const char* qelGameModeDM::PlayerName(int32 playerID) {
    const qelPlayer* player = playerID >= 0 && playerID < SCORE_ROWS ? Game().GetPlayer(playerID) : nullptr;
    return player ? player->m_name.c_str() : "";
}

void qelGameModeDM::BeginIntermission(float seconds) {
    m_bIntermission = true;
    m_bScoresPrinted = false;
    m_intermissionCountdown = IntermissionTicks(seconds);
    m_intermission = static_cast<float>(m_intermissionCountdown) / static_cast<float>(TICKS_PER_SECOND);
    // Play slows to a stop over the first half of the intermission.
    const float rate = seconds * static_cast<float>(TICKS_PER_SECOND / 2);
    // The floor of 1 covers zero, negative and NaN lengths as well as very short ones.
    Game().SetGameSpeed(0.0f, rate >= 1.0f ? rate : 1.0f);
}

// The weapon drops for every death on the authority, but only a death caused by a puppet goes on
// to the scoring; others change neither frags nor deaths.
void qelGameModeDM::PlayerKilled(int32 playerID, const qelDamageInfo* damage) {
    if (g_pNetwork->IsAuthority()) DropWeapon(playerID);
    const qelActor* source = damage ? damage->source : nullptr;
    if (!source || !source->IsKindOf(qelPuppet::s_runtimeClass)) return;
    const qelPlayer* killer = static_cast<const qelPuppet*>(source)->m_pPlayer;
    ScoreKill(playerID, killer ? killer->m_id : -1, damage->extra);
    CheckLimits();
}

// The announcer's streaks are kept on every machine that gets here, while the score rows and the
// obituary belong to the authority. Both ids are checked first because CountKill indexes the rows
// with them directly.
void qelGameModeDM::ScoreKill(int32 victimID, int32 killerID, int32 means) {
    if (m_bIntermission) return;
    if (!CheckedPlayer(victimID, "ScoreKill") || !CheckedPlayer(killerID, "ScoreKill")) return;
    CountLocalKill(victimID, killerID);
    if (!g_pNetwork->IsAuthority()) return;
    CountKill(victimID, killerID);
    ReportKill(victimID, killerID, means);
}

// A suicide by a player with 0 frags and 3 deaths leaves -1 and 4, so frags can be negative.
void qelGameModeDM::CountKill(int32 victimID, int32 killerID) {
    m_scores[victimID][SCORE_DEATHS]++;
    if (killerID == victimID) {
        m_scores[victimID][SCORE_FRAGS]--;
    } else {
        m_scores[killerID][SCORE_FRAGS]++;
    }
}

void qelGameModeDM::CountLocalKill(int32 victimID, int32 killerID) {
    // The victim is tested first, so a local player's suicide lengthens the death streak instead
    // of clearing it.
    if (Game().IsLocalPlayerID(victimID)) {
        if (killerID == victimID) g_mpAnnouncer.m_bSuicidePending = true;
        g_mpAnnouncer.m_deathStreak++;
    } else if (Game().IsLocalPlayerID(killerID)) {
        g_mpAnnouncer.m_deathStreak = 0;
    }
}

void qelGameModeDM::ReportKill(int32 victimID, int32 killerID, int32 means) {
    qelColor4b color = OBITUARY_DEFAULT;
    if (Game().IsLocalPlayerID(victimID)) {
        color = OBITUARY_LOCAL_VICTIM;
    } else if (Game().IsLocalPlayerID(killerID)) {
        color = OBITUARY_LOCAL_KILLER;
    }
    if (g_pNetwork->IsServer()) {
        // The message carries each value in one byte, whereas the local HUD below gets means at
        // full width.
        g_pNetwork->PushCommand(qelNetProtocol::Send::Obituary(static_cast<uint8>(killerID),
                                                               static_cast<uint8>(victimID), static_cast<uint8>(means)));
    }
    g_pHud->Notify(qelStr(PlayerName(killerID)), qelStr(PlayerName(victimID)), means, color);
}

void qelGameModeDM::DropWeapon(int32 playerID) {
    qelPlayer* player = CheckedPlayer(playerID, "DropWeapon");
    qelPuppet* puppet = player ? player->Puppet() : nullptr;
    if (!puppet) return;
    const qelDict* definition = Game().m_weaponDefs.GetEntry(player->CurrentWeaponID());
    if (!definition) return;
    int32 pickupType = -1;
    definition->GetInt("pickupTypeID", pickupType, -1);
    // -1 stands both for a missing key and for a weapon that leaves no pickup.
    if (pickupType == -1) return;
    qelActor* actor = g_pActorFactory->Spawn(pickupType, puppet->vOrigin, 0.0f, 0.0f, 0.0f, true,
                                             static_cast<int16>(RegionIndexOf(*puppet)));
    if (!actor) return;
    if (actor->IsKindOf(qelWeaponPickup::s_runtimeClass)) {
        const int32 index = player->CurrentWeaponID();
        const playerAmmo_t* ammo =
            index >= 0 && index < player->WeaponCount() ? player->m_weapons[static_cast<uint32>(index)].pAmmo : nullptr;
        // The pickup holds what the dead player had left, not a fresh load.
        if (ammo) static_cast<qelWeaponPickup*>(actor)->giveAmmo = ammo->amount;
    }
    // A dropped weapon falls and settles where the puppet died.
    if (qelMovementComponent* body = Pickup_AddFallingBody(*actor)) body->Spawn();
    if (!g_pNetwork->IsServer()) return;
    // The actor needs its network id before the spawn message is built, as the message carries it.
    const int32 netID = g_pNetwork->NetObjAssignID(actor);
    g_pNetwork->PushCommand(qelNetProtocol::Send::SpawnModdedWeapon(
        static_cast<int16>(netID), static_cast<uint32>(pickupType), actor->vOrigin,
        actor->IsKindOf(qelWeaponPickup::s_runtimeClass) ? static_cast<qelWeaponPickup*>(actor)->giveAmmo : 0));
}
