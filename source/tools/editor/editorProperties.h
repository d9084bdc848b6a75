#pragma once
// The editor's property model: one labelled field on screen bound to the
// same field in every selected object. A field remembers where each copy
// lives and what it held when the window was built; its row (a label and an
// input) writes an edit through to every copy at once, and Restore writes
// the saved values back when the user cancels. There is no other undo.
//
// A window is used in this order: clear its controller map, build the
// window and its pages; for every selected object get the page and add each
// field with the address of that object's copy; show the window and call
// PostWindowShown. Ok posts "window-close" and clears the map; Cancel posts
// "window-close", calls RestoreAll, then clears the map.

#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "math/vector.h"

class qelTkBox;
class qelTkWidget;
class qelUIControlMap;

// How a target is read, shown, parsed and restored. There is deliberately
// no kind 10: an int cannot be passed where this type is asked for, so no
// caller can name it.
enum qelEditorPropertyType : int32 {
    EPT_NONE = 0,  // no target yet
    EPT_INT = 1,
    EPT_INT64 = 2,
    EPT_UINT = 3,
    EPT_UINT64 = 4,
    EPT_FLOAT = 5,
    EPT_SHORT = 6,
    EPT_CHAR = 7,
    EPT_USHORT = 8,
    EPT_UCHAR = 9,
    EPT_VEC3 = 11,
    EPT_STRING = 12,
};

// One editable field, always held by a qelSharedPtr: by its page, and by the
// row that shows it, so that the row's handlers never reach a freed field
// while the window's widgets wait for their close.
class qelEditorProperty {
public:
    static constexpr uint32 GRANULARITY = 64;

    qelEditorProperty();
    ~qelEditorProperty();
    qelEditorProperty(const qelEditorProperty&) = delete;
    qelEditorProperty& operator=(const qelEditorProperty&) = delete;

    // Saves the value the target holds. The first target fixes the kind and
    // what the row's text fields show; a target of another kind than the
    // field's is refused (false), so saved value i always belongs to target i.
    bool AddTarget(int32* value);
    bool AddTarget(int64* value);
    bool AddTarget(uint32* value);
    bool AddTarget(uint64* value);
    bool AddTarget(float* value);
    bool AddTarget(int16* value);
    bool AddTarget(int8* value);
    bool AddTarget(uint16* value);
    bool AddTarget(uint8* value);
    bool AddTarget(qelVec3* value);
    bool AddTarget(qelStr* value);

    // Writes every target's saved value back.
    void Restore();
    // Forgets every target: a row still shown writes nowhere.
    void Unbind();
    // "qel-window-shown" to each widget waiting for it, once.
    void PostWindowShown();

    int32 Kind() const { return m_kind; }
    uint32 TargetCount() const { return m_targets.Length(); }
    void* Target(uint32 index) const { return m_targets[index]; }

    qelArray<void*> m_targets;
    // The saved values, one array per kind; only the field's own is filled.
    qelArray<float> m_floatValues;
    qelArray<int32> m_intValues;
    qelArray<uint32> m_uintValues;
    qelArray<int64> m_int64Values;
    qelArray<uint64> m_uint64Values;
    qelArray<int16> m_shortValues;
    qelArray<uint16> m_ushortValues;
    qelArray<int8> m_charValues;
    qelArray<uint8> m_ucharValues;
    qelArray<qelVec3> m_vectorValues;
    qelArray<qelStr> m_stringValues;
    int32 m_kind = EPT_NONE;
    // The row's input widgets by name ("textbox"; "textbox1" to "textbox3";
    // "checkbox"; "button"). The widgets belong to their window.
    qelUIControlMap** m_controls;
    qelArray<qelTkWidget*> m_shownNotify;

private:
    // Appends the target; false when the field already has another kind.
    bool Join(void* target, int32 kind);
    // The row's text fields show the first target's value.
    void ShowText(const char* text, const char* name = "textbox");
};

using qelEditorPropertyPtr = qelSharedPtr<qelEditorProperty>;

// One page of a window (a notebook tab or a group box): its fields by label.
// The label is both the row's text and the key, so one label on one page is
// always one field.
class qelEditorPropertyController {
public:
    void AddTextProperty(const char* label, qelEditorPropertyType kind, qelTkBox* parent, void* value);
    // The mask's bits are set and cleared together by the row's checkbox.
    void AddFlagProperty(const char* label, qelEditorPropertyType kind, qelTkBox* parent, void* value,
                         bool initialState, uint64 mask);
    void AddColorProperty(const char* label, qelTkBox* parent, qelVec3* value);

    // The field of that label, or null.
    qelEditorProperty* Find(const char* label) const;
    const qelHashMap<qelStr, qelEditorPropertyPtr>& Fields() const { return m_fields; }

private:
    enum rowKind_t { ROW_TEXT, ROW_FLAG, ROW_COLOR };
    struct rowLayout_t {
        rowKind_t row;
        bool initialState;
        uint64 mask;
        const qelVec3* color;
    };

    // The field of that label, made with its row when new; null only when
    // the insertion failed.
    qelEditorProperty* FindOrCreate(const char* label, qelTkBox* parent, const rowLayout_t& layout, int32 kind);

    qelHashMap<qelStr, qelEditorPropertyPtr> m_fields;
};

using qelEditorPropertyControllerPtr = qelSharedPtr<qelEditorPropertyController>;

// All pages of one window, in creation order and by name.
class qelEditorPropertyControllerMap {
public:
    static constexpr uint32 GRANULARITY = 64;

    qelEditorPropertyControllerMap() : m_pages(GRANULARITY) {}

    // The page of that name, made when missing.
    qelEditorPropertyController* Get(const char* name);
    // Forgets every page; fields still shown by a row live until the row goes.
    void Clear();
    void RestoreAll();
    void PostWindowShown();
    // Every field forgets its targets (their objects are about to go).
    void UnbindAll();

    uint32 PageCount() const { return m_pages.Length(); }

    // One for each property window.
    static qelEditorPropertyControllerMap actorProperties;
    static qelEditorPropertyControllerMap staticMeshProperties;
    static qelEditorPropertyControllerMap regionProperties;

private:
    qelArray<qelEditorPropertyControllerPtr> m_pages;
    qelHashMap<qelStr, qelEditorPropertyControllerPtr> m_byName;
};

// The rows. Each is a horizontal box in the parent holding the label and
// the input, the input entered in the field's control map; the row keeps a
// shared reference to the field.
void BuildTextPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label);
void BuildVectorPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label);
void BuildFlagPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label, bool initialState,
                          uint64 mask);
void BuildColorPropertyRow(const qelEditorPropertyPtr& field, qelTkBox* parent, const char* label,
                           const qelVec3* color);

// What the rows parse and show, shared with the model.
namespace qelEditorPropertyText {
// The leading integer (after blanks, with a sign) read as a 64-bit number
// held at that type's limits, then cut to 32 bits; 0 when there is none.
int32 LeadingInt(const char* text);
// The leading number as a float; 0 when there is none or it is not finite.
float LeadingFloat(const char* text);
// A colour component as a byte: times 255, toward zero, modulo 256; one
// that is not finite or falls outside the int range counts as 0.
uint8 ColorByte(float component);
}  // namespace qelEditorPropertyText

// The Pick Color window of a colour row's field, as its button opens it
// (its widgets named "colorpicker", "ok" and "cancel"); null without a GUI
// or a target.
class qelTkWindow;
qelTkWindow* EditorProperty_OpenColorPicker(const qelEditorPropertyPtr& field);
