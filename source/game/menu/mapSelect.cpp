/*
 * Opens the debug level chooser and starts the level picked in it. The ui_mapselect command runs
 * MapSelect_Open, which refuses when cheats are not allowed or a network game is on, then builds
 * the window and fills its list. The list shows names without the levels/ prefix, and the Load
 * button's handler puts the prefix back before it asks for the map change. The handler receives
 * the list and the window as bound event arguments, so nothing is kept between calls.
 */
#include "game/menu/mapSelect.h"

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/pakFile.h"
#include "game/cheats/cheatManager.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "network/network.h"
#include "system/system.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiUtils.h"

namespace {

constexpr const char* LEVELS_PREFIX = "levels/";
constexpr uint32 WINDOW_FLAGS = 0x1800;
constexpr uint32 LIST_FLAGS = 0x70;
constexpr uint32 LOAD_FLAGS = 0x10;

void LoadChosenLevel(const qelTkEvent& event) {
    auto* list = static_cast<qelTkTlist*>(event.Ptr(1));
    auto* window = static_cast<qelTkWindow*>(event.Ptr(2));
    const qelTkTlistItem* item = list->SelectedItem();
    // With nothing selected the window stays open.
    if (!item) return;
    // The list goes with the window: the name is taken first.
    char path[qelTkTlistItem::MAX_TEXT + 16];
    snprintf(path, sizeof(path), "%s%s", LEVELS_PREFIX, item->text);
    window->Events().Post(nullptr, "window-close");
    g_pCheatManager->NotifyCheatsEnabled();
    qelGame::cLocal->m_gameMode = GM_SINGLEPLAYER;
    qelGame::cLocal->m_bNewGamePending = 1;
    qelGame::cLocal->ChangeMap(path);
}

void FillLevelList(qelTkTlist& list) {
    list.Add(LEVELS_PREFIX, 0);
    qelArray<qelStr> names;
    g_pPakFile->GetFileList(names, LEVELS_PREFIX, 1);
    const size_t prefix = strlen(LEVELS_PREFIX);
    for (uint32 i = 0; i < names.Length(); i++) {
        const char* name = names[i].c_str();
        // "levels/e1m1.map" loses its first 7 characters and shows as "e1m1.map". A name shorter
        // than the prefix is cut by its own length, so the pointer stops at the terminator and not
        // beyond it.
        const size_t cut = strlen(name) < prefix ? strlen(name) : prefix;
        // Names are text, never formats: a '%' in a file name shows as it is.
        list.Add(name + cut, 1);
    }
}

void UI_MapSelect_f() {
    MapSelect_Open();
}

qelCommand s_mapSelectCommand("ui_mapselect", UI_MapSelect_f);

}  // namespace

qelTkWindow* MapSelect_Open() {
    if (!qelGame::cLocal->m_pGameModeObject->CheatsAllowed()) {
        g_pSystem->Warning("Cannot bring up the map selector at this time!\n");
        return nullptr;
    }
    if (g_pNetwork->IsNetworkGame()) {
        g_pSystem->Warning("Cannot change the map with debug commands while in a netgame!\n");
        return nullptr;
    }
    // Unlike the two refusals above, this one and a failed window creation return null without a
    // message.
    if (!UI_IsActive()) return nullptr;
    UI_SetPadPointer(true);
    qelTkWindow* window = qelTkWindow::New(qelTkGetDriver(), WINDOW_FLAGS);
    if (!window) return nullptr;
    const qelUIRect r = UI_CenteredRect(MAPSELECT_WIDTH, MAPSELECT_HEIGHT);
    window->SetGeometry(r.x, r.y, r.w, r.h);
    UI_ClampWindowPosition(window);
    window->SetCaption("%s", MAPSELECT_CAPTION);
    qelTkTlist* list = qelTkTlist::New(window, LIST_FLAGS);
    FillLevelList(*list);
    qelTkButton* load = qelTkButton::New(window, LOAD_FLAGS, "Load");
    load->Events().Add("button-pushed", [](const qelTkEvent& event) {
        // A press reports 1, the release inside 0: the level loads once, at the release.
        if (event.Int(3) == 0) LoadChosenLevel(event);
    }, "%p %p", list, window);
    window->ShowWindow();
    list->Focus();
    return window;
}
