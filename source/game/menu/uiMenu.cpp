/*
 * Gives every menu page its window, navigator and row handling, along with the shared fonts,
 * sounds and text lookup. The constructor creates the window, a derived Build fills it with rows
 * through AddItem, and the base Build shows it. A key press on the window goes first to the page's
 * HandleKey, then to Back, then to the navigator's moves. A key or click on the highlighted row
 * goes to Select, which opens the row's target and runs its callback. Pages are reference counted,
 * and Select holds a reference because its own work may close the page.
 */
#include "game/menu/uiMenu.h"

#include <cctype>
#include <cmath>

#include "core/actions.h"
#include "core/cvar.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/translation/translation.h"
#include "system/input.h"
#include "system/sound.h"
#include "system/system.h"
#include "ui/ui.h"
#include "ui/uiControlMap.h"
#include "ui/uiDriver.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetHotBox.h"

QEL_DEFINE_ABSTRACT_CLASS(qelUIMenuInstance, qelObject);

namespace {

constexpr uint32 ROW_FLAGS = QEL_HOTBOX_HFILL | QEL_HOTBOX_MENU_ROW;
constexpr float HINT_SCALE = 0.8f;
constexpr float SOUND_VOLUME_SHARE = 0.5f;
const float SOUND_POSITION[3] = {0.0f, 0.0f, 0.0f};

void ScreenSize(int32& width, int32& height) {
    // Both sizes stay zero when there is no system, so callers must check the height before
    // dividing by it.
    width = 0;
    height = 0;
    if (g_pSystem) g_pSystem->GetWindowSize(width, height);
}

// The key must be positive; a symbol that maps to no game key matches no command.
bool KeyBound(int32 key, const char* command) { return key > 0 && qelActions::IsBound(key, command); }

void IgnoreClick(const qelTkEvent& event) { (void)event; }

}  // namespace

// Half the effects volume, at the listener.
void UI_PlayMenuSound(const char* name, const qelUIMenuControl* control) {
    // A null control counts as not silent, which lets callers without a control still play the
    // sound.
    if (control && (control->flags & UI_MENU_CONTROL_SILENT)) return;
    if (!g_pSound) return;
    qelCvar* volume = qelCvar::Find("snd_volume");
    // Without the volume setting the level is 0.85 * 0.5 = 0.425.
    const float level = (volume ? volume->GetFloat() : 0.85f) * SOUND_VOLUME_SHARE;
    g_pSound->StartSound(name, SOUND_POSITION, level, 0.0f, 0.0f, 0.0f, 1);
}

int32 UI_MenuWindowFontSize() {
    int32 width = 0;
    int32 height = 0;
    ScreenSize(width, height);
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    // Dividing by the aspect cancels the width, so the size follows the height at about 0.02222
    // per pixel. The cast drops the fraction: at 1920 by 1080 the product is just under 24, giving
    // 23. With a height of zero the aspect is taken as 1, which avoids dividing by zero.
    return static_cast<int32>(static_cast<float>(width) * 0.00048828125f * 34.133f / aspect * 1.3333334f);
}

// Wide screens (1.6 and over, tested in 16.16 fixed point) size by height.
qelUIFontSpec UI_MenuFontSpec(float scale) {
    int32 width = 0;
    int32 height = 0;
    ScreenSize(width, height);
    int32 base = 0;
    // The 64-bit cast keeps the shift from overflowing for large widths. 1280 by 800 gives 104857,
    // equal to 0x19999, so exactly 1.6 already counts as wide.
    if (height > 0 && (static_cast<int64>(width) << 16) / height < 0x19999) {
        base = 17 * width / 1280;
    } else {
        // Integer division drops the fraction before scaling: a height of 1080 gives 17 * 1080 /
        // 800 = 22, and a scale of 1.3 makes it 28.6. A height of zero also comes here and gives
        // 0.
        base = 17 * height / 800;
    }
    return {UI_MENU_FONT_FILE, static_cast<float>(base) * scale};
}

// Returns a string of its own, never null. Callers keep it in a local while they use its c_str(),
// since the pointer ends with the string.
qelStr UI_Localized(const char* text) {
    if (!text) return qelStr("");
    if (!g_pTranslation) return qelStr(text);
    const char* translated = g_pTranslation->Translate(text);
    return qelStr(translated ? translated : text);
}

