// The option rows: each control record becomes a row of label and widget
// bound to a cvar, a console command or a key binding. A row's keys either
// act on it at once (buttons, check boxes, bindings) or start a capture in
// which left and right adjust the control until select or back end it.

#include <algorithm>
#include <cstring>

#include "core/actions.h"
#include "core/assert.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/array.h"
#include "game/menu/uiMenu.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "math/mathlib.h"
#include "ui/ui.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetScrollBox.h"

namespace {

constexpr uint32 EVEN_ROW_FLAGS = 0x13;
// Differs from the even flags by the 0x20 bit alone; BuildRow alternates the two.
constexpr uint32 ODD_ROW_FLAGS = 0x33;
constexpr float LABEL_SCALE = 0.8333f;
constexpr float BUTTON_SCALE = 0.6f;
constexpr float CYCLE_ITEM_SCALE = 0.8f;
constexpr uint32 SLIDER_PERCENT_FLAG = 0x4;
constexpr const char* GO_TEXT = "$word_go";

// Stands in for a cycle box without options: one entry whose value is null, so SameText finds no
// match and OnCycle writes nothing to the cvar.
const char* const EMPTY_TEXTS[] = {nullptr};
const qelUIControlOptions EMPTY_OPTIONS = {EMPTY_TEXTS, EMPTY_TEXTS, 1};

// Zero and negative key codes count as bound to nothing, without asking the action table.
bool KeyBound(int32 key, const char* command) { return key > 0 && qelActions::IsBound(key, command); }

// Null equals nothing, not even another null, so an option without a value cannot match a cvar.
bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Copies the pointer, not the text. Buttons and bindings do not come through here, nor does a
// control whose cvar is missing: those records keep the description they had.
void TakeDescription(qelUIMenuControl* control, qelCvar* cvar) { control->description = cvar->description; }

// Shared last step of the builders. The widget gives up focus because the row takes the keys and
// posts them on, and control->widget is what the row's handlers later use to reach it. Call it
// only with a widget that was made.
void Register(qelUIMenuInstance* menu, qelUIMenuControl* control, qelTkWidget* widget,
              qelUIControlMap::UIRTTIBase* record) {
    widget->RemoveFlags(QEL_TK_WIDGET_FOCUSABLE);
    qelUIControlMap::Add(menu->m_pControlMap, widget, control->name, record);
    control->widget = widget;
}

void RunCommand(const qelUIMenuControl* control) {
    if (control->target && control->target[0]) Cmd_ExecuteString(control->target, 0);
}

// Needs both a binding and a menu manager, else nothing happens. The label is localised here
// because BindPrompt stores the text as given, unlike Confirm and Notify.
void OpenBindPrompt(const qelUIMenuControl* control) {
    if (!control->binding || !g_pMenuManager) return;
    const qelStr label = UI_Localized(control->label);
    g_pMenuManager->BindPrompt(label.c_str(), control->binding);
}

// --- command button -------------------------------------------------------

void OnButtonPushed(const qelTkEvent& event) {
    // Arguments bound with the handler come first, from index 1: the menu, then the control. The
    // event's own follow them, so with two bound they start at 3, and with the three that BuildRow
    // binds they start at 4.
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    UI_PlayMenuSelectSound(control);
    RunCommand(control);
}

// A push with the pointer arrives in OnButtonPushed and a select key on the row in Activate; both
// play the select sound and end in RunCommand.
void BuildButton(qelUIMenuInstance* menu, qelTkBox* box, qelUIMenuControl* control) {
    const qelStr text = UI_Localized(GO_TEXT);
    const qelUIFontSpec font = UI_MenuFontSpec(BUTTON_SCALE);
    QelButton* button =
        QelButtonNewFn(box, 0, text.c_str(), font.file, font.size, OnButtonPushed, "%p %p", menu, control);
    if (button) Register(menu, control, button, new (g_tagUI) qelUIControlMap::UIRTTI<ag_qel_button>());
}

// --- combo ----------------------------------------------------------------

void OnComboSelected(const qelTkEvent& event) {
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    const auto* item = static_cast<const qelTkTlistItem*>(event.Ptr(3));
    qelAssert(control->options && "ctrl.options");
    qelCvar* cvar = qelCvar::Find(control->target);
    if (!cvar || !item) return;
    // The list item carries just its shown text, so the value is found by localising each label
    // again and comparing. Options whose labels read the same in the current language all give the
    // first one's value.
    for (uint64 i = 0; i < control->options->count; i++) {
        const qelStr label = UI_Localized(control->options->labels[i]);
        if (SameText(label.c_str(), item->text)) {
            cvar->Set(control->options->values[i]);
            return;
        }
    }
}

void BuildCombo(qelUIMenuInstance* menu, qelTkBox* box, qelUIMenuControl* control) {
    qelAssert(control->options && "ctrl.options");
    box->SetHomogeneous(true);
    qelTkCombo* combo = qelTkCombo::New(box, 0, nullptr);
    if (!combo) return;
    const qelUIControlOptions& options = *control->options;
    qelStr widest;
    // Starts below zero so that even an empty label of width 0 is taken as the first candidate.
    // For widths 40, 72 and 72 the second label is kept, as a tie does not replace it.
    int32 widestWidth = -1;
    // Labels are measured in the menu font so that the size hint fits what is drawn; the push and
    // pop keep that font from leaking into the caller's text state.
    qelTkPushTextState();
    if (menu->m_pFont) qelTkTextFont(menu->m_pFont);
    for (uint64 i = 0; i < options.count; i++) {
        const qelStr label = UI_Localized(options.labels[i]);
        combo->List()->Add(label.c_str());
        const int32 width = qelTkMeasureText(label.c_str()).w;
        if (width > widestWidth) {
            widestWidth = width;
            widest = label;
        }
    }
    qelTkPopTextState();
    combo->SizeHint(widest.c_str(), static_cast<int32>(options.count));
    if (qelCvar* cvar = qelCvar::Find(control->target)) {
        for (uint64 i = 0; i < options.count; i++) {
            if (SameText(options.values[i], cvar->GetValue())) {
                // Labels were added in option order, so option i is list item i. If no value
                // equals the cvar's, nothing is selected here and the cvar stays as it is.
                combo->List()->Select(combo->List()->ItemAt(static_cast<int32>(i)));
                break;
            }
        }
        TakeDescription(control, cvar);
    }
    // Added after the starting entry is selected, so that selection finds no handler that would
    // write the cvar back.
    combo->Events().Add("combo-selected", OnComboSelected, "%p %p", menu, control);
    Register(menu, control, combo, new (g_tagUI) qelUIControlMap::UIRTTI<ag_combo>());
}

// The entry before (-1) or after (+1) the one the combo shows, selected
// through the list; nothing past either end.
void StepCombo(qelTkCombo* combo, int32 step) {
    qelTkTlist* list = combo->List();
    // The position comes from the text on display, so text that matches no entry gives -1 and the
    // step is dropped.
    const qelTkTlistItem* shown = list->FindText(combo->Textbox()->GetText());
    const int32 at = shown ? list->IndexOf(shown) : -1;
    if (at < 0) return;
    // Relies on ItemAt giving null outside the list: with three entries, stepping right from index
    // 2 asks for item 3, and stepping left from index 0 asks for item -1.
    if (qelTkTlistItem* next = list->ItemAt(at + step)) list->Select(next);
}

// --- check box ------------------------------------------------------------

// A toggle of the cvar, not a copy of the box.
void OnCheckboxChanged(const qelTkEvent& event) {
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    qelCvar* cvar = qelCvar::Find(control->target);
    if (!cvar) return;
    cvar->Set(cvar->GetBool() ? "0" : "1");
}

void BuildCheckbox(qelUIMenuInstance* menu, qelTkBox* box, qelUIMenuControl* control) {
    QelCheckbox* checkbox = QelCheckboxNewFn(box, 0, nullptr, OnCheckboxChanged, "%p %p", menu, control);
    if (!checkbox) return;
    if (qelCvar* cvar = qelCvar::Find(control->target)) {
        // OnCheckboxChanged flips the cvar without looking at the box, so the two agree only when
        // they start out equal.
        checkbox->SetState(cvar->GetBool());
        TakeDescription(control, cvar);
    }
    Register(menu, control, checkbox, new (g_tagUI) qelUIControlMap::UIRTTI<ag_qel_checkbox>());
}

// --- slider ---------------------------------------------------------------

void OnSliderChanged(const qelTkEvent& event) {
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    qelAssert(control->range && "ctrl->range");
    qelCvar* cvar = qelCvar::Find(control->target);
    if (!cvar) return;
    // The slider edits these fields through the pointers BuildSlider gave it, so the new value is
    // already here when the event comes. A float goes out with six decimals, 0.35 as "0.350000".
    const qelUIControlRange& range = *control->range;
    cvar->Set(range.isFloat ? qelStr::Format("%f", static_cast<double>(range.floatValue))
                            : qelStr::Format("%i", range.intValue));
}

// A drag ends on a multiple of the step.
void OnSliderDragEnd(const qelTkEvent& event) {
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    qelAssert(control->range && "ctrl->range");
    qelAssert(control->step && "ctrl->step");
    qelCvar* cvar = qelCvar::Find(control->target);
    if (!cvar) return;
    // Starts from the cvar, which OnSliderChanged has kept up with the drag. With a step of 0.05,
    // a drag that stops at 0.37 ends at 0.35.
    const float value = qelMath::RoundToStep(cvar->GetFloat(), control->step->floatStep);
    // The widget reads its value from the range, so the rounded number must go there as well as to
    // the cvar, or the bar would show the unrounded one.
    control->range->floatValue = value;
    cvar->Set(qelStr::Format("%f", static_cast<double>(value)));
}

// Keeps a record the table already has and otherwise allocates a cleared one. BuildSlider stores
// the result back in the control, so building the same table again reuses it.
template <class T>
T* Zeroed(T* record) {
    if (record) return record;
    return static_cast<T*>(QEL_CALLOC(sizeof(T), g_tagUI));
}

// The cvar, not the table, decides the kind and the bounds: CVF_FLOAT gives a float slider,
// anything else an integer one. The widget holds pointers into the control's range and, for
// floats, its step, so both must outlive it. Without the cvar the cell stays empty.
void BuildSlider(qelUIMenuInstance* menu, qelTkBox* box, qelUIMenuControl* control) {
    box->SetHomogeneous(true);
    control->step = Zeroed(control->step);
    control->range = Zeroed(control->range);
    qelCvar* cvar = qelCvar::Find(control->target);
    if (!cvar) return;
    qelUIControlRange& range = *control->range;
    const qelUIControlStep& step = *control->step;
    const uint32 flags = QEL_SLIDER_HFILL | (step.flag ? SLIDER_PERCENT_FLAG : 0u);
    QelSliderBar* slider = nullptr;
    if (cvar->flags & CVF_FLOAT) {
        range.isFloat = 1;
        range.floatMin = cvar->min;
        range.floatMax = cvar->max;
        range.floatValue = cvar->GetFloat();
        slider = QelSliderBarNewFloat(box, flags, &range.floatValue, &range.floatMin, &range.floatMax,
                                      &control->step->floatStep);
    } else {
        range.isFloat = 0;
        // The cvar's bounds are floats; the cast drops any fraction, so a maximum of 10.5 becomes
        // 10.
        range.intMin = static_cast<int32>(cvar->min);
        range.intMax = static_cast<int32>(cvar->max);
        range.intValue = cvar->GetInt();
        slider = QelSliderBarNewInt(box, flags, &range.intValue, &range.intMin, &range.intMax, nullptr);
        // A table that gives no integer step moves by one.
        if (slider) QelSliderBarSetIncrementInt(slider, std::max(step.intStep, 1));
    }
    if (!slider) return;
    TakeDescription(control, cvar);
    slider->Events().Add("slider-changed", OnSliderChanged, "%p %p", menu, control);
    // Only float sliders are rounded after a drag, since the handler works with floatStep and
    // writes floatValue.
    if (range.isFloat) slider->Events().Add("slider-drag-end", OnSliderDragEnd, "%p %p", menu, control);
    Register(menu, control, slider, new (g_tagUI) qelUIControlMap::UIRTTI<ag_qel_sliderbar>());
}

// --- cycle box ------------------------------------------------------------

void OnCycle(const qelTkEvent& event) {
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    auto* box = static_cast<QelCycleBox*>(event.GetSelf());
    qelAssert(control->options && "pControl->options");
    qelCvar* cvar = qelCvar::Find(control->target);
    if (!cvar) return;
    // A negative index is raised to 0 before the unsigned cast; -1 would otherwise turn into a
    // huge number and fail the bounds test below. Past the end, or on a null value, the cvar is
    // left alone.
    const uint64 index = static_cast<uint64>(std::max(box->m_index, 0));
    if (index < control->options->count && control->options->values[index]) {
        cvar->Set(control->options->values[index]);
    }
    UI_PlayMenuMoveSound(control);
}

void BuildCycleBox(qelUIMenuInstance* menu, qelTkBox* box, qelUIMenuControl* control) {
    box->SetHomogeneous(true);
    QelCycleBox* cycle = QelCycleBoxNew(box);
    if (!cycle) return;
    cycle->AddFlags(QEL_TK_WIDGET_HFILL);
    // Written back to the record, not kept in a local, because OnCycle reads control->options and
    // asserts that it is set.
    if (!control->options) control->options = &EMPTY_OPTIONS;
    const qelUIControlOptions& options = *control->options;
    const qelUIFontSpec font = UI_MenuFontSpec(CYCLE_ITEM_SCALE);
    for (uint64 i = 0; i < options.count; i++) {
        const qelStr label = UI_Localized(options.labels[i]);
        // The label is made without a parent and then handed to the cycle box as one of its items,
        // in option order, so the box's index is also the option's index.
        QelCycleBoxAddItem(cycle, QelLabelNewFont(nullptr, 0, label.c_str(), font));
    }
    // A value that no option holds leaves the box on its first item and the
    // cvar as it is until the player picks.
    if (qelCvar* cvar = qelCvar::Find(control->target)) {
        for (uint64 i = 0; i < options.count; i++) {
            if (SameText(options.values[i], cvar->GetValue())) {
                // The index is set only if the box holds that many items, in case fewer were added
                // than there are options.
                if (static_cast<int32>(i) < cycle->Count()) QelCycleBoxSetIndex(cycle, static_cast<int32>(i));
                break;
            }
        }
        TakeDescription(control, cvar);
    }
    // Added after the index is set, so opening the page neither writes the cvar nor plays the move
    // sound.
    cycle->Events().Add("qel-cycleBox-cycle", OnCycle, "%p %p", menu, control);
    Register(menu, control, cycle, new (g_tagUI) qelUIControlMap::UIRTTI<ag_qel_cycleBox>());
}

// --- key binding ----------------------------------------------------------

void OnBindingPushed(const qelTkEvent& event) {
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    UI_PlayMenuSelectSound(control);
    OpenBindPrompt(control);
}

// Catches clicks in the cell around the button: button 1 opens the prompt just as the button does,
// and any other gives up the focus.
void OnBindingBoxClick(const qelTkEvent& event) {
    auto* box = static_cast<qelTkWidget*>(event.GetSelf());
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    if (event.Int(3) == 1) {
        UI_PlayMenuSelectSound(control);
        OpenBindPrompt(control);
        return;
    }
    box->Unfocus();
}

void BuildBinding(qelUIMenuInstance* menu, qelTkBox* box, qelUIMenuControl* control) {
    if (!control->binding) return;
    // The text is taken once, at build. A changed binding shows when Back closes the prompt,
    // because the manager then constructs and builds the page anew.
    const qelStr text = UI_BindingText(control->binding);
    const qelUIFontSpec font = UI_MenuFontSpec(LABEL_SCALE);
    QelButton* button = QelButtonNewFn(box, QEL_BUTTON_FRAMELESS, text.c_str(), font.file, font.size,
                                       OnBindingPushed, "%p %p", menu, control);
    if (!button) return;
    QelButtonSetYellow(button);
    box->Events().Add("mouse-button-down", OnBindingBoxClick, "%p %p", menu, control);
    Register(menu, control, button, new (g_tagUI) qelUIControlMap::UIRTTI<ag_qel_button>());
}

// A type outside the table's kinds adds no widget, leaving a row with its label alone.
void BuildWidget(qelUIMenuInstance* menu, qelTkBox* box, qelUIMenuControl* control) {
    switch (control->type) {
        case UI_CONTROL_BUTTON: BuildButton(menu, box, control); break;
        case UI_CONTROL_COMBO: BuildCombo(menu, box, control); break;
        case UI_CONTROL_CHECKBOX: BuildCheckbox(menu, box, control); break;
        case UI_CONTROL_SLIDER: BuildSlider(menu, box, control); break;
        case UI_CONTROL_CYCLE: BuildCycleBox(menu, box, control); break;
        case UI_CONTROL_BINDING: BuildBinding(menu, box, control); break;
        default: break;
    }
}

// --- row keys -------------------------------------------------------------

bool EndsCapture(int32 key) {
    return KeyBound(key, "*menu_back") || KeyBound(key, QEL_MENU_SELECT) || KeyBound(key, "menu_activate");
}

// Handles a key while the row is capturing. Combos and cycle boxes are stepped here, and a key
// bound to both directions counts as left for a combo and right for a cycle box. A slider has no
// branch: it moves by the key-down posted at the end.
void CaptureKey(qelUIMenuControl* control, int32 symbol, int32 key) {
    const bool left = KeyBound(key, "menu_left");
    const bool right = KeyBound(key, "menu_right");
    if (control->type == UI_CONTROL_COMBO && control->widget && (left || right)) {
        StepCombo(static_cast<qelTkCombo*>(control->widget), left ? -1 : 1);
    } else if (control->type == UI_CONTROL_CYCLE && control->widget && (left || right)) {
        QelCycleBoxCycle(static_cast<QelCycleBox*>(control->widget), right);
    }
    // Posts the toolkit's symbol, not the translated key, as the widget's own handler expects a
    // toolkit event. Every captured key is passed on, not just left and right.
    if (control->widget) control->widget->Events().Post(nullptr, "key-down", "%i", symbol);
}

// The keyboard's way into a control. Buttons, check boxes and bindings act once and are done;
// combos, sliders and cycle boxes only raise the capturing flag, after which OnRowKeyDown sends
// the keys to CaptureKey.
void Activate(QelHotBox* row, qelUIMenuControl* control) {
    UI_PlayMenuSelectSound(control);
    switch (control->type) {
        case UI_CONTROL_BUTTON: RunCommand(control); break;
        case UI_CONTROL_CHECKBOX:
            // Goes through the widget so that the box changes too; writing the cvar is left to
            // OnCheckboxChanged.
            if (control->widget) QelCheckboxToggle(static_cast<QelCheckbox*>(control->widget));
            break;
        case UI_CONTROL_BINDING: OpenBindPrompt(control); break;
        case UI_CONTROL_COMBO:
        case UI_CONTROL_SLIDER:
        case UI_CONTROL_CYCLE: row->m_boxFlags |= QEL_HOTBOX_CAPTURING; break;
        default: break;
    }
}

void OnRowKeyDown(const qelTkEvent& event) {
    auto* row = static_cast<QelHotBox*>(event.GetSelf());
    auto* control = static_cast<qelUIMenuControl*>(event.Ptr(2));
    const int32 symbol = event.Int(4);
    const int32 key = UI_KeyFromToolkit(symbol);
    // Tested before the highlight, so a capturing row goes on taking keys until one ends the
    // capture.
    if (row->m_boxFlags & QEL_HOTBOX_CAPTURING) {
        if (EndsCapture(key)) {
            row->m_boxFlags &= ~QEL_HOTBOX_CAPTURING;
            // The ending key is used up here. Falling through would let the same select press
            // reach Activate and start the capture again.
            return;
        }
        CaptureKey(control, symbol, key);
        return;
    }
    // Rows receive key-downs without having focus, so the highlight is what picks the one row that
    // answers.
    if (row->IsHighlighted() && KeyBound(key, QEL_MENU_SELECT)) Activate(row, control);
}

// A click chooses the row, as the keys would: the keys that follow act from
// it, not from the cell they last reached (hovering alone leaves that cell).
void OnRowClick(const qelTkEvent& event) {
    auto* menu = static_cast<qelUIMenuInstance*>(event.Ptr(1));
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    // Button 1 only. Index 4 is the event's first own argument, after the three bound ones.
    if (event.Int(4) != 1 || !menu->m_pNavigator) return;
    menu->m_pNavigator->Focus(control->column, control->row);
}

// Passed on whether or not the row is capturing, so a key pressed during a capture and let go
// after it still gets its release to the widget.
void OnRowKeyUp(const qelTkEvent& event) {
    const auto* control = static_cast<const qelUIMenuControl*>(event.Ptr(2));
    if (control->widget) control->widget->Events().Post(nullptr, "key-up", "%i", event.Int(4));
}

// Needs the menu's navigator and window to exist already. The control itself is registered with
// the cell, next to the row widget, and the label's box is made before the control's so that it
// comes first in the row.
void BuildRow(qelUIMenuInstance* menu, qelTkWidget* parent, qelUIMenuControl* control, int32 index) {
    // Shading follows the place in the table, not control->row: index 0 takes the even flags, 1
    // the odd, 2 the even again.
    QelHotBox* row = QelHotBoxNew(parent, index % 2 == 0 ? EVEN_ROW_FLAGS : ODD_ROW_FLAGS);
    row->SetPadding(0);
    menu->m_pNavigator->AddControl(row, control->column, control->row, control);
    qelTkBox* left = qelTkBox::New(row, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    left->SetHorizAlign(static_cast<int32>(qelTkBoxAlign::START));
    qelTkBox* right = qelTkBox::New(row, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    right->SetHorizAlign(static_cast<int32>(qelTkBoxAlign::END));
    const qelStr text = UI_Localized(control->label);
    if (QelLabel* label = QelLabelNewFont(left, 0, text.c_str(), UI_MenuFontSpec(LABEL_SCALE))) {
        label->m_align = QEL_LABEL_ALIGN_LEFT;
        label->m_padTop = 0;
    }
    BuildWidget(menu, right, control);
    // The handlers below depend on these flags: without them a row would get keys only while it
    // had the focus itself.
    row->AddFlags(QEL_TK_WIDGET_UNFOCUSED_KEYDOWN | QEL_TK_WIDGET_UNFOCUSED_KEYUP);
    row->Events().Add("key-down", OnRowKeyDown, "%p %p %p", menu, control, menu->m_pWindow);
    row->Events().Add("key-up", OnRowKeyUp, "%p %p %p", menu, control, menu->m_pWindow);
    row->Events().Add("mouse-button-down", OnRowClick, "%p %p %p", menu, control, menu->m_pWindow);
}

}  // namespace

// An action number of 0 or more takes precedence over the command name; with neither, no keys are
// looked up. Keys "w" and "uparrow" give "W + UPARROW", and an empty list gives "UNBOUND", as the
// capitals are applied last.
qelStr UI_BindingText(const qelUIBindingRecord* binding) {
    qelArray<qelStr> keys(8);
    if (binding->action >= 0) {
        qelActions::GetKeysForAction(keys, binding->action);
    } else if (binding->command) {
        qelActions::GetKeysForCommand(keys, binding->command);
    }
    qelStr text;
    for (uint32 i = 0; i < keys.Length(); i++) {
        if (i > 0) text += " + ";
        text += keys[i];
    }
    if (keys.Length() == 0) text = "unbound";
    text.ToUpper();
    return text;
}

// Keeps the caller's table by pointer and writes rows, widgets and descriptions into it, so it
// must be writable and outlive the menu. The recorded count is the one passed in, even if an end
// record stops the building: a count of 5 with the end at index 3 builds rows 0 to 2 and still
// records 5.
void qelUIMenuInstance::BuildControls(qelUIMenuInstance* menu, qelTkWidget* parent, qelUIMenuControl* controls,
                                      int32 count, bool numberRows) {
    menu->m_pControlTable = controls;
    menu->m_controlCount = count;
    for (int32 i = 0; i < count; i++) {
        qelUIMenuControl* control = &controls[i];
        // Must come before BuildRow, which gives the navigator the cell from control->row.
        if (numberRows) control->row = i;
        if (control->type == UI_CONTROL_END) break;
        BuildRow(menu, parent, control, i);
    }
}
