/*
 * Tests the weapon table for gaps in its numbering, then each weapon's ammo names and actor type.
 * DataCheck_CheckWeapons runs CheckNumbering over the whole table first, then visits the weapons
 * by the numbers they really have, so those behind a gap are checked too.
 */
#include "tools/datacheck/weaponCheck.h"

#include "core/classRegistry.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/gameDefs.h"
#include "game/sorvanGame.h"
#include "system/system.h"

namespace {

// The weapon walks stop at the first number without an entry, so a gap or a
// number out of order hides every weapon after it.
void CheckNumbering(const qelIndexDefManager& weapons) {
    // As many entries as numbers from 0 to count - 1 means any gap shows inside that range: with
    // weapons 0, 1 and 3 the count is 3, and number 2 is found missing.
    const int32 count = static_cast<int32>(weapons.EntryCount());
    for (int32 number = 0; number < count; number++) {
        if (!weapons.GetEntry(number)) {
            g_pSystem->Warning("defs/weaponInfo.txt: weapon %i is missing: numbers must run from 0 without gaps\n",
                               number);
        }
    }
}

void CheckAmmoName(const qelDict& weapon, int32 number, const char* key) {
    qelStr name;
    // A weapon may leave the key out; only a name that is given must be known.
    if (weapon.GetString(key, name) && !g_ammoInfoList.Find(name.c_str())) {
        g_pSystem->Warning("defs/weaponInfo.txt: weapon %i names the undefined %s \"%s\"\n", number, key,
                           name.c_str());
    }
}

void CheckActor(const qelDict& weapon, int32 number) {
    // A weapon without the key is looked up as type -1, and the warning then shows -1.
    int32 type = -1;
    weapon.GetInt("actor", type, -1);
    const qelSharedPtr<qelActorDefinition> definition = g_pActorFactory->FindDefinition(type);
    qelStr className;
    // The class name is read only when both the definition and its dictionary exist. Otherwise it
    // stays empty, and the class test below decides for these cases as well.
    if (definition.IsValid() && definition->dictionary.IsValid()) {
        definition->dictionary->GetString("className", className);
    }
    const qelRuntimeClass* record = qelRuntimeClass::Find(className.c_str());
    if (!record || !qelRuntimeClass::IsKindOf(record, "qelPlayerWeapon")) {
        g_pSystem->Warning("defs/weaponInfo.txt: weapon %i: actor type %i is no qelPlayerWeapon\n", number, type);
    }
}

}  // namespace

void DataCheck_CheckWeapons() {
    const qelIndexDefManager& weapons = gameLocal.m_weaponDefs;
    CheckNumbering(weapons);
    for (int32 number : weapons.GetIndices()) {
        const qelDict* weapon = weapons.GetEntry(number);
        if (!weapon) continue;
        CheckAmmoName(*weapon, number, "ammo");
        CheckAmmoName(*weapon, number, "altAmmo");
        CheckActor(*weapon, number);
    }
}
