#pragma once
// The base of every menu and prompt: one toolkit window with the menu font,
// a control map and a navigator over the menu's rows. Key presses on the
// window become the bound menu actions (back, and moves over the grid);
// list menus build their rows from item tables, and selecting a row plays
// the select sound, opens the row's target menu and runs its callback.
// Menus are made by class name and counted by the menu manager.

#include "core/object.h"
#include "ui/uiWidgetLabel.h"

class qelTkBox;
class qelTkWindow;
class qelTkWidget;
class qelUIControlMap;
class qelUIMenuInstance;
class qelUIMenuNavigatorPimpl;

// One row of a list menu.
struct qelUIMenuItem {
    const char* label;       // localisable
    const char* target;      // menu class opened on select, or null
    int32 column;
    int32 row;
    void (*callback)(qelUIMenuInstance* menu);
};

constexpr const char* UI_MENU_SELECT_SOUND = "sounds/waves/MENUDST10FLT.WAV";
constexpr const char* UI_MENU_MOVE_SOUND = "sounds/waves/MENU04.WAV";
constexpr uint32 UI_MENU_WINDOW_FLAGS = 0x9FC0;
constexpr uint32 UI_MENU_WINDOW_WIDGET_FLAGS = 0x800004;
constexpr uint32 UI_MENU_CONTROL_SILENT = 0x1;

struct qelUIBindingRecord;

// The kinds of option control a row of a control table builds.
enum qelUIControlType : int32 {
    UI_CONTROL_BUTTON = 1,    // runs a console command line
    UI_CONTROL_COMBO = 2,     // picks a value from a drop-down list
    UI_CONTROL_CHECKBOX = 3,  // toggles a boolean cvar
    UI_CONTROL_SLIDER = 4,    // an integer or float cvar between its bounds
    UI_CONTROL_CYCLE = 5,     // steps through a list of values
    UI_CONTROL_BINDING = 6,   // shows and rebinds the keys of an action
    UI_CONTROL_END = 7        // ends a table before its count
};

// The values a combo or cycle box writes and the labels it shows.
struct qelUIControlOptions {
    const char* const* values;
    const char* const* labels;
    uint64 count;
};

// A slider's step: a non-zero flag shows the value as a percentage.
struct qelUIControlStep {
    uint8 flag;
    int32 intStep;
    float floatStep;
};

// A slider's bounds and value as the widget edits them.
struct qelUIControlRange {
    uint8 isFloat;
    int32 intMin;
    int32 intMax;
    int32 intValue;
    float floatMin;
    float floatMax;
    float floatValue;
};

// One row of an option page's control table. The builder fills the row
// (when numbering), the range, the widget and the description.
struct qelUIMenuControl {
    int32 type;
    const char* name;    // in the menu's control map
    const char* label;   // localisable
    const char* target;  // the cvar, or a button's command line
    int32 column;
    int32 row;
    const qelUIControlOptions* options;
    qelUIControlStep* step;
    qelUIControlRange* range;
    const qelUIBindingRecord* binding;
    qelTkWidget* widget;
    const char* description;
    uint32 flags;  // UI_MENU_CONTROL_SILENT
};

class qelUIMenuInstance : public qelObject {
    QEL_DECLARE_CLASS(qelUIMenuInstance)

public:
    qelUIMenuInstance();
    ~qelUIMenuInstance() override;

    // Builds the widgets and shows the window; derived menus build theirs
    // first and end with the base call.
    virtual void Build();
    // Once a tick while the menu is current.
    virtual void Update() {}
    // Before the manager drops the menu.
    virtual void OnClose() {}
    // The navigator moved the highlight to the widget (its control record or
    // null).
    virtual void OnFocus(qelTkWidget* widget, void* control) {}
    // True when the menu used the key itself.
    virtual bool HandleKey(int32 symbol, int32 key) { return false; }

    // One row per entry of the table, which the menu records.
    static void AddItems(qelUIMenuInstance* menu, qelTkBox* parent, const qelUIMenuItem* items, int32 count,
                         int32 alignment, float fontScale);
    // One row without recording a table.
    void AddItem(qelTkWidget* parent, const qelUIMenuItem* item, int32 alignment, float fontScale);
    // An on-screen keyboard: rows of centred keys, each row spread evenly
    // across the parent (keys in row order, perRow to a row).
    void AddKeyRows(qelTkWidget* parent, const qelUIMenuItem* keys, int32 rows, int32 perRow, float fontScale);
    // One row of label and control per record, up to the count or the first
    // end record; with numbering the records take rows 0, 1, 2 ...
    static void BuildControls(qelUIMenuInstance* menu, qelTkWidget* parent, qelUIMenuControl* controls, int32 count,
                              bool numberRows);

    void AddRef() { m_refCount++; }
    // Destroys the menu at the last count.
    void Release();

    qelTkWindow* m_pWindow = nullptr;
    qelTkFont* m_pFont = nullptr;
    qelUIControlMap** m_pControlMap = nullptr;
    const qelUIMenuItem* m_pItemTable = nullptr;
    qelUIMenuNavigatorPimpl* m_pNavigator = nullptr;
    qelUIMenuControl* m_pControlTable = nullptr;
    int32 m_controlCount = 0;
    const qelUIMenuItem* m_pSelectedItem = nullptr;
    int32 m_refCount = 0;

private:
    static void OnWindowKey(const qelTkEvent& event);
    static void OnItemKey(const qelTkEvent& event);
    static void OnItemClick(const qelTkEvent& event);
    void Select(const qelUIMenuItem* item);
};

// The menu font's file and size at the scale.
qelUIFontSpec UI_MenuFontSpec(float scale);
// The window font's size: the screen width over its aspect, scaled.
int32 UI_MenuWindowFontSize();
// "key - description" for the first key bound to the command.
QelLabel* UI_AddKeyHint(qelTkBox* parent, const char* command, const char* description);
// A label text shown as the current language has it.
qelStr UI_Localized(const char* text);
// The sound by name unless the control is silent.
void UI_PlayMenuSound(const char* name, const qelUIMenuControl* control);
void UI_PlayMenuSelectSound(const qelUIMenuControl* control);
void UI_PlayMenuMoveSound(const qelUIMenuControl* control);
// The keys bound to the binding joined with " + ", or "unbound", in capitals.
qelStr UI_BindingText(const qelUIBindingRecord* binding);
// A single-player game paused under a menu goes on, with its music.
void UI_ResumePausedGame();
