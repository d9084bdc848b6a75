// Team deathmatch: red against blue. The host gives every player a team at
// its first respawn, keeps the teams even when balancing is on and moves a
// player who asks for the other team.

#include <cstdlib>

#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

// Keeps one score per team beside the deathmatch scoring of the base class and decides the winner
// from those two scores. Teams are settled on the authority, in RespawnPlayer or ChangeTeam, and a
// server sends each decision out with SetTeam. A client's ChangeTeam only forwards the wish to the
// host. CountTeams supplies the numbers for both assignment and balancing, and team numbers index
// two-element arrays, so IsTeam has to pass before such an access.
qelGameLocal& Game() { return *qelGame::cLocal; }

constexpr qelColor4b REFUSAL_COLOR = {255, 0, 0, 255};
constexpr qelColor4b TEAM_CHANGE_COLOR = {255, 255, 0, 255};
constexpr const char* UNBALANCED_TEXT = "You cannot unbalance teams while sv_forcebalanceteams is 1";

const qelHighlightColor TEAM_COLORS[2] = {{qelVec3(255.0f, 20.0f, 20.0f)}, {qelVec3(20.0f, 20.0f, 255.0f)}};

bool IsTeam(int32 team) { return team == qelGameModeTDM::TEAM_RED || team == qelGameModeTDM::TEAM_BLUE; }

}  // namespace

void qelGameModeTDM::Init() {
    qelGameModeDM::Init();
    m_title = "Team Sor Match";
    // The frame takes the addresses of the two scores, so these members must stay in place as long
    // as the frame is used.
    m_teamFrame.ResetNodeFrames();
    m_teamFrame.AddVarInt(&m_redScore);
    m_teamFrame.AddVarInt(&m_blueScore);
    m_frames.Push(&m_teamFrame);
}

void qelGameModeTDM::PreNewMap() {
    qelGameModeDM::PreNewMap();
    m_redScore = 0;
    m_blueScore = 0;
}

// Null stands for no team, which lets CountKill skip the score without a separate check.
int32* qelGameModeTDM::TeamScore(int32 team) {
    if (team == TEAM_RED) return &m_redScore;
    if (team == TEAM_BLUE) return &m_blueScore;
    return nullptr;
}

// Red is tested first, so with a limit of 20 and a score of 20 to 20 red is returned. -1 means
// that no team has reached the limit.
int32 qelGameModeTDM::FragLimitWinner() {
    if (m_redScore >= m_fragLimit) return TEAM_RED;
    if (m_blueScore >= m_fragLimit) return TEAM_BLUE;
    return -1;
}

int32 qelGameModeTDM::TimeLimitWinner() {
    if (m_redScore == m_blueScore) return -1;
    return m_redScore > m_blueScore ? TEAM_RED : TEAM_BLUE;
}

qelStr qelGameModeTDM::WinnerText(int32 team) {
    if (team == TEAM_RED) return qelStr("Red Team claims victory");
    if (team == TEAM_BLUE) return qelStr("Blue Team claims victory");
    return qelStr("Draw game");
}

// A player whose team is none (or garbage) scores for no team.
void qelGameModeTDM::CountKill(int32 victimID, int32 killerID) {
    qelGameModeDM::CountKill(victimID, killerID);
    if (killerID == victimID) {
        // Killing oneself costs the team a point, and the score may go below zero.
        if (int32* score = TeamScore(Game().GetPlayer(victimID)->m_team)) (*score)--;
    } else if (int32* score = TeamScore(Game().GetPlayer(killerID)->m_team)) {
        (*score)++;
    }
}

// Counts only players who are in the level and have a team. An exceptID of -1 leaves nobody out.
void qelGameModeTDM::CountTeams(int32 counts[2], int32 exceptID) {
    counts[TEAM_RED] = counts[TEAM_BLUE] = 0;
    for (int32 id = 0; id < SCORE_ROWS; id++) {
        const qelPlayer* player = Game().GetPlayer(id);
        if (id == exceptID || !player || player->m_state != PLAYER_INLEVEL || !IsTeam(player->m_team)) continue;
        counts[player->m_team]++;
    }
}

void qelGameModeTDM::AssignTeam(int32 playerID) {
    qelPlayer* player = CheckedPlayer(playerID, "AssignTeam");
    if (!player) return;
    int32 counts[2];
    CountTeams(counts, -1);
    // The random team stands only on equal counts; otherwise the smaller team replaces it. With 3
    // red and 2 blue the player goes to blue.
    int32 team = qelMath::RandByte() & 1;
    if (counts[TEAM_BLUE] < counts[TEAM_RED]) team = TEAM_BLUE;
    if (counts[TEAM_RED] < counts[TEAM_BLUE]) team = TEAM_RED;
    player->m_team = team;
    if (g_pNetwork->IsServer()) g_pNetwork->PushCommand(qelNetProtocol::Send::SetTeam(static_cast<uint8>(playerID), team));
}

