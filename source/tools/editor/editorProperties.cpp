/*
 * Binds one labelled field on screen to the same value in several objects, saving each value as it
 * is bound so it can be written back later. A page looks a field up by label or makes it with its
 * row, then hands it the caller's address; the first address also fixes the field's kind and fills
 * the row's text boxes. Targets are raw addresses, so the objects must stay alive until their
 * fields are unbound or no longer used. Restoring walks a window's pages and their fields, which
 * works only while the map still holds them.
 */
#include "tools/editor/editorProperties.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/assert.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"

// These maps outlive the windows they serve. A page left from an earlier window would be found
// again by name and its fields by label, so no new rows would be built for them.
qelEditorPropertyControllerMap qelEditorPropertyControllerMap::actorProperties;
qelEditorPropertyControllerMap qelEditorPropertyControllerMap::staticMeshProperties;
qelEditorPropertyControllerMap qelEditorPropertyControllerMap::regionProperties;

namespace qelEditorPropertyText {

// Null and text without a number give 0. "3000000000" fits 64 bits and is cut to -1294967296,
// while "99999999999999999999" is held at the 64-bit maximum, whose low 32 bits read as -1.
int32 LeadingInt(const char* text) {
    // strtoll holds an overlong number at the 64-bit limits; the cut to 32
    // bits is then well defined.
    const long long value = std::strtoll(text ? text : "", nullptr, 10);
    return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(value)));
}

