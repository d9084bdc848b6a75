// The rows of the property windows and their handlers: each edit is written
// straight into every target of its field while the user is still typing.
// Also the small "Pick Color" window a colour row's button opens.

#include "core/assert.h"
#include "tools/editor/editor.h"
#include "tools/editor/editorProperties.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetCollapseBox.h"
#include "ui/uiWidgetLabel.h"

namespace {

using namespace qelEditorPropertyText;

// A row: the label and its input share the row's width.
constexpr uint32 ROW_BOX_FLAGS = QEL_TK_BOX_HOMOGENEOUS | QEL_TK_BOX_HFILL;
constexpr int32 ROW_SPACING = 300;
constexpr int32 ALIGN_RIGHT = 2;
constexpr const char* ROW_FONT = "fonts/Vera.ttf";
constexpr float ROW_FONT_SIZE = 12.0f;
// The text boxes fill their share of the row (our text box has no pop-up
// menu to turn off).
constexpr uint32 TEXTBOX_FLAGS = QEL_TK_WIDGET_HFILL;
constexpr uint32 VECTOR_BOX_FLAGS = QEL_TK_BOX_HOMOGENEOUS | QEL_TK_BOX_HFILL;
constexpr int32 VECTOR_SPACING = 4;

constexpr uint32 PICKER_WINDOW_FLAGS =
    QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE | QEL_TK_WINDOW_NO_MINIMIZE |
    QEL_TK_WINDOW_NO_MAXIMIZE;
constexpr int32 PICKER_WINDOW_SIZE = 512;
constexpr const char* PICKER_CAPTION = "Pick Color";
constexpr uint32 HUE_SLIDER_FLAGS = 0x0A;
constexpr int32 PICKER_BUTTON_RIGHT_PADDING = 50;

// What the hold objects are named, among their parent's children.
constexpr const char* HOLD_NAME = "qel-property-field";

// A plain object among a row's (or the Pick Color window's) children that
// keeps the field alive for as long as the widgets whose handlers point at
// it: the toolkit destroys it with them.
class qelEditorPropertyHold : public qelTkObject {
public:
    // The events carry only the bare pointer from field.Get(), so this reference is the one that
    // keeps those pointers valid.
    qelEditorPropertyPtr m_field;
};

// The size entry has to follow the C++ type, hence sizeof: a member added to the hold is then
// counted without touching this record.
qelTkClass g_editorPropertyHoldClass = {"AG_Object:QelEditorPropertyHold", sizeof(qelEditorPropertyHold), nullptr,
                                        nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr};

// Ties the field's lifetime to the owner's, whatever happens to the caller's own reference. The
// name must be set, because HeldBy finds the hold by nothing else.
void Hold(qelTkObject* owner, const qelEditorPropertyPtr& field) {
    qelEditorPropertyHold* hold = QEL_TK_NEW(qelEditorPropertyHold)();
    if (!hold) return;
    hold->InitClass(g_editorPropertyHoldClass);
    hold->SetName(HOLD_NAME);
    hold->m_field = field;
    owner->Attach(hold);
}

// Gives an empty pointer for a null owner, for an owner with no child of that name and for a child
// that is no hold, so callers test IsValid() before use.
qelEditorPropertyPtr HeldBy(const qelTkObject* owner) {
    auto* hold = owner ? dynamic_cast<qelEditorPropertyHold*>(owner->FindChild(HOLD_NAME)) : nullptr;
    return hold ? hold->m_field : qelEditorPropertyPtr();
}

// The index counts the arguments given when the handler was added, from 1: with "%p %p" and box,
// field, the box is 1 and the field 2. What the toolkit passes itself follows after them.
qelEditorProperty* FieldOf(const qelTkEvent& event, int32 index) {
    return static_cast<qelEditorProperty*>(event.Ptr(index));
}

// A target carries no type of its own, so T alone decides how many bytes are written. Callers
// choose it from the field's Kind(), which must match the real width of the member behind the
// pointer.
template <class T>
void Store(void* target, T value) {
    *static_cast<T*>(target) = value;
}

// Changes the mask's bits alone, so targets that differ in their other bits go on differing.
// Clearing 0x04 in the uint8 0x05 gives 0x05 & 0xFB = 0x01; the casts undo the promotion to int
// that ~ and | bring.
template <class T>
void ApplyMask(void* target, T mask, bool set) {
    T& word = *static_cast<T*>(target);
    word = set ? static_cast<T>(word | mask) : static_cast<T>(word & static_cast<T>(~mask));
}

// ---- handlers ----

void OnPropertyTextChanged(const qelTkEvent& event) {
    const char* text = static_cast<qelTkTextbox*>(event.Ptr(1))->GetText();
    qelEditorProperty* field = FieldOf(event, 2);
    // One keystroke levels all targets: objects that held different values share the typed one
    // from the first change on.
    for (void* target : field->m_targets) {
        switch (field->Kind()) {
            // Signed and unsigned kinds of one width share a store, as the bits written are the
            // same and only the reader's type tells them apart.
            case EPT_INT:
            case EPT_UINT: Store<int32>(target, LeadingInt(text)); break;
            case EPT_INT64:
            case EPT_UINT64: Store<int64>(target, LeadingInt(text)); break;
            case EPT_FLOAT: Store<float>(target, LeadingFloat(text)); break;
            case EPT_SHORT:
            // The cast keeps the low 16 bits: -1 is stored as 0xFFFF, which a signed short reads
            // as -1 again, and 70000 is stored as 4464.
            case EPT_USHORT: Store<uint16>(target, static_cast<uint16>(LeadingInt(text))); break;
            case EPT_CHAR:
            // Here the low 8 bits stay, so 300 becomes 44 and -1 becomes 0xFF.
            case EPT_UCHAR: Store<uint8>(target, static_cast<uint8>(LeadingInt(text))); break;
            case EPT_STRING: *static_cast<qelStr*>(target) = text; break;
            // Vectors have handlers of their own. A kind without a case leaves the target
            // untouched, since a store of a guessed width could run over the members next to it.
            default: qelAssert(0); break;
        }
    }
}

// Component is 0, 1 or 2 for x, y or z. The other two keep what each target had, so editing x on
// several targets does not level their y and z.
void OnPropertyVectorChanged(const qelTkEvent& event, int32 component) {
    const float value = LeadingFloat(static_cast<qelTkTextbox*>(event.Ptr(1))->GetText());
    qelEditorProperty* field = FieldOf(event, 2);
    // The cast below treats the target as three floats in a row, so any other kind must be turned
    // away before the first write.
    if (field->Kind() != EPT_VEC3) {
        qelAssert(0);
        return;
    }
    for (void* target : field->m_targets) (*static_cast<qelVec3*>(target))[component] = value;
}

// A handler receives nothing but the event, so each of the three boxes gets a thin function that
// fixes its component.
void OnPropertyVectorXChanged(const qelTkEvent& event) { OnPropertyVectorChanged(event, 0); }
void OnPropertyVectorYChanged(const qelTkEvent& event) { OnPropertyVectorChanged(event, 1); }
void OnPropertyVectorZChanged(const qelTkEvent& event) { OnPropertyVectorChanged(event, 2); }

void OnPropertyCheckboxChanged(const qelTkEvent& event) {
    const bool set = static_cast<qelTkCheckbox*>(event.Ptr(1))->GetState();
    qelEditorProperty* field = FieldOf(event, 2);
    // The mask was registered as "%i" and arrives as a signed 32-bit value; each case below brings
    // it to the width of its word.
    const int32 mask = event.Int(3);
    for (void* target : field->m_targets) {
        switch (field->Kind()) {
            case EPT_INT:
            case EPT_UINT: ApplyMask<uint32>(target, static_cast<uint32>(mask), set); break;
            case EPT_INT64:
            // Going through int64 copies bit 31 upwards: the mask 0x80000000 acts on bits 31 to
            // 63, while 0x40000000 acts on bit 30 alone.
            case EPT_UINT64: ApplyMask<uint64>(target, static_cast<uint64>(static_cast<int64>(mask)), set); break;
            case EPT_SHORT:
            case EPT_USHORT: ApplyMask<uint16>(target, static_cast<uint16>(mask), set); break;
            case EPT_CHAR:
            case EPT_UCHAR: ApplyMask<uint8>(target, static_cast<uint8>(mask), set); break;
            default: qelAssert(0); break;
        }
    }
}

// The button shows the colour the field had when the window was built.
// Our button draws its face from its background, so that is set as well.
void OnColorButtonShown(const qelTkEvent& event) {
    const qelTkColor color = {ColorByte(event.Float(1)), ColorByte(event.Float(2)), ColorByte(event.Float(3)), 255};
    auto* button = static_cast<qelTkButton*>(event.Ptr(4));
    // All three states get the same colour, so the swatch does not change its look when the button
    // gains focus or is selected.
    for (qelTkWidgetState state : {qelTkWidgetState::NORMAL, qelTkWidgetState::FOCUSED, qelTkWidgetState::SELECTED}) {
        button->SetPaletteColor(state, qelTkPaletteEntry::COLOR, color);
        button->SetPaletteColor(state, qelTkPaletteEntry::SHAPE, color);
        button->SetColor(state, qelTkStyleColor::BACKGROUND, color);
    }
}

// Commits the picker's colour to every target. Field, window and picker are arguments 1 to 3,
// which puts the button's state at 4; adding an argument at registration moves that index.
void OnColorPickerAccept(const qelTkEvent& event) {
    // A press reports 1 and the release inside 0: the choice is taken once.
    if (event.Int(4) != 0) return;
    qelEditorProperty* field = FieldOf(event, 1);
    auto* window = static_cast<qelTkWindow*>(event.Ptr(2));
    const qelColor4b& color = static_cast<QelColorPicker*>(event.Ptr(3))->m_color;
    // Bytes map back to 0..1, so 255 gives 1.0 and 51 gives 0.2; what is written is a multiple of
    // 1/255 in each component.
    const qelVec3 picked(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f);
    for (void* target : field->m_targets) *static_cast<qelVec3*>(target) = picked;
    window->Events().Post(nullptr, "window-close");
}

// Targets are written by the accept handler alone, so closing the window is all it takes to drop
// the choice. With the window as the one registered argument, the button's state is argument 2.
void OnColorPickerCancel(const qelTkEvent& event) {
    if (event.Int(2) != 0) return;
    static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
}

// The picker window needs a counted reference and not the bare pointer registered as argument 1,
// so the field is fetched from the row's hold. That argument still matters for the count: it puts
// the button's state at 2.
void OpenColorPickerWindow(const qelTkEvent& event) {
    if (event.Int(2) != 0) return;
    // The event's object is the button, and its parent is the row NewRow made, where the hold
    // hangs.
    const qelEditorPropertyPtr field = HeldBy(static_cast<qelTkObject*>(event.GetSelf())->GetParent());
    if (field.IsValid()) EditorProperty_OpenColorPicker(field);
}

// ---- rows ----

qelTkBox* NewRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label) {
    qelTkBox* row = qelTkBox::New(parent, qelTkBoxType::HORIZONTAL, ROW_BOX_FLAGS);
    if (!row) return nullptr;
    row->SetSpacing(ROW_SPACING);
    row->SetHorizAlign(ALIGN_RIGHT);
    QelLabelNew(row, 0, label, ROW_FONT, ROW_FONT_SIZE);
    // Placed on the row before the caller adds an input, so no handler with a bare field pointer
    // exists without the hold beside it.
    Hold(row, field);
    return row;
}