void qelGameModeTDM::BalanceTeams(int32 playerID) {
    int32 counts[2];
    CountTeams(counts, -1);
    // A difference of one is accepted, since an odd number of players cannot do better: 3 to 2
    // stays, 3 to 1 reassigns. The respawning player is included in the counts.
    if (std::abs(counts[TEAM_RED] - counts[TEAM_BLUE]) > 1) AssignTeam(playerID);
}

int32 qelGameModeTDM::RespawnPlayer(int32 playerID, int32 startIndex) {
    qelPlayer* player = CheckedPlayer(playerID, "RespawnPlayer");
    if (!player) return -1;
    // Set before the teams are counted, because CountTeams passes over players who are not in the
    // level.
    player->m_state = PLAYER_INLEVEL;
    if (g_pNetwork->IsAuthority()) {
        if (!IsTeam(player->m_team)) {
            AssignTeam(playerID);
        } else if (sv_forcebalanceteams.GetBool()) {
            BalanceTeams(playerID);
        }
    }
    const int32 index = qelGameModeDM::RespawnPlayer(playerID, startIndex);
    // Comes after the base respawn because the highlight goes on the player's puppet.
    ShowTeam(*player);
    return index;
}

void qelGameModeTDM::ShowTeam(const qelPlayer& player) {
    qelPuppet* puppet = player.Puppet();
    if (!puppet) return;
    if (!IsTeam(player.m_team)) {
        // Removes a highlight left from an earlier team.
        puppet->ClearHighlight();
        return;
    }
    const qelHighlightColor* color = &TEAM_COLORS[player.m_team];
    puppet->SetHighlight(qelActorHighlight::MODE_FILL_AND_OUTLINE, color, color, TEAM_EFFECT);
}

void qelGameModeTDM::ChangeTeam(int32 playerID, int32 team) {
    if (playerID < 0 || playerID >= SCORE_ROWS || !IsTeam(team)) return;
    if (g_pNetwork->IsClient()) {
        if (Game().IsLocalPlayerID(playerID)) {
            g_pNetwork->PushCommandToNode(static_cast<int32>(g_pNetwork->hostNode),
                                          qelNetProtocol::Send::TeamChangeRequest(static_cast<uint8>(playerID), team));
        }
        return;
    }
    if (sv_forcebalanceteams.GetBool()) {
        int32 counts[2];
        // The player is left out and then added to the wanted team, which gives the counts after
        // the move. At 2 to 2, a red player asking for blue gives 1 to 3 and is refused; at 3 red
        // to 2 blue the same wish gives 2 to 3 and passes.
        CountTeams(counts, playerID);
        counts[team]++;
        if (std::abs(counts[TEAM_RED] - counts[TEAM_BLUE]) >= 2) {
            RefuseTeamChange(playerID, UNBALANCED_TEXT);
            return;
        }
    }
    qelPlayer* player = Game().GetPlayer(playerID);
    const qelStr text(qelStr::Format("%s changed to team %s", player->m_name.c_str(), team == TEAM_RED ? "red" : "blue"));
    player->m_team = team;
    Game().Printf(TEAM_CHANGE_COLOR, "%s\n", text.c_str());
    if (g_pNetwork->IsServer()) {
        g_pNetwork->PushCommand(qelNetProtocol::Send::SetTeam(static_cast<uint8>(playerID), team));
        g_pNetwork->PushCommand(qelNetProtocol::Send::PrintMessage(TEAM_CHANGE_COLOR, text));
    }
    // The respawn comes last, when the new team is already stored and sent.
    RespawnAndBroadcast(playerID);
}

void qelGameModeTDM::RefuseTeamChange(int32 playerID, const char* text) {
    if (Game().IsLocalPlayerID(playerID)) {
        Game().Printf(REFUSAL_COLOR, "%s\n", text);
        return;
    }
    const int32 node = Game().GetPlayer(playerID)->m_netNode;
    // A player without a valid node gets no message.
    if (node >= 0 && node < MAX_NETNODES) {
        g_pNetwork->PushCommandToNode(node, qelNetProtocol::Send::PrintMessage(REFUSAL_COLOR, qelStr(text)));
    }
}