float LeadingFloat(const char* text) {
    // strtof also accepts "inf" and "nan" and returns infinity for a number too large, so the
    // result is tested before it can reach a target.
    const float value = std::strtof(text ? text : "", nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

// Out-of-range components wrap instead of clamping: 0.5 gives 127, 2.0 gives 510 and so 254, and
// -1.0 gives -255 and so 1.
uint8 ColorByte(float component) {
    const float scaled = component * 255.0f;
    // Colours come from map files: anything the conversion to int cannot
    // take is black rather than undefined.
    if (!std::isfinite(scaled) || scaled >= 2147483648.0f || scaled < -2147483648.0f) return 0;
    return static_cast<uint8>(static_cast<uint32>(static_cast<int32>(scaled)));
}

}  // namespace qelEditorPropertyText

// ---- the field ----

qelEditorProperty::qelEditorProperty()
    : m_targets(GRANULARITY),
      m_floatValues(GRANULARITY),
      m_intValues(GRANULARITY),
      m_uintValues(GRANULARITY),
      m_int64Values(GRANULARITY),
      m_uint64Values(GRANULARITY),
      m_shortValues(GRANULARITY),
      m_ushortValues(GRANULARITY),
      m_charValues(GRANULARITY),
      m_ucharValues(GRANULARITY),
      m_vectorValues(GRANULARITY),
      m_stringValues(GRANULARITY),
      m_controls(qelUIControlMap::NewCell()),
      m_shownNotify(GRANULARITY) {}

// The control cell is made by the constructor and owned by this field alone, which is why copying
// is deleted.
qelEditorProperty::~qelEditorProperty() { qelUIControlMap::DeleteCell(m_controls); }

// Leaves m_kind unset for the first target: the caller still needs to see EPT_NONE to know it must
// show the value. After a success the caller must push exactly one saved value, or the indices of
// targets and values drift apart.
bool qelEditorProperty::Join(void* target, int32 kind) {
    if (m_kind != EPT_NONE && m_kind != kind) return false;
    m_targets.Push(target);
    return true;
}

void qelEditorProperty::ShowText(const char* text, const char* name) {
    // A row without a text box of that name, such as a flag or colour row, simply shows nothing
    // here.
    qelTkTextbox* box = qelUIControlMap::FindTyped<ag_textbox, qelTkTextbox>(m_controls, name);
    if (box) box->SetText(text);
}

// The first target decides what the row shows; later ones only join.
#define QEL_EDITOR_ADD_TARGET(Type, kind, values, format, shown)    \
    bool qelEditorProperty::AddTarget(Type* value) {                \
        if (!Join(value, kind)) return false;                       \
        values.Push(*value);                                        \
        if (m_kind == EPT_NONE) {                                   \
            m_kind = kind;                                          \
            ShowText(qelStr::Format(format, shown));                \
        }                                                           \
        return true;                                                \
    }

// Each line defines one overload. The 64-bit kinds show only their low 32 bits, so 4294967301
// appears as 5, but the saved copy keeps the full width.
QEL_EDITOR_ADD_TARGET(int32, EPT_INT, m_intValues, "%i", *value)
QEL_EDITOR_ADD_TARGET(int64, EPT_INT64, m_int64Values, "%i", static_cast<int32>(static_cast<uint32>(*value)))
QEL_EDITOR_ADD_TARGET(uint32, EPT_UINT, m_uintValues, "%i", static_cast<int32>(*value))
QEL_EDITOR_ADD_TARGET(uint64, EPT_UINT64, m_uint64Values, "%i", static_cast<int32>(static_cast<uint32>(*value)))
QEL_EDITOR_ADD_TARGET(float, EPT_FLOAT, m_floatValues, "%f", static_cast<double>(*value))
QEL_EDITOR_ADD_TARGET(int16, EPT_SHORT, m_shortValues, "%i", static_cast<int32>(*value))
QEL_EDITOR_ADD_TARGET(int8, EPT_CHAR, m_charValues, "%i", static_cast<int32>(*value))
QEL_EDITOR_ADD_TARGET(uint16, EPT_USHORT, m_ushortValues, "%i", static_cast<int32>(*value))
QEL_EDITOR_ADD_TARGET(uint8, EPT_UCHAR, m_ucharValues, "%i", static_cast<int32>(*value))
QEL_EDITOR_ADD_TARGET(qelStr, EPT_STRING, m_stringValues, "%s", value->c_str())

#undef QEL_EDITOR_ADD_TARGET

bool qelEditorProperty::AddTarget(qelVec3* value) {
    if (!Join(value, EPT_VEC3)) return false;
    m_vectorValues.Push(*value);
    if (m_kind == EPT_NONE) {
        m_kind = EPT_VEC3;
        ShowText(qelStr::Format("%f", static_cast<double>(value->x)), "textbox1");
        ShowText(qelStr::Format("%f", static_cast<double>(value->y)), "textbox2");
        ShowText(qelStr::Format("%f", static_cast<double>(value->z)), "textbox3");
    }
    return true;
}

void qelEditorProperty::Restore() {
    for (uint32 i = 0; i < m_targets.Length(); i++) {
        void* target = m_targets[i];
        // The kind is the only record of what the untyped address points to. Join lets one kind in
        // per field, so the cast and the chosen array hold for every index.
        switch (m_kind) {
            case EPT_INT: *static_cast<int32*>(target) = m_intValues[i]; break;
            case EPT_UINT: *static_cast<uint32*>(target) = m_uintValues[i]; break;
            case EPT_FLOAT: *static_cast<float*>(target) = m_floatValues[i]; break;
            case EPT_INT64: *static_cast<int64*>(target) = m_int64Values[i]; break;
            case EPT_UINT64: *static_cast<uint64*>(target) = m_uint64Values[i]; break;
            case EPT_SHORT: *static_cast<int16*>(target) = m_shortValues[i]; break;
            case EPT_USHORT: *static_cast<uint16*>(target) = m_ushortValues[i]; break;
            case EPT_CHAR: *static_cast<int8*>(target) = m_charValues[i]; break;
            case EPT_UCHAR: *static_cast<uint8*>(target) = m_ucharValues[i]; break;
            case EPT_VEC3: *static_cast<qelVec3*>(target) = m_vectorValues[i]; break;
            case EPT_STRING: *static_cast<qelStr*>(target) = m_stringValues[i]; break;
            default: qelAssert(0); break;
        }
    }
}

// Saved values go together with the targets so that index i still pairs them if targets are added
// again. m_kind stays, so another kind is still refused and a new target does not refresh the
// text.
void qelEditorProperty::Unbind() {
    m_targets.Empty();
    m_floatValues.Empty();
    m_intValues.Empty();
    m_uintValues.Empty();
    m_int64Values.Empty();
    m_uint64Values.Empty();
    m_shortValues.Empty();
    m_ushortValues.Empty();
    m_charValues.Empty();
    m_ucharValues.Empty();
    m_vectorValues.Empty();
    m_stringValues.Empty();
}

void qelEditorProperty::PostWindowShown() {
    for (qelTkWidget* widget : m_shownNotify) widget->Events().Post(nullptr, "qel-window-shown");
    // Emptying the list makes a second call post nothing.
    m_shownNotify.Empty();
}

// ---- a page ----

qelEditorProperty* qelEditorPropertyController::Find(const char* label) const {
    const auto* node = m_fields.Find(label);
    return node ? node->value.Get() : nullptr;
}

qelEditorProperty* qelEditorPropertyController::FindOrCreate(const char* label, qelTkBox* parent,
                                                            const rowLayout_t& layout, int32 kind) {
    // For a known label the layout and kind are ignored: the second selected object gets no second
    // row, and a differing kind is refused later by Join.
    auto* node = m_fields.Find(label);
    if (node) return node->value.Get();
    // The field goes into the map before its row is built, because the builders take the shared
    // pointer. The row in turn must exist before the first target is added, since ShowText writes
    // into its boxes.
    node = m_fields.Add(qelStr(label), qelEditorPropertyPtr(new qelEditorProperty));
    qelEditorPropertyPtr* pProp = node ? &node->value : nullptr;
    qelAssert(pProp);
    if (!pProp) return nullptr;
    qelAssert(pProp->Get());
    if (!pProp->Get()) return nullptr;
    switch (layout.row) {
        case ROW_TEXT:
            if (kind == EPT_VEC3) {
                BuildVectorPropertyRow(*pProp, parent, label);
            } else {
                BuildTextPropertyRow(*pProp, parent, label);
            }
            break;
        case ROW_FLAG: BuildFlagPropertyRow(*pProp, parent, label, layout.initialState, layout.mask); break;
        case ROW_COLOR: BuildColorPropertyRow(*pProp, parent, label, layout.color); break;
    }
    return pProp->Get();
}

namespace {

// The target of the kind's stored type; false for a kind the operation does
// not take or a target the field refuses.
bool AddTypedTarget(qelEditorProperty& field, qelEditorPropertyType kind, void* value) {
    // Nothing can check the untyped address against the kind, so the caller must pass the type the
    // kind names.
    switch (kind) {
        case EPT_INT: return field.AddTarget(static_cast<int32*>(value));
        case EPT_INT64: return field.AddTarget(static_cast<int64*>(value));
        case EPT_UINT: return field.AddTarget(static_cast<uint32*>(value));
        case EPT_UINT64: return field.AddTarget(static_cast<uint64*>(value));
        case EPT_FLOAT: return field.AddTarget(static_cast<float*>(value));
        case EPT_SHORT: return field.AddTarget(static_cast<int16*>(value));
        case EPT_CHAR: return field.AddTarget(static_cast<int8*>(value));
        case EPT_USHORT: return field.AddTarget(static_cast<uint16*>(value));
        case EPT_UCHAR: return field.AddTarget(static_cast<uint8*>(value));
        case EPT_VEC3: return field.AddTarget(static_cast<qelVec3*>(value));
        case EPT_STRING: return field.AddTarget(static_cast<qelStr*>(value));
        default: break;
    }
    qelAssert(0);
    return false;
}

// Relies on the enumerators' numeric order: 1 to 9 pass, while EPT_VEC3 (11) and EPT_STRING (12)
// do not.
bool IsFlagKind(qelEditorPropertyType kind) { return kind >= EPT_INT && kind <= EPT_UCHAR; }

}  // namespace

void qelEditorPropertyController::AddTextProperty(const char* label, qelEditorPropertyType kind, qelTkBox* parent,
                                                  void* value) {
    qelEditorProperty* field = FindOrCreate(label, parent, {ROW_TEXT, false, 0, nullptr}, kind);
    if (field) AddTypedTarget(*field, kind, value);
}

void qelEditorPropertyController::AddFlagProperty(const char* label, qelEditorPropertyType kind, qelTkBox* parent,
                                                  void* value, bool initialState, uint64 mask) {
    // The initial state and mask count only when the label is new; later objects join the checkbox
    // built for the first.
    qelEditorProperty* field = FindOrCreate(label, parent, {ROW_FLAG, initialState, mask, nullptr}, kind);
    if (!field) return;
    if (!IsFlagKind(kind)) {
        qelAssert(0);
        return;
    }
    AddTypedTarget(*field, kind, value);
}

void qelEditorPropertyController::AddColorProperty(const char* label, qelTkBox* parent, qelVec3* value) {
    // The first object's colour is passed to the row builder directly.
    qelEditorProperty* field = FindOrCreate(label, parent, {ROW_COLOR, false, 0, value}, EPT_VEC3);
    if (field) field->AddTarget(value);
}

// ---- a window's pages ----

qelEditorPropertyController* qelEditorPropertyControllerMap::Get(const char* name) {
    const auto* node = m_byName.Find(name);
    if (node) return node->value.Get();
    qelEditorPropertyControllerPtr page(new qelEditorPropertyController);
    // Both containers share the page: m_pages gives the walks their creation order, m_byName
    // serves lookup. The returned pointer is borrowed and must not be kept past Clear.
    m_pages.Push(page);
    m_byName.Add(qelStr(name), page);
    return page.Get();
}

// Does not unbind: a field kept alive by its row still has its targets. RestoreAll must run before
// this, as afterwards it finds no pages and the edits would stay.
void qelEditorPropertyControllerMap::Clear() {
    m_byName.Clear();
    m_pages.Empty();
}

// Several flag fields may share one word, and each writes back the whole word. With all targets
// added before any edit, two fields on a word holding 5 both saved 5, so their order does not
// matter.
void qelEditorPropertyControllerMap::RestoreAll() {
    for (const qelEditorPropertyControllerPtr& page : m_pages) {
        page->Fields().ForEach([](const auto& node) { node.value->Restore(); });
    }
}

// Pages, fields and rows remain, but a later RestoreAll writes nothing.
void qelEditorPropertyControllerMap::UnbindAll() {
    for (const qelEditorPropertyControllerPtr& page : m_pages) {
        page->Fields().ForEach([](const auto& node) { node.value->Unbind(); });
    }
}

void qelEditorPropertyControllerMap::PostWindowShown() {
    for (const qelEditorPropertyControllerPtr& page : m_pages) {
        page->Fields().ForEach([](const auto& node) { node.value->PostWindowShown(); });
    }
}
