/*
 * Builds the match settings page and starts or restarts the match from it. Build lays the window
 * out from top to bottom, and BuildSettings first fills the map and rotation lists, then hooks
 * them into the shared g_lobbyControls table before the controls are made from it. The lists live
 * in one static record, so the table rows must be detached before that record is freed, both at a
 * rebuild and in the destructor. Rotation files are turned into ";"-joined map names, and the
 * start entry's key and click handlers both end in Start.
 */
#include "game/menu/uiLobbyMenu.h"

#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiMultiplayerMenus.h"
#include "game/menu/uiOptionMenus.h"
#include "game/menu/uiOptionTables.h"
#include "network/network.h"
#include "social/socialLobby.h"
#include "system/fileSystem.h"
#include "system/system.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetHotBox.h"

QEL_DEFINE_CLASS(qelUILobbyMenuInstance, qelUIMenuInstance);

namespace {

constexpr float HEADER_SIZE = 45.5f;
constexpr float LINE_SIZE = 25.6f;
// Positions in g_lobbyControls of the two rows whose choices are built here; they must follow that
// table's order.
constexpr int32 MAP_ROW = 3;
constexpr int32 ROTATION_ROW = 4;
constexpr int32 FOCUS_ROW = 1;
constexpr int32 SERVER_PORT = 5029;
constexpr qelColor4b STATUS_GREY = {176, 176, 176, 255};
constexpr const char* ALL_MAPS = "All Maps";

const char* const PAGE_HINTS[][2] = {{"menu_activate", "$word_back"}, {"*menu_select", "$word_select"}};

// The lists the map and rotation controls choose from: the texts, and the
// pointer tables the controls read.
struct qelLobbyLists {
    // Labels and values run in parallel: entry i of one belongs to entry i of the other. The
    // pointer tables borrow their characters from the text arrays, so the texts must not change
    // while a control uses them.
    qelArray<qelStr> rotationLabels{64};
    qelArray<qelStr> rotationValues{64};
    qelArray<qelStr> mapLabels{64};
    qelArray<qelStr> mapValues{64};
    qelArray<const char*> rotationLabelTexts{64};
    qelArray<const char*> rotationValueTexts{64};
    qelArray<const char*> mapLabelTexts{64};
    qelArray<const char*> mapValueTexts{64};
    qelUIControlOptions rotations = {nullptr, nullptr, 0};
    qelUIControlOptions maps = {nullptr, nullptr, 0};

