/*
 * Describes the title and in-game menus as constant tables and supplies the actions behind their
 * rows. A row either names a page class, which the base class opens when the row is chosen, or has
 * a callback from the MenuItem functions. The in-game table is picked from the game mode and
 * network role each time the menu is built. Actions that leave the game go through a confirmation
 * whose callback does the work. The options and extras rows share a pair of page sets that
 * remember which page to reopen.
 */
#include "game/menu/uiMainMenus.h"

#include "game/cinema/cinemaPlayer.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiPromptMenus.h"
#include "network/network.h"
#include "system/music.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelUIMainMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIInGameMenuInstance, qelUIMenuInstance);

namespace {

constexpr float TITLE_SCALE = 1.3f;
constexpr float WIDTH_FRACTION = 0.5f;
constexpr const char* CREDITS_CINEMA = "cinemas/End Credits.txt";

// The last number of each entry is its row. The numbers run from 0 without gaps, and a row moved
// within the table needs its number changed too. Rows with a null target depend wholly on their
// callback.
const qelUIMenuItem MAIN_ITEMS[] = {
    {"$mainmenu_newgame", "qelUIDifficultyMenuInstance", 0, 0, nullptr},
    {"$mainmenu_multiplayer", "qelUIMultiplayerLobbySearchMenuInstance", 0, 1, nullptr},
    {"$mainmenu_loadgame", "qelUILoadMenuInstance", 0, 2, nullptr},
    {"$mainmenu_options", nullptr, 0, 3, MenuItem_Options},
    {"$mainmenu_language", "qelUILanguageMenuInstance", 0, 4, nullptr},
    {"$mainmenu_extras", nullptr, 0, 5, MenuItem_Extras},
    {"What's New", "qelUIChangeLogMenuInstance", 0, 6, nullptr},
    {"$mainmenu_credits", nullptr, 0, 7, MenuItem_Credits},
    {"$mainmenu_quit", nullptr, 0, 8, MenuItem_QuitToDesktop},
};

// The only in-game table with load, save, mission and inventory rows. Quit uses
// MenuItem_QuitFromGame rather than the title menu's version, because menus over a running game
// are closed before shutdown.
const qelUIMenuItem SINGLE_PLAYER_ITEMS[] = {
    {"$maingame_resume", nullptr, 0, 0, MenuItem_Resume},
    {"$mainmenu_loadgame", "qelUILoadMenuInstance", 0, 1, nullptr},
    {"$maingame_save", "qelUISaveMenuInstance", 0, 2, nullptr},
    {"$maingame_mission", "qelUIMissionStatusInstance", 0, 3, nullptr},
    {"$maingame_inventory", "qelUIInventoryInstance", 0, 4, nullptr},
    {"$mainmenu_options", nullptr, 0, 5, MenuItem_Options},
    {"$mainmenu_language", "qelUILanguageMenuInstance", 0, 6, nullptr},
    {"$mainmenu_extras", nullptr, 0, 7, MenuItem_Extras},
    {"$maingame_exit", nullptr, 0, 8, MenuItem_ExitToTitle},
    {"$mainmenu_quit", nullptr, 0, 9, MenuItem_QuitFromGame},
};

// Settings and kick appear only here among the network tables, as they are the host's to use. A
// local network role gets this table as well.
const qelUIMenuItem HOST_ITEMS[] = {
    {"$maingame_resume", nullptr, 0, 0, MenuItem_Resume},
    {"$maingame_mpsettings", "qelUILobbyMenuInstance", 0, 1, nullptr},
    {"$maingame_mpkick", "qelUIPlayerKickInstance", 0, 2, nullptr},
    {"$maingame_mpchangeteam", "qelUIChangeTeamSelectInstance", 0, 3, nullptr},
    {"$maingame_mpinvite", nullptr, 0, 4, MenuItem_Invite},
    {"$mainmenu_options", nullptr, 0, 5, MenuItem_Options},
    {"$mainmenu_language", "qelUILanguageMenuInstance", 0, 6, nullptr},
    {"$maingame_exit", nullptr, 0, 7, MenuItem_ExitToTitle},
    {"$mainmenu_quit", nullptr, 0, 8, MenuItem_QuitFromGame},
};

const qelUIMenuItem CLIENT_ITEMS[] = {
    {"$maingame_resume", nullptr, 0, 0, MenuItem_Resume},
    {"$maingame_mpchangeteam", "qelUIChangeTeamSelectInstance", 0, 1, nullptr},
    {"$maingame_mpinvite", nullptr, 0, 2, MenuItem_Invite},
    {"$mainmenu_options", nullptr, 0, 3, MenuItem_Options},
    {"$mainmenu_language", "qelUILanguageMenuInstance", 0, 4, nullptr},
    {"$maingame_exit", nullptr, 0, 5, MenuItem_ExitToTitle},
    {"$mainmenu_quit", nullptr, 0, 6, MenuItem_QuitFromGame},
};

// The first entry is also the fallback page of OpenLastPage, so it must have a target.
const qelUIMenuItem OPTIONS_NAV_ITEMS[] = {
    {"$options_nav_input", "qelUIOptionInputMenuInstance", 0, 0, nullptr},
    {"$options_nav_bindings", "qelUIOptionBindingMenuInstance", 0, 1, nullptr},
    {"$options_nav_gameplay", "qelUIOptionGameplayMenuInstance", 0, 2, nullptr},
    {"$options_nav_graphics", "qelUIOptionGraphicsMenuInstance", 0, 3, nullptr},
    {"$options_nav_video", "qelUIOptionVideoMenuInstance", 0, 4, nullptr},
    {"$options_nav_audio", "qelUIOptionAudioMenuInstance", 0, 5, nullptr},
    {"$options_nav_multi", "qelUIOptionMultiplayerMenuInstance", 0, 6, nullptr},
    {"$options_nav_cheat1", "qelUIOptionEnterCheatMenuInstance", 0, 7, nullptr},
    {"$options_nav_cheat2", "qelUIOptionCheatsMenuInstance", 0, 8, nullptr},
};

const qelUIMenuItem EXTRAS_NAV_ITEMS[] = {
    {"$extras_nav_gallery", "qelUIExtrasGalleryMenuInstance", 0, 0, nullptr},
};

// UIList_Build is given the number of hints as a literal, 1 for this table and 2 for the next, so
// a hint added here needs that number raised in the matching Build.
const char* const MAIN_HINTS[][2] = {{"*menu_select", "$word_select"}};
const char* const IN_GAME_HINTS[][2] = {{"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}};

// The array length is deduced from the argument, so the row counts follow the tables by
// themselves. A plain pointer does not compile here, which prevents a wrong count.
template <int32 N>
constexpr int32 Count(const qelUIMenuItem (&)[N]) {
    return N;
}

// For the title menu, where shutdown follows the confirmation directly; CloseAndQuit is the form
// used from a running game.
void Quit() { g_pSystem->Shutdown(); }

void CloseAndQuit() {
    g_pMenuManager->CloseAll();
    g_pSystem->Shutdown();
}

void CloseAndReturnToTitle() {
    // The menus go first, so none of them is still open when the game is left.
    g_pMenuManager->CloseAll();
    qelGame::cLocal->ReturnToTitle();
}

void OpenLastPage(const qelUIOptionPageSet& set) {
    // A page set with no recorded page opens its first entry. For the options that is the input
    // page, and for the extras the gallery.
    g_pMenuManager->Open(set.lastPage.Length() > 0 ? set.lastPage.c_str() : set.items[0].target);
}

}  // namespace

// The initialisers follow the field order of qelUIOptionPageSet: title, last page, items, count.
// OpenLastPage relies on items being filled, since it reads items[0] without looking at count.
qelUIOptionPageSet g_optionsPageSet = {"$options_title", "", OPTIONS_NAV_ITEMS, Count(OPTIONS_NAV_ITEMS)};
qelUIOptionPageSet g_extrasPageSet = {"$extras_title", "", EXTRAS_NAV_ITEMS, Count(EXTRAS_NAV_ITEMS)};

void qelUIMainMenuInstance::Build() {
    // Kept in a local so that the pointer in the list description stays valid during the
    // UIList_Build call.
    const qelStr title = UI_Localized("$mainmenu_title");
    UIList_Build(this, {title.c_str(), TITLE_SCALE, MAIN_ITEMS, Count(MAIN_ITEMS), MAIN_HINTS, 1, WIDTH_FRACTION, 0});
}

const qelUIMenuItem* UI_InGameItems(int32* count) {
    // Single player is settled before the network is looked at, so g_pNetwork is not touched in
    // that case. The game must exist, and outside single player the network object too, as neither
    // is tested. The count pointer must not be null.
    if (qelGame::cLocal->m_gameMode == GM_SINGLEPLAYER) {
        *count = Count(SINGLE_PLAYER_ITEMS);
        return SINGLE_PLAYER_ITEMS;
    }
    const netRole_t role = g_pNetwork->GetRole();
    // Any role other than local or host falls through to the client rows.
    if (role == NETROLE_LOCAL || role == NETROLE_HOST) {
        *count = Count(HOST_ITEMS);
        return HOST_ITEMS;
    }
    *count = Count(CLIENT_ITEMS);
    return CLIENT_ITEMS;
}

void qelUIInGameMenuInstance::Build() {
    int32 count = 0;
    const qelUIMenuItem* items = UI_InGameItems(&count);
    // Only a mode that pauses while the menu is open may say so: a network
    // match and its clock go on behind the menu.
    const qelGameMode* mode = qelGame::cLocal->m_pGameModeObject.Get();
    // Without a game mode the menu counts as not pausing and takes the multiplayer title.
    const bool pauses = mode && mode->Pausable();
    const qelStr title = UI_Localized(pauses ? "$maingame_title" : "$maingame_mptitle");
    UIList_Build(this, {title.c_str(), TITLE_SCALE, items, count, IN_GAME_HINTS, 2, WIDTH_FRACTION, 0});
}

void qelUIInGameMenuInstance::OnClose() { UI_ResumePausedGame(); }

void UI_ResumePausedGame() {
    // Usable when no game or mode exists, in which case it does nothing.
    qelGameMode* mode = qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr;
    // A mode that cannot pause is left alone, so closing the menu during a network match touches
    // neither the music nor the pause flag.
    if (!mode || !mode->Pausable()) return;
    g_pMusic->Resume();
    qelGame::cLocal->m_bPaused = 0;
}

void MenuItem_Options(qelUIMenuInstance* menu) { OpenLastPage(g_optionsPageSet); }

void MenuItem_Extras(qelUIMenuInstance* menu) { OpenLastPage(g_extrasPageSet); }

void MenuItem_Credits(qelUIMenuInstance* menu) {
    // Closing the menus from inside a row's callback is possible because Select holds a reference
    // to the menu until the callback returns. The menus are gone before the cinema starts.
    g_pMenuManager->CloseAll();
    g_pCinemaPlayer->StartCinema(CREDITS_CINEMA);
}

void MenuItem_QuitToDesktop(qelUIMenuInstance* menu) { g_pMenuManager->ConfirmCallbacks("$maingame_promptq", Quit, nullptr); }

// Does not clear the pause by itself; that work sits in qelUIInGameMenuInstance::OnClose.
void MenuItem_Resume(qelUIMenuInstance* menu) { g_pMenuManager->CloseAll(); }

void MenuItem_ExitToTitle(qelUIMenuInstance* menu) {
    // Only the host role gets the multiplayer question. A local role gets the other one, although
    // UI_InGameItems shows it the host's rows.
    const char* text = g_pNetwork->GetRole() == NETROLE_HOST ? "$maingame_promptmp" : "$maingame_promptsp";
    g_pMenuManager->ConfirmCallbacks(text, CloseAndReturnToTitle, nullptr);
}

void MenuItem_QuitFromGame(qelUIMenuInstance* menu) {
    // Asks the same question as MenuItem_QuitToDesktop and differs only in the callback, which
    // closes the menus before shutdown.
    g_pMenuManager->ConfirmCallbacks("$maingame_promptq", CloseAndQuit, nullptr);
}

void MenuItem_Invite(qelUIMenuInstance* menu) { g_pNetwork->InvitePlayer(); }