QelLabel* UI_AddKeyHint(qelTkBox* parent, const char* command, const char* description) {
    // The device used last decides which binding is shown, so the hint names a pad button or a key
    // to suit the player.
    const bool controller = g_pInput && g_pInput->LastInputFromController();
    const char* bound = qelActions::FindKeyForCommand(command, controller);
    const char* key = bound ? bound : command;
    // At least one character is needed, because the first is capitalised alone and the rest is
    // read from key + 1.
    qelAssert(key && key[0]);
    // Built by appending: a translation is shown as text, never a format.
    qelStr text;
    // The cast to unsigned char matters: toupper is undefined for negative values other than EOF,
    // which a plain char can hold.
    text += static_cast<char>(toupper(static_cast<unsigned char>(key[0])));
    text += key + 1;
    text += " - ";
    text += UI_Localized(description);
    return QelLabelNewFont(parent, 0, text.c_str(), UI_MenuFontSpec(HINT_SCALE));
}

void UI_PlayMenuSelectSound(const qelUIMenuControl* control) { UI_PlayMenuSound(UI_MENU_SELECT_SOUND, control); }
void UI_PlayMenuMoveSound(const qelUIMenuControl* control) { UI_PlayMenuSound(UI_MENU_MOVE_SOUND, control); }

qelUIMenuInstance::qelUIMenuInstance() {
    m_pNavigator = new (g_tagUI) qelUIMenuNavigatorPimpl(this);
    m_pControlMap = qelUIControlMap::NewCell();
    // Without an active UI the page has no window, which is why Build tests for one.
    if (UI_IsActive()) {
        m_pWindow = qelTkWindow::New(UI_GetDriver(), UI_MENU_WINDOW_FLAGS);
        m_pWindow->AddFlags(UI_MENU_WINDOW_WIDGET_FLAGS);
        m_pFont = UI_LoadMenuFont(UI_MenuWindowFontSize());
        if (m_pFont) m_pWindow->SetFont(m_pFont);
        // The bound pointer arrives as Ptr(1) in OnWindowKey, and the key symbol follows it as
        // Int(2).
        m_pWindow->Events().Add("key-down", OnWindowKey, "%p", this);
        m_pWindow->Events().Add("mouse-button-down", IgnoreClick, "%p", this);
    }
    UI_SetPadPointer(false);
}

qelUIMenuInstance::~qelUIMenuInstance() {
    // The navigator lets go of the rows before the window takes them away.
    delete m_pNavigator;
    m_pNavigator = nullptr;
    if (m_pWindow) {
        // The handlers carry a pointer to this menu, so they are removed before the window closes.
        m_pWindow->Events().Unset("key-down");
        m_pWindow->Events().Unset("mouse-button-down");
        m_pWindow->Close();
        m_pWindow = nullptr;
    }
    qelUIControlMap::DeleteCell(m_pControlMap);
    m_pControlMap = nullptr;
    // Released last, after the window that was using the font has closed.
    if (m_pFont) m_pFont->Release();
}

void qelUIMenuInstance::Release() {
    qelAssert(m_refCount > 0);
    // The last release destroys the menu, so a caller must not touch it afterwards unless it holds
    // another reference.
    if (--m_refCount == 0) delete this;
}

void qelUIMenuInstance::Build() {
    if (m_pWindow) m_pWindow->ShowWindow();
}

// Back (and the key that opens the in-game menu) wins over the moves, in
// whatever order the key's binds were made.
void qelUIMenuInstance::OnWindowKey(const qelTkEvent& event) {
    auto* menu = static_cast<qelUIMenuInstance*>(event.Ptr(1));
    const int32 symbol = event.Int(2);
    const int32 key = UI_KeyFromToolkit(symbol);
    // The page goes first, so a text page can take letters that are also bound to Back or a move.
    if (menu->HandleKey(symbol, key)) return;
    if (KeyBound(key, "*menu_back") || KeyBound(key, "menu_activate")) {
        if (g_pMenuManager) g_pMenuManager->Back();
        // Returns at once, because going back may drop this menu and the code below still uses it.
        return;
    }
    qelUIMenuNavigatorPimpl* navigator = menu->m_pNavigator;
    // One press makes at most one move: a key bound to both left and up goes left.
    if (KeyBound(key, "menu_left")) {
        navigator->Move(-1, 0);
    } else if (KeyBound(key, "menu_right")) {
        navigator->Move(1, 0);
    } else if (KeyBound(key, "menu_up")) {
        navigator->Move(0, -1);
    } else if (KeyBound(key, "menu_down")) {
        navigator->Move(0, 1);
    }
}