    // The two option records are reset as well, since they hold the addresses of the emptied
    // pointer tables.
    void Free() {
        for (qelArray<qelStr>* list : {&rotationLabels, &rotationValues, &mapLabels, &mapValues}) list->Empty();
        for (qelArray<const char*>* list :
             {&rotationLabelTexts, &rotationValueTexts, &mapLabelTexts, &mapValueTexts}) {
            list->Empty();
        }
        rotations = {nullptr, nullptr, 0};
        maps = {nullptr, nullptr, 0};
    }
};
qelLobbyLists s_lists;
qelStr s_networkStatus;

// Call this after the last text is pushed: a growing array may move its strings and leave the
// pointers taken earlier dangling. The pointers come out in the order of the texts.
void Point(const qelArray<qelStr>& texts, qelArray<const char*>& pointers) {
    pointers.Empty();
    for (const qelStr& text : texts) pointers.Push(text.c_str());
}

// The file's text, or false when it is too large to be a rotation.
bool ReadRotationFile(const char* fileName, qelStr& text) {
    text = "";
    if (!g_pPakFile || !fileName) return true;
    // Names come from the folder listing: the path keeps them as they are.
    qelStr path(qelUILobbyMenuInstance::ROTATION_FOLDER);
    path += fileName;
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFileFromDisk(path.c_str(), &data);
    // A file of exactly 65536 bytes is still accepted, one of 65537 is refused. The buffer belongs
    // to this function and is freed on both ways out.
    if (size > qelUILobbyMenuInstance::MAX_ROTATION_BYTES) {
        if (data) QEL_FREE(data);
        g_pSystem->Warning("Map rotation \"%s\" is larger than %d bytes: left out\n", fileName,
                           qelUILobbyMenuInstance::MAX_ROTATION_BYTES);
        return false;
    }
    // The length is passed along, so the data needs no terminator. With no data the text stays
    // empty and the result is still true: such a file counts as a rotation without maps, not as a
    // refused one.
    if (size > 0 && data) text = qelStr(static_cast<const char*>(data), size);
    if (data) QEL_FREE(data);
    return true;
}

// The kept lines of a rotation's text joined with ";".
qelStr JoinExistingMaps(const char* fileName, const qelStr& text) {
    qelStr joined;
    const char* cursor = text.c_str();
    const char* end = cursor + text.Length();
    bool warned = false;
    while (cursor < end) {
        const char* lineEnd = cursor;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') lineEnd++;
        // Either line-end character closes a line. In "a.map\r\nb.map" the '\r' ends the first
        // line, the '\n' then yields a line of length 0 that is skipped, and "b.map" follows.
        const int32 length = static_cast<int32>(lineEnd - cursor);
        // A line of 260 characters is kept and one of 261 is dropped, while the lines after it are
        // still read. The warning comes once per file, however many lines are too long.
        if (length > qelUILobbyMenuInstance::MAX_ROTATION_LINE) {
            if (!warned) {
                g_pSystem->Warning("Map rotation \"%s\": a line longer than %d characters is left out\n", fileName,
                                   qelUILobbyMenuInstance::MAX_ROTATION_LINE);
            }
            warned = true;
        } else if (length > 0) {
            const qelStr line(cursor, length);
            // The line is looked up exactly as written, blanks included. If the file names a.map,
            // b.map and c.map and b.map does not exist, the result is "a.map;c.map", because the
            // separator is added only before a further kept name.
            if (g_pPakFile->FileExists(line.c_str())) {
                if (joined.Length() > 0) joined += ";";
                joined += line;
            }
        }
        cursor = lineEnd < end ? lineEnd + 1 : end;
    }
    return joined;
}

// Label and value are pushed together, and a refused file skips both, so the two lists stay in
// step. "All Maps" comes first, which leaves a choice even when there are no rotation files.
void FillRotations() {
    s_lists.rotationLabels.Push(qelStr(ALL_MAPS));
    s_lists.rotationValues.Push(qelStr(""));
    Lobby_ListMapRotations();
    for (const qelStr& name : g_lobbyMapRotations) {
        qelStr text;
        if (!ReadRotationFile(name.c_str(), text)) continue;
        s_lists.rotationLabels.Push(name);
        s_lists.rotationValues.Push(JoinExistingMaps(name.c_str(), text));
    }
    Point(s_lists.rotationLabels, s_lists.rotationLabelTexts);
    Point(s_lists.rotationValues, s_lists.rotationValueTexts);
    s_lists.rotations = {s_lists.rotationValueTexts.begin(), s_lists.rotationLabelTexts.begin(),
                         s_lists.rotationLabelTexts.Length()};
}

void FillMaps() {
    if (!qelGame::cLocal) return;
    const int32 count = qelGame::cLocal->GetMPMapNames(s_lists.mapLabels);
    qelGame::cLocal->GetMPMapFileNames(s_lists.mapValues);
    Point(s_lists.mapLabels, s_lists.mapLabelTexts);
    Point(s_lists.mapValues, s_lists.mapValueTexts);
    // Labels beyond the file names would show choices without a value.
    uint32 shown = static_cast<uint32>(count > 0 ? count : 0);
    // With 12 labels and 10 file names, 10 choices are shown; a negative count has already become
    // 0.
    if (shown > s_lists.mapValueTexts.Length()) shown = s_lists.mapValueTexts.Length();
    s_lists.maps = {s_lists.mapValueTexts.begin(), s_lists.mapLabelTexts.begin(), shown};
}

qelStr LocalModeText(const qelStr& base) {
    return qelStr::Format("%s: %s (Offline/Splitscreen)", base.c_str(), UI_Localized("$mp_lobby_localmode").c_str());
}

qelStr UDPModeText(const qelStr& base) {
    return qelStr::Format("%s: SDL2 (%s)\n%s: %d UDP", base.c_str(), UI_Localized("$mp_lobby_lanmode").c_str(),
                          UI_Localized("$mp_lobby_localport").c_str(), SERVER_PORT);
}

qelStr OnlineServiceText(const qelStr& base) {
    const qelSocialLobby* lobby = g_pSocialLobby;
    const char* name = lobby && lobby->GetLobbyName() ? lobby->GetLobbyName() : "";
    const unsigned long long id = lobby ? lobby->GetLobbyID() : 0;
    return qelStr::Format("%s: Online service\n%s: %s\n%s: %llu", base.c_str(),
                          UI_Localized("$mp_lobby_lobbyname").c_str(), name,
                          UI_Localized("$mp_lobby_lobbyid").c_str(), id);
}

qelStr ModeText(const qelStr& base, const char* key) {
    return qelStr::Format("%s: %s", base.c_str(), UI_Localized(key).c_str());
}

// A missing network object counts as the local role, so a true result also means that g_pNetwork
// can be read.
bool InNetworkGame() {
    const netRole_t role = g_pNetwork ? g_pNetwork->GetRole() : NETROLE_LOCAL;
    return role == NETROLE_HOST || role == NETROLE_CLIENT;
}

}  // namespace

