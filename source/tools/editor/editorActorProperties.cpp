/*
 * Builds a modal window that edits the selected actors, and prepares two lists: field descriptions
 * per component class, and actor definition files. OpenActorProperties empties the control map and
 * the page controllers, then walks the game objects; each selected actor adds rows to a General
 * page and to one page per component class. Rows are bound to the addresses of live members, so
 * Cancel restores values before it drops the rows, while Ok just drops them.
 * LoadActorDefinitionFiles has to run before FillActorList, which hands its tree rows pointers
 * into the shared definition list.
 */
#include "tools/editor/editorActorProperties.h"

#include <strings.h>

#include <cstdlib>

#include "core/assert.h"
#include "core/classRegistry.h"
#include "core/defManager.h"
#include "core/pakFile.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/components/eventLinkComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/scriptComponent.h"
#include "tools/editor/editor.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetScrollBox.h"

namespace {

constexpr const char* DESCRIPTIONS_FILE = "defs/componentProperties.txt";
constexpr const char* FIELD_KEY = "field";
constexpr char SEPARATOR = ';';

// One element per value of the indexed key; a value that is no
// "label;value" pair leaves its element empty.
void ReadEnumerators(const qelDict& entry, const qelStr& key, qelArray<componentPropEnum_t>& enums) {
    qelArray<qelStr> values;
    entry.GetStringArray(key.c_str(), values);
    for (const qelStr& value : values) {
        componentPropEnum_t* item = enums.PushNew();
        *item = componentPropEnum_t();
        qelArray<qelStr> parts;
        value.Split(SEPARATOR, parts);
        // The element was pushed before this test, so positions match the source list: "Low;0"
        // gives label "Low" and value "0", while "a;b;c" has three parts and stays blank in its
        // place.
        if (parts.Length() != 2) continue;
        item->label = parts[0];
        item->value = parts[1];
    }
}

// Unlike the enumerators, a field text that fails to split adds no element, so positions in the
// result need not match those in the fields array.
qelSharedPtr<componentPropList_t> ReadFields(const qelDict& entry, const qelArray<qelStr>& fields) {
    qelSharedPtr<componentPropList_t> list(new componentPropList_t);
    for (const qelStr& field : fields) {
        qelArray<qelStr> parts;
        if (!cComponentPropInfo::SplitField(field.c_str(), parts)) continue;
        cComponentPropInfo* info = list->PushNew();
        *info = cComponentPropInfo();
        info->m_property = parts[0];
        info->m_label = parts[1];
        info->m_kind = parts[2];
        info->m_value = parts[3];
        // For an enumeration the fourth part is no plain value: it names another key of the same
        // entry, whose string array holds the "label;value" pairs.
        if (info->m_kind == cComponentPropInfo::ENUM_KIND) ReadEnumerators(entry, info->m_value, info->m_enums);
    }
    return list;
}

}  // namespace

// The parts array is filled even when the result is false, so callers read it only after a true
// result. The count is tested first because it guards the index of the last part, which must not
// be empty.
bool cComponentPropInfo::SplitField(const char* text, qelArray<qelStr>& parts) {
    qelStr::Split(text, parts, SEPARATOR);
    return parts.Length() == PART_COUNT && !parts[PART_COUNT - 1].IsEmpty();
}

void LoadComponentPropInfo(componentPropTable_t& table) {
    qelDefManager descriptions;
    descriptions.LoadFile(DESCRIPTIONS_FILE);
    for (const qelStr& name : descriptions.GetNames()) {
        const qelRuntimeClass* cls = qelRuntimeClass::Find(name.c_str());
        const qelDict* entry = descriptions.GetEntry(name.c_str());
        // A described name with no registered runtime class is skipped, since the table is keyed
        // by class and not by name.
        if (!cls || !entry) continue;
        qelArray<qelStr> fields;
        if (!entry->GetStringArray(FIELD_KEY, fields)) continue;
        // A class whose field texts all fail to split is still added, with an empty list; a class
        // without the field key never gets this far.
        table.Add(cls, ReadFields(*entry, fields));
    }
}

