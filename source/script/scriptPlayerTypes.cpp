// The player record for scripts: the handle type "qPlayer" bound once to
// local slot 0's record through the global "LocalPlayer", and its inventory
// "qPlayerInventory", a handle the scripts never count.
//
// Indices come from scripts: a button, weapon or ammo index outside the
// record's lists answers 0 or false and changes nothing.

#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/sorvanGame.h"
#include "script/scriptCheckedObject.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

bool WeaponInRange(const qelPlayer* player, int32 index) { return index >= 0 && index < player->WeaponCount(); }

uint16 Player_Buttons(const qelPlayer* player) { return player->m_cmd.buttons; }

uint16 Player_ButtonHeldTime(const qelPlayer* player, int32 button) {
    if (button < 0 || button >= qelPlayerInput::NUM_BUTTONS) return 0;
    return player->m_cmd.buttonHeldTime[button];
}

qelPuppet* Player_Actor(qelPlayer* player) { return player->Puppet(); }
qelPlayerWeapon* Player_WeaponActor(qelPlayer* player) { return player->WeaponActor(); }
void Player_ConsumeAmmo(qelPlayer* player, int32 amount) { player->ConsumeAmmo(amount); }
void Player_ConsumeAltAmmo(qelPlayer* player, int32 amount) { player->ConsumeAltAmmo(amount); }
int32 Player_GetAmmo(const qelPlayer* player, int32 index) { return player->GetAmmo(index); }
int32 Player_GetAltAmmo(const qelPlayer* player, int32 index) { return player->GetAltAmmo(index); }

bool Player_HasAmmo(const qelPlayer* player, int32 index) {
    return WeaponInRange(player, index) && player->HasAmmo(index);
}

bool Player_HasAltAmmo(const qelPlayer* player, int32 index) {
    return WeaponInRange(player, index) && player->HasAltAmmo(index);
}

bool Player_HasWeapon(const qelPlayer* player, int32 index) { return player->HasWeapon(index); }
int32 Player_CurrentWeaponID(const qelPlayer* player) { return player->CurrentWeaponID(); }
bool Player_GiveWeapon(qelPlayer* player, int32 index, int32 ammo) { return player->GiveWeapon(index, ammo); }
qelPlayerInventory* Player_Inventory(qelPlayer* player) { return &player->m_inventory; }

void Inventory_Reset(qelPlayerInventory* inventory) { inventory->Reset(); }
bool Inventory_Give(qelPlayerInventory* inventory, int32 item) { return inventory->Give(item); }
int32 Inventory_Take(qelPlayerInventory* inventory, int32 item) { return inventory->Take(item); }
int32 Inventory_GetCount(qelPlayerInventory* inventory, int32 item) { return inventory->GetCount(item); }

bool Inventory_HasBeenPickedUpBefore(qelPlayerInventory* inventory, int32 item) {
    return inventory->HasBeenPickedUpBefore(item);
}

// A puppet not yet attached has no record to answer: the script ends with
// an exception and the reference names a record nothing else uses.
qelPlayer& Puppet_PlayerOwner(qelPuppet* puppet) {
    if (puppet->m_pPlayer) return *puppet->m_pPlayer;
    if (asIScriptContext* context = asGetActiveContext()) context->SetException("the puppet has no player");
    static qelPlayer unowned;
    return unowned;
}

uint32& Puppet_PlayerFlags(qelPuppet* puppet) { return puppet->PlayerFlags; }

// A weapon outside any player's list (a level's stray actor) has no record.
qelPlayer& Weapon_Owner(qelPlayerWeapon* weapon) {
    if (weapon->m_pOwner) return *weapon->m_pOwner;
    if (asIScriptContext* context = asGetActiveContext()) context->SetException("the weapon has no player");
    static qelPlayer unowned;
    return unowned;
}

// The records live inside the game object for the whole run.
qelPlayer* LocalPlayerRecord() {
    return qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : &gameLocal.m_players[0];
}

