/*
 * Builds the save and load slot lists and carries a chosen slot through questions and checks to
 * the save manager. Build writes each row's label, and a selection puts its slot in
 * g_uiChosenSlot, because a yes/no prompt may stand between the selection and the work; the
 * callbacks read it from there. A delete carries its slot in its own functor instead. A failure
 * met while a prompt is active is kept aside and shown by the slot menu's Update. A load verifies
 * the whole file first, then asks for the load, closes the menus and lifts the pause.
 */
#include "game/menu/uiSaveMenus.h"

#include <array>
#include <utility>

#include "core/actions.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiPromptMenus.h"
#include "game/saves/saveManager.h"
#include "game/soundShaders/soundShader.h"
#include "system/music.h"
#include "system/sound.h"
#include "system/system.h"
#include "ui/toolkit/toolkit.h"

QEL_DEFINE_CLASS(qelUISaveMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUILoadMenuInstance, qelUIMenuInstance);

int32 g_uiChosenSlot = 0;

namespace {

constexpr float TITLE_SCALE = 1.3f;
constexpr float WIDTH_FRACTION = 0.5f;
// Negative, so it cannot clash with a numbered slot; the load menu's last row is turned into it
// before the save manager is asked.
constexpr int32 QUICK_SAVE_SLOT = -1;
constexpr const char* EMPTY_SLOT = "Empty Slot";
constexpr const char* EMPTY_QUICK_SAVE = "Quicksave - Empty Slot";
constexpr const char* LOAD_ERROR = "Load Game Error";
const float CUE_ORIGIN[3] = {0.0f, 0.0f, 0.0f};

const char* const SLOT_HINTS[][2] = {
    {"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}, {"menu_delete", "$phrase_deletesel"}};

// Fills N rows with the same callback; the array index becomes the row number from which the
// selection callbacks work out the slot.
template <size_t N>
constexpr std::array<qelUIMenuItem, N> SlotItems(void (*callback)(qelUIMenuInstance*)) {
    std::array<qelUIMenuItem, N> items{};
    for (size_t i = 0; i < N; i++) items[i] = {"", nullptr, 0, static_cast<int32>(i), callback};
    return items;
}

// The labels are pointed at the building menu's descriptions each build.
std::array<qelUIMenuItem, qelUISaveMenuInstance::ROWS> s_saveItems =
    SlotItems<qelUISaveMenuInstance::ROWS>(MenuItem_SaveSlot);
std::array<qelUIMenuItem, qelUILoadMenuInstance::ROWS> s_loadItems =
    SlotItems<qelUILoadMenuInstance::ROWS>(MenuItem_LoadSlot);

// Without a sound system the cue is skipped, and the save or delete around it goes on silently.
void PlayCue(const char* file) {
    if (g_pSound) g_pSound->StartSound(file, CUE_ORIGIN, g_voicevolume.GetFloat(), 0.0f, 0.0f, 0.0f, 1);
}

// The manager's description of the slot, on one line.
qelStr OneLineDescription(int32 slot) {
    qelStr text = g_pSaveManager->GetSlotDescription(slot);
    // Line breaks become spaces so that a description takes one row of the list and one line of
    // the delete question.
    text.ReplaceChars("\n", ' ');
    return text;
}

// A slot the manager reports present (exactly 1) shows its description;
// anything else, an unreadable folder too, shows the empty label.
void FillSlotLabel(const qelUIMenuInstance* menu, qelUIMenuItem& item, qelStr& description, int32 slot,
                   const char* emptyLabel) {
    if (g_pSaveManager->SaveExists(slot) == 1) {
        // The label only borrows this string's text, so the description is stored first and must
        // not change while the row is shown.
        description = OneLineDescription(slot);
        item.label = description.c_str();
        g_pSystem->DPrintf("%s: row %d \"%s\"\n", menu->GetClassName(), item.row, item.label);
    } else {
        // Text left from an earlier build is dropped, and the label moves to a constant that does
        // not depend on the description.
        description = "";
        item.label = emptyLabel;
    }
}

void BuildSlotList(qelUIMenuInstance* menu, const char* titleKey, const qelUIMenuItem* items, int32 count) {
    const qelStr title = UI_Localized(titleKey);
    // The 3 is the number of hint pairs in SLOT_HINTS and has to change with that table.
    UIList_Build(menu, {title.c_str(), TITLE_SCALE, items, count, SLOT_HINTS, 3, WIDTH_FRACTION, 0});
    menu->m_pNavigator->Focus(0, 0);
}

// The widget stores its position counted from 1, so a stored row of 1 becomes row 0. A stored 0
// becomes -1, which HandleDeleteKey rejects. With no widget the last focus stays.
void StoreFocus(qelTkWidget* widget, int32& column, int32& row) {
    if (!widget) return;
    column = widget->Vars().GetInt("qelUIMenuColAt") - 1;
    row = widget->Vars().GetInt("qelUIMenuRowAt") - 1;
}

// A delete asked for the focused row when that row is one of the menu's.
bool HandleDeleteKey(int32 key, int32 column, int32 row, int32 lastRow) {
    if (key <= 0 || !qelActions::IsBound(key, "menu_delete")) return false;
    // The key is left unhandled when the focus lies outside the slot rows. Past this point it
    // counts as handled even if the slot turns out empty and no prompt opens.
    if (column != 0 || row < 0 || row > lastRow) return false;
    UISave_AskDelete(row);
    return true;
}

// The answer comes from the mode's Pausable(); with no game or no mode it is false.
bool SinglePlayerModeRuns() {
    const qelGameLocal* game = qelGame::cLocal;
    const qelGameMode* mode = game ? game->m_pGameModeObject.Get() : nullptr;
    return mode && mode->Pausable();
}

// The slot a delete prompt asked about, until the player answers.
class qelDeleteSlotFunctor : public qelUIConfirmFunctorBase {
public:
    // The slot is copied here because the focus may have changed, or the menu gone, by the time
    // the player answers.
    explicit qelDeleteSlotFunctor(int32 slot) : m_slot(slot) {}
    void OnYes() override { UISave_DeleteSlot(m_slot); }
    void OnNo() override {}

private:
    int32 m_slot;
};

struct loadError_t {
    int32 code;
    const char* detail;
};

const loadError_t LOAD_ERRORS[] = {
    {SAVECHECK_BAD_SLOT, "Invalid save slot"},
    {SAVECHECK_UNREADABLE, "Disk read error"},
    {SAVECHECK_OLD_FORMAT, "File is from an older save format"},
    {SAVECHECK_NOT_A_SAVE, "File is not a valid game save file"},
    {SAVECHECK_ARCHITECTURE, "Save file not compatible with operating system architecture"},
    {SAVECHECK_OTHER_VERSION, "Save file version not compatible with this version of the game"},
};

constexpr const char* OLDER_REVISION_QUESTION =
    "This save is from a slightly older version.\nLoading it could result in unexpected behavior.\nContinue?";
constexpr const char* OTHER_PACKAGES_QUESTION =
    "QPF used in save does not match currently loaded QPF hash.\nLoading it could result in unexpected "
    "behavior.\nContinue?";

// A failure met while a yes/no prompt answers is shown once the prompt has
// returned to the slot menu: the prompt's return would close a notification
// opened over it and build an empty prompt in its place.
const char* s_pPendingNotice = nullptr;
// Held as a string, not a pointer, because callers pass the text of temporaries that end with
// their call. The heading is kept as a bare pointer and must therefore be a constant.
qelStr s_pendingDetail;

// Shows the failure at once unless a yes/no prompt is the active menu; then it is stored for
// ShowPendingNotice. There is room for one, so a second failure replaces the first.
void NotifyFailure(const char* heading, const char* detail = "") {
    qelUIMenuInstance* active = g_pMenuManager->GetActiveMenu();
    if (active && active->IsKindOf(qelUIConfirmMenuInstance::s_runtimeClass)) {
        s_pPendingNotice = heading;
        s_pendingDetail = detail;
        return;
    }
    g_pMenuManager->Notify(heading, detail, 0, nullptr);
}

void ShowPendingNotice() {
    // Clearing the pointer while reading it makes one failure give one notice, however often
    // Update runs.
    const char* heading = std::exchange(s_pPendingNotice, nullptr);
    if (heading) g_pMenuManager->Notify(heading, s_pendingDetail.c_str(), 0, nullptr);
}

qelStr DamagedSaveDetail(const qelStr& reason) { return qelStr::Format("Damaged save file: %s", reason.c_str()); }

// A file that is there but does not read as a save: the whole-file check
// names where it breaks, which "Disk read error" would hide.
void NotifyDamagedSave() {
    qelStr reason;
    // VerifySaveFile returns true when it finds nothing wrong and then gives no reason, so a
    // general one is filled in.
    if (g_pSaveManager->VerifySaveFile(g_uiChosenSlot, reason)) reason = "it cannot be read";
    g_pMenuManager->Notify(LOAD_ERROR, DamagedSaveDetail(reason).c_str(), 0, nullptr);
}

void Load() { UILoad_Load(); }
void WriteChosenSlot() { UISave_WriteChosenSlot(); }

}  // namespace

void qelUISaveMenuInstance::Build() {
    for (int32 slot = 0; slot < ROWS; slot++) {
        FillSlotLabel(this, s_saveItems[slot], m_descriptions[slot], slot, EMPTY_SLOT);
    }
    BuildSlotList(this, "$maingame_save", s_saveItems.data(), ROWS);
}

void qelUISaveMenuInstance::OnFocus(qelTkWidget* widget, void* control) {
    StoreFocus(widget, m_focusedColumn, m_focusedRow);
}

void qelUISaveMenuInstance::Update() { ShowPendingNotice(); }

bool qelUISaveMenuInstance::HandleKey(int32 symbol, int32 key) {
    return HandleDeleteKey(key, m_focusedColumn, m_focusedRow, ROWS - 1);
}

void qelUILoadMenuInstance::Build() {
    for (int32 slot = 0; slot < QUICK_SAVE_ROW; slot++) {
        FillSlotLabel(this, s_loadItems[slot], m_descriptions[slot], slot, EMPTY_SLOT);
    }
    // The quick save has no row number of its own in the save manager: row 16 is filled from slot
    // -1 and has its own empty label.
    FillSlotLabel(this, s_loadItems[QUICK_SAVE_ROW], m_descriptions[QUICK_SAVE_ROW], QUICK_SAVE_SLOT, EMPTY_QUICK_SAVE);
    BuildSlotList(this, "$mainmenu_loadgame", s_loadItems.data(), ROWS);
}

void qelUILoadMenuInstance::OnFocus(qelTkWidget* widget, void* control) {
    StoreFocus(widget, m_focusedColumn, m_focusedRow);
}

void qelUILoadMenuInstance::Update() { ShowPendingNotice(); }

bool qelUILoadMenuInstance::HandleKey(int32 symbol, int32 key) {
    return HandleDeleteKey(key, m_focusedColumn, m_focusedRow, ROWS - 1);
}

void UISave_AskDelete(int32 row) {
    // Row 3 is slot 3, while row 16 becomes -1, the quick save.
    const int32 slot = row < qelSaveManager::MAX_SLOTS ? row : QUICK_SAVE_SLOT;
    if (g_pSaveManager->SaveExists(slot) < 1) return;
    PlayCue(UISAVE_DELETE_ASKED_SOUND);
    qelStr text = UI_Localized("$saveload_delete");
    text += "\n";
    text += OneLineDescription(slot);
    g_pMenuManager->Confirm(text.c_str(), new (g_tagUI) qelDeleteSlotFunctor(slot));
}

void UISave_DeleteSlot(int32 slot) {
    // Only a slot reported as absent ends here in silence. Any other answer goes on to the delete,
    // so that a failure reaches the player.
    if (g_pSaveManager->SaveExists(slot) == 0) return;
    if (!g_pSaveManager->DeleteSave(slot)) {
        // This normally runs from the delete prompt's yes answer, so the notice waits until the
        // slot menu is back.
        NotifyFailure("$saveload_deletederr");
        return;
    }
    PlayCue(UISAVE_DELETED_SOUND);
}

void MenuItem_SaveSlot(qelUIMenuInstance* menu) {
    const qelUIMenuItem* item = menu->m_pSelectedItem;
    if (!item) return;
    // Stored before the prompt opens, because the overwrite callback takes no argument and reads
    // the slot from here.
    g_uiChosenSlot = item->row;
    if (g_pSaveManager->SaveExists(g_uiChosenSlot) > 0) {
        g_pMenuManager->ConfirmCallbacks("$saveload_overwrite", WriteChosenSlot, nullptr);
        return;
    }
    UISave_WriteChosenSlot();
}

// Runs directly for a slot not reported present, or as the yes callback of the overwrite prompt.
// In the second case NotifyFailure finds the prompt active and puts the message off.
void UISave_WriteChosenSlot() {
    if (g_pSaveManager->SaveGame(g_uiChosenSlot)) {
        g_pMenuManager->Back();
        PlayCue(UISAVE_SAVED_SOUND);
        return;
    }
    PlayCue(UISAVE_FAILED_SOUND);
    // The system's reason (a full disk) is the player's to see, not only
    // the console's.
    NotifyFailure("$saveload_error", g_pSaveManager->TakeSaveFailure().c_str());
}

void MenuItem_LoadSlot(qelUIMenuInstance* menu) {
    const qelUIMenuItem* item = menu->m_pSelectedItem;
    if (!item) return;
    g_uiChosenSlot = item->row < qelSaveManager::MAX_SLOTS ? item->row : QUICK_SAVE_SLOT;
    if (g_pSaveManager->SaveExists(g_uiChosenSlot) > 0) UILoad_CheckAndLoad();
}

// Sorts the check's answer four ways: load at once, ask first, explain the damage, or show the
// matching line of LOAD_ERRORS.
void UILoad_CheckAndLoad() {
    const int32 code = g_pSaveManager->CheckSaveFile(g_uiChosenSlot);
    if (code == SAVECHECK_LOADABLE) {
        UILoad_Load();
        return;
    }
    if (code == SAVECHECK_OLDER_REVISION || code == SAVECHECK_OTHER_PACKAGES) {
        const char* question = code == SAVECHECK_OLDER_REVISION ? OLDER_REVISION_QUESTION : OTHER_PACKAGES_QUESTION;
        g_pMenuManager->ConfirmCallbacks(question, Load, nullptr);
        return;
    }
    // The unreadable code also covers a file that is not there. Only a file reported present gets
    // the detailed check; otherwise the loop below shows the plain disk error.
    if (code == SAVECHECK_UNREADABLE && g_pSaveManager->SaveExists(g_uiChosenSlot) == 1) {
        NotifyDamagedSave();
        return;
    }
    for (const loadError_t& error : LOAD_ERRORS) {
        // A code that is not in the table shows no box.
        if (error.code == code) g_pMenuManager->Notify(LOAD_ERROR, error.detail, 0, nullptr);
    }
}

bool UILoad_ShowRefusedLoad() {
    const refusedLoad_t refusal = g_pSaveManager->TakeRefusedLoad();
    // An empty reason is how the save manager says that no load was refused.
    if (refusal.reason.IsEmpty() || !g_pMenuManager) return false;
    const qelStr detail = refusal.damaged ? DamagedSaveDetail(refusal.reason) : refusal.reason;
    g_pMenuManager->Notify(LOAD_ERROR, detail.c_str(), 0, nullptr);
    return true;
}

// The whole file is checked before the menus close: a save the load would
// refuse is refused here, in the Load Game Error box, with the game as it was.
void UILoad_Load() {
    qelStr reason;
    // After a doubtful check this runs as the prompt's yes callback, so the failure goes through
    // NotifyFailure and not straight to Notify.
    if (!g_pSaveManager->VerifySaveFile(g_uiChosenSlot, reason)) {
        NotifyFailure(LOAD_ERROR, DamagedSaveDetail(reason).c_str());
        return;
    }
    qelGame::cLocal->LoadGame(g_uiChosenSlot < 0 ? QUICK_SAVE_SLOT : g_uiChosenSlot);
    g_pMenuManager->CloseAll();
    // Music and pause are touched only when the current mode can be paused; in other modes the
    // load ends with the menus closed.
    if (!SinglePlayerModeRuns()) return;
    if (g_pMusic) g_pMusic->Resume();
    qelGame::cLocal->m_bPaused = 0;
}