qelUILobbyMenuInstance::qelUILobbyMenuInstance() : m_title(UI_Localized("$mp_lobby_gamesettings")) {}

// The control table outlives the page, so its two rows are detached before the lists they point to
// are freed.
qelUILobbyMenuInstance::~qelUILobbyMenuInstance() {
    // The controls of this page point into the lists.
    g_lobbyControls[MAP_ROW].options = nullptr;
    g_lobbyControls[ROTATION_ROW].options = nullptr;
    s_lists.Free();
}

// A refused file gives an empty result at once; any other goes through the same filter as the
// page's own list, so both agree on which maps a rotation holds.
qelStr qelUILobbyMenuInstance::LoadMapRotation(const char* fileName) {
    qelStr text;
    if (!ReadRotationFile(fileName, text)) return qelStr("");
    return JoinExistingMaps(fileName, text);
}

// In a network game the transport in use decides the text; otherwise the sv_networkmode cvar tells
// what a start would use. The result refers to one static string, which the next call may
// overwrite, so a caller that needs the text for longer has to copy it.
const qelStr& qelUILobbyMenuInstance::ComposeNetworkStatus() {
    const qelStr base = UI_Localized("$word_system");
    if (InNetworkGame()) {
        switch (g_pNetwork->transportKind) {
            case NETTRANSPORT_NONE:
                s_networkStatus = LocalModeText(base);
                break;
            case NETTRANSPORT_UDP:
                s_networkStatus = UDPModeText(base);
                break;
            case NETTRANSPORT_MANAGED:
                s_networkStatus = OnlineServiceText(base);
                break;
            default:
                break;
        }
        return s_networkStatus;
    }
    qelCvar* mode = qelCvar::Find("sv_networkmode");
    // A missing cvar gives -1, which matches no case, so the earlier text stays.
    switch (mode ? mode->GetInt() : -1) {
        case 0:
            s_networkStatus = LocalModeText(base);
            break;
        case 1:
            s_networkStatus = UDPModeText(base);
            break;
        case 2:
            s_networkStatus = ModeText(base, "$mp_lobby_publiconline");
            break;
        case 3:
            s_networkStatus = ModeText(base, "$mp_lobby_privateonline");
            break;
        default:
            break;
    }
    return s_networkStatus;
}

