/*
 * Builds an on-screen keyboard from a fixed key table and edits one address string through it, the
 * physical keyboard or the clipboard. A chosen key reaches its callback through the base class's
 * Select, which records the item first; a physical key comes in through HandleKey. Both routes end
 * in AddChar or DeleteChar, which clear the status line and redraw the address with its cursor
 * mark. Connect resolves the finished string and either starts the connection or writes the
 * failure to the status line. Without a window Build makes no labels, so the methods that write to
 * them test for null.
 */
#include "game/menu/uiMPAddress.h"

#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiOptionMenus.h"
#include "network/network.h"
#include "system/input.h"
#include "system/system.h"
#include "ui/uiWidgetHotBox.h"

QEL_DEFINE_CLASS(qelUIMPEnterAddressInstance, qelUIMenuInstance);

namespace {

constexpr float WINDOW_WIDTH = 0.5f;
constexpr float WINDOW_HEIGHT = 0.8f;
constexpr float TITLE_SCALE = 1.3f;
constexpr float TEXT_SCALE = 1.0f;
constexpr int32 KEYS_PER_ROW = 10;
constexpr int32 KEY_ROWS = 4;
constexpr int32 KEY_COUNT = KEYS_PER_ROW * KEY_ROWS;
// These two indexes must match the table below: "Back" sits at row 3, column 8, so 3 * 10 + 8 =
// 38, and "Enter" follows at 39. Build picks the callbacks by them, and Enter's cell must also
// agree with ENTER_COLUMN and ENTER_ROW in the class.
constexpr int32 BACK_KEY_INDEX = 38;
constexpr int32 ENTER_KEY_INDEX = 39;
constexpr int32 SYMBOL_BACKSPACE = 8;
constexpr int32 SYMBOL_DELETE = 127;
constexpr int32 HINT_SPACING = 50;

// Ordered row by row, since AddKeyRows finds a key at row * 10 + column while the navigator uses
// the column and row stored in the entry; the two must agree. The callbacks are null here and are
// filled in by Build. The table is not const for that reason, and every page built shares it.
qelUIMenuItem s_keys[KEY_COUNT] = {
    {"1", nullptr, 0, 0, nullptr}, {"2", nullptr, 1, 0, nullptr}, {"3", nullptr, 2, 0, nullptr},
    {"4", nullptr, 3, 0, nullptr}, {"5", nullptr, 4, 0, nullptr}, {"6", nullptr, 5, 0, nullptr},
    {"7", nullptr, 6, 0, nullptr}, {"8", nullptr, 7, 0, nullptr}, {"9", nullptr, 8, 0, nullptr},
    {"0", nullptr, 9, 0, nullptr}, {"Q", nullptr, 0, 1, nullptr}, {"W", nullptr, 1, 1, nullptr},
    {"E", nullptr, 2, 1, nullptr}, {"R", nullptr, 3, 1, nullptr}, {"T", nullptr, 4, 1, nullptr},
    {"Y", nullptr, 5, 1, nullptr}, {"U", nullptr, 6, 1, nullptr}, {"I", nullptr, 7, 1, nullptr},
    {"O", nullptr, 8, 1, nullptr}, {"P", nullptr, 9, 1, nullptr}, {"A", nullptr, 0, 2, nullptr},
    {"S", nullptr, 1, 2, nullptr}, {"D", nullptr, 2, 2, nullptr}, {"F", nullptr, 3, 2, nullptr},
    {"G", nullptr, 4, 2, nullptr}, {"H", nullptr, 5, 2, nullptr}, {"J", nullptr, 6, 2, nullptr},
    {"K", nullptr, 7, 2, nullptr}, {"L", nullptr, 8, 2, nullptr}, {"-", nullptr, 9, 2, nullptr},
    {"Z", nullptr, 0, 3, nullptr}, {"X", nullptr, 1, 3, nullptr}, {"C", nullptr, 2, 3, nullptr},
    {"V", nullptr, 3, 3, nullptr}, {"B", nullptr, 4, 3, nullptr}, {"N", nullptr, 5, 3, nullptr},
    {"M", nullptr, 6, 3, nullptr}, {".", nullptr, 7, 3, nullptr}, {"Back", nullptr, 8, 3, nullptr},
    {"Enter", nullptr, 9, 3, nullptr},
};

const char* const KEYBOARD_HINTS[][2] = {
    {"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}, {"delete", "$phrase_deletechar"}};

// Only a key of this page acts, and only once a key has been chosen.
qelUIMPEnterAddressInstance* AddressPage(qelUIMenuInstance* menu) {
    // The class test must come before the cast, because a callback is handed only the base type.
    if (!menu || !menu->IsKindOf(qelUIMPEnterAddressInstance::s_runtimeClass)) return nullptr;
    if (!menu->m_pSelectedItem) return nullptr;
    return static_cast<qelUIMPEnterAddressInstance*>(menu);
}

void KeyAdd(qelUIMenuInstance* menu) {
    qelUIMPEnterAddressInstance* page = AddressPage(menu);
    // The label doubles as the data: its first character is what gets typed. "Back" and "Enter"
    // therefore need callbacks of their own, or they would type B and E.
    if (page && page->m_pSelectedItem->label) page->AddChar(page->m_pSelectedItem->label[0]);
}
void KeyDelete(qelUIMenuInstance* menu) {
    if (qelUIMPEnterAddressInstance* page = AddressPage(menu)) page->DeleteChar();
}
void KeyConnect(qelUIMenuInstance* menu) {
    if (qelUIMPEnterAddressInstance* page = AddressPage(menu)) page->Connect();
}

bool TypedCharacter(int32 symbol) {
    // Capitals are not accepted here, because HandleKey converts only 'a' to 'z' and passes the
    // other accepted symbols on unchanged.
    return (symbol >= 'a' && symbol <= 'z') || (symbol >= '0' && symbol <= '9') || symbol == '-' || symbol == '.';
}

QelLabel* CentredLine(qelTkBox* parent, const char* text) {
    QelHotBox* box = QelHotBoxNew(parent, QEL_HOTBOX_HFILL);
    box->SetHorizAlign(1);
    // The label may come back null, and the caller stores it as it is; ShowAddress, ClearStatus
    // and Connect test it before writing.
    QelLabel* label = QelLabelNewFont(box, 0, text, UI_MenuFontSpec(TEXT_SCALE));
    if (label) label->m_align = QEL_LABEL_ALIGN_CENTER;
    return label;
}

}  // namespace

void qelUIMPEnterAddressInstance::Build() {
    if (!m_pWindow) return;
    UI_PlaceOptionWindow(this, WINDOW_WIDTH, WINDOW_HEIGHT);
    QelMenuBox* panel = QelMenuBoxNew(m_pWindow);
    panel->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    qelTkBox* outer = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    qelTkBox* content = qelTkBox::New(outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    content->SetSpacing(0);
    content->SetHorizAlign(1);
    const qelStr title = UI_Localized("$mp_lobby_directip");
    QelLabel* titleLabel = QelLabelNewFont(content, 0, title.c_str(), UI_MenuFontSpec(TITLE_SCALE));
    if (titleLabel) titleLabel->m_align = QEL_LABEL_ALIGN_CENTER;

    qelTkBox* lines = qelTkBox::New(content, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    lines->SetSpacing(0);
    lines->SetVertAlign(0);
    qelTkSeparator::New(lines, qelTkBoxType::HORIZONTAL);
    m_pAddressLabel = CentredLine(lines, "_");
    m_pStatusLabel = CentredLine(lines, " ");

    qelTkBox* keyboard = qelTkBox::New(content, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    keyboard->SetSpacing(0);
    keyboard->SetVertAlign(2);
    qelTkSeparator::New(keyboard, qelTkBoxType::HORIZONTAL);
    // AddKeyRows does not record the table as AddItems does, so it is set by hand.
    m_pItemTable = s_keys;
    for (int32 i = 0; i < KEY_COUNT; i++) {
        // Set on each build, always to the same values, so building the page again changes nothing
        // for the shared table.
        s_keys[i].callback = i == BACK_KEY_INDEX ? KeyDelete : i == ENTER_KEY_INDEX ? KeyConnect : KeyAdd;
    }
    AddKeyRows(keyboard, s_keys, KEY_ROWS, KEYS_PER_ROW, TEXT_SCALE);
    // The navigator learns of the keys as AddKeyRows adds them, so the focus can only be set after
    // that call.
    m_pNavigator->Focus(0, 0);

    qelTkSeparator::New(outer, qelTkBoxType::HORIZONTAL);
    UI_OptionHints(outer, KEYBOARD_HINTS, 3);
    // The base Build shows the window, so it runs last, when the contents are complete.
    qelUIMenuInstance::Build();
}

void qelUIMPEnterAddressInstance::ShowAddress() {
    // The underscore is only a cursor mark on a copy; m_address never holds it, so Connect can use
    // the string as it stands.
    qelStr text(m_address);
    text += "_";
    if (m_pAddressLabel) QelLabelSetText(m_pAddressLabel, text.c_str());
}

void qelUIMPEnterAddressInstance::ClearStatus() {
    if (m_pStatusLabel) QelLabelSetText(m_pStatusLabel, "");
}

void qelUIMPEnterAddressInstance::AddChar(char character) {
    // At the limit the key is dropped before ClearStatus, so a failure message stays until the
    // address really changes.
    if (m_address.Length() >= MAX_ADDRESS) return;
    ClearStatus();
    m_address += character;
    ShowAddress();
}

void qelUIMPEnterAddressInstance::DeleteChar() {
    if (m_address.Length() == 0) return;
    ClearStatus();
    // The shortened copy is built in full before it is assigned, so reading from m_address while
    // replacing it does no harm.
    m_address = qelStr(m_address.c_str(), m_address.Length() - 1);
    ShowAddress();
}

void qelUIMPEnterAddressInstance::Paste() {
    const char* clipboard = g_pSystem ? g_pSystem->GetClipboardText() : nullptr;
    if (!clipboard) return;
    const qelStr text(clipboard);
    // The limit is inclusive: with 250 characters present a paste of 6 fits, and one of 7 is
    // refused whole. The text does not pass TypedCharacter, so this is the way a colon can enter
    // the address.
    if (text.Length() + m_address.Length() > MAX_ADDRESS) return;
    ClearStatus();
    m_address += text;
    ShowAddress();
}

void qelUIMPEnterAddressInstance::Connect() {
    if (m_address.Length() == 0 || !g_pNetwork) return;
    // A ":port" stays part of the name: every join uses the game's port.
    if (g_pNetwork->ResolveServer(m_address.c_str(), SERVER_PORT)) {
        g_pNetwork->BeginConnect();
        return;
    }
    // Reached only when the name did not resolve. The address is left alone, and the next edit
    // removes the message through ClearStatus.
    UI_PlayMenuSound(FAILURE_SOUND, nullptr);
    const qelStr failed = UI_Localized("$mp_lobby_ipfailed");
    if (m_pStatusLabel) QelLabelSetText(m_pStatusLabel, failed.c_str());
}

bool qelUIMPEnterAddressInstance::HandleKey(int32 symbol, int32 key) {
    // Tested before the typed characters, because 'v' is also one of them and Ctrl+V would
    // otherwise type a V.
    if (symbol == 'v' && g_pInput && g_pInput->IsCtrlDown(key)) {
        Paste();
        return true;
    }
    const bool erase = symbol == SYMBOL_BACKSPACE || symbol == SYMBOL_DELETE;
    // False hands the key back to OnWindowKey for Back and the moves. An accepted key returns true
    // even when the address is full, so a letter that is also bound to a move only types.
    if (!erase && !TypedCharacter(symbol)) return false;
    m_pNavigator->Focus(ENTER_COLUMN, ENTER_ROW);
    if (erase) {
        DeleteChar();
    } else if (symbol >= 'a' && symbol <= 'z') {
        // Matches the capitals of the on-screen keys: 'q' is 113, and 113 - 97 + 65 = 81, which is
        // 'Q'.
        AddChar(static_cast<char>(symbol - 'a' + 'A'));
    } else {
        AddChar(static_cast<char>(symbol));
    }
    return true;
}
