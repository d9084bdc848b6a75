/*
 * Goes through the listed actor files and warns about placeable names declared more than once.
 * Each file is loaded into a definition manager of its own, so the same name in two different
 * files is not counted as a repeat.
 */
#include "tools/datacheck/actorDefinitionCheck.h"

#include "core/defManager.h"
#include "core/pakFile.h"
#include "framework/dict.h"
#include "system/system.h"
#include "tools/editor/editorActorProperties.h"

namespace {

constexpr const char* ACTOR_FOLDER = "defs/actors/";
constexpr int32 PREFIX_LISTING = 1;

void CheckFile(const qelStr& path) {
    qelIndexDefManager definitions;
    definitions.LoadFile(path.c_str());
    const qelArray<qelStr>& names = definitions.GetNames();
    for (uint32 i = 0; i < names.Length(); i++) {
        bool earlier = false;
        for (uint32 j = 0; j < i && !earlier; j++) earlier = names[j] == names[i];
        uint32 count = 0;
        for (const qelStr& name : names) count += name == names[i] ? 1 : 0;
        // Only the first occurrence of a name reports, with the full count: for A, B, A the
        // warning comes at index 0 and index 2 is skipped.
        if (earlier || count < 2 || !ActorDefinition_IsPlaceable(definitions.GetEntry(names[i].c_str()))) continue;
        g_pSystem->Warning("%s: the placeable name %s is declared %u times; the editor finds only the last\n",
                           path.c_str(), names[i].c_str(), count);
    }
}

}  // namespace

void DataCheck_CheckActorDefinitions() {
    qelArray<qelStr> listing;
    g_pPakFile->GetFileList(listing, ACTOR_FOLDER, PREFIX_LISTING);
    for (const qelStr& path : listing) {
        if (path.Contains(".txt")) CheckFile(path);
    }
}
