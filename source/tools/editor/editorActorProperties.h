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
