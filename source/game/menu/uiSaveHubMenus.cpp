/*
 * Builds the save hub, which offers ammo, health, warping and a way back, and the quick warp list,
 * which shows checkpoint pictures. Both work through the single-player mode, which tells what aid
 * is allowed, holds the warp points and moves the player. The list pairs warp points with picture
 * files by the checkpoint number in the file name. Choosing a row stores its warp point index in a
 * global and asks for confirmation; UIQuickWarp_Travel then reads the index back, checks it and
 * warps.
 */
#include "game/menu/uiSaveHubMenus.h"

#include <utility>

#include "core/pakFile.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiPromptMenus.h"
#include "game/menu/uiSaveMenus.h"
#include "game/sorvanGame.h"
#include "system/system.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetScrollBox.h"

QEL_DEFINE_CLASS(qelUISaveHubInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIQuickWarpInstance, qelUIMenuInstance);

// Carries the choice over the confirmation, whose callback takes no arguments. It indexes
// m_warpPoints; -1 means nothing has been chosen.
int32 g_uiChosenWarpIndex = -1;

namespace {

constexpr float TITLE_SCALE = 1.3f;
constexpr float SAVE_HUB_WIDTH_FRACTION = 0.3f;
constexpr float PICTURE_SCALE = 0.4f;
constexpr int32 PICTURE_MARGIN = 8;
constexpr int32 HINT_SPACING = 50;
constexpr char NAME_SEPARATOR = '@';
constexpr const char* AMMO_CINEMA = "cinemas/save-ammo.txt";
constexpr const char* HEALTH_CINEMA = "cinemas/save-health.txt";
// These are the kinds GiveVeylaHelp takes. They run opposite to the rows, where ammo is 0 and
// health 1, so one cannot stand in for the other.
constexpr int32 AID_HEALTH = 0;
constexpr int32 AID_AMMO = 1;
constexpr qelColor4b WHITE = {255, 255, 255, 255};

// Each value is both the row number and the index into SAVE_HUB_ITEMS, so the enum and the table
// must keep the same order.
enum saveHubRow_t : int32 { ROW_AMMO = 0, ROW_HEALTH = 1, ROW_WARP = 2, ROW_BACK = 3 };

const qelUIMenuItem SAVE_HUB_ITEMS[] = {
    {"$veyla_ammo", nullptr, 0, ROW_AMMO, MenuItem_VeylaAmmo},
    {"$veyla_health", nullptr, 0, ROW_HEALTH, MenuItem_VeylaHealth},
    {"$veyla_warp", "qelUIQuickWarpInstance", 0, ROW_WARP, nullptr},
    {"$veyla_back", nullptr, 0, ROW_BACK, MenuItem_VeylaBack},
};

const char* const QUICK_WARP_HINTS[][2] = {{"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}};

bool SinglePlayerGame() { return qelGame::cLocal && qelGame::cLocal->m_gameMode == GM_SINGLEPLAYER; }

// The cast is unchecked and relies on the running game being a qelSorvanGame. The result may be
// null, so callers test it.
qelGameModeSP* SinglePlayerMode() {
    return qelGame::cLocal ? static_cast<qelSorvanGame*>(qelGame::cLocal)->SinglePlayerMode() : nullptr;
}

qelTkBox* NewContentBox(qelUIMenuInstance* menu, qelTkBox** outer) {
    QelMenuBox* panel = QelMenuBoxNew(menu->m_pWindow);
    *outer = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    return qelTkBox::New(*outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
}

void AddTitle(qelTkBox* content, const char* key) {
    content->SetHorizAlign(1);
    QelLabel* title = QelLabelNewFont(content, 0, UI_Localized(key).c_str(), UI_MenuFontSpec(TITLE_SCALE));
    if (title) title->m_align = QEL_LABEL_ALIGN_CENTER;
}

// The aid the mode still allows, in row order; the first built takes the
// focus, back when none is.
int32 AddAidItems(qelUIMenuInstance* menu, qelTkBox* items, qelGameModeSP& mode) {
    // ROW_BACK doubles as the mark for "no aid row yet". With health and warp allowed but no ammo,
    // health sets the focus to 1 and the warp row leaves it there.
    int32 focus = ROW_BACK;
    if (mode.CanVeylaGiveAmmo()) {
        menu->AddItem(items, &SAVE_HUB_ITEMS[ROW_AMMO], 1, 1.0f);
        focus = ROW_AMMO;
    }
    if (mode.CanVeylaGiveHealth()) {
        menu->AddItem(items, &SAVE_HUB_ITEMS[ROW_HEALTH], 1, 1.0f);
        if (focus == ROW_BACK) focus = ROW_HEALTH;
    }
    if (mode.m_warpPoints.Length() > 0) {
        menu->AddItem(items, &SAVE_HUB_ITEMS[ROW_WARP], 1, 1.0f);
        if (focus == ROW_BACK) focus = ROW_WARP;
    }
    return focus;
}

// Serves both aid rows. The mode gives the help before Back, so a hub built afresh afterwards
// would already see the changed state.
void GiveAid(const char* cinema, int32 kind) {
    if (!g_pMenuManager->GetActiveMenu()) return;
    g_pCinemaPlayer->StartCinema(cinema);
    qelGameModeSP* mode = SinglePlayerMode();
    if (!SinglePlayerGame() || !mode) return;
    mode->GiveVeylaHelp(kind);
    g_pMenuManager->Back();
}

// "12@Harbour.png" with the key "12" gives "Harbour"; false when the file
// name has no separator or another checkpoint.
bool MatchPicture(const qelStr& path, const char* key, qelStr& name) {
    if (!path.Contains("@")) return false;
    qelStr file = path;
    file.StripPath();
    qelArray<qelStr> parts{4};
    file.Split(NAME_SEPARATOR, parts);
    if (parts.Length() == 0 || qelStr::ICompare(parts[0].c_str(), key)) return false;
    name = parts.Length() > 1 ? parts[1] : qelStr("");
    // Cuts at the first dot, so a name with a dot of its own is shortened there: "Old.Town.png"
    // gives "Old".
    const int32 dot = name.IndexOf(".");
    if (dot >= 0) name.Truncate(dot);
    return true;
}

void AddEntryRow(qelUIQuickWarpInstance* menu, QelScrollBox* list, const qelStr& picture,
                 const qelUIQuickWarpEntry& entry) {
    QelHotBox* row = QelHotBoxNew(list, QEL_HOTBOX_HFILL);
    row->SetSpacing(0);
    QelImage* image = QelImageNew(row, picture.c_str(), PICTURE_SCALE, WHITE);
    // Adds the margin to the padding the image already has on the right and below: a right padding
    // of 4 becomes 12.
    if (image) qelUI_SetPadding(image, -1, image->m_padRight + PICTURE_MARGIN, -1, image->m_padBottom + PICTURE_MARGIN);
    // Hands over the address of the entry's own item, so the entry must not move while the row
    // exists.
    menu->AddItem(row, &entry.item, 0, 1.0f);
}

}  // namespace

void qelUISaveHubInstance::Build() {
    if (!m_pWindow) return;
    qelTkBox* outer = nullptr;
    qelTkBox* content = NewContentBox(this, &outer);
    AddTitle(content, "$veyla_title");
    qelTkBox* items = qelTkBox::New(content, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    items->SetSpacing(0);
    items->SetVertAlign(1);
    m_pItemTable = SAVE_HUB_ITEMS;
    // The back row is added whatever the mode allows, so this starting focus is sure to name an
    // existing row.
    int32 focus = ROW_BACK;
    qelGameModeSP* mode = SinglePlayerGame() ? SinglePlayerMode() : nullptr;
    if (mode) focus = AddAidItems(this, items, *mode);
    AddItem(items, &SAVE_HUB_ITEMS[ROW_BACK], 1, 1.0f);
    m_pNavigator->Focus(0, focus);
    qelUIMenuInstance::Build();
    UI_FitMenuWindow(m_pWindow, SAVE_HUB_WIDTH_FRACTION, 0);
}

void MenuItem_VeylaAmmo(qelUIMenuInstance* menu) { GiveAid(AMMO_CINEMA, AID_AMMO); }

void MenuItem_VeylaHealth(qelUIMenuInstance* menu) { GiveAid(HEALTH_CINEMA, AID_HEALTH); }

void MenuItem_VeylaBack(qelUIMenuInstance* menu) {
    if (!g_pMenuManager->GetActiveMenu() || !SinglePlayerGame()) return;
    // Fetched before the menu closes; the warp comes last, once the hub and its cinema are gone,
    // and leads to the mode's current checkpoint.
    qelGameModeSP* mode = SinglePlayerMode();
    g_pMenuManager->Back();
    g_pCinemaPlayer->StopCinema();
    if (mode) mode->DoPlayerWarp(0, mode->m_checkpointID, mode->m_checkpointLevelID, true, false);
}

qelUIQuickWarpEntry::qelUIQuickWarpEntry(qelUIQuickWarpEntry&& other) noexcept { *this = std::move(other); }

// The label follows the name it pointed at.
qelUIQuickWarpEntry& qelUIQuickWarpEntry::operator=(qelUIQuickWarpEntry&& other) noexcept {
    if (this == &other) return *this;
    // Must be tested before the name is moved, since afterwards other.name no longer has to hold
    // the text the label points at.
    const bool ownLabel = other.item.label == other.name.c_str();
    item = other.item;
    warpIndex = other.warpIndex;
    name = std::move(other.name);
    picture = std::move(other.picture);
    // A label from elsewhere, such as the "" set in CollectEntries, is kept as it is.
    if (ownLabel) item.label = name.c_str();
    return *this;
}

void qelUIQuickWarpInstance::CollectEntries() {
    qelGameModeSP* mode = SinglePlayerMode();
    if (!mode) return;
    qelArray<qelStr> pictures{64};
    g_pPakFile->GetFileList(pictures, PICTURE_FOLDER, 1);
    // Entries follow the order of the warp points, one for each matching picture. A checkpoint
    // with two pictures gets two rows with the same warpIndex, one without a picture gets none.
    for (uint32 i = 0; i < mode->m_warpPoints.Length(); i++) {
        const qelStr key = qelStr::FromInt(mode->m_warpPoints[i].checkpointID);
        for (const qelStr& picture : pictures) {
            qelStr name;
            if (!MatchPicture(picture, key.c_str(), name)) continue;
            qelUIQuickWarpEntry* entry = m_entries.PushNew();
            // PushNew has already counted the new entry, so the first gets row 0 and the row
            // equals its index in m_entries. The label stays empty because the name may still move
            // as the array grows.
            entry->item = {"", nullptr, 0, static_cast<int32>(m_entries.Length() - 1), MenuItem_QuickWarp};
            entry->warpIndex = static_cast<int32>(i);
            entry->name = std::move(name);
            entry->picture = picture;
        }
    }
}

void qelUIQuickWarpInstance::Build() {
    // Entries of an earlier build go first; otherwise the list would show them again ahead of the
    // new ones.
    m_entries.Empty();
    if (!m_pWindow) return;
    int32 screenW = 0;
    int32 screenH = 0;
    g_pSystem->GetWindowSize(screenW, screenH);
    const int32 w = static_cast<int32>(static_cast<float>(screenW) * WINDOW_FRACTION);
    const int32 h = static_cast<int32>(static_cast<float>(screenH) * WINDOW_FRACTION);
    // Half of what is left over goes on each side: a window 1440 wide on a screen of 1920 starts
    // at 240.
    m_pWindow->SetGeometry((screenW - w) / 2, (screenH - h) / 2, w, h);
    qelTkBox* outer = nullptr;
    QelMenuBox* panel = QelMenuBoxNew(m_pWindow);
    outer = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    qelTkBox* content = qelTkBox::New(outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    AddTitle(content, "$quickwarp_title");
    if (SinglePlayerGame()) {
        QelScrollBox* list = QelScrollBoxNew(content, 0, QEL_SCROLLBOX_HFILL);
        CollectEntries();
        // Rows are made once the list has stopped growing: each holds its entry.
        for (qelUIQuickWarpEntry& entry : m_entries) {
            // The loop goes by reference because the row keeps the item's address; a copy would be
            // gone after each pass.
            entry.item.label = entry.name.c_str();
            AddEntryRow(this, list, entry.picture, entry);
        }
        // With no entries there is no row 0 to select.
        if (m_entries.Length() > 0) m_pNavigator->Focus(0, 0);
    }
    qelTkSeparator::New(outer, qelTkBoxType::HORIZONTAL);
    qelTkBox* hints = qelTkBox::New(outer, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    hints->SetSpacing(HINT_SPACING);
    for (const auto& hint : QUICK_WARP_HINTS) UI_AddKeyHint(hints, hint[0], hint[1]);
    qelUIMenuInstance::Build();
}

// A null object gives false. MenuItem_QuickWarp relies on this test before its cast.
bool UIQuickWarp_IsQuickWarpMenu(const qelObject* object) {
    return object && object->GetClass()->IsKindOf(qelUIQuickWarpInstance::s_runtimeClass);
}

void MenuItem_QuickWarp(qelUIMenuInstance* menu) {
    const qelUIMenuItem* item = menu->m_pSelectedItem;
    if (!item || !UIQuickWarp_IsQuickWarpMenu(menu)) return;
    auto* quickWarp = static_cast<qelUIQuickWarpInstance*>(menu);
    if (item->row < 0 || static_cast<uint32>(item->row) >= quickWarp->m_entries.Length()) return;
    g_uiChosenSlot = item->row;
    // The row and the warp index can differ: if point 0 has no picture and points 1 and 2 have one
    // each, row 1 stands for point 2.
    g_uiChosenWarpIndex = quickWarp->m_entries[static_cast<uint32>(item->row)].warpIndex;
    g_pMenuManager->ConfirmCallbacks("$veyla_travel", UIQuickWarp_Travel, nullptr);
}

void UIQuickWarp_Travel() {
    qelGameModeSP* mode = SinglePlayerGame() ? SinglePlayerMode() : nullptr;
    if (!mode) return;
    // Checked again because the confirmation came between the choice and this call, and the mode's
    // list may have changed.
    if (g_uiChosenWarpIndex < 0 || static_cast<uint32>(g_uiChosenWarpIndex) >= mode->m_warpPoints.Length()) return;
    // A copy, so that stopping the cinema and closing the menus cannot affect the target before
    // the warp uses it.
    const qelWarpPoint point = mode->m_warpPoints[static_cast<uint32>(g_uiChosenWarpIndex)];
    g_pCinemaPlayer->StopCinema();
    g_pMenuManager->CloseAll();
    mode->DoPlayerWarp(0, point.checkpointID, point.mapID, true, true);
}