// ---------------------------------------------------------------------------
// The Actor Properties window

namespace {

constexpr uint32 WINDOW_FLAGS = QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE;
constexpr int32 WINDOW_WIDTH = 761;
constexpr int32 WINDOW_HEIGHT = 655;
constexpr const char* WINDOW_CAPTION = "Actor Properties";
constexpr uint32 NOTEBOOK_FLAGS = QEL_TK_NOTEBOOK_HFILL | QEL_TK_NOTEBOOK_VFILL;
constexpr uint32 PAGE_BOX_FLAGS = QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL;
constexpr uint32 SCROLL_BOX_FLAGS = QEL_SCROLLBOX_HFILL | QEL_SCROLLBOX_VFILL;
constexpr const char* GENERAL_PAGE = "General";
// Keeps a page's container apart from its tab in the one control map: the tab is stored as
// "General", its box as "General_box".
constexpr const char* BOX_SUFFIX = "_box";
constexpr int32 BUTTON_RIGHT_PADDING = 50;
constexpr int32 ALIGN_RIGHT = 2;
// Text boxes fill their share of the row (ours has no pop-up menu to turn off).
constexpr uint32 DICTIONARY_TEXTBOX_FLAGS = QEL_TK_WIDGET_HFILL;

// One checkbox: its caption and the bits it stands for. A mask may hold several bits, as 0xC4000
// does (0x80000, 0x40000 and 0x4000).
struct flagRow_t {
    const char* label;
    uint32 mask;
};

// Rows whose mask holds this bit are ticked only when all of it is set.
constexpr uint32 REGION_MODE_BIT = 0x80000000u;

// Each mask here is a single bit, so AddGeneralRows can use a plain non-zero test and needs no
// special case for the top bit.
constexpr flagRow_t GENERAL_FLAGS[] = {
    {"No Damage", 0x1},     {"Hidden", 0x2},   {"Cast Shadow", 0x100},
    {"Easy", 0x400},        {"Normal", 0x800}, {"Hard", 0x1000},
    {"Hardcore", 0x2000},   {"Full Shadowmap Resolution", 0x10000},
    {"Important", 0x4000},  {"Hide During Cinematics", 0x20000},
};

// The low bits are used twice, and the top bit tells the two meanings apart: 0x80000001 is "Player
// Enter Region" while 0x1 is "Actor Dies". A new row that belongs to the first group must carry
// the top bit too.
constexpr flagRow_t TRIGGER_FLAGS[] = {
    {"Player Enter Region", 0x80000001u},
    {"Player Exit Region", 0x80000002u},
    {"Player Push Wall", 0x80000004u},
    {"Player Shoot Wall Bullet", 0x80000008u},
    {"Player Shoot Wall Arrow", 0x80000010u},
    {"Player Shoot Wall Explosion", 0x80000020u},
    {"Player Picks Up Item", 0x80000400u},
    {"Actor Enter Region", 0x80000040u},
    {"Actor Exit Region", 0x80000080u},
    {"Actor Push Wall", 0x80000100u},
    {"Actor Shoot Wall Explosion", 0x80000200u},
    {"Requires Lumenshard", 0x80000800u},
    {"Requires Whispers", 0x80001000u},
    {"Actor Dies", 0x1},
    {"Actor Collide Player", 0x2},
    {"Actor Bullet Hit From Player", 0x4},
    {"Actor Arrow Hit From Player", 0x8},
    {"Actor Explosion Hit From Player", 0x10},
    {"Actor Collided", 0x20},
    {"Actor Bullet Hit From Actor", 0x40},
    {"Actor Arrow Hit From Actor", 0x80},
    {"Actor Explosion Hit From Actor", 0x100},
    {"Platform Started", 0x10000},
    {"Platform Returning", 0x20000},
    {"Actor Trigger On", 0xC4000},
    {"Actor Trigger Off", 0x308000},
};

constexpr flagRow_t PLATFORM_COMMON_FLAGS[] = {
    {"No Walk Under", 0x1},
    {"Initially No Collision", 0x2},
    {"Initially Invisible", 0x4},
};

// These masks apply to the component's "flags" word, not to "commonFlags": 0x2 means "Actor
// Standing On Top" here and "Initially No Collision" there.
constexpr flagRow_t PLATFORM_FLAGS[] = {
    {"No Walk Under", 0x1},
    {"Actor Standing On Top", 0x2},
    {"Trigger Start If Link Triggered", 0x10},
    {"Trigger Return If Link Triggered", 0x20},
    {"Trigger Start If Link Continued", 0x40},
    {"Trigger Return If Link Continued", 0x80},
    {"Trigger Start If On Top", 0x100},
    {"Trigger Return If On Top", 0x200},
    {"Trigger Start If Not On Top", 0x400},
    {"Trigger Return If Not On Top", 0x800},
    {"Move Trigger On Top", 0x4000},
    {"Move Return On Top", 0x8000},
    {"Move Trigger Not On Top", 0x10000},
    {"Move Return Not On Top", 0x20000},
    {"Sinks", 0x400000},
    {"Collapse", 0x800000},
    {"Crumble", 0x1000000},
    {"Vanish", 0x2000000},
    {"Reset Delay", 0x4000000},
    {"Special Return On Top", 0x8000000},
    {"Special Return Not On Top", 0x10000000},
};

// The window builder and both button handlers reach the same static controllers through this,
// which is how Ok and Cancel find the rows made earlier.
qelEditorPropertyControllerMap& Pages() { return qelEditorPropertyControllerMap::actorProperties; }

// The window's control map lives from its first use to the program's exit.
struct controlMapCell_t {
    controlMapCell_t() : cell(qelUIControlMap::NewCell()) {}
    ~controlMapCell_t() { qelUIControlMap::DeleteCell(cell); }
    qelUIControlMap** cell;
};

bool IsShown(const qelGameObject& object) {
    // The kind test comes before the downcast below, because the selection flag is read from a
    // qelActor member.
    if (object.IsStale() || !object.IsKindOf(qelActor::s_runtimeClass)) return false;
    const auto& actor = static_cast<const qelActor&>(object);
    return (actor.Flags & AF_EDITORSELECTED) && object.IsKindOf(qelActorObject::s_runtimeClass);
}

// The 32-bit word a component's descriptor of that name points at.
uint32* FlagWord(qelComponent* component, const char* property) {
    for (const qelSharedPtr<qelComponentPropertyBase>& descriptor : component->m_pProperties) {
        const char* name = descriptor->GetName();
        // The type test protects the cast: the rows read this word as 32 bits, so a descriptor of
        // the same name but another type is passed over. Names compare without regard to case.
        if (name && strcasecmp(name, property) == 0 && descriptor->TypeCode() == PROP_UINT) {
            return static_cast<uint32*>(descriptor->GetValue());
        }
    }
    return nullptr;
}

void AddFlagRows(qelTkBox* box, qelEditorPropertyController* page, uint32* word, const flagRow_t* rows,
                 size_t count) {
    // FlagWord returns null when the component has no matching descriptor; the page then simply
    // gets no rows from this table.
    if (!word) return;
    for (size_t i = 0; i < count; i++) {
        const uint32 mask = rows[i].mask;
        // With the word 0x80000002, a non-zero test would tick "Player Enter Region" (0x80000001)
        // through the shared top bit; the equality test sees 0x80000000 and leaves it clear. Masks
        // without that bit need just one match: 0x4000 alone ticks "Actor Trigger On".
        const bool ticked = (mask & REGION_MODE_BIT) ? (*word & mask) == mask : (*word & mask) != 0;
        page->AddFlagProperty(rows[i].label, EPT_UINT, box, word, ticked, mask);
    }
}

// Takes the row count from the array's type, so a table can grow without any caller being changed.
template <size_t N>
void AddFlagRows(qelTkBox* box, qelEditorPropertyController* page, uint32* word, const flagRow_t (&rows)[N]) {
    AddFlagRows(box, page, word, rows, N);
}

qelTkNotebookTab* AddPage(qelTkNotebook* notebook, const char* name) {
    qelTkNotebookTab* tab = notebook->AddTab(name, qelTkBoxType::VERTICAL);
    if (tab) {
        // This entry doubles as the "page exists" mark: the box functions look the tab up by name
        // before they build one.
        qelUIControlMap::Add(ActorProperties_ControlMap(), tab, name,
                             new (g_tagUI) qelUIControlMap::UIRTTI<ag_notebook_tab>());
    }
    return tab;
}

qelTkBox* GeneralBox(qelTkNotebook* notebook) {
    qelUIControlMap** map = ActorProperties_ControlMap();
    // The first selected actor builds the page. Later ones find the tab and add their rows to the
    // same box.
    if (!qelUIControlMap::FindTyped<ag_notebook_tab>(map, GENERAL_PAGE)) {
        qelTkNotebookTab* tab = AddPage(notebook, GENERAL_PAGE);
        // The string literal is always true, so the condition depends on the tab alone and the
        // text just labels the assertion. The null test after it handles the failure itself.
        qelAssert(tab && "nbtabgen");
        if (!tab) return nullptr;
        qelTkBox* box = qelTkBox::New(tab, qelTkBoxType::VERTICAL, PAGE_BOX_FLAGS);
        if (box) {
            qelUIControlMap::Add(map, box, qelStr::Format("%s%s", GENERAL_PAGE, BOX_SUFFIX),
                                 new (g_tagUI) qelUIControlMap::UIRTTI<ag_box>());
        }
    }
    qelTkBox* box = qelUIControlMap::FindTyped<ag_box, qelTkBox>(map, qelStr::Format("%s%s", GENERAL_PAGE, BOX_SUFFIX));
    qelAssert(box && "boxgen");
    return box;
}

// A component page's rows go into a column inside its scroll box.
qelTkBox* ComponentBox(qelTkNotebook* notebook, const char* className) {
    qelUIControlMap** map = ActorProperties_ControlMap();
    const qelStr boxName = qelStr(className) + BOX_SUFFIX;
    // The class name is the key, so components of one class share a page, whether they sit on one
    // actor or on several.
    if (!qelUIControlMap::FindTyped<ag_notebook_tab>(map, className)) {
        qelTkNotebookTab* tab = AddPage(notebook, className);
        qelAssert(tab && "nbtab");
        if (!tab) return nullptr;
        qelTkBox* holder = qelTkBox::New(tab, qelTkBoxType::VERTICAL, PAGE_BOX_FLAGS);
        QelScrollBox* scroll = holder ? QelScrollBoxNew(holder, 0, SCROLL_BOX_FLAGS) : nullptr;
        if (scroll) {
            // This column is not put in the control map. It is found again below as the scroll
            // box's first child, so no other widget may be added to the scroll box ahead of it.
            qelTkBox::New(scroll, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
            qelUIControlMap::Add(map, scroll, boxName.c_str(), new (g_tagUI) qelUIControlMap::UIRTTI<AG_QelScrollBox>());
        }
    }
    auto* scroll = qelUIControlMap::FindTyped<AG_QelScrollBox, QelScrollBox>(map, boxName.c_str());
    qelAssert(scroll && "subBox");
    // The cast yields null when the first child is missing or is no box, and AddActorPages then
    // skips the component.
    return scroll ? dynamic_cast<qelTkBox*>(scroll->FirstChildWidget()) : nullptr;
}

// Rows hold the addresses of the actor's own members, so the actor has to outlive them. The tick
// is worked out once, from the flags as they stand now.
void AddGeneralRows(qelTkBox* box, qelEditorPropertyController* page, qelActor* actor) {
    page->AddTextProperty("TID", EPT_INT, box, &actor->TID);
    for (const flagRow_t& row : GENERAL_FLAGS) {
        page->AddFlagProperty(row.label, EPT_UINT, box, &actor->Flags, (actor->Flags & row.mask) != 0, row.mask);
    }
}

bool Named(const qelComponentPropertyBase& property, const char* name) {
    return property.GetName() && strcasecmp(property.GetName(), name) == 0;
}

// Follows descriptor order. Known flag words are spread out into named checkboxes, and what
// remains goes through the generic row for its type.
void AddComponentRows(qelTkBox* box, qelEditorPropertyController* page, qelComponent* component) {
    const bool eventLink = component->IsKindOf(qelEventLinkComponent::s_runtimeClass);
    const bool platform = component->IsKindOf(qelPlatformComponent::s_runtimeClass);
    for (const qelSharedPtr<qelComponentPropertyBase>& descriptor : component->m_pProperties) {
        const qelComponentPropertyBase& property = *descriptor;
        if (property.m_flags & PF_OWN_BLOCK_ONLY) continue;
        if (eventLink && Named(property, "triggerFlags")) {
            // The helper looks the word up again by name and type, so a "triggerFlags" descriptor
            // that is not PROP_UINT produces no rows at all, not even a number field.
            AddTriggerFlagProperties(box, page, component);
        } else if (platform && Named(property, "commonFlags")) {
            AddPlatformCommonFlagProperties(box, page, component);
        } else if (platform && Named(property, "flags")) {
            AddPlatformFlagProperties(box, page, component);
        } else {
            AddPropertyDescriptorRow(box, page, property);
        }
    }
    // Dictionary entries are not property descriptors, so they are added separately, below the
    // component's ordinary rows.
    if (component->IsKindOf(qelScriptComponent::s_runtimeClass)) {
        AddScriptDictionaryRows(box, static_cast<qelScriptComponent*>(component));
    }
}

void AddActorPages(qelTkNotebook* notebook, qelActor* actor) {
    qelTkBox* general = GeneralBox(notebook);
    if (general) AddGeneralRows(general, Pages().Get(GENERAL_PAGE), actor);
    for (qelComponent* component : actor->m_pComponents) {
        // A component without descriptors is skipped before its box is requested, which avoids an
        // empty page, even for a script component.
        if (!component || component->m_pProperties.Length() == 0) continue;
        const char* className = component->GetClassName();
        qelTkBox* box = ComponentBox(notebook, className);
        if (box) AddComponentRows(box, Pages().Get(className), component);
    }
}

// A bit-mask row's starting state and mask, read at the member's width.
template <typename T>
void AddMaskRow(qelTkBox* box, qelEditorPropertyController* page, const qelComponentPropertyBase& property,
                qelEditorPropertyType kind) {
    const T member = *static_cast<const T*>(property.GetValue());
    // For bit-mask descriptors the default slot holds the mask, not a starting value. T has to
    // match the member's type code, since both pointers are read at that width. A uint8 member of
    // 6 with mask 4 gives 4, so the row starts ticked.
    const T mask = *static_cast<const T*>(property.GetDefault());
    // Widening a signed mask extends its sign: an int8 mask with bits 0x80 arrives as
    // 0xFFFFFFFFFFFFFF80, and its low eight bits are still the mask.
    page->AddFlagProperty(property.GetName(), kind, box, property.GetValue(), (member & mask) != 0,
                          static_cast<uint64>(mask));
}

}  // namespace

// Each call returns the same cell, so what one page builder registers is visible to the next.
qelUIControlMap** ActorProperties_ControlMap() {
    static controlMapCell_t map;
    return map.cell;
}

qelTkButton* PropertyWindow_AddButton(qelTkBox* bottom, qelTkWindow* window, const char* text, qelTkEventFn handler) {
    qelTkButton* button = qelTkButton::New(bottom, 0, text);
    if (!button) return nullptr;
    button->SetPadding(-1, BUTTON_RIGHT_PADDING, -1, -1);
    // The two extra arguments take slots 1 and 2 of the event, which puts the button state in slot
    // 3. The handlers read the window from slot 1 and PropertyWindow_Released reads slot 3, so
    // changing this format shifts both.
    button->Events().Add("button-pushed", handler, "%p %i", window, 0);
    return button;
}

// A press reports 1 and the release inside 0: the window acts once.
bool PropertyWindow_Released(const qelTkEvent& event) { return event.Int(3) == 0; }

qelTkWindow* OpenActorProperties() {
    qelTkWindow* window = qelTkWindow::New(qelTkGetDriver(), WINDOW_FLAGS);
    if (!window) return nullptr;
    qelEditor::AdoptWindow(window);
    window->SetCaption("%s", WINDOW_CAPTION);
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, WINDOW_WIDTH, WINDOW_HEIGHT);
    qelTkNotebook* notebook = qelTkNotebook::New(window, NOTEBOOK_FLAGS);

