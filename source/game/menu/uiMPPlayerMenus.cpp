/*
 * Fills file-level tables of players just before a list page is drawn, then uses the chosen row's
 * index to find the player again. For each list the names, the ids or addresses and the menu items
 * run in parallel, so row i means the same player in all of them. The kick path keeps the row
 * while a question is open, because the confirming callback receives no arguments. The team path
 * keeps a player id instead, which the red and blue rows then pass to the game mode. The tables
 * are rebuilt by each Build and must stay in place while the rows that point into them exist.
 */
#include "game/menu/uiMPPlayerMenus.h"

#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiPromptMenus.h"
#include "game/player/player.h"
#include "network/network.h"

QEL_DEFINE_CLASS(qelUIPlayerKickInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIChangeTeamSelectInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIChangeTeamInstance, qelUIMenuInstance);

namespace {

constexpr float TITLE_SCALE = 1.3f;
constexpr float WIDTH_FRACTION = 0.5f;
constexpr int32 TEAM_RED = 0;
constexpr int32 TEAM_BLUE = 1;
// Looked up by class name, so it must stay equal to the name of the class defined above.
constexpr const char* TEAM_PAGE = "qelUIChangeTeamInstance";
constexpr const char* KICK_PROMPT = "Are you sure you wish to kick %s?\nThey will not be able to rejoin this game.";

const char* const HINTS[][2] = {{"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}};

void ShowList(qelUIMenuInstance* menu, const char* titleKey, const qelUIMenuItem* items, int32 count) {
    // The list gets a pointer into this local string, so the pointer is good only until this
    // function returns.
    const qelStr title = UI_Localized(titleKey);
    UIList_Build(menu, {title.c_str(), TITLE_SCALE, items, count, HINTS, 2, WIDTH_FRACTION, 0});
}

// Names come from players: the rows show them as written, never looked up
// as text keys.
void ShowNamesAsWritten(qelUIMenuInstance* menu, const qelStr* names, int32 count) {
    if (!menu->m_pWindow) return;
    for (int32 row = 0; row < count; row++) {
        qelTkWidget* item = menu->m_pNavigator->At(0, row);
        // A row the navigator does not hold is passed over, and the remaining names still go to
        // their own rows.
        if (!item) continue;
        // The label lies inside the row's box, so it is found by type; the callback returns false
        // once it has written the name.
        item->WalkWidgets([&](qelTkWidget& widget) {
            auto* label = dynamic_cast<QelLabel*>(&widget);
            if (label) QelLabelSetText(label, names[row].c_str());
            return label == nullptr;
        });
    }
}

// Gives -1 when nothing has been chosen, which the callers reject with their range checks.
int32 SelectedRow(const qelUIMenuInstance* menu) { return menu->m_pSelectedItem ? menu->m_pSelectedItem->row : -1; }

// ---- Kick ----

void KickItem(qelUIMenuInstance* menu);

// Static because AddItem binds the addresses of items to row events, and the item labels point
// into the name strings.
qelUIMenuItem s_kickItems[qelUIPlayerKickInstance::MAX_ROWS];
qelStr s_kickNames[qelUIPlayerKickInstance::MAX_ROWS];
netAddress_t s_kickAddresses[qelUIPlayerKickInstance::MAX_ROWS] = {};
int32 s_kickCount = 0;
// Carries the choice from KickItem to Kick across the confirmation.
int32 s_kickRow = -1;

bool RemotePlayer(int32 playerId) {
    // Reads qelGame::cLocal without a test; the loop in ListRemotePlayers checks it before each
    // call.
    return g_pNetwork && g_pNetwork->IsPlayerConnected(playerId) && !qelGame::cLocal->IsLocalPlayerID(playerId);
}

void ListRemotePlayers() {
    s_kickCount = 0;
    for (int32 p = 0; p < qelUIPlayerKickInstance::MAX_ROWS && qelGame::cLocal; p++) {
        if (!RemotePlayer(p)) continue;
        const qelPlayer* player = qelGame::cLocal->GetPlayer(p);
        // Rows are packed: if only players 2 and 5 are remote, they take rows 0 and 1, so a row
        // number is not a player id.
        const int32 i = s_kickCount++;
        s_kickNames[i] = player->m_name;
        // Stored with the row, so Kick needs no player lookup once the question is answered.
        s_kickAddresses[i] = g_pNetwork->GetNodeAddress(player->m_netNode);
    }
    for (int32 i = 0; i < qelUIPlayerKickInstance::MAX_ROWS; i++) {
        if (i >= s_kickCount) s_kickNames[i] = "";
        // The label pointer is taken after the name is set, since assigning a string can move its
        // text.
        s_kickItems[i] = {s_kickNames[i].c_str(), nullptr, 0, i, KickItem};
    }
}

void Kick() {
    // The row is checked against the array size before it is used as an index; the menus close
    // whether or not a kick was sent.
    if (s_kickRow >= 0 && s_kickRow < qelUIPlayerKickInstance::MAX_ROWS && g_pNetwork) {
        g_pNetwork->KickAndBan(s_kickAddresses[s_kickRow]);
    }
    g_pMenuManager->CloseAll();
}

// The name comes from another machine: it fills the question once and is
// never read as a format.
void KickItem(qelUIMenuInstance* menu) {
    s_kickRow = SelectedRow(menu);
    // Covers both the -1 of an empty selection and a row beyond the listed players; neither opens
    // the question.
    if (s_kickRow < 0 || s_kickRow >= s_kickCount) return;
    const qelStr question = qelStr::Format(KICK_PROMPT, s_kickNames[s_kickRow].c_str());
    g_pMenuManager->ConfirmCallbacks(question.c_str(), Kick, nullptr);
}

// ---- Teams ----

void PlayerItem(qelUIMenuInstance* menu);

qelUIMenuItem s_playerItems[qelUIChangeTeamSelectInstance::MAX_ROWS];
qelStr s_playerNames[qelUIChangeTeamSelectInstance::MAX_ROWS];
int32 s_playerIds[qelUIChangeTeamSelectInstance::MAX_ROWS] = {};
int32 s_playerCount = 0;
int32 s_chosenPlayer = 0;

void ListLocalPlayers() {
    s_playerCount = 0;
    qelGameLocal* game = qelGame::cLocal;
    for (int32 slot = 0; slot < qelUIChangeTeamSelectInstance::MAX_ROWS && game; slot++) {
        // A slot needs both an active player and a puppet to be listed. Slots 0 and 2 would fill
        // rows 0 and 1.
        if (!game->IsLocalPlayerActive(slot) || !game->GetLocalPuppet(slot)) continue;
        const int32 i = s_playerCount++;
        s_playerNames[i] = game->GetLocalPlayer(slot)->m_name;
        // The game mode wants the player id rather than the local slot, so the id is what gets
        // stored.
        s_playerIds[i] = game->GetLocalPlayerID(slot);
    }
    for (int32 i = 0; i < qelUIChangeTeamSelectInstance::MAX_ROWS; i++) {
        if (i >= s_playerCount) s_playerNames[i] = "";
        s_playerItems[i] = {s_playerNames[i].c_str(), nullptr, 0, i, PlayerItem};
    }
}

void PlayerItem(qelUIMenuInstance* menu) {
    const int32 row = SelectedRow(menu);
    if (row < 0 || row >= s_playerCount) return;
    // Set before the page opens, so the team page and UI_ChosenTeamPlayer already refer to the new
    // choice.
    s_chosenPlayer = s_playerIds[row];
    g_pMenuManager->Open(TEAM_PAGE);
}

void JoinTeam(int32 team) {
    // An id out of range, no game or no mode leaves the menus open; they close only after the
    // change has been passed on.
    if (s_chosenPlayer < 0 || s_chosenPlayer >= MAX_PLAYERS || !qelGame::cLocal) return;
    qelGameMode* mode = qelGame::cLocal->m_pGameModeObject.Get();
    if (!mode) return;
    mode->ChangeTeam(s_chosenPlayer, team);
    g_pMenuManager->CloseAll();
}
void RedTeam(qelUIMenuInstance*) { JoinTeam(TEAM_RED); }
void BlueTeam(qelUIMenuInstance*) { JoinTeam(TEAM_BLUE); }

const qelUIMenuItem TEAM_ITEMS[] = {
    {"$team_red", nullptr, 0, 0, RedTeam},
    {"$team_blue", nullptr, 0, 1, BlueTeam},
};

}  // namespace

int32 UI_ChosenTeamPlayer() { return s_chosenPlayer; }

void qelUIPlayerKickInstance::Build() {
    ListRemotePlayers();
    ShowList(this, "$maingame_mpkick", s_kickItems, s_kickCount);
    // Must follow ShowList, which creates the rows. AddItem passes labels through UI_Localized, so
    // a player named "$team_red" could otherwise appear as the translated team name.
    ShowNamesAsWritten(this, s_kickNames, s_kickCount);
}

// One player has nothing to choose: the red-or-blue page takes this page's
// place, so Back from it returns to the menu that opened this one.
void qelUIChangeTeamSelectInstance::Build() {
    ListLocalPlayers();
    if (s_playerCount == 1) {
        s_chosenPlayer = s_playerIds[0];
        g_pMenuManager->Open(TEAM_PAGE);
        // Returns before ShowList, so this page gets no rows of its own when the choice is already
        // made.
        return;
    }
    ShowList(this, "$maingame_mpchangeteam", s_playerItems, s_playerCount);
    ShowNamesAsWritten(this, s_playerNames, s_playerCount);
}

void qelUIChangeTeamInstance::Build() { ShowList(this, "$maingame_mpchangeteam", TEAM_ITEMS, 2); }
