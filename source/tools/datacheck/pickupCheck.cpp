/*
 * Walks the actor definitions and tests the pickup keys of those whose class is a pickup. The
 * callback in DataCheck_CheckPickups picks the checks by class through OfClass, and each check
 * reads its own key from the definition's dictionary. Weapon numbers and ammo names are looked up
 * in the game's global tables, messages in English strings loaded once for the whole walk.
 */
#include "tools/datacheck/pickupCheck.h"

#include "core/classRegistry.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/gameDefs.h"
#include "game/sorvanGame.h"
#include "game/translation/translationLocal.h"
#include "system/system.h"

namespace {

// The class is resolved through the runtime class registry, so a definition matches by kind and
// not by comparing names. A name without a registered class gives no record and answers false
// before IsKindOf is reached.
bool OfClass(const qelDict& dict, const char* base) {
    qelStr className;
    dict.GetString("className", className);
    const qelRuntimeClass* record = qelRuntimeClass::Find(className.c_str());
    return record && qelRuntimeClass::IsKindOf(record, base);
}

void CheckWeaponPickup(const qelActorDefinition& definition, const qelDict& dict) {
    // A definition without the key is looked up as weapon 0.
    int32 number = 0;
    dict.GetInt("pickup.weapon.definition", number, 0);
    if (!gameLocal.m_weaponDefs.GetEntry(number)) {
        g_pSystem->Warning("actor %s (%i): weapon pickup names no known weapon (%i)\n", definition.name.c_str(),
                           definition.typeID, number);
    }
}

void CheckAmmoPickup(const qelActorDefinition& definition, const qelDict& dict) {
    qelStr name;
    // A missing key and an unknown name share one warning; a missing key never reaches the lookup.
    if (!dict.GetString("pickup.ammo.definition", name) || !g_ammoInfoList.Find(name.c_str())) {
        g_pSystem->Warning("actor %s (%i): ammo pickup names no known ammo type (\"%s\")\n", definition.name.c_str(),
                           definition.typeID, name.c_str());
    }
}

// A message spelled as an English identifier without its "$" is shown as
// the identifier itself.
void CheckPickupMessage(const qelActorDefinition& definition, const qelDict& dict, qelTranslationLocal& english) {
    qelStr message;
    if (!dict.GetString("pickup.pickupMessage", message) || message.IsEmpty()) return;
    // With an English string "gotShells", the message "gotShells" is warned about and "$gotShells"
    // is not. Plain text that matches no identifier passes.
    if (message.c_str()[0] != '$' && english.GetString(message.c_str())) {
        g_pSystem->Warning("actor %s (%i): pickup message \"%s\" names an English string without its '$'\n",
                           definition.name.c_str(), definition.typeID, message.c_str());
    }
}

}  // namespace

void DataCheck_CheckPickups() {
    qelTranslationLocal english;
    english.Load();
    // Definitions() is reached through the local factory class. The cast is unchecked, so
    // g_pActorFactory must already point to a qelActorFactoryLocal.
    const auto& factory = *static_cast<qelActorFactoryLocal*>(g_pActorFactory);
    factory.Definitions().ForEach([&english](const auto& node) {
        const qelActorDefinition* definition = node.value.Get();
        if (!definition || !definition->dictionary.IsValid()) return;
        const qelDict& dict = *definition->dictionary;
        // The three tests are independent, so one definition can go through several checks.
        if (OfClass(dict, "qelWeaponPickup")) CheckWeaponPickup(*definition, dict);
        if (OfClass(dict, "qelAmmoPickup")) CheckAmmoPickup(*definition, dict);
        if (OfClass(dict, "qelPickup")) CheckPickupMessage(*definition, dict, english);
    });
}
