/*
 * Builds the single-player mission status, mission failed and inventory screens on one shared
 * frame. Each screen's Build calls BeginFrame, adds its rows to m_pContent and finishes with
 * EndFrame, which adds the OK item and key hints, sizes the window and sets the focus. The figures
 * come from the running single-player mode through UI_SinglePlayerMode; when there is none, the
 * data rows are left out and the frame is still completed. The base class also turns the pad
 * pointer off for the screen's lifetime and restores it on destruction.
 */
#include "game/menu/uiMissionMenus.h"

#include "core/defManager.h"
#include "framework/dict.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "system/system.h"
#include "ui/ui.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetLabel.h"

QEL_DEFINE_CLASS(qelUIMissionStatusBase, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIMissionStatusInstance, qelUIMissionStatusBase);
QEL_DEFINE_CLASS(qelUIMissionFailedInstance, qelUIMissionStatusBase);
QEL_DEFINE_CLASS(qelUIInventoryInstance, qelUIMissionStatusBase);

namespace {

constexpr int32 HINT_SPACING = 50;
constexpr int32 CENTRE = 1;
constexpr qelColor4b LIT = {255, 255, 255, 255};
constexpr qelColor4b DIM = {32, 32, 32, 255};

const char* const HINTS[][2] = {{"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}};

// The menu argument is not needed: Back acts on the manager's current menu.
void OkBack(qelUIMenuInstance*) {
    if (g_pMenuManager && g_pMenuManager->IsActive()) g_pMenuManager->Back();
}

QelLabel* CentredLabel(qelTkWidget* parent, const char* text, float scale) {
    QelLabel* label = QelLabelNewFont(parent, 0, text, UI_MenuFontSpec(scale));
    if (label) label->m_align = QEL_LABEL_ALIGN_CENTER;
    return label;
}

// The three arrays of an inventory entry, equally long, or false.
struct inventoryRow_t {
    qelStr label;
    int32 hub = -1;
    qelArray<qelStr> icons;
    qelArray<int32> items;
    qelArray<int32> counts;
};

bool ReadInventoryRow(const qelDict& entry, inventoryRow_t& row) {
    entry.GetString("label", row.label);
    entry.GetInt("hub", row.hub, -1);
    entry.GetStringArray("icon", row.icons);
    entry.GetIntArray("item", row.items);
    entry.GetIntArray("count", row.counts);
    // AddRows walks the three arrays with one index, so an entry with 3 icons, 3 items and 2
    // counts is refused. A missing hub reads as -1 and is refused too.
    return row.hub >= 0 && row.icons.Length() == row.items.Length() && row.items.Length() == row.counts.Length();
}

}  // namespace

// EndFrame passes the item count as a literal 1, which has to change along with this table.
const qelUIMenuItem g_missionOkItems[1] = {{"$word_ok", nullptr, 0, 0, OkBack}};

qelGameModeSP* UI_SinglePlayerMode() {
    qelGameMode* mode = qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr;
    // The class check is what makes the static_cast below valid. A result other than null also
    // tells callers that qelGame::cLocal is set.
    if (!mode || !mode->IsKindOf(qelGameModeSP::s_runtimeClass)) return nullptr;
    return static_cast<qelGameModeSP*>(mode);
}

// What the mode counted of the item in that hub; -1 when it never was.
int32 UI_InventoryItemCount(const qelGameModeSP& mode, int32 hubIndex, int32 itemID) {
    for (const qelItemCount& entry : mode.m_itemCounts) {
        if (entry.hubIndex == hubIndex && entry.itemID == itemID) return entry.count;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The frame

qelUIMissionStatusBase::qelUIMissionStatusBase() : m_keptPointerMode(g_bPointerAlwaysShown ? 1 : 0) {
    // The initialiser has already saved the old setting. Saving it after this call would lose what
    // the destructor has to restore.
    UI_SetPadPointer(false);
}

qelUIMissionStatusBase::~qelUIMissionStatusBase() {
    UI_SetPadPointer(m_keptPointerMode != 0);
    if (g_pSystem) g_pSystem->DPrintf("qelUIMissionStatusBase: closed\n");
}

// Has to come before the row methods, which hang their widgets on m_pContent. Null means there is
// no window, and the screens then stop building.
qelTkBox* qelUIMissionStatusBase::BeginFrame() {
    if (!m_pWindow) return nullptr;
    QelMenuBox* panel = QelMenuBoxNew(m_pWindow);
    // The outer box takes the content first and later the separator and hints, so the hints stay
    // below the rows and outside the content's centring.
    m_pOuter = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    m_pContent = qelTkBox::New(m_pOuter, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    m_pContent->SetHorizAlign(CENTRE);
    return m_pContent;
}

void qelUIMissionStatusBase::EndFrame(float widthFraction) {
    qelTkBox* items = qelTkBox::New(m_pContent, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    items->SetSpacing(0);
    items->SetVertAlign(CENTRE);
    AddItems(this, items, g_missionOkItems, 1, CENTRE, ROW_SCALE);

    qelTkSeparator::New(m_pOuter, qelTkBoxType::HORIZONTAL);
    qelTkBox* hints = qelTkBox::New(m_pOuter, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    hints->SetSpacing(HINT_SPACING);
    for (const auto& hint : HINTS) UI_AddKeyHint(hints, hint[0], hint[1]);

    // The qualified name calls the base class's Build directly. A plain Build() would dispatch to
    // the screen's override, which calls EndFrame again without end.
    qelUIMenuInstance::Build();
    // Sized once the rows, the OK item and the hints are in place, so the fit takes them into
    // account.
    UI_FitMenuWindow(m_pWindow, widthFraction, 0);
    // Focus does nothing visible for an empty cell, so it has to follow AddItems.
    m_pNavigator->Focus(0, 0);
}

void qelUIMissionStatusBase::AddSpacer() { QelHotBoxNew(m_pContent, 0); }

void qelUIMissionStatusBase::AddValueRow(const char* caption, const char* value) {
    // Homogeneous cells give caption, dash and value equal shares of the width, so they line up
    // from row to row.
    QelHotBox* row = QelHotBoxNew(m_pContent, QEL_HOTBOX_HOMOGENEOUS | QEL_HOTBOX_HFILL);
    row->AddFlags(QEL_TK_WIDGET_HFILL);
    QelLabelNewFont(row, 0, caption, UI_MenuFontSpec(ROW_SCALE));
    QelLabelNewFont(row, 0, "-", UI_MenuFontSpec(ROW_SCALE));
    QelLabelNewFont(row, 0, value, UI_MenuFontSpec(ROW_SCALE));
    if (g_pSystem) g_pSystem->DPrintf("%s: row \"%s\" \"%s\"\n", GetClassName(), caption, value);
}

// Returns false before adding any widget when the mode, the hub or the objectives are missing. The
// screens ignore the result and show their remaining parts.
bool qelUIMissionStatusBase::AddObjectiveRows(const char* heading) {
    qelGameModeSP* mode = UI_SinglePlayerMode();
    if (!mode || !qelGame::cLocal->m_pCurrentHub) return false;
    const qelArray<qelMissionObjective>* objectives = mode->GetMissionObjectives();
    if (!objectives) return false;

    QelHotBox* title = QelHotBoxNew(m_pContent, QEL_HOTBOX_HFILL);
    title->AddFlags(QEL_TK_WIDGET_HFILL);
    title->SetHorizAlign(CENTRE);
    const qelStr headingText = UI_Localized(heading);
    CentredLabel(title, headingText.c_str(), HEADING_SCALE);
    if (g_pSystem) g_pSystem->DPrintf("%s: heading \"%s\"\n", GetClassName(), headingText.c_str());
    AddSpacer();
    const qelStr of = UI_Localized("$word_of");
    for (const qelMissionObjective& objective : *objectives) {
        // Built from its parts: a translation is shown as text, never a format.
        qelStr progress = UI_Localized(objective.verb.c_str());
        // With the verb "Found", progress 3 and 10 required, the pieces join to "Found 3 of 10".
        progress += qelStr::Format(" %i ", objective.progress);
        progress += of;
        progress += qelStr::Format(" %i", objective.required);
        AddValueRow(UI_Localized(objective.title.c_str()).c_str(), progress.c_str());
    }
    qelTkSeparator::New(m_pContent, qelTkBoxType::HORIZONTAL);
    return true;
}

void qelUIMissionStatusBase::AddSecretsRow() {
    uint16 found = 0;
    int16 total = 0;
    qelGameModeSP* mode = UI_SinglePlayerMode();
    if (!mode) return;
    mode->CountSecrets(found, total);
    AddSpacer();
    // The two 16-bit counts are promoted to int when passed here, as %i expects.
    AddValueRow(UI_Localized("$mission_secrets").c_str(), qelStr::Format("%i / %i", found, total));
    qelTkSeparator::New(m_pContent, qelTkBoxType::HORIZONTAL);
}

// ---------------------------------------------------------------------------
// The screens

void qelUIMissionStatusInstance::Build() {
    if (!BeginFrame()) return;
    const hubInfo_t* hub = qelGame::cLocal->m_pCurrentHub;
    // Without a hub AddObjectiveRows returns before it uses the heading, so the empty text is not
    // shown.
    AddObjectiveRows(hub ? hub->title.c_str() : "");
    AddSecretsRow();
    EndFrame(WIDTH_FRACTION);
}

void qelUIMissionFailedInstance::Build() {
    if (!BeginFrame()) return;
    AddObjectiveRows("$mission_failed");
    EndFrame(WIDTH_FRACTION);
}

void qelUIInventoryInstance::Build() {
    if (!BeginFrame()) return;
    QelLabelNewFont(m_pContent, 0, UI_Localized("$maingame_inventory").c_str(), UI_MenuFontSpec(HEADING_SCALE));
    qelTkSeparator::New(m_pContent, qelTkBoxType::HORIZONTAL);
    // Outside single player the screen keeps its heading and OK item but has no rows.
    if (const qelGameModeSP* mode = UI_SinglePlayerMode()) AddRows(*mode);
    EndFrame(INVENTORY_WIDTH_FRACTION);
}

void qelUIInventoryInstance::AddRows(const qelGameModeSP& mode) {
    qelIndexDefManager definitions;
    definitions.LoadFile(INFO_FILE);
    const bool allInventory = (qelGame::cLocal->m_cheatFlags & CHEAT_ALLINVENTORY) != 0;
    for (int32 number = 0;; number++) {
        const qelDict* entry = definitions.GetEntry(number);
        // Entries are read by number from 0 and the first missing number ends the list, so
        // numbering must have no gaps. An entry that fails ReadInventoryRow is skipped and the
        // reading goes on.
        if (!entry) break;
        // Declared inside the loop so that no icons or counts carry over from the previous entry.
        inventoryRow_t row;
        if (!ReadInventoryRow(*entry, row)) continue;
        QelHotBox* box = QelHotBoxNew(m_pContent, QEL_HOTBOX_HOMOGENEOUS | QEL_HOTBOX_HFILL);
        box->AddFlags(QEL_TK_WIDGET_HFILL);
        box->SetHorizAlign(CENTRE);
        QelLabelNewFont(box, 0, row.label.c_str(), UI_MenuFontSpec(LABEL_SCALE));
        for (uint32 i = 0; i < row.items.Length(); i++) {
            int32 count = UI_InventoryItemCount(mode, row.hub, row.items[i]);
            // The cheat fills in just the items the player has none of, counted as 0 or as -1 for
            // not recorded. A real count of 1 stays 1, and its icon stays dim where 2 are
            // required.
            if (allInventory && count <= 0) count = CHEAT_COUNT;
            qelTkBox* cell = qelTkBox::New(box, qelTkBoxType::HORIZONTAL, 0);
            cell->SetSpacing(0);
            cell->SetPadding(0);
            // With 2 required, a count of 2 or more is lit and 1 is dim. An unrecorded item, at
            // -1, is dim even where 0 are required.
            const bool lit = count >= row.counts[i];
            QelImageNew(cell, row.icons[i].c_str(), ICON_SCALE, lit ? LIT : DIM);
            if (g_pSystem) g_pSystem->DPrintf("%s: icon \"%s\" %s\n", GetClassName(), row.icons[i].c_str(), lit ? "lit" : "dim");
        }
    }
}