    // Must happen before any page is built: a "General" entry left from an earlier window would
    // make GeneralBox skip creating the tab and look for the old box.
    qelUIControlMap::Clear(ActorProperties_ControlMap());
    Pages().Clear();
    // Without a notebook the loop ends at once, and the window still opens with its buttons.
    for (qelGameObject* object = qelGameObject::First(); object && notebook; object = object->Next()) {
        // IsShown has already checked the kind, which this downcast relies on.
        if (IsShown(*object)) AddActorPages(notebook, static_cast<qelActor*>(object));
    }

    qelTkBox* bottom = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    if (bottom) {
        PropertyWindow_AddButton(bottom, window, "Ok", OnActorPropertiesOk);
        PropertyWindow_AddButton(bottom, window, "Cancel", OnActorPropertiesCancel);
        bottom->SetHorizAlign(ALIGN_RIGHT);
    }
    window->ShowWindow();
    // Comes last, once the rows of all the selected actors exist and the window has been shown.
    Pages().PostWindowShown();
    return window;
}

void OnActorPropertiesOk(const qelTkEvent& event) {
    if (!PropertyWindow_Released(event)) return;
    static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
    // Drops the rows without restoring anything, so the members keep the values they hold now.
    Pages().Clear();
}

void OnActorPropertiesCancel(const qelTkEvent& event) {
    if (!PropertyWindow_Released(event)) return;
    static_cast<qelTkWindow*>(event.Ptr(1))->Events().Post(nullptr, "window-close");
    // Restoring has to come before clearing, because the rows dropped by Clear are the ones
    // RestoreAll works from.
    Pages().RestoreAll();
    Pages().Clear();
}

