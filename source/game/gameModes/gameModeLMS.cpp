// Last player standing: the waiting countdown, the rounds, the eliminated
// players sitting a round out, and the respawn with the full arsenal.

#include "game/gameModes/gameModeLMS.h"

#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

// Runs elimination rounds as a small state machine driven by Tick on the authority: waiting, round
// active, round over and game over, told apart by three flags. One countdown serves the wait and
// both pauses. TickWaiting starts a round through StartRound, CheckRoundEnd looks for the last
// survivor, and EndRound begins a pause, after which RoundReset brings the eliminated back or the
// match finishes. m_bRoundActive stays true through the pause between rounds, and m_bInRound
// records who is to be let in when it ends.
qelGameLocal& Game() { return *qelGame::cLocal; }

void PushToAll(const qelPacketBuffer& message) {
    if (g_pNetwork->IsServer()) g_pNetwork->PushCommand(message);
}

// A player without a puppet counts as dead, even while its state says it is in the level.
bool Alive(const qelPlayer& player) {
    const qelPuppet* puppet = player.Puppet();
    return player.m_state == PLAYER_INLEVEL && puppet && !(puppet->PlayerFlags & PF_DEAD);
}

}  // namespace

void qelGameModeLMS::Init() {
    InitNetworkMode("Last Sorvan Standing");
    // The first frame carries nothing; the rounds won travel last.
    m_frames.Empty();
    m_emptyFrame.ResetNodeFrames();
    // The list holds pointers to members of this object, so the mode must stay in place while the
    // frames are in use.
    m_frames.Push(&m_emptyFrame);
    m_frames.Push(&m_fragFrame);
    m_frames.Push(&m_deathFrame);
    AddScoreColumnFrame(m_roundFrame, SCORE_POINTS);
}

void qelGameModeLMS::NewGame() {
    // Calls qelGameModeNetwork directly, so anything added to a qelGameModeDM version of this
    // method would not run in this mode.
    qelGameModeNetwork::NewGame();
    m_countdown = WAIT_TICKS;
}

void qelGameModeLMS::PreNewMap() {
    qelGameModeNetwork::PreNewMap();
    for (bool& inRound : m_bInRound) inRound = false;
    m_countdown = WAIT_TICKS;
    m_bRoundActive = false;
    m_bGameOver = false;
    m_bRoundOver = false;
}

void qelGameModeLMS::Tick() {
    qelGameModeNetwork::Tick();
    if (!g_pNetwork->IsAuthority()) return;
    // Tested before m_bRoundOver, because the end of a match sets both flags; in the other order a
    // won match would go on to another round.
    if (m_bGameOver) {
        if (--m_countdown <= 0) FinishMatch();
    } else if (m_bRoundOver) {
        if (--m_countdown > 0) return;
        // Must be false before RoundReset, which lets players in through SetPlayerInPlay; that
        // method only marks them while a round is active.
        m_bRoundActive = false;
        m_bRoundOver = false;
        RoundReset();
        AnnounceToAll("Beginning next round...", NEXT_ROUND_TICKS);
        PushToAll(qelNetProtocol::Send::HudMessage(qelStr("Beginning next round..."), NEXT_ROUND_TICKS));
    } else if (m_bRoundActive) {
        // Checked on each tick as well as after kills, so a round also ends when a player leaves
        // or dies without a killer.
        CheckRoundEnd();
    } else {
        TickWaiting();
    }
}

// A round needs two players; the wait starts over whenever fewer play.
void qelGameModeLMS::TickWaiting() {
    int32 playing = 0;
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        if (Game().GetPlayer(id)->m_state == PLAYER_INLEVEL) playing++;
    }
    if (playing < 2) {
        // The wait is not saved up: if the second player leaves at 10 ticks to go, the next pair
        // waits the full 900 again.
        m_countdown = WAIT_TICKS;
        return;
    }
    // Counting from 900, the 900th tick in a row with two players brings this to 0 and starts the
    // round.
    if (--m_countdown > 0) return;
    m_bRoundActive = true;
    StartRound();
    AnnounceToAll("New round", NEW_ROUND_TICKS);
    PushToAll(qelNetProtocol::Send::HudMessage(qelStr("New round"), NEW_ROUND_TICKS));
    PushToAll(qelNetProtocol::Send::RoundStart());
}

void qelGameModeLMS::StartRound() {
    if (!g_pNetwork->IsAuthority()) return;
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        if (Game().GetPlayer(id)->m_state != PLAYER_INLEVEL) continue;
        // The living are respawned too, so health and ammunition used up during the wait do not
        // carry into the round. The index that comes back is sent on, so that the peers learn the
        // chosen start.
        const int32 index = RespawnPlayer(id, -1);
        PushToAll(qelNetProtocol::Send::RespawnPlayer(static_cast<uint8>(id), index));
    }
}