// Box and field are registered in the order the text handlers read them, 1 and 2. The event comes
// after the change, so the handlers see the new text.
qelTkTextbox* NewRowTextbox(const qelEditorPropertyPtr& field, qelTkBox* row, const char* name, qelTkEventFn handler) {
    qelTkTextbox* box = qelTkTextbox::New(row, TEXTBOX_FLAGS, nullptr);
    if (!box) return nullptr;
    // Each field has its own control map, so a name such as "textbox" has to be unique within one
    // row only.
    qelUIControlMap::Add(field->m_controls, box, name, new (g_tagUI) qelUIControlMap::UIRTTI<ag_textbox>());
    box->Events().Add("textbox-postchg", handler, "%p %p", box, field.Get());
    return box;
}

}  // namespace

// The kind is not looked at here: one box serves all numbers and strings, and
// OnPropertyTextChanged picks the store at each edit.
void BuildTextPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label) {
    qelTkBox* row = NewRow(field, parent, label);
    if (row) NewRowTextbox(field, row, "textbox", OnPropertyTextChanged);
}

// The three boxes share the input's half of the row, so the row is as wide
// as any other and the label keeps its place beside them.
void BuildVectorPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label) {
    qelTkBox* row = NewRow(field, parent, label);
    // The inner box is a child of the row, so the row's hold covers the three text boxes in it
    // too.
    qelTkBox* inputs = row ? qelTkBox::New(row, qelTkBoxType::HORIZONTAL, VECTOR_BOX_FLAGS) : nullptr;
    if (!inputs) return;
    inputs->SetSpacing(VECTOR_SPACING);
    NewRowTextbox(field, inputs, "textbox1", OnPropertyVectorXChanged);
    NewRowTextbox(field, inputs, "textbox2", OnPropertyVectorYChanged);
    NewRowTextbox(field, inputs, "textbox3", OnPropertyVectorZChanged);
}