void AddTriggerFlagProperties(qelTkBox* box, qelEditorPropertyController* page, qelComponent* component) {
    AddFlagRows(box, page, FlagWord(component, "triggerFlags"), TRIGGER_FLAGS);
}

void AddPlatformCommonFlagProperties(qelTkBox* box, qelEditorPropertyController* page, qelComponent* component) {
    AddFlagRows(box, page, FlagWord(component, "commonFlags"), PLATFORM_COMMON_FLAGS);
}

// "No Walk Under" is already on the page from the common flags: the label
// is one field, so this word joins that checkbox as its second target.
void AddPlatformFlagProperties(qelTkBox* box, qelEditorPropertyController* page, qelComponent* component) {
    AddFlagRows(box, page, FlagWord(component, "flags"), PLATFORM_FLAGS);
}

void AddPropertyDescriptorRow(qelTkBox* box, qelEditorPropertyController* page,
                              const qelComponentPropertyBase& property) {
    // Callable from outside the component loop, so it repeats the flag test. A null value must
    // stop here too, since AddMaskRow reads through that pointer.
    if ((property.m_flags & PF_OWN_BLOCK_ONLY) || !property.GetName() || !property.GetValue()) return;
    const char* label = property.GetName();
    void* member = property.GetValue();
    // Without a default there is no mask to read, so such a member falls back to a text row. For a
    // PROP_USHORT with PF_BITMASK and a default of 8, the result is one checkbox on bit 8.
    const bool mask = (property.m_flags & PF_BITMASK) && property.GetDefault();
    switch (property.TypeCode()) {
        case PROP_INT64:
            if (mask) return AddMaskRow<int64>(box, page, property, EPT_INT64);
            return page->AddTextProperty(label, EPT_INT64, box, member);
        case PROP_INT:
            if (mask) return AddMaskRow<int32>(box, page, property, EPT_INT);
            return page->AddTextProperty(label, EPT_INT, box, member);
        case PROP_SHORT:
            if (mask) return AddMaskRow<int16>(box, page, property, EPT_SHORT);
            return page->AddTextProperty(label, EPT_SHORT, box, member);
        case PROP_CHAR:
            if (mask) return AddMaskRow<int8>(box, page, property, EPT_CHAR);
            return page->AddTextProperty(label, EPT_CHAR, box, member);
        case PROP_UINT64:
            if (mask) return AddMaskRow<uint64>(box, page, property, EPT_UINT64);
            return page->AddTextProperty(label, EPT_UINT64, box, member);
        case PROP_UINT:
            if (mask) return AddMaskRow<uint32>(box, page, property, EPT_UINT);
            return page->AddTextProperty(label, EPT_UINT, box, member);
        case PROP_USHORT:
            if (mask) return AddMaskRow<uint16>(box, page, property, EPT_USHORT);
            return page->AddTextProperty(label, EPT_USHORT, box, member);
        case PROP_UCHAR:
            if (mask) return AddMaskRow<uint8>(box, page, property, EPT_UCHAR);
            return page->AddTextProperty(label, EPT_UCHAR, box, member);
        // From here on the mask setting is ignored: floats, vectors and strings have no bits to
        // tick.
        case PROP_FLOAT: return page->AddTextProperty(label, EPT_FLOAT, box, member);
        case PROP_VECTOR:
            if (property.m_flags & PF_COLOR) return page->AddColorProperty(label, box, static_cast<qelVec3*>(member));
            return page->AddTextProperty(label, EPT_VEC3, box, member);
        case PROP_STRING: return page->AddTextProperty(label, EPT_STRING, box, member);
        // A type code not listed above gets no row.
        default: return;
    }
}