void qelGameModeLMS::CheckRoundEnd() {
    // Both Tick and PlayerKilled come here. EndRound sets m_bRoundOver, so a second call for the
    // same round stops at this test and the winner gets one point only.
    if (!g_pNetwork->IsAuthority() || !m_bRoundActive || m_bRoundOver || m_bGameOver) return;
    int32 survivors = 0;
    int32 survivor = -1;
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        if (!Alive(*Game().GetPlayer(id))) continue;
        survivors++;
        survivor = id;
    }
    if (survivors == 0) {
        EndRound(-1);
    } else if (survivors == 1) {
        // With a point limit of 5, the win that takes a score from 4 to 5 ends the match. The flag
        // is set before EndRound, which takes the length of the pause, the text and the display
        // time from it.
        if (++m_scores[survivor][SCORE_POINTS] >= m_pointLimit) m_bGameOver = true;
        EndRound(survivor);
    }
}

void qelGameModeLMS::EndRound(int32 winnerID) {
    const int32 seconds = m_bGameOver ? MATCH_PAUSE_SECONDS : ROUND_PAUSE_SECONDS;
    BeginIntermission(static_cast<float>(seconds));
    qelStr text("Draw game");
    if (winnerID >= 0) {
        text = qelStr::Format(m_bGameOver ? "%s claims victory" : "%s wins the round", PlayerName(winnerID));
    }
    const int32 ticks = m_bGameOver ? WINNER_TICKS : ROUND_WINNER_TICKS;
    AnnounceToAll(text.c_str(), ticks);
    PushToAll(qelNetProtocol::Send::HudMessage(text, ticks));
    PushToAll(qelNetProtocol::Send::BeginIntermission(seconds));
}

void qelGameModeLMS::BeginIntermission(float seconds) {
    m_bRoundOver = true;
    m_countdown = IntermissionTicks(seconds);
    // Worked out from the whole ticks of the countdown rather than from seconds, so the two agree
    // after rounding.
    m_intermission = static_cast<float>(m_countdown) / static_cast<float>(TICKS_PER_SECOND);
    // The slowdown to speed 0 is given about half the ticks of the pause: for 5 seconds, 5 times
    // half of TICKS_PER_SECOND. A pause of 0 seconds would give 0, so the rate is held at 1 or
    // more.
    const float rate = seconds * static_cast<float>(TICKS_PER_SECOND / 2);
    Game().SetGameSpeed(0.0f, rate >= 1.0f ? rate : 1.0f);
}

void qelGameModeLMS::RoundReset() {
    m_bRoundOver = false;
    m_countdown = WAIT_TICKS;
    m_intermission = -1.0f;
    Game().SetGameSpeed(1.0f, RESUME_RATE);
    if (!g_pNetwork->IsAuthority()) return;
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        const qelPlayer* player = Game().GetPlayer(id);
        // Only players who sat out and are marked for the next round are let in; those still in
        // the level are respawned later by StartRound.
        if (g_pNetwork->IsPlayerConnected(id) && player->m_state == PLAYER_OUTOFPLAY && m_bInRound[id]) {
            SetPlayerInPlay(id);
        }
    }
    PushToAll(qelNetProtocol::Send::RoundReset());
}

// The dead drop nothing, and every kill may end the round.
void qelGameModeLMS::PlayerKilled(int32 playerID, const qelDamageInfo* damage) {
    const qelActor* source = damage ? damage->source : nullptr;
    // Also covers a null damage, so damage->extra can be read below. Such a death scores nothing
    // here, and the next tick finds out whether it ended the round.
    if (!source || !source->IsKindOf(qelPuppet::s_runtimeClass)) return;
    const qelPlayer* killer = static_cast<const qelPuppet*>(source)->m_pPlayer;
    ScoreKill(playerID, killer ? killer->m_id : -1, damage->extra);
    CheckRoundEnd();
}

void qelGameModeLMS::ScoreKill(int32 victimID, int32 killerID, int32 means) {
    // Scores freeze once the match is won, but a kill during the pause between rounds still
    // reaches the base class.
    if (m_bGameOver) return;
    qelGameModeDM::ScoreKill(victimID, killerID, means);
}

