#include "tools/editor/editorActorProperties.h"

#include "core/classRegistry.h"
#include "core/defManager.h"
#include "framework/dict.h"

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
        if (parts.Length() != 2) continue;
        item->label = parts[0];
        item->value = parts[1];
    }
}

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
        if (info->m_kind == cComponentPropInfo::ENUM_KIND) ReadEnumerators(entry, info->m_value, info->m_enums);
    }
    return list;
}

}  // namespace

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
        if (!cls || !entry) continue;
        qelArray<qelStr> fields;
        if (!entry->GetStringArray(FIELD_KEY, fields)) continue;
        table.Add(cls, ReadFields(*entry, fields));
    }
}