void AddScriptDictionaryRows(qelTkBox* box, qelScriptComponent* component) {
    qelTkSeparator::New(box, qelTkBoxType::HORIZONTAL);
    component->EditorDict().GetMap().ForEach([box](const qelDict::node_t& node) {
        qelTkBox* row = qelTkBox::New(box, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
        // Returns from the lambda alone: this entry is skipped and the walk goes on with the next.
        if (!row) return;
        // The inner box gives key and value equal widths; the button is added to the outer row so
        // that it takes no part in that split.
        qelTkBox* pair = qelTkBox::New(row, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HOMOGENEOUS | QEL_TK_BOX_HFILL);
        if (pair) {
            qelTkTextbox* key = qelTkTextbox::New(pair, DICTIONARY_TEXTBOX_FLAGS, nullptr);
            qelTkTextbox* value = qelTkTextbox::New(pair, DICTIONARY_TEXTBOX_FLAGS, nullptr);
            if (key) key->SetText(node.key.c_str());
            if (value) value->SetText(node.value.c_str());
        }
        qelTkButton::New(row, 0, "-");
    });
}

// ---------------------------------------------------------------------------
// The actor definition list

namespace {

constexpr const char* ACTOR_DEFINITION_FOLDER = "defs/actors/";
constexpr const char* DEFINITION_FILE_MARK = ".txt";
constexpr const char* PLACEABLE_KEY = "placeable";
constexpr int32 PREFIX_LISTING = 1;
constexpr int32 FILE_DEPTH = 1;
constexpr int32 DEFINITION_DEPTH = 2;
constexpr uint32 LIST_GRANULARITY = 64;

// One list for the whole program, built on first use and shared by the functions below.
qelArray<editorActorDefFile_t>& DefinitionFiles() {
    static qelArray<editorActorDefFile_t> files(LIST_GRANULARITY);
    return files;
}

void FillSlot(editorActorDefFile_t& slot, const qelStr& path) {
    // For "defs/actors/guard.txt" the name ends up as "guard". Loading therefore uses the path
    // argument, not the shortened name.
    slot.name = path;
    slot.name.StripPath();
    slot.name.StripExtension();
    slot.definitions = qelSharedPtr<qelIndexDefManager>(new qelIndexDefManager);
    slot.definitions->LoadFile(path.c_str());
}

}  // namespace

bool ActorDefinition_IsPlaceable(const qelDict* definition) {
    const qelDict::node_t* node = definition ? definition->Find(PLACEABLE_KEY) : nullptr;
    // A null definition, a missing key and text that atoi reads as zero all give false: "1" and
    // "2" are placeable, "0" and "yes" are not.
    return node && std::atoi(node->value.c_str()) != 0;
}

uint32 editorActorDefList_Count() { return DefinitionFiles().Length(); }

// The index must be below the count. The reference points into the shared list, so it must not be
// kept across a resize or a free.
editorActorDefFile_t& editorActorDefList_Get(uint32 index) { return DefinitionFiles()[index]; }

// Does not preserve contents: the old slots are dropped first, and the new ones have no
// definitions until FillSlot runs on them.
void editorActorDefList_Resize(uint32 count) {
    qelArray<editorActorDefFile_t>& files = DefinitionFiles();
    files.Empty();
    for (uint32 i = 0; i < count; i++) files.PushNew();
}

void editorActorDefList_Free() { DefinitionFiles().Empty(); }

void LoadActorDefinitionFiles() {
    qelArray<qelStr> listing;
    g_pPakFile->GetFileList(listing, ACTOR_DEFINITION_FOLDER, PREFIX_LISTING);
    uint32 count = 0;
    // Counting first lets the list reach its final length before any slot is filled. The fill loop
    // must use this same test, or its slot index would no longer agree with the count.
    for (const qelStr& path : listing) count += path.Contains(DEFINITION_FILE_MARK) ? 1 : 0;
    // Done before the early return, so a listing without definition files leaves an empty list and
    // not the previous one.
    editorActorDefList_Free();
    if (count == 0) return;
    editorActorDefList_Resize(count);
    uint32 slot = 0;
    for (const qelStr& path : listing) {
        if (path.Contains(DEFINITION_FILE_MARK)) FillSlot(editorActorDefList_Get(slot++), path);
    }
}

void FillActorList(qelTkTlist* tree) {
    for (uint32 i = 0; i < editorActorDefList_Count(); i++) {
        editorActorDefFile_t& file = editorActorDefList_Get(i);
        // Added as text: a '%' in a file name is no format.
        qelTkTlistItem* fileItem = tree->Add(file.name.c_str(), FILE_DEPTH);
        if (!fileItem) continue;
        bool listed = false;
        // Slots made by a resize but not filled hold no manager, and their file row is removed
        // below.
        if (file.definitions.IsValid()) {
            for (const qelStr& name : file.definitions->GetNames()) {
                if (!ActorDefinition_IsPlaceable(file.definitions->GetEntry(name.c_str()))) continue;
                // The row receives the address of its slot, so the list must not be resized, freed
                // or reloaded while these rows are in use.
                tree->Add(name.c_str(), DEFINITION_DEPTH, &file);
                listed = true;
            }
        }
        // The file row has to be added ahead of its definitions, before it is known whether one is
        // placeable; it is taken out again when none was.
        if (!listed) tree->Delete(fileItem);
    }
}
