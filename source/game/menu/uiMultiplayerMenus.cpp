/*
 * Lays out the multiplayer pages, runs their searches and turns the results into rows that can be
 * joined. One shared Build creates the frame and calls the virtual StartList, which keeps the list
 * and starts the first search; the refresh entry starts later ones. The online page polls its
 * browser from a repeating timer, while the LAN page waits for a timer that runs out once.
 * m_bSearching blocks a second search and, together with m_status, decides between one status row
 * and the entry rows. The timers carry a bare page pointer, so they must go before the page does.
 */
#include "game/menu/uiMultiplayerMenus.h"

#include <algorithm>

#include "core/cvar.h"
#include "game/menu/uiMenuCatalogue.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiOptionMenus.h"
#include "game/menu/uiPromptMenus.h"
#include "network/network.h"
#include "social/socialLobbyMgr.h"
#include "social/socialManager.h"
#include "system/system.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetScrollBox.h"

// The navigation items name three of these classes by string, so renaming a class means changing
// its entry in NAV_ITEMS as well.
QEL_DEFINE_CLASS(qelUIMultiplayerMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIMultiplayerLobbySearchMenuInstance, qelUIMultiplayerMenuInstance);
QEL_DEFINE_CLASS(qelUIMultiplayerLobbyXPlaySearchMenuInstance, qelUIMultiplayerLobbySearchMenuInstance);
QEL_DEFINE_CLASS(qelUIMultiplayerLANLobbySearchMenuInstance, qelUIMultiplayerMenuInstance);
QEL_DEFINE_CLASS(qelUINetworkServiceInstance, qelUIMenuInstance);