void qelUIMenuInstance::AddItems(qelUIMenuInstance* menu, qelTkBox* parent, const qelUIMenuItem* items, int32 count,
                                 int32 alignment, float fontScale) {
    // The rows keep pointers into this table for their events, so it must outlive the menu's rows.
    menu->m_pItemTable = items;
    for (int32 i = 0; i < count; i++) menu->AddItem(parent, &items[i], alignment, fontScale);
}

void qelUIMenuInstance::AddItem(qelTkWidget* parent, const qelUIMenuItem* item, int32 alignment, float fontScale) {
    QelHotBox* row = QelHotBoxNew(parent, ROW_FLAGS);
    row->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_UNFOCUSED_KEYDOWN);
    // The item at column 0, row 0 starts highlighted. The old highlight is cleared first so that
    // two rows are not lit together.
    if (item->column == 0 && item->row == 0) {
        m_pNavigator->ClearHighlight();
        QelHotBoxSetHighlight(row, true);
    }
    // The position comes from the item's own fields, not from the order in which items are added.
    m_pNavigator->AddControl(row, item->column, item->row, nullptr);
    if (alignment >= 0 && alignment <= 2) row->SetHorizAlign(alignment);
    const qelStr text = UI_Localized(item->label);
    QelLabel* label = QelLabelNewFont(row, 0, text.c_str(), UI_MenuFontSpec(fontScale));
    if (label) label->m_align = alignment;
    // Two bound pointers come first here, so the handlers read the menu as Ptr(1), the item as
    // Ptr(2) and the key or button as Int(3).
    row->Events().Add("key-down", OnItemKey, "%p %p", this, item);
    row->Events().Add("mouse-button-down", OnItemClick, "%p %p", this, item);
}

void qelUIMenuInstance::AddKeyRows(qelTkWidget* parent, const qelUIMenuItem* keys, int32 rows, int32 perRow,
                                   float fontScale) {
    for (int32 row = 0; row < rows; row++) {
        qelTkBox* line = qelTkBox::New(parent, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_HOMOGENEOUS);
        // The table must hold rows * perRow entries in row order: with 10 per row, row 3 and
        // column 8 give index 38.
        for (int32 column = 0; column < perRow; column++) AddItem(line, &keys[row * perRow + column], 1, fontScale);
    }
}

// The menu is held while the row's work runs: opening the target drops it
// as the current menu, and the callback must still find it alive.
void qelUIMenuInstance::Select(const qelUIMenuItem* item) {
    AddRef();
    UI_PlayMenuSelectSound(nullptr);
    // Set before the callback runs, because callbacks such as KeyAdd and PlayerItem learn from it
    // which row was chosen.
    m_pSelectedItem = item;
    // An item with both a target and a callback gets both, the target first.
    if (item->target && g_pMenuManager) g_pMenuManager->Open(item->target);
    if (item->callback) item->callback(this);
    // May destroy this menu, so nothing after it may use a member.
    Release();
}

void qelUIMenuInstance::OnItemKey(const qelTkEvent& event) {
    auto* row = static_cast<QelHotBox*>(event.GetSelf());
    auto* menu = static_cast<qelUIMenuInstance*>(event.Ptr(1));
    const auto* item = static_cast<const qelUIMenuItem*>(event.Ptr(2));
    // Rows ask for key presses even when unfocused, so the highlight test is what limits the
    // action to one row.
    if (!row->IsHighlighted() || !UI_ToolkitKeyBound(event.Int(3), QEL_MENU_SELECT)) return;
    menu->Select(item);
}

void qelUIMenuInstance::OnItemClick(const qelTkEvent& event) {
    auto* row = static_cast<QelHotBox*>(event.GetSelf());
    auto* menu = static_cast<qelUIMenuInstance*>(event.Ptr(1));
    const auto* item = static_cast<const qelUIMenuItem*>(event.Ptr(2));
    // A click chooses only the row that is already highlighted; on any other row it does nothing
    // here.
    if (!row->IsHighlighted() || event.Int(3) != 1) return;
    menu->Select(item);
}