void qelGameModeLMS::MarkInRound(int32 playerID, bool inRound) {
    const qelPlayer* player = CheckedPlayer(playerID, "MarkInRound");
    if (!player) return;
    m_bInRound[playerID] = inRound;
    if (!g_pNetwork->IsServer()) return;
    // Goes to the player's own node only. Despite the message's name, 1 means the player is in the
    // round and 0 that it is out.
    g_pNetwork->PushCommandToNode(player->m_netNode,
                                  qelNetProtocol::Send::PlayerEliminated(static_cast<uint8>(playerID), inRound ? 1 : 0));
}

// Outside a round the newcomer plays at once and the next round takes it.
void qelGameModeLMS::PlayerJoined(int32 playerID) {
    qelGameModeDM::PlayerJoined(playerID);
    if (!g_pNetwork->IsAuthority() || !m_bRoundActive || !CheckedPlayer(playerID, "PlayerJoined")) return;
    SetPlayerOutOfPlay(playerID);
    // Has to follow SetPlayerOutOfPlay, which sets the mark to false; without this line RoundReset
    // would pass the newcomer over.
    MarkInRound(playerID, true);
}

void qelGameModeLMS::SetupPlayer(int32 playerID, int32 mapID) {
    qelGameModeDM::SetupPlayer(playerID, mapID);
    if (!CheckedPlayer(playerID, "SetupPlayer")) return;
    if (g_pNetwork->IsPlayerConnected(playerID)) {
        // Set here without a message, whereas the other branch also tells the player's node.
        m_bInRound[playerID] = true;
    } else {
        MarkInRound(playerID, false);
    }
}

void qelGameModeLMS::SetPlayerOutOfPlay(int32 playerID) {
    const qelPlayer* player = CheckedPlayer(playerID, "SetPlayerOutOfPlay");
    // A player already out of play keeps its mark, so a repeated call does not cost it the next
    // round.
    if (!player || player->m_state == PLAYER_OUTOFPLAY) return;
    qelGameModeDM::SetPlayerOutOfPlay(playerID);
    MarkInRound(playerID, false);
}

// During a round a player only waits for the next one.
void qelGameModeLMS::SetPlayerInPlay(int32 playerID) {
    const qelPlayer* player = CheckedPlayer(playerID, "SetPlayerInPlay");
    if (!player) return;
    MarkInRound(playerID, true);
    if (!m_bRoundActive && player->m_state == PLAYER_OUTOFPLAY) qelGameModeDM::SetPlayerInPlay(playerID);
}

// The dead of a round watch until it ends; between rounds they come back.
void qelGameModeLMS::CheckDeadPlayer(int32 playerID) {
    if (Game().m_pendingGameState != GAMESTATE_NONE || Game().GameState() != GS_LEVEL) return;
    qelPlayer* player = CheckedPlayer(playerID, "CheckDeadPlayer");
    const qelPuppet* puppet = player ? player->Puppet() : nullptr;
    if (!puppet || player->m_state != PLAYER_INLEVEL || !(puppet->PlayerFlags & PF_DEAD)) return;
    // The delay must be exceeded, not just reached, before the dead player is dealt with.
    if (puppet->gameTicks - puppet->deathTick <= RESPAWN_DELAY_TICKS) return;
    if (!m_bRoundActive) {
        RespawnAndBroadcast(playerID);
    } else if (g_pNetwork->IsAuthority()) {
        // Also applies in the pause after a round, when m_bRoundActive is still true. The mark is
        // restored afterwards, so elimination lasts for this round only.
        SetPlayerOutOfPlay(playerID);
        MarkInRound(playerID, true);
    }
}

int32 qelGameModeLMS::RespawnPlayer(int32 playerID, int32 startIndex) {
    const int32 index = RespawnCommon(playerID, startIndex, false);
    qelPlayer* player = CheckedPlayer(playerID, "RespawnPlayer");
    if (!player) return index;
    qelPuppet* puppet = player->Puppet();
    // A puppet whose weapons are locked gets no arsenal; with no puppet at all the weapons still
    // go to the player's record.
    if (!puppet || !(puppet->PlayerFlags & PF_WEAPONLOCKED)) {
        GiveArsenal(*player);
        player->SelectBestWeapon();
    }
    // Set after RespawnCommon so that 250 is the value that stands, in the player's record and on
    // the puppet alike.
    player->m_health = RESPAWN_HEALTH;
    if (puppet) puppet->Health = RESPAWN_HEALTH;
    return index;
}

void qelGameModeLMS::GiveArsenal(qelPlayer& player) {
    for (int32 weapon : ARSENAL) {
        // A weapon that is not defined is skipped and the rest are still given, each with the most
        // ammunition this player may hold for it.
        if (WeaponDefined(weapon, "qelGameModeLMS::RespawnPlayer")) player.GiveWeapon(weapon, AmmoMaximum(player, weapon));
    }
}