// The box shows the one state passed in, though the field may have several targets; a click then
// sets or clears the mask in all of them.
void BuildFlagPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label, bool initialState,
                          uint64 mask) {
    qelTkBox* row = NewRow(field, parent, label);
    qelTkCheckbox* box = row ? qelTkCheckbox::New(row, 0, nullptr) : nullptr;
    if (!box) return;
    // The state is set before the handler is added, so showing the initial value cannot write to
    // the targets.
    box->SetState(initialState);
    qelUIControlMap::Add(field->m_controls, box, "checkbox", new (g_tagUI) qelUIControlMap::UIRTTI<ag_checkbox>());
    // The row works on words of at most 32 bits of mask; 64-bit words get
    // it sign-extended.
    box->Events().Add("checkbox-changed", OnPropertyCheckboxChanged, "%p %p %i", box, field.Get(),
                      static_cast<int32>(static_cast<uint32>(mask)));
}

// The colour is read once, here, and its values travel with the event; the pointer is not kept. A
// null colour shows as black.
void BuildColorPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label,
                           const qelVec3* color) {
    qelTkBox* row = NewRow(field, parent, label);
    qelTkButton* button = row ? qelTkButton::New(row, QEL_TK_BUTTON_HFILL, nullptr) : nullptr;
    if (!button) return;
    qelUIControlMap::Add(field->m_controls, button, "button", new (g_tagUI) qelUIControlMap::UIRTTI<ag_button>());
    // The button has to be on the field's list as well as have the handler below, since that list
    // names the widgets to notify once the window is up.
    field->m_shownNotify.Push(button);
    const qelVec3 shown = color ? *color : qelVec3(0.0f, 0.0f, 0.0f);
    button->Events().Add("qel-window-shown", OnColorButtonShown, "%f %f %f %p", static_cast<double>(shown.x),
                         static_cast<double>(shown.y), static_cast<double>(shown.z), button);
    button->Events().Add("button-pushed", OpenColorPickerWindow, "%p", field.Get());
}

