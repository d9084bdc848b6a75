#pragma once
// The component property descriptions ("defs/componentProperties.txt"): per
// component class, the editable fields and their enumerations. The editor
// reads the file each time it starts into a table it holds while it runs.
//
// An entry is a definition block named after a registered class; its
// indexed key "field" (field_1, field_2, ... up to the first missing one)
// lists the fields, each value four parts separated by ';': the property,
// its label, its kind ("int", "float", "string", "vector" or "enum") and
// its default, or for "enum" the name of another indexed key of the entry
// whose values are "label;value" enumerators.

#include "framework/array.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"

struct componentPropEnum_t {
    qelStr label;
    qelStr value;
};

class cComponentPropInfo {
public:
    static constexpr int32 PART_COUNT = 4;
    static constexpr const char* ENUM_KIND = "enum";

    qelStr m_property;
    qelStr m_label;
    qelStr m_kind;
    qelStr m_value;  // the default, or the key naming the enumerators
    qelArray<componentPropEnum_t> m_enums;

    // The parts of a field's value; false unless it has exactly four and
    // the fourth is not empty. Splitting keeps an empty part between two
    // separators (or before the first) and drops an empty last one.
    static bool SplitField(const char* text, qelArray<qelStr>& parts);
};

using componentPropList_t = qelArray<cComponentPropInfo>;
// Keyed by the class record's address.
using componentPropTable_t = qelHashMap<const void*, qelSharedPtr<componentPropList_t>>;

// Reads "defs/componentProperties.txt" into the table: one list per entry
// that names a registered class and has field_1 (its valid fields in file
// order, possibly none). Unknown classes and malformed values are skipped.
void LoadComponentPropInfo(componentPropTable_t& table);

// ---------------------------------------------------------------------------
// The Actor Properties window: every setting of the selected actor objects,
// a "General" page for the actor itself and one page per component class
// with property descriptors. Rows edit the actors at once; Cancel puts back
// what they held when the window was built.

class qelComponent;
class qelComponentPropertyBase;
class qelEditorPropertyController;
class qelScriptComponent;
class qelTkBox;
class qelTkEvent;
class qelTkTlist;
class qelTkWindow;
class qelUIControlMap;

// Builds and shows the window; null without a GUI.
qelTkWindow* OpenActorProperties();
// The window's pages and scroll boxes by name ("General", "General_box",
// a component's class name and the class name followed by "_box").
qelUIControlMap** ActorProperties_ControlMap();

// A property window's "Ok" or "Cancel" button: its "button-pushed" handler
// is bound with the window and 0.
class qelTkButton;
using qelTkEventFn = void (*)(const qelTkEvent&);
qelTkButton* PropertyWindow_AddButton(qelTkBox* bottom, qelTkWindow* window, const char* text, qelTkEventFn handler);
// Whether the event is the button's release inside it, so a window acts once.
bool PropertyWindow_Released(const qelTkEvent& event);

// The "button-pushed" handlers of "Ok" and "Cancel", bound with the window
// and 0.
void OnActorPropertiesOk(const qelTkEvent& event);
void OnActorPropertiesCancel(const qelTkEvent& event);

// The named checkboxes of the trigger word of an event link and of the two
// flag words of a platform.
void AddTriggerFlagProperties(qelTkBox* box, qelEditorPropertyController* page, qelComponent* component);
void AddPlatformCommonFlagProperties(qelTkBox* box, qelEditorPropertyController* page, qelComponent* component);
void AddPlatformFlagProperties(qelTkBox* box, qelEditorPropertyController* page, qelComponent* component);
// The row one descriptor gets by its type code; none for flag 0x2 or an
// unknown code.
void AddPropertyDescriptorRow(qelTkBox* box, qelEditorPropertyController* page,
                              const qelComponentPropertyBase& property);
// The script component's copy of its definition dictionary, shown only:
// neither the boxes nor the "-" buttons change anything.
void AddScriptDictionaryRows(qelTkBox* box, qelScriptComponent* component);

// ---------------------------------------------------------------------------
// The placeable actor definitions the editor's "Actors" tree offers: the
// files of "defs/actors/" read apart from the game's actor factory, one
// definition set per file.

class qelIndexDefManager;

struct editorActorDefFile_t {
    // The file name without its folder and from its first '.' on.
    qelStr name;
    // Made when the slot is filled; empty when the file could not be read.
    qelSharedPtr<qelIndexDefManager> definitions;
};

class qelDict;
// Whether the tree offers the definition: its "placeable" value read as an
// integer is not 0.
bool ActorDefinition_IsPlaceable(const qelDict* definition);

void LoadActorDefinitionFiles();
// Under the root the caller has added: a depth-1 item per file with at
// least one placeable definition, then a depth-2 item per such definition
// carrying its file's slot.
void FillActorList(qelTkTlist* tree);

uint32 editorActorDefList_Count();
editorActorDefFile_t& editorActorDefList_Get(uint32 index);
void editorActorDefList_Resize(uint32 count);
void editorActorDefList_Free();
