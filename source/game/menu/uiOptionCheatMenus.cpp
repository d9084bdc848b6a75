// The page of unlocked cheats, made from the templates of those unlocked,
// and the on-screen keyboard that types cheat codes. No code is shown here:
// the cheat manager alone compares them.

#include "core/assert.h"
#include "core/memHeap.h"
#include "game/cheats/cheatManager.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiOptionMenus.h"
#include "game/menu/uiOptionTables.h"
#include "ui/uiWidgetHotBox.h"

QEL_DEFINE_CLASS(qelUIOptionCheatsMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionEnterCheatMenuInstance, qelUIMenuInstance);

namespace {

// This page's own row in the options screen's category column, counted from 0.
constexpr int32 CHEATS_FOCUS_ROW = 8;
constexpr float KEYBOARD_WIDTH = 0.5f;
constexpr float KEYBOARD_HEIGHT = 0.8f;
constexpr float TITLE_SCALE = 1.3f;
constexpr float KEY_SCALE = 1.0f;
constexpr int32 KEYS_PER_ROW = 7;
constexpr int32 KEY_ROWS = 4;
// The ASCII control codes of the two erasing keys; HandleKey treats them alike.
constexpr int32 SYMBOL_BACKSPACE = 8;
constexpr int32 SYMBOL_DELETE = 127;

// The table made for the latest build of the cheats page. It stays allocated after BuildControls
// returns and is replaced the next time the page is built.
qelUIMenuControl* s_cheatControls = nullptr;
int32 s_cheatControlCount = 0;

// Resets the pointer and the count together, so calling it before the first table exists, or twice
// in a row, does nothing.
void FreeCheatControls() {
    if (s_cheatControls) QEL_FREE(s_cheatControls);
    s_cheatControls = nullptr;
    s_cheatControlCount = 0;
}

// Without a cheat manager every cheat counts as locked, which leads to the "none" row.
bool Unlocked(int32 index) { return g_pCheatManager && g_pCheatManager->IsCheatUnlocked(index); }

// A copy of each unlocked cheat's row, in cheat order; the one "none" row
// when nothing is unlocked.
void MakeCheatControls() {
    // Works in two passes over the templates: the first counts the unlocked ones to size the
    // table, the second copies them. With templates 0, 3 and 5 unlocked the size is 3 and they
    // land in slots 0, 1 and 2.
    FreeCheatControls();
    int32 unlocked = 0;
    for (int32 i = 0; i < UI_CHEAT_TEMPLATE_COUNT; i++) unlocked += Unlocked(i) ? 1 : 0;
    // At least one row is allocated, which leaves room for the "none" row.
    const int32 size = unlocked > 0 ? unlocked : 1;
    s_cheatControls = static_cast<qelUIMenuControl*>(QEL_CALLOC(sizeof(qelUIMenuControl) * size, g_tagUI));
    s_cheatControlCount = size;
    if (unlocked == 0) {
        s_cheatControls[0] = g_noCheatControl;
        return;
    }
    int32 ctrlNum = 0;
    for (int32 i = 0; i < UI_CHEAT_TEMPLATE_COUNT; i++) {
        if (Unlocked(i)) s_cheatControls[ctrlNum++] = g_cheatTemplates[i];
    }
    // Holds as long as both passes found the same cheats unlocked; a cheat unlocked between them
    // would write past the table.
    qelAssert(ctrlNum == s_cheatControlCount && "ctrlNum == sizeDynamicControls");
}

// Key callbacks receive a plain menu pointer, so the class is checked before the cast. Null or a
// page of another class gives null, and the callbacks then do nothing.
qelUIOptionEnterCheatMenuInstance* EnterCheatPage(qelUIMenuInstance* menu) {
    if (!menu || !menu->IsKindOf(qelUIOptionEnterCheatMenuInstance::s_runtimeClass)) return nullptr;
    return static_cast<qelUIOptionEnterCheatMenuInstance*>(menu);
}

void KeyAppend(qelUIMenuInstance* menu) {
    qelUIOptionEnterCheatMenuInstance* page = EnterCheatPage(menu);
    // The letter is the first character of the selected key's label, so one callback serves A to
    // Z. Back and Enter must not use it, or they would type B and E.
    if (page && page->m_pSelectedItem && page->m_pSelectedItem->label) page->Append(page->m_pSelectedItem->label[0]);
}
void KeyDelete(qelUIMenuInstance* menu) {
    if (qelUIOptionEnterCheatMenuInstance* page = EnterCheatPage(menu)) page->Delete();
}
void KeySubmit(qelUIMenuInstance* menu) {
    if (qelUIOptionEnterCheatMenuInstance* page = EnterCheatPage(menu)) page->Submit();
}

// Each key gives its column, then its row, and sits at index row * 7 + column: Z at column 4 of
// row 3 is 3 * 7 + 4 = 25. The table is not const because Build fills in the callbacks.
qelUIMenuItem s_keys[KEY_ROWS * KEYS_PER_ROW] = {
    {"A", nullptr, 0, 0, nullptr}, {"B", nullptr, 1, 0, nullptr},    {"C", nullptr, 2, 0, nullptr},
    {"D", nullptr, 3, 0, nullptr}, {"E", nullptr, 4, 0, nullptr},    {"F", nullptr, 5, 0, nullptr},
    {"G", nullptr, 6, 0, nullptr}, {"H", nullptr, 0, 1, nullptr},    {"I", nullptr, 1, 1, nullptr},
    {"J", nullptr, 2, 1, nullptr}, {"K", nullptr, 3, 1, nullptr},    {"L", nullptr, 4, 1, nullptr},
    {"M", nullptr, 5, 1, nullptr}, {"N", nullptr, 6, 1, nullptr},    {"O", nullptr, 0, 2, nullptr},
    {"P", nullptr, 1, 2, nullptr}, {"Q", nullptr, 2, 2, nullptr},    {"R", nullptr, 3, 2, nullptr},
    {"S", nullptr, 4, 2, nullptr}, {"T", nullptr, 5, 2, nullptr},    {"U", nullptr, 6, 2, nullptr},
    {"V", nullptr, 0, 3, nullptr}, {"W", nullptr, 1, 3, nullptr},    {"X", nullptr, 2, 3, nullptr},
    {"Y", nullptr, 3, 3, nullptr}, {"Z", nullptr, 4, 3, nullptr},    {"Back", nullptr, 5, 3, nullptr},
    {"Enter", nullptr, 6, 3, nullptr},
};
// These two follow from the table's order: 3 * 7 + 5 = 26 and 3 * 7 + 6 = 27. Moving either key
// means changing its index here, and for Enter also ENTER_COLUMN and ENTER_ROW.
constexpr int32 BACK_KEY_INDEX = 26;
constexpr int32 ENTER_KEY_INDEX = 27;

const char* const KEYBOARD_HINTS[][2] = {
    {"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}, {"delete", "$phrase_deletechar"}};

}  // namespace

// ---------------------------------------------------------------------------
// Unlocked cheats

qelUIOptionCheatsMenuInstance::qelUIOptionCheatsMenuInstance() : qelUIOptionMenuInstance("$cheat_title") {}

void qelUIOptionCheatsMenuInstance::BuildControls(qelTkWidget* box) {
    // The table is made anew on each build, so a cheat unlocked since the last visit appears.
    MakeCheatControls();
    BuildTable(box, s_cheatControls, s_cheatControlCount, CHEATS_FOCUS_ROW);
}

// ---------------------------------------------------------------------------
// The code keyboard

void qelUIOptionEnterCheatMenuInstance::Build() {
    // Without a window the two labels stay null, which is why the methods below test them before
    // use.
    if (!m_pWindow) return;
    UI_PlaceOptionWindow(this, KEYBOARD_WIDTH, KEYBOARD_HEIGHT);
    qelTkBox* outer = UI_OptionPanel(this);
    const qelStr title = UI_Localized("$enter_cheat_title");
    QelLabelNewFont(outer, 0, title.c_str(), UI_MenuFontSpec(TITLE_SCALE));
    QelHotBox* codeBox = QelHotBoxNew(outer, QEL_HOTBOX_HFILL);
    // The underscore stands for the typing position, the same text ShowCode gives for an empty
    // code.
    m_pCodeLabel = QelLabelNewFont(codeBox, 0, "_", UI_MenuFontSpec(KEY_SCALE));
    QelHotBox* resultBox = QelHotBoxNew(outer, QEL_HOTBOX_HFILL);
    m_pResultLabel = QelLabelNewFont(resultBox, 0, " ", UI_MenuFontSpec(KEY_SCALE));

    for (int32 i = 0; i < KEY_ROWS * KEYS_PER_ROW; i++) {
        // Index 26 erases, 27 submits and the rest type their own letter.
        s_keys[i].callback = i == BACK_KEY_INDEX ? KeyDelete : i == ENTER_KEY_INDEX ? KeySubmit : KeyAppend;
    }
    AddKeyRows(outer, s_keys, KEY_ROWS, KEYS_PER_ROW, KEY_SCALE);
    m_pNavigator->Focus(0, 0);
    UI_OptionHints(outer, KEYBOARD_HINTS, 3);
    qelUIMenuInstance::Build();
}

void qelUIOptionEnterCheatMenuInstance::ShowCode() {
    // Shows the typed text with the position mark after it: "ABC" appears as "ABC_".
    qelStr text(m_code);
    text += "_";
    if (m_pCodeLabel) QelLabelSetText(m_pCodeLabel, text.c_str());
}

void qelUIOptionEnterCheatMenuInstance::Append(char letter) {
    const size_t longest = g_pCheatManager ? g_pCheatManager->GetMaxCodeLength() : 0;
    // Typing stops at the length of the longest known code; with no cheat manager that length is 0
    // and nothing can be typed. A refused letter returns before the result line is cleared, so the
    // last message stays.
    if (static_cast<size_t>(m_code.Length()) >= longest) return;
    if (m_pResultLabel) QelLabelSetText(m_pResultLabel, "");
    m_code += letter;
    ShowCode();
}

void qelUIOptionEnterCheatMenuInstance::Delete() {
    // An empty code has to leave here, since the shortened length below would become -1.
    if (m_code.Length() == 0) return;
    if (m_pResultLabel) QelLabelSetText(m_pResultLabel, "");
    // Rebuilds the code from all but its last character, so "ABC" becomes "AB".
    m_code = qelStr(m_code.c_str(), m_code.Length() - 1);
    ShowCode();
}

void qelUIOptionEnterCheatMenuInstance::Submit() {
    qelStr message;
    // The manager decides whether the code matches and supplies the message for a match. Without a
    // manager the attempt counts as a failure.
    const bool matched = g_pCheatManager && g_pCheatManager->EnterCode(m_code.c_str(), &message);
    if (matched) {
        if (m_pResultLabel) QelLabelSetText(m_pResultLabel, message.c_str());
        // A matched code is cleared so the next one can be typed at once, while its message stays
        // until a letter is typed.
        m_code = "";
        ShowCode();
        return;
    }
    // The typed text stays for correction.
    UI_PlayMenuSound(FAILURE_SOUND, nullptr);
    const qelStr failed = UI_Localized("$cheat_failed");
    if (m_pResultLabel) QelLabelSetText(m_pResultLabel, failed.c_str());
}

bool qelUIOptionEnterCheatMenuInstance::HandleKey(int32 symbol, int32 key) {
    const bool letter = symbol >= 'a' && symbol <= 'z';
    // Only lower-case letters and the two erasing keys are taken. For any other symbol the result
    // is false and neither the focus nor the code changes.
    if (!letter && symbol != SYMBOL_BACKSPACE && symbol != SYMBOL_DELETE) return false;
    // With the focus on Enter, a code typed on a real keyboard can be submitted straight away.
    // Letters chosen on the screen do not come through here, so their focus stays put.
    m_pNavigator->Focus(ENTER_COLUMN, ENTER_ROW);
    if (letter) {
        // The on-screen keys append capitals, so typed letters are raised to match: 'd' is 'a' + 3
        // and becomes 'A' + 3, which is 'D'.
        Append(static_cast<char>(symbol - 'a' + 'A'));
    } else {
        Delete();
    }
    return true;
}
