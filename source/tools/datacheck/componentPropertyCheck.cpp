/*
 * Loads the component property descriptions and walks their names in order, warning about repeats
 * and unregistered classes and passing the remaining entries to CheckFields, which tries to split
 * each field value. Nothing stops the walk: a faulty entry is reported and the next one is taken,
 * so one run shows the faults of the whole file.
 */
#include "tools/datacheck/componentPropertyCheck.h"

#include "core/classRegistry.h"
#include "core/defManager.h"
#include "framework/dict.h"
#include "system/system.h"
#include "tools/editor/editorActorProperties.h"

namespace {

constexpr const char* DESCRIPTIONS_FILE = "defs/componentProperties.txt";

void CheckFields(const char* name, const qelDict& entry) {
    qelArray<qelStr> fields;
    if (!entry.GetStringArray("field", fields)) {
        g_pSystem->Warning("%s: %s has no field_1\n", DESCRIPTIONS_FILE, name);
        return;
    }
    for (uint32 i = 0; i < fields.Length(); i++) {
        qelArray<qelStr> parts;
        if (!cComponentPropInfo::SplitField(fields[i].c_str(), parts)) {
            // Fields are numbered from 1 in the file, so index 0 is reported as field_1.
            g_pSystem->Warning("%s: %s field_%u \"%s\" is not four parts separated by ';'\n", DESCRIPTIONS_FILE, name,
                               i + 1, fields[i].c_str());
        }
    }
}

}  // namespace

void DataCheck_CheckComponentProperties() {
    qelDefManager descriptions;
    descriptions.LoadFile(DESCRIPTIONS_FILE);
    if (descriptions.EntryCount() == 0) g_pSystem->Warning("%s: missing or empty\n", DESCRIPTIONS_FILE);
    const qelArray<qelStr>& names = descriptions.GetNames();
    for (uint32 i = 0; i < names.Length(); i++) {
        const qelStr& name = names[i];
        bool repeated = false;
        // Looks only at earlier names, so the first occurrence goes on to the class and field
        // checks and each later one gives just the warning below.
        for (uint32 earlier = 0; earlier < i && !repeated; earlier++) repeated = names[earlier] == name;
        if (repeated) {
            g_pSystem->Warning("%s: %s has more than one entry\n", DESCRIPTIONS_FILE, name.c_str());
            continue;
        }
        if (!qelRuntimeClass::Find(name.c_str())) {
            g_pSystem->Warning("%s: %s is no registered class\n", DESCRIPTIONS_FILE, name.c_str());
            continue;
        }
        const qelDict* entry = descriptions.GetEntry(name.c_str());
        if (entry) CheckFields(name.c_str(), *entry);
    }
}