void qelUILobbyMenuInstance::Build() {
    if (!m_pWindow) return;
    UI_PlaceOptionWindow(this, WIDTH_FRACTION, HEIGHT_FRACTION);
    QelMenuBox* panel = QelMenuBoxNew(m_pWindow);
    panel->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    qelTkBox* outer = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    qelTkBox* titleColumn = qelTkBox::New(outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    qelTkBox* titleRow = qelTkBox::New(titleColumn, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    QelLabelNewFont(titleRow, 0, m_title.c_str(),
                    {UI_MENU_FONT_FILE, static_cast<float>(UI_MultiplayerFontSize(HEADER_SIZE))});

    qelTkBox* settings = qelTkBox::New(outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    BuildSettings(settings);
    UI_BuildDescriptor(this, settings);
    qelTkSeparator::New(settings, qelTkBoxType::HORIZONTAL);
    qelTkBox* statusRow = qelTkBox::New(settings, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    QelLabel* status = QelLabelNewFont(statusRow, 0, ComposeNetworkStatus().c_str(),
                                       {UI_MENU_FONT_FILE, static_cast<float>(UI_MultiplayerFontSize(LINE_SIZE))});
    if (status) status->m_color = STATUS_GREY;

    qelTkSeparator::New(outer, qelTkBoxType::HORIZONTAL);
    UI_OptionHints(outer, PAGE_HINTS, 2);
    // The focus is placed last: the descriptor line exists by then.
    m_pNavigator->Focus(0, FOCUS_ROW);
    qelUIMenuInstance::Build();
}

// May run again for the same lists: the rows are detached and the lists freed first, so a rebuild
// does not append to the old choices. Both options pointers must be set before BuildControls reads
// the table.
void qelUILobbyMenuInstance::BuildSettings(qelTkBox* box) {
    g_lobbyControls[MAP_ROW].options = nullptr;
    g_lobbyControls[ROTATION_ROW].options = nullptr;
    s_lists.Free();
    FillRotations();
    g_lobbyControls[ROTATION_ROW].options = &s_lists.rotations;
    FillMaps();
    g_lobbyControls[MAP_ROW].options = &s_lists.maps;
    qelUIMenuInstance::BuildControls(this, box, g_lobbyControls, UI_LOBBY_CONTROL_COUNT, true);
    AddStartEntry(box);
}

void qelUILobbyMenuInstance::AddStartEntry(qelTkBox* box) {
    QelHotBox* entry = QelHotBoxNew(box, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW);
    // The navigator highlights the entry but never gives it the focus: the
    // select key reaches it only as a key taken unfocused.
    entry->AddFlags(QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    entry->SetHorizAlign(1);
    // The entry has no row in the control table, hence the null control; its START_ROW places it
    // in the navigator's column 0.
    m_pNavigator->AddControl(entry, 0, START_ROW, nullptr);
    // The wording is chosen once, while the page is built. A client is not a host and so gets the
    // same text as a player outside any game.
    const bool hosting = g_pNetwork && g_pNetwork->GetRole() == NETROLE_HOST;
    const qelStr text = UI_Localized(hosting ? "$mp_lobby_beginnew" : "$mp_lobby_startgame");
    QelLabel* label = QelLabelNewFont(entry, 0, text.c_str(), UI_MenuFontSpec(1.0f));
    if (label) {
        label->m_align = QEL_LABEL_ALIGN_CENTER;
        UI_SetSurfaceShadowed(label);
    }
    // The bound page pointer takes argument 1, so the handlers find the event's own first value,
    // the key or the mouse button, as argument 2.
    entry->Events().Add("key-down", OnStartKey, "%p", this);
    entry->Events().Add("mouse-button-down", OnStartClick, "%p", this);
}

void qelUILobbyMenuInstance::OnFocus(qelTkWidget* widget, void* control) {
    UI_ShowDescription(this, static_cast<const qelUIMenuControl*>(control));
}

// The entry also receives keys while another row is in use, so the highlight has to be tested:
// without it, pressing select on any setting would start the match.
void qelUILobbyMenuInstance::OnStartKey(const qelTkEvent& event) {
    auto* entry = static_cast<QelHotBox*>(event.GetSelf());
    if (!entry->IsHighlighted() || !UI_ToolkitKeyBound(event.Int(2), QEL_MENU_SELECT)) return;
    Start();
}

void qelUILobbyMenuInstance::OnStartClick(const qelTkEvent& event) {
    auto* entry = static_cast<QelHotBox*>(event.GetSelf());
    // Only button 1 on the highlighted entry starts the match; other buttons are ignored.
    if (!entry->IsHighlighted() || event.Int(2) != 1) return;
    Start();
}

// A running match restarts with the settings; before a game the session
// starts one by the network mode.
void qelUILobbyMenuInstance::Start() {
    UI_PlayMenuSelectSound(nullptr);
    const bool playing = qelGame::cLocal && qelGame::cLocal->m_gameState == GS_LEVEL;
    // A level being played counts even without a network role, so an offline match restarts here
    // too instead of being hosted anew.
    if (playing || InNetworkGame()) {
        if (qelGame::cLocal) qelGame::cLocal->NewMultiplayerGame(true);
        // Closing the menus comes last. Start is static and returns right after it, so nothing of
        // the page is used once it may be gone.
        g_pMenuManager->CloseAll();
        return;
    }
    if (g_pNetwork) g_pNetwork->HostGame();
}