void RegisterInventory(qelScriptRegistrar& reg) {
    reg.Type("qPlayerInventory", 0, SCRIPT_ENGINE_OBJECT);
    reg.Method("void Reset(void)", asFUNCTION(Inventory_Reset), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool Give(const int)", asFUNCTION(Inventory_Give), asCALL_CDECL_OBJFIRST);
    reg.Method("const int Take(const int)", asFUNCTION(Inventory_Take), asCALL_CDECL_OBJFIRST);
    reg.Method("const int GetCount(const int)", asFUNCTION(Inventory_GetCount), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool HasBeenPickedUpBefore(const int)", asFUNCTION(Inventory_HasBeenPickedUpBefore),
               asCALL_CDECL_OBJFIRST);
}

}  // namespace

int32 Script_RegisterPlayerTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    // The puppet's own rows come with the actor group; until they do, the
    // type exists for the record's "Actor".
    if (!engine->GetTypeInfoByName("qPuppet")) reg.Type("qPuppet", 0, SCRIPT_ENGINE_OBJECT);
    RegisterInventory(reg);
    // A copy would share the record's arrays: scripts hold handles only.
    reg.Type("qPlayer", sizeof(qelPlayer), SCRIPT_ENGINE_OBJECT);
    reg.Method("const uint16 Buttons(void) const", asFUNCTION(Player_Buttons), asCALL_CDECL_OBJFIRST);
    reg.Method("const uint16 ButtonHeldTime(const int) const", asFUNCTION(Player_ButtonHeldTime),
               asCALL_CDECL_OBJFIRST);
    reg.Method("qPuppet @Actor(void)", asFUNCTION(Player_Actor), asCALL_CDECL_OBJFIRST);
    reg.Method("qWeapon @WeaponActor(void)", asFUNCTION(Player_WeaponActor), asCALL_CDECL_OBJFIRST);
    reg.Method("void ConsumeAmmo(const int)", asFUNCTION(Player_ConsumeAmmo), asCALL_CDECL_OBJFIRST);
    reg.Method("void ConsumeAltAmmo(const int)", asFUNCTION(Player_ConsumeAltAmmo), asCALL_CDECL_OBJFIRST);
    reg.Method("const int GetAmmo(const int) const", asFUNCTION(Player_GetAmmo), asCALL_CDECL_OBJFIRST);
    reg.Method("const int GetAltAmmo(const int) const", asFUNCTION(Player_GetAltAmmo), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool HasAmmo(const int) const", asFUNCTION(Player_HasAmmo), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool HasAltAmmo(const int) const", asFUNCTION(Player_HasAltAmmo), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool HasWeapon(const int) const", asFUNCTION(Player_HasWeapon), asCALL_CDECL_OBJFIRST);
    reg.Method("const int CurrentWeaponID(void) const", asFUNCTION(Player_CurrentWeaponID), asCALL_CDECL_OBJFIRST);
    reg.Method("bool GiveWeapon(const int, const int)", asFUNCTION(Player_GiveWeapon), asCALL_CDECL_OBJFIRST);
    reg.Method("qPlayerInventory @Inventory(void)", asFUNCTION(Player_Inventory), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qPlayer LocalPlayer", LocalPlayerRecord());
    reg.Use("qPuppet");
    reg.Method("qPlayer &PlayerOwner(void)", SCRIPT_CHECKED(Puppet_PlayerOwner), asCALL_CDECL_OBJFIRST);
    reg.Method("uint &PlayerFlags(void)", SCRIPT_CHECKED(Puppet_PlayerFlags), asCALL_CDECL_OBJFIRST);
    reg.Use("qWeapon");
    reg.Method("qPlayer &Owner(void)", SCRIPT_CHECKED(Weapon_Owner), asCALL_CDECL_OBJFIRST);
    return reg.Result();
}