namespace {

constexpr float ITEM_SCALE = 1.0f;
constexpr float TITLE_SCALE = 1.3f;
// Only the network mode list uses this width: inside the multiplayer pages the class's own
// WIDTH_FRACTION of 0.889 hides it.
constexpr float WIDTH_FRACTION = 0.5f;
constexpr int32 HINT_SPACING = 50;
constexpr int32 LIST_UPDATE_MS = 1;
// What a timer handler returns to be run again; returning 0 ends the timer.
constexpr uint32 KEEP_RUNNING = 1;
constexpr qelColor4b TITLE_GREY = {192, 192, 192, 255};
constexpr const char* LOBBY_MENU = "qelUILobbyMenuInstance";

const qelUIMenuItem NAV_ITEMS[] = {
    {"$mp_lobby_new", "qelUINetworkServiceInstance", 0, 0, nullptr},
    {"$mp_lobby_public", "qelUIMultiplayerLobbySearchMenuInstance", 0, 1, nullptr},
    {"$mp_lobby_lan", "qelUIMultiplayerLANLobbySearchMenuInstance", 0, 2, nullptr},
    {"$mp_lobby_directip", "qelUIMPEnterAddressInstance", 0, 3, nullptr},
};
constexpr int32 NAV_COUNT = 4;

const char* const LOCAL_PLAYER_VALUES[] = {"1", "2", "3", "4"};
// The same array serves as values and as labels, because the player counts are shown exactly as
// they are stored.
const qelUIControlOptions LOCAL_PLAYERS = {LOCAL_PLAYER_VALUES, LOCAL_PLAYER_VALUES, 4};
const char* const SORT_VALUES[] = {"0", "1"};
const char* const SORT_LABELS[] = {"Geography", "Players"};
// The cvar stores "0" or "1" and the labels are matched by position, so "Players" has to stay
// second for SortByPlayers to agree with it.
const qelUIControlOptions SORT_BY = {SORT_VALUES, SORT_LABELS, 2};

constexpr int32 LIST_SETTING_COUNT = 4;
// The settings take rows 1 to 4 of the list column, between the refresh entry at row 0 and the
// first list row at 5. A fifth setting would collide with the list unless FIRST_LIST_ROW moves
// too. The searches read these cvars when they start, so a changed filter shows after the next
// refresh.
qelUIMenuControl s_listSettings[LIST_SETTING_COUNT] = {
    {UI_CONTROL_CYCLE, "sb1", "$mp_lobby_localplayers", "g_desiredlocalplayers", 1, 1, &LOCAL_PLAYERS, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb1", "$mp_lobby_compatversions", "svlist_listlocalversion", 1, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CHECKBOX, "cb2", "$mp_lobby_compatmods", "svlist_listcompatmodded", 1, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {UI_CONTROL_CYCLE, "sb2", "$mp_lobby_sortby", "svlist_sortby", 1, 4, &SORT_BY, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

const char* const PAGE_HINTS[][2] = {{"menu_activate", "$word_back"}, {"*menu_select", "$word_select"}};

// The mode is written before the lobby menu opens, so the menu finds the new value. If the cvar
// does not exist the menu opens all the same.
void SetNetworkMode(const char* value) {
    if (qelCvar* mode = qelCvar::Find("sv_networkmode")) mode->Set(value);
    g_pMenuManager->Open(LOBBY_MENU);
}
void PublicOnlineMode(qelUIMenuInstance*) { SetNetworkMode("2"); }
void PrivateOnlineMode(qelUIMenuInstance*) { SetNetworkMode("3"); }
void LANMode(qelUIMenuInstance*) { SetNetworkMode("1"); }
void LocalMode(qelUIMenuInstance*) { SetNetworkMode("0"); }

// The row order is not the mode value: the first row sets 2, the second 3, the third 1 and the
// last 0.
const qelUIMenuItem NETWORK_MODE_ITEMS[] = {
    {"$mp_lobby_onlinepublic", nullptr, 0, 0, PublicOnlineMode},
    {"$mp_lobby_onlineprivate", nullptr, 0, 1, PrivateOnlineMode},
    {"$mp_lobby_lanmode", nullptr, 0, 2, LANMode},
    {"$mp_lobby_localmode", nullptr, 0, 3, LocalMode},
};

// "Refreshing..." while a search runs, else the status text as shown.
qelStr StatusRowText(bool searching, const qelStr& status) {
    // The status may be a "$" key or plain text; both go through the localiser here, so callers
    // store it unlocalised.
    if (!searching) return UI_Localized(status.c_str());
    qelStr text = UI_Localized("$word_refreshing");
    text += "...";
    return text;
}

// The address as the UDP transport packs it: the host in the low 32 bits,
// the port above.
uint32 AddressHost(netAddress_t address) { return static_cast<uint32>(address & 0xFFFFFFFFu); }
// For example 0x13A500000001 splits into host 1 and port 0x13A5, which is 5029. Bits above the
// lowest 48 are ignored.
uint32 AddressPort(netAddress_t address) { return static_cast<uint32>((address >> 32) & 0xFFFFu); }

// Zero and negative values both count as off.
bool CvarOn(qelCvar& cvar) { return cvar.GetInt() > 0; }
bool SortByPlayers() { return svlist_sortby.GetInt() == 1; }

// Takes the row font size from the window height at the moment of the call, so a label made
// earlier keeps its old size. The result can be null and callers check for that before using it.
QelLabel* ShadowedLabel(qelTkObject* parent, uint32 flags, const char* text) {
    const qelUIFontSpec font = {UI_MENU_FONT_FILE,
                                static_cast<float>(UI_MultiplayerFontSize(qelUIMultiplayerMenuInstance::ROW_SIZE))};
    QelLabel* label = QelLabelNewFont(parent, flags, text, font);
    if (label) UI_SetSurfaceShadowed(label);
    return label;
}

// The highlighted row and the select key, or the left button on it.
bool SelectKeyOnRow(const qelTkEvent& event, int32 symbolIndex) {
    auto* row = static_cast<QelHotBox*>(event.GetSelf());
    // The highlight test picks the row: the refresh entry and the entry rows ask for key-down
    // events without having focus, so the key alone does not say which one is meant.
    return row->IsHighlighted() && UI_ToolkitKeyBound(event.Int(symbolIndex), QEL_MENU_SELECT);
}
bool LeftClickOnRow(const qelTkEvent& event, int32 buttonIndex) {
    auto* row = static_cast<QelHotBox*>(event.GetSelf());
    return row->IsHighlighted() && event.Int(buttonIndex) == 1;
}

}  // namespace

// The factor 4 / (3 * 2048) equals 1 / 1536. At a height of 1080 a size of 25.6 gives 18; at 768
// it gives 12.8, cut to 12. Without a system object the height stays 0 and so does the result.
int32 UI_MultiplayerFontSize(float size) {
    int32 width = 0;
    int32 height = 0;
    if (g_pSystem) g_pSystem->GetWindowSize(width, height);
    return static_cast<int32>(static_cast<float>(height) * size * 4.0f / (3.0f * 2048.0f));
}

// ---------------------------------------------------------------------------
// The shared page

void qelUIMultiplayerMenuInstance::Build() {
    // Without a window nothing is built and StartList is not called, so the page has no list and
    // no timer.
    if (!m_pWindow) return;
    UI_PlaceOptionWindow(this, WIDTH_FRACTION, HEIGHT_FRACTION);
    QelMenuBox* panel = QelMenuBoxNew(m_pWindow);
    panel->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    // The outer box holds the content, then the separator and the hints; the content box fills the
    // space left, which keeps the hints at the bottom.
    qelTkBox* outer = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    qelTkBox* content = qelTkBox::New(outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);

    qelTkBox* headerBox = qelTkBox::New(content, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    const qelStr header = UI_Localized("$mainmenu_multiplayer");
    QelLabelNewFont(headerBox, 0, header.c_str(),
                    {UI_MENU_FONT_FILE, static_cast<float>(UI_MultiplayerFontSize(HEADER_SIZE))});

    qelTkBox* columns = qelTkBox::New(content, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    qelTkBox* navOuter = qelTkBox::New(columns, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_VFILL);
    qelTkBox* nav = qelTkBox::New(navOuter, qelTkBoxType::VERTICAL, 0);
    AddItems(this, nav, NAV_ITEMS, NAV_COUNT, 0, ITEM_SCALE);
    qelTkSeparator::New(columns, qelTkBoxType::VERTICAL);

    qelTkBox* right = qelTkBox::New(columns, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    QelLabel* title = QelLabelNewFont(right, 0, m_heading.c_str(),
                                      {UI_MENU_FONT_FILE, static_cast<float>(UI_MultiplayerFontSize(TITLE_SIZE))});
    if (title) title->m_color = TITLE_GREY;

    QelHotBox* refresh = QelHotBoxNew(right, QEL_HOTBOX_HFILL);
    refresh->AddFlags(QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    refresh->SetHorizAlign(1);
    // Row 0 of the list column. A list rebuild removes rows from FIRST_LIST_ROW on, so this entry
    // survives the refresh it triggers.
    m_pNavigator->AddControl(refresh, LIST_COLUMN, 0, nullptr);
    const qelStr refreshText = UI_Localized("$word_refresh");
    QelLabel* refreshLabel = ShadowedLabel(refresh, 0, refreshText.c_str());
    if (refreshLabel) refreshLabel->m_align = QEL_LABEL_ALIGN_CENTER;
    // The bound page pointer is argument 1 and the event's own key or button follows as argument
    // 2. The entry rows also bind their index, which moves the key or button to argument 3; a
    // changed format string needs the handlers' indices changed with it.
    refresh->Events().Add("key-down", OnRefreshKey, "%p", this);
    refresh->Events().Add("mouse-button-down", OnRefreshClick, "%p", this);

    BuildControls(this, right, s_listSettings, LIST_SETTING_COUNT, false);

    qelTkBox* listBox = qelTkBox::New(right, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    listBox->SetSpacing(0);
    QelScrollBox* list = QelScrollBoxNew(listBox, 0, QEL_SCROLLBOX_HFILL | QEL_SCROLLBOX_VFILL);
    // This has to come after AddItems: both list pages end StartList by focusing column 0, row 0,
    // which is the first navigation item.
    StartList(list);

    qelTkSeparator::New(outer, qelTkBoxType::HORIZONTAL);
    UI_OptionHints(outer, PAGE_HINTS, 2);
    qelUIMenuInstance::Build();
}

// The page is held while Refresh runs: a search may rebuild the rows under
// the entry that asked.
void qelUIMultiplayerMenuInstance::OnRefreshKey(const qelTkEvent& event) {
    auto* page = static_cast<qelUIMultiplayerMenuInstance*>(event.Ptr(1));
    if (!SelectKeyOnRow(event, 2)) return;
    UI_PlayMenuSelectSound(nullptr);
    page->Refresh();
}

void qelUIMultiplayerMenuInstance::OnRefreshClick(const qelTkEvent& event) {
    auto* page = static_cast<qelUIMultiplayerMenuInstance*>(event.Ptr(1));
    if (!LeftClickOnRow(event, 2)) return;
    UI_PlayMenuSelectSound(nullptr);
    page->Refresh();
}

// The row takes the navigator position of the first entry and gets no join handlers. Callers push
// it into m_rows, so that the next rebuild counts it and removes it like an entry.
QelHotBox* qelUIMultiplayerMenuInstance::AddStatusRow(QelScrollBox* list, const char* text) {
    QelHotBox* row = QelHotBoxNew(list, QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW);
    m_pNavigator->AddControl(row, LIST_COLUMN, FIRST_LIST_ROW, nullptr);
    qelTkBox* centre = qelTkBox::New(row, qelTkBoxType::HORIZONTAL, 0);
    centre->SetHorizAlign(1);
    row->SetHorizAlign(1);
    ShadowedLabel(centre, 0, text);
    return row;
}

// Entry i sits at navigator row FIRST_LIST_ROW + i, so index 3 is row 8, and odd indices are
// shaded. The label is handed out only when asked for: the online page rewrites its texts later,
// the LAN page passes null.
QelHotBox* qelUIMultiplayerMenuInstance::AddEntryRow(QelScrollBox* list, int32 index, const char* line,
                                                    QelLabel** label) {
    uint32 flags = QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW;
    if (index % 2 == 1) flags |= QEL_HOTBOX_SHADED;
    QelHotBox* row = QelHotBoxNew(list, flags);
    row->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    m_pNavigator->AddControl(row, LIST_COLUMN, FIRST_LIST_ROW + index, nullptr);
    qelTkBox* left = qelTkBox::New(row, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    left->SetHorizAlign(0);
    qelTkBox* right = qelTkBox::New(row, qelTkBoxType::HORIZONTAL, 0);
    right->SetHorizAlign(2);
    QelLabel* text = ShadowedLabel(left, QEL_LABEL_HFILL, line);
    if (label) *label = text;
    return row;
}

// The count must be the number of rows added by the last rebuild, so callers read m_rows before
// emptying it. With 3 rows, navigator rows 5, 6 and 7 go.
void qelUIMultiplayerMenuInstance::RemoveRows(int32 count) {
    for (int32 i = 0; i < count; i++) m_pNavigator->RemoveControl(LIST_COLUMN, FIRST_LIST_ROW + i);
}

// The rows changed under a shown window: it lays them out before it draws.
void qelUIMultiplayerMenuInstance::ScrollToTop(QelScrollBox* list) {
    if (!list) return;
    list->m_offset = 0;
    if (qelTkWindow* window = list->GetWindow()) window->RequestUpdate();
}

// ---------------------------------------------------------------------------
// Online lobbies

qelUIMultiplayerLobbySearchMenuInstance::qelUIMultiplayerLobbySearchMenuInstance() : m_pBrowser(g_pSocialLobbyMgr) {
    m_heading = UI_Localized("$mp_lobby_public");
}

qelUIMultiplayerLobbySearchMenuInstance::~qelUIMultiplayerLobbySearchMenuInstance() { RemoveTimer(); }

// Runs from both OnClose and the destructor; clearing the pointer makes the second call do
// nothing.
void qelUIMultiplayerLobbySearchMenuInstance::RemoveTimer() {
    if (m_pTimer && m_pWindow) m_pWindow->Timers().Remove(m_pTimer);
    m_pTimer = nullptr;
}

void qelUIMultiplayerLobbySearchMenuInstance::OnClose() { RemoveTimer(); }

void qelUIMultiplayerLobbySearchMenuInstance::StartList(QelScrollBox* list) {
    m_pList = list;
    // The timer stays for as long as the page is open, because the browser can also report new
    // data after a search has ended.
    m_pTimer = m_pWindow->Timers().Add(LIST_UPDATE_MS, OnTimer, "%p", this);
    Refresh();
    m_pNavigator->Focus(0, 0);
}

void qelUIMultiplayerLobbySearchMenuInstance::Refresh() {
    // A refresh during a running search is dropped, not queued.
    if (m_bSearching) return;
    if (!m_pBrowser) {
        // Nothing to search: the page says why.
        m_status = qelSocialLobbyMgr::STATUS_NO_SERVICE;
        m_statusText = StatusText(m_status, m_bCrossPlay);
        RebuildList();
        return;
    }
    // Set before the rebuild, so that RebuildList shows the refreshing row in place of the old
    // entries. The flag is cleared only by UpdateList, so even a search that finishes at once is
    // shown on the next timer run.
    m_bSearching = true;
    m_pBrowser->refresh(CvarOn(svlist_listlocalversion), CvarOn(svlist_listcompatmodded), SortByPlayers());
    RebuildList();
}

const char* qelUIMultiplayerLobbySearchMenuInstance::StatusText(int32 code, bool crossPlay) {
    switch (code) {
        case 0:
            return "This binary was not built with a valid lobby manager";
        case 1:
            return "$mp_lobby_noresults";
        case 3:
            return "Service responded with an IO error";
        case 4:
            return "Unable to connect to matchmaking services or bad response.\nRefresh in a moment or restart the game.";
        case 5:
            return crossPlay ? "Your cross-play online service session is offline"
                             : "Your online service session is offline";
        default:
            return "Undefined error";
    }
}

// Advice to set what is set already would mislead: a start that failed
// says why, and only a start without credentials says how to sign in.
qelStr qelUIMultiplayerLobbySearchMenuInstance::NotSignedInText() {
    const char* reason = g_pSocialManager->OfflineReason();
    if (!reason || !*reason) return NOT_SIGNED_IN_TEXT;
    qelStr text("Not signed in to the online service:\n");
    text += reason;
    return text;
}

// A lobby search without its service is the game playing offline: it was
// not signed in, and the page says why.
void qelUIMultiplayerLobbySearchMenuInstance::UpdateStatus() {
    // Any lobby found outranks the browser's status. With STATUS_NONE the text becomes the default
    // one from StatusText, but it is not shown, since RebuildList then adds entry rows. The
    // browser must not be null here; UpdateList has checked it.
    m_status = m_pBrowser->NumLobbies() != 0 ? STATUS_NONE : m_pBrowser->GetStatus();
    m_statusText = m_status == qelSocialLobbyMgr::STATUS_NO_SERVICE ? NotSignedInText()
                                                                     : qelStr(StatusText(m_status, m_bCrossPlay));
}

void qelUIMultiplayerLobbySearchMenuInstance::RebuildList() {
    RemoveRows(static_cast<int32>(m_rows.Length()));
    m_rows.Empty();
    m_rowLabels.Empty();
    // Counts the browser's lobbies even while a status row is shown, so it can differ from the
    // length of m_rows.
    m_entryCount = m_pBrowser ? static_cast<int32>(m_pBrowser->NumLobbies()) : 0;
    if (!m_pList) return;
    if (m_status != STATUS_NONE || m_bSearching) {
        const qelStr text = StatusRowText(m_bSearching, m_statusText);
        m_rows.Push(AddStatusRow(m_pList, text.c_str()));
    } else {
        for (int32 i = 0; i < m_entryCount; i++) {
            const qelSocialLobbyEntry& entry = m_pBrowser->GetLobbyEntry(static_cast<uint32>(i));
            QelLabel* label = nullptr;
            QelHotBox* row = AddEntryRow(m_pList, i, entry.display.c_str(), &label);
            // Each row carries only its index; Join looks the lobby up in the browser again when
            // the row is chosen.
            row->Events().Add("key-down", OnJoinKey, "%p %i", this, i);
            row->Events().Add("mouse-button-down", OnJoinClick, "%p %i", this, i);
            m_rows.Push(row);
            m_rowLabels.Push(label);
        }
    }
    ScrollToTop(m_pList);
}

void qelUIMultiplayerLobbySearchMenuInstance::UpdateList() {
    if (!m_pBrowser) return;
    if (m_bSearching) {
        // Most runs during a search end here; the first run that finds another status closes the
        // search.
        if (m_pBrowser->GetStatus() == qelSocialLobbyMgr::STATUS_REFRESHING) return;
        m_bSearching = false;
        // The rebuild below reads the current data anyway, so the flag is cleared to spare the
        // next run from rewriting the same texts.
        m_pBrowser->ClearUpdated();
        UpdateStatus();
        RebuildList();
        return;
    }
    if (!m_pBrowser->IsUpdated()) return;
    m_pBrowser->ClearUpdated();
    const uint32 lobbies = m_pBrowser->NumLobbies();
    // Outside a search only texts change, and no row is added or removed. With 10 rows and 12
    // lobbies the last two wait for the next refresh; with 8 lobbies the last two rows keep their
    // text, and Join refuses their indices. While a status row is shown there are no labels and
    // the loop does nothing.
    for (uint32 i = 0; i < m_rowLabels.Length() && i < lobbies; i++) {
        if (m_rowLabels[i]) QelLabelSetText(m_rowLabels[i], m_pBrowser->GetLobbyEntry(i).display.c_str());
    }
}

uint32 qelUIMultiplayerLobbySearchMenuInstance::OnTimer(qelTkTimer& timer, const qelTkEvent& event) {
    (void)timer;
    auto* page = static_cast<qelUIMultiplayerLobbySearchMenuInstance*>(event.Ptr(1));
    page->UpdateList();
    return KEEP_RUNNING;
}

void qelUIMultiplayerLobbySearchMenuInstance::Join(int32 index) {
    // The browser's list may have shrunk since the rows were built, so the index is checked
    // against the present count.
    if (!m_pBrowser || index < 0 || static_cast<uint32>(index) >= m_pBrowser->NumLobbies()) return;
    const uint64 lobbyId = m_pBrowser->GetLobbyEntry(static_cast<uint32>(index)).lobbyId;
    if (lobbyId == 0 || !g_pNetwork) return;
    UI_PlayMenuSelectSound(nullptr);
    g_pNetwork->JoinLobby(lobbyId, m_bCrossPlay);
}

void qelUIMultiplayerLobbySearchMenuInstance::OnJoinKey(const qelTkEvent& event) {
    if (!SelectKeyOnRow(event, 3)) return;
    static_cast<qelUIMultiplayerLobbySearchMenuInstance*>(event.Ptr(1))->Join(event.Int(2));
}

void qelUIMultiplayerLobbySearchMenuInstance::OnJoinClick(const qelTkEvent& event) {
    if (!LeftClickOnRow(event, 3)) return;
    static_cast<qelUIMultiplayerLobbySearchMenuInstance*>(event.Ptr(1))->Join(event.Int(2));
}

qelUIMultiplayerLobbyXPlaySearchMenuInstance::qelUIMultiplayerLobbyXPlaySearchMenuInstance() {
    m_heading = UI_Localized("$mp_lobby_publicXPlay");
    m_bCrossPlay = true;
    // The base constructor has already stored the shared lobby manager. Clearing it sends Refresh
    // down its branch without a service, and makes UpdateList and Join return at once.
    m_pBrowser = nullptr;
}

// ---------------------------------------------------------------------------
// LAN servers

qelUIMultiplayerLANLobbySearchMenuInstance::qelUIMultiplayerLANLobbySearchMenuInstance() {
    m_heading = UI_Localized("$mp_lobby_lan");
}

qelUIMultiplayerLANLobbySearchMenuInstance::~qelUIMultiplayerLANLobbySearchMenuInstance() { RemoveTimer(); }

void qelUIMultiplayerLANLobbySearchMenuInstance::RemoveTimer() {
    if (m_pTimer && m_pWindow) m_pWindow->Timers().Remove(m_pTimer);
    m_pTimer = nullptr;
}

void qelUIMultiplayerLANLobbySearchMenuInstance::OnClose() { RemoveTimer(); }

// Unlike the online page this one adds no timer here: Refresh adds one per search.
void qelUIMultiplayerLANLobbySearchMenuInstance::StartList(QelScrollBox* list) {
    m_pList = list;
    Refresh();
    m_pNavigator->Focus(0, 0);
}

void qelUIMultiplayerLANLobbySearchMenuInstance::Refresh() {
    if (m_bSearching || !g_pNetwork) return;
    m_bSearching = true;
    // The filters go to the network before the broadcast, so they are in place when the answers
    // arrive.
    g_pNetwork->SetLANVersionFilter(CvarOn(svlist_listlocalversion));
    g_pNetwork->SetLANPackageFilter(CvarOn(svlist_listcompatmodded));
    g_pNetwork->SetLANSortByPlayers(SortByPlayers());
    g_pNetwork->SendLANBroadcast(m_groupAddress, static_cast<uint16>(m_port));
    RemoveTimer();
    // A timeout of 0 or less becomes 1. Without this a value of -1 would turn into 4294967295 in
    // the unsigned cast.
    const int32 timeout = std::max(svlist_lanseachtimeout.GetInt(), 1);
    if (m_pWindow) m_pTimer = m_pWindow->Timers().Add(static_cast<uint32>(timeout), OnTimeout, "%p", this);
    RebuildList();
}

uint32 qelUIMultiplayerLANLobbySearchMenuInstance::OnTimeout(qelTkTimer& timer, const qelTkEvent& event) {
    auto* page = static_cast<qelUIMultiplayerLANLobbySearchMenuInstance*>(event.Ptr(1));
    if (!page->m_bSearching) return KEEP_RUNNING;
    // Cleared before the rebuild, so that a later RemoveTimer does not try to remove a timer that
    // has already ended.
    page->m_pTimer = nullptr;  // a timer that returns 0 ends by itself
    page->SearchEnded();
    return 0;
}

void qelUIMultiplayerLANLobbySearchMenuInstance::SearchEnded() {
    m_bSearching = false;
    const bool found = g_pNetwork && g_pNetwork->LANServers().Length() > 0;
    // Here -1 means that entries can be shown; any other value makes RebuildList add the status
    // row. The text below is set in both cases but appears only when nothing was found.
    m_status = found ? -1 : 0;
    m_statusText = "$mp_lobby_noresults";
    RebuildList();
}

void qelUIMultiplayerLANLobbySearchMenuInstance::RebuildList() {
    RemoveRows(static_cast<int32>(m_rows.Length()));
    m_rows.Empty();
    m_shown.Empty();
    if (g_pNetwork) {
        // Copied even while searching, although only the status row is shown then; the rebuild at
        // the end of the search copies again with the new answers.
        for (const qelServerListEntry& server : g_pNetwork->LANServers()) m_shown.Push(server);
    }
    m_entryCount = static_cast<int32>(m_shown.Length());
    if (!m_pList) return;
    if (m_bSearching || m_status != -1) {
        const qelStr text = StatusRowText(m_bSearching, m_statusText);
        m_rows.Push(AddStatusRow(m_pList, text.c_str()));
    } else {
        if (SortByPlayers()) {
            // Sorted before the rows are made, so that each row's index matches its place in
            // m_shown, which Join relies on. The sort is stable: player counts of 2, 5 and 5
            // become 5, 5 and 2, with the two equal servers in the order the network listed them.
            std::stable_sort(m_shown.begin(), m_shown.end(),
                             [](const qelServerListEntry& a, const qelServerListEntry& b) { return a.players > b.players; });
        }
        for (int32 i = 0; i < m_entryCount; i++) {
            QelHotBox* row = AddEntryRow(m_pList, i, m_shown[static_cast<uint32>(i)].display.c_str(), nullptr);
            row->Events().Add("key-down", OnJoinKey, "%p %i", this, i);
            row->Events().Add("mouse-button-down", OnJoinClick, "%p %i", this, i);
            m_rows.Push(row);
        }
    }
    ScrollToTop(m_pList);
}

void qelUIMultiplayerLANLobbySearchMenuInstance::Join(int32 index) {
    if (index < 0 || static_cast<uint32>(index) >= m_shown.Length() || !g_pNetwork) return;
    const netAddress_t address = m_shown[static_cast<uint32>(index)].address;
    // An entry without a host or a port is ignored silently: the sound plays only when a
    // connection is really tried.
    if (AddressHost(address) == 0 || AddressPort(address) == 0) return;
    UI_PlayMenuSelectSound(nullptr);
    g_pNetwork->ConnectToAddress(address);
}

void qelUIMultiplayerLANLobbySearchMenuInstance::OnJoinKey(const qelTkEvent& event) {
    if (!SelectKeyOnRow(event, 3)) return;
    static_cast<qelUIMultiplayerLANLobbySearchMenuInstance*>(event.Ptr(1))->Join(event.Int(2));
}

void qelUIMultiplayerLANLobbySearchMenuInstance::OnJoinClick(const qelTkEvent& event) {
    if (!LeftClickOnRow(event, 3)) return;
    static_cast<qelUIMultiplayerLANLobbySearchMenuInstance*>(event.Ptr(1))->Join(event.Int(2));
}

// ---------------------------------------------------------------------------
// Network mode

void qelUINetworkServiceInstance::Build() {
    // Kept in a local because the list is given only a pointer to its characters, which must stay
    // valid during the call.
    const qelStr title = UI_Localized("$mp_lobby_netmode");
    UIList_Build(this, {title.c_str(), TITLE_SCALE, NETWORK_MODE_ITEMS, 4, PAGE_HINTS, 2, WIDTH_FRACTION, 0});
}