// Starts from the first target's colour but Ok writes to all: with a red and a blue target the
// picker opens on red, and both end up with the pick. Returns null if the first target is null or
// no window can be made.
qelTkWindow* EditorProperty_OpenColorPicker(const qelEditorPropertyPtr& field) {
    // A field without targets asserts here, as its first target is read.
    const qelVec3* first = static_cast<const qelVec3*>(field->m_targets[0]);
    if (!first) return nullptr;
    qelTkWindow* window = qelTkWindow::New(qelTkGetDriver(), PICKER_WINDOW_FLAGS);
    if (!window) return nullptr;
    qelEditor::AdoptWindow(window);
    window->SetCaption("%s", PICKER_CAPTION);
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, PICKER_WINDOW_SIZE, PICKER_WINDOW_SIZE);
    qelTkBox* box = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    const qelColor4b start = {ColorByte(first->x), ColorByte(first->y), ColorByte(first->z), 255};
    QelColorPicker* picker = QelColorPickerNew(box, start);
    picker->SetName("colorpicker");
    // The slider works directly on the picker's hue in the range 0 to 1, with no handler between.
    // Both are children of the same box, so the address stays good for as long as the slider.
    qelTkSlider::NewFloat(box, qelTkSliderType::VERTICAL, HUE_SLIDER_FLAGS, &picker->m_hue, 0.0f, 1.0f);

    qelTkBox* bottom = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    qelTkButton* ok = qelTkButton::New(bottom, 0, "Ok");
    qelTkButton* cancel = qelTkButton::New(bottom, 0, "Cancel");
    ok->SetName("ok");
    cancel->SetName("cancel");
    ok->SetPadding(-1, PICKER_BUTTON_RIGHT_PADDING, -1, -1);
    cancel->SetPadding(-1, PICKER_BUTTON_RIGHT_PADDING, -1, -1);
    ok->Events().Add("button-pushed", OnColorPickerAccept, "%p %p %p", field.Get(), window, picker);
    cancel->Events().Add("button-pushed", OnColorPickerCancel, "%p", window);
    bottom->SetHorizAlign(ALIGN_RIGHT);
    // The window holds the field itself, so the pointer given to the Ok handler does not depend on
    // the row that opened the picker.
    Hold(window, field);
    window->ShowWindow();
    return window;
}
