#pragma once
// The engine's menu controls on the toolkit: the push button with an engine
// label (QelButton), the check box with a red check mark (QelCheckbox) and
// the cycle box that steps through a list of labels (QelCycleBox). Each
// answers the bound menu action "*menu_select" in place of the toolkit's
// own activation keys.

#include <cstdarg>

#include "framework/array.h"
#include "framework/refCount.h"
#include "ui/toolkit/toolkit.h"

class QelLabel;
class qelTexture;

// Draw no frame, only the label.
constexpr uint32 QEL_BUTTON_FRAMELESS = 0x4000;
constexpr qelTkColor QEL_BUTTON_YELLOW = {255, 255, 0, 255};
constexpr const char* QEL_MENU_SELECT = "*menu_select";

class QelButton : public qelTkButton {
public:
    int32 m_state = 0;
    QelLabel* m_pLabel = nullptr;
    int32 m_surface = -1;
    int32 m_justify = 1;
    int32 m_valign = 0;
    int32 m_padLeft = 4;
    int32 m_padRight = 4;
    int32 m_padTop = 3;
    int32 m_padBottom = 3;

    bool Pressed() const { return GetState(); }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

private:
    friend QelButton* QelButtonNew(qelTkObject*, uint32, const char*, const char*, float);
    static void OnKeyDown(const qelTkEvent& event);
    static void OnKeyUp(const qelTkEvent& event);
};

// Whether the toolkit key's engine key carries the bind.
bool UI_ToolkitKeyBound(int32 symbol, const char* command);

QelButton* QelButtonNew(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size);
// The handler runs on "button-pushed" with the bound arguments; the button
// becomes exclusive unless 0x2000 is given.
QelButton* QelButtonNewFn(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size,
                          qelTkEventFn fn, const char* format, ...);
QelButton* QelButtonNewInt(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size,
                           int32* state);
QelButton* QelButtonNewFlag(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size,
                            uint32* word, uint32 mask);
void QelButtonSetFocusable(QelButton* button, bool on);
void QelButtonSetSticky(QelButton* button, bool on);
void QelButtonInvertState(QelButton* button, bool on);
void QelButtonSetRepeatMode(QelButton* button, bool on);
void QelButtonJustify(QelButton* button, int32 justify);
void QelButtonValign(QelButton* button, int32 valign);
void QelButtonText(QelButton* button, const char* text, const char* fontFile, float size);
void QelButtonSurface(QelButton* button, qelTkSurface* surface);
void QelButtonSetYellow(QelButton* button);

class QelCheckbox : public qelTkCheckbox {
public:
    qelRefCountPtr<qelTexture> m_pCheckTexture;

    static void Destroy(qelTkObject* object);
    static void Draw(qelTkObject* object);

private:
    friend QelCheckbox* QelCheckboxNew(qelTkObject*, uint32, const char*);
    static void OnKeyDown(const qelTkEvent& event);
};

constexpr const char* QEL_CHECK_MARK_FILE = "gfx/red_check.png";

QelCheckbox* QelCheckboxNew(qelTkObject* parent, uint32 flags, const char* label);
QelCheckbox* QelCheckboxNewFn(qelTkObject* parent, uint32 flags, const char* label, qelTkEventFn fn,
                              const char* format, ...);
void QelCheckboxToggle(QelCheckbox* box);

class QelCycleBox : public qelTkWidget {
public:
    static constexpr uint32 ITEM_GROWTH = 64;
    static constexpr int32 ARROW_MARGIN = 12;
    static constexpr int32 ITEM_INSET = 24;

    qelArray<QelLabel*> m_items{ITEM_GROWTH};
    int32 m_index = 0;
    QelLabel* m_pCurrent = nullptr;

    int32 Count() const { return static_cast<int32>(m_items.Length()); }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

private:
    friend QelCycleBox* QelCycleBoxNew(qelTkObject*);
    static void OnButtonDown(const qelTkEvent& event);
};

QelCycleBox* QelCycleBoxNew(qelTkObject* parent);
void QelCycleBoxAddItem(QelCycleBox* box, QelLabel* item);
// Whether it moved; posts "qel-cycleBox-cycle" with 1 forward, 0 back.
bool QelCycleBoxCycle(QelCycleBox* box, bool forward);
void QelCycleBoxSetIndex(QelCycleBox* box, int32 index);

// "Agar(Widget:QelButton)", "Agar(Widget:Checkbox:QelCheckbox)",
// "Agar(Widget:QelCycleBox)".
extern qelTkClass g_qelButtonClass;
extern qelTkClass g_qelCheckboxClass;
extern qelTkClass g_qelCycleBoxClass;
