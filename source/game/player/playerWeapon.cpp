// The weapon definitions: the global tables built once at the game's start,
// each player's weapon actors spawned and filled from the definitions, and
// the weapon actor's spawning and sounds.
//
// The definition files come from mods as well as from our package: a number
// a field cannot hold, an unknown ammo name or an actor type that is no
// weapon is a warning naming it, never an assertion.

#include "game/player/playerWeapon.h"

#include <cmath>
#include <limits>

#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/components/animTrackComponent.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/actors/actorSounds.h"
#include "game/components/scriptComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "renderer/renderResources.h"
#include "system/system.h"

// Carries a weapon from its definition to a working actor. The definition's number is the shared
// index: g_weaponTables, each player's m_weapons and the actor's m_weaponID all go by it.
// InitWeapons must run first, as it sizes the lists and links the ammo; SpawnWeapons then walks a
// player's list, spawns the actors and gives each its owner and number before SpawnComponents,
// which finds the puppet and the definition through them. An actor that lacks a part stays in the
// list but is marked unusable. PostureSource finally lets the current weapon replace the puppet's
// own movement definitions.
QEL_DEFINE_CLASS(qelPlayerWeapon, qelActor);

weaponTables_t g_weaponTables;

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr int32 ANIM_IDLE = qelPlayerWeapon::ANIM_IDLE;
constexpr int32 ANIM_LOOPING_FIRE = qelPlayerWeapon::ANIM_LOOPING_FIRE;
constexpr int32 MAX_SCOPE_AXIS = SCOPE_AXIS_Z;

// Dereferences cLocal without a test, so a game must exist. ReadDefinitionExtras therefore checks
// the pointer before it asks for a definition.
qelGameLocal& Game() { return *qelGame::cLocal; }

const qelDict* Definition(int32 weapon) { return Game().m_weaponDefs.GetEntry(weapon); }

// The weapon's ammo type of that key, or null. A name without a type is the
// mod's mistake: warned, and the weapon uses no ammo of that kind.
const ammoInfo_t* LookUpAmmo(const qelDict& dict, const char* key, const char* initialKey, const char* warning) {
    qelStr name;
    if (!dict.GetString(key, name)) return nullptr;
    // The found type is shared by all weapons and players, not copied, which is why the amount
    // written below reaches them all.
    ammoInfo_t* ammo = g_ammoInfoList.Find(name.c_str());
    if (!ammo) {
        // The caller's text is used as the format and must hold exactly one %s, for the name.
        Game().Warning(warning, name.c_str());
        return nullptr;
    }
    // A later weapon naming the same type overwrites the amount.
    dict.GetInt(initialKey, ammo->initialAmount, 0);
    return ammo;
}

void ClearEntries(qelPlayer& player, int32 numWeapons) {
    // The length is settled by the loop that follows, which adds entries until there is one for
    // each definition.
    player.m_weapons.Resize(static_cast<uint32>(numWeapons));
    while (player.WeaponCount() < numWeapons) player.m_weapons.PushNew();
    // Entries kept from an earlier call are emptied too, so no actor or ammo pointer outlives the
    // tables it came from.
    for (playerWeaponEntry_t& entry : player.m_weapons) {
        entry.actor.Release();
        entry.owned = false;
        entry.pAmmo = nullptr;
        entry.pAltAmmo = nullptr;
    }
}

// Gives the player's own record for a type, so two weapons naming the same type draw on one
// supply. A null type passes through as null, which marks a weapon without that kind of ammo.
playerAmmo_t* LinkAmmo(qelPlayer& player, const ammoInfo_t* type) {
    if (!type) return nullptr;
    playerAmmo_t* ammo = player.FindAmmo(type);
    if (ammo) ammo->rechargeTimer = 0.0f;
    return ammo;
}

// An integer key stored in a narrower field: a value the field cannot hold
// keeps the default, warned.
template <typename N>
void ReadNarrow(const qelDict& dict, int32 weapon, const char* key, N& out, int32 maxValue) {
    // Read at full width first, so the range can be tested before the cast. For a uint8 field, 300
    // would otherwise silently become 44; here it is warned about and the field keeps what it had,
    // as it does when the key is missing.
    int32 value = 0;
    if (!dict.GetInt(key, value, 0)) return;
    if (value < std::numeric_limits<N>::min() || value > maxValue) {
        Game().Warning("Weapon %i: %s %i is out of range and is ignored\n", weapon, key, value);
        return;
    }
    out = static_cast<N>(value);
}

template <typename N>
void ReadNarrow(const qelDict& dict, int32 weapon, const char* key, N& out) {
    // The upper bound travels as an int32, so this form suits only types whose maximum fits in
    // one; a uint32 would not.
    ReadNarrow(dict, weapon, key, out, std::numeric_limits<N>::max());
}

// Three outcomes: a missing key leaves the flag as it was, 0 clears it and another number sets it.
// A definition can thus switch off a flag that is on by default.
void ReadFlag(const qelDict& dict, const char* key, uint32 flag, uint32& flags) {
    int32 value = 0;
    if (!dict.GetInt(key, value, 0)) return;
    if (value != 0) {
        flags |= flag;
    } else {
        flags &= ~flag;
    }
}

struct weaponFlagKey_t {
    const char* key;
    uint32 flag;
};

// ReadWeaponKeys walks this table, so a new definition flag needs just a row here.
constexpr weaponFlagKey_t FLAG_KEYS[] = {
    {"allowUnderwater", WEAPON_ALLOWUNDERWATER},
    {"allowLand", WEAPON_ALLOWLAND},
    {"allowMultiplayer", WEAPON_ALLOWMULTIPLAYER},
    {"allowTracking", WEAPON_ALLOWTRACKING},
    {"allowTrackingMulti", WEAPON_ALLOWTRACKINGMULTI},
    {"hasScope", WEAPON_HASSCOPE},
    {"canSever", WEAPON_CANSEVER},
    {"noCheatGiveWeapons", WEAPON_NOCHEATGIVEWEAPONS},
    {"fireOnlyIfTracking", WEAPON_FIREONLYIFTRACKING},
};

// Two kinds of default meet here. The plain lookups name theirs in the call, while ReadFlag and
// ReadNarrow leave a field untouched when its key is missing, so those fields must already hold a
// sensible value.
void ReadWeaponKeys(const qelDict& dict, int32 number, qelPlayerWeapon& weapon) {
    dict.GetVector("offset", weapon.m_offset, qelVec3(0.0f, 0.0f, 0.0f));
    dict.GetString("readySound", weapon.readySound);
    for (const weaponFlagKey_t& key : FLAG_KEYS) ReadFlag(dict, key.key, key.flag, weapon.m_weaponFlags);
    dict.GetFloat("maxRoll", weapon.maxRoll, 1.0f);
    dict.GetFloat("maxTrackingDegrees", weapon.maxTrackingAngle, 0.0f);
    ReadNarrow(dict, number, "projectileParticle", weapon.projectileParticle);
    ReadNarrow(dict, number, "altProjectileParticle", weapon.altProjectileParticle);
    ReadNarrow(dict, number, "projectileSnipe", weapon.projectileSnipe);
    ReadNarrow(dict, number, "altProjectileSnipe", weapon.altProjectileSnipe);
    dict.GetVector("scopeOffset", weapon.m_scopeOffset, qelVec3(0.0f, 0.0f, 0.0f));
    dict.GetVector("scopeScale", weapon.m_scopeScale, qelVec3(0.0f, 0.0f, 0.0f));
    // The axis goes through a local uint8 that starts with the current value, so a missing or
    // refused key writes the same axis back.
    uint8 axis = static_cast<uint8>(weapon.m_scopeRotateAxis);
    ReadNarrow(dict, number, "scopeRotateAxis", axis, MAX_SCOPE_AXIS);
    weapon.m_scopeRotateAxis = axis;
    ReadNarrow(dict, number, "ammoConsumption", weapon.ammoConsumption);
    ReadNarrow(dict, number, "charMeshIndex", weapon.charMeshIndex);
    dict.GetVector("projectileOffset", weapon.projectileOffset, qelVec3(0.0f, 0.0f, 0.0f));
    dict.GetInt("priority", weapon.priority, 0x7fffffff);
    dict.GetInt("slot", weapon.slot, -1);
    dict.GetInt("pickupTypeID", weapon.pickupTypeID, -1);
    // The definition gives degrees and the field holds radians afterwards: 90 becomes about 1.571.
    // The lookup above refills the field on each run, so a second reading does not convert twice.
    weapon.maxTrackingAngle *= DEGREES_TO_RADIANS;
}

// A weapon whose track has no animation block is left alone entirely, without the looping fire
// flag as well.
void StartIdle(qelPlayerWeapon& weapon) {
    auto* track = static_cast<qelAnimTrackComponent*>(weapon.m_pAnimTrackComponent);
    if (!track || !track->AnimBlock()) return;
    if (const anim_s* idle = track->FindAnim(ANIM_IDLE)) {
        track->StartAnim(idle, 0.0f, ANF_LOOP);
    } else {
        // Without an idle animation nothing would ever run to its end, so the track is marked as
        // having completed its cycle.
        track->Flags() |= ANF_CYCLECOMPLETED;
    }
    // This flag comes from the animations the weapon has, not from a key. It has no row in
    // FLAG_KEYS, so ReadWeaponKeys, which runs afterwards, does not disturb it.
    if (track->FindAnim(ANIM_LOOPING_FIRE)) weapon.m_weaponFlags |= WEAPON_LOOPINGFIRE;
}

// The actor of a weapon definition, or null (warned) when its type does not
// spawn or is no weapon; a spawned stranger goes again.
qelPlayerWeapon* SpawnWeaponActor(int32 number, int32 type) {
    qelActor* actor = g_pActorFactory->Spawn(type, qelVec3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f, false, -1);
    if (!actor) {
        Game().Warning("Weapon %i: actor type %i does not spawn\n", number, type);
        return nullptr;
    }
    // The type number comes from a definition and may belong to some other actor, so the class is
    // proved before the static_cast below.
    if (!actor->IsKindOf(qelPlayerWeapon::s_runtimeClass)) {
        Game().Warning("Weapon %i: actor type %i is no qelPlayerWeapon\n", number, type);
        actor->Remove();
        return nullptr;
    }
    return static_cast<qelPlayerWeapon*>(actor);
}

}  // namespace

// Works in three passes: empty the tables and player entries, fill the tables from the
// definitions, then link each player's ammo. The last pass cannot be merged into the first,
// because it reads the ammo types that the second one finds.
void qelPlayerWeapon::InitWeapons() {
    const int32 numWeapons = static_cast<int32>(Game().m_weaponDefs.EntryCount());
    if (numWeapons == 0) {
        Game().Warning("WARNING: No weapons exist in database!\n");
        return;
    }
    weaponTables_t& tables = g_weaponTables;
    tables.numWeapons = numWeapons;
    // Each slot gets as many places as there are weapons, so it has room even if all of them name
    // the same slot. -1 marks a free place.
    for (qelArray<int32>& slot : tables.slots) {
        slot.Clear();
        for (int32 i = 0; i < numWeapons; i++) slot.Push(-1);
    }
    tables.ammo.Clear();
    tables.altAmmo.Clear();
    for (int32 i = 0; i < numWeapons; i++) {
        tables.ammo.Push(nullptr);
        tables.altAmmo.Push(nullptr);
    }
    for (int32 id = 0; id < MAX_PLAYERS; id++) ClearEntries(*Game().GetPlayer(id), numWeapons);

    for (int32 number = 0; number < numWeapons; number++) {
        const qelDict* dict = Definition(number);
        if (!dict) break;
        tables.ammo[static_cast<uint32>(number)] =
            LookUpAmmo(*dict, "ammo", "initialAmmoAmount", "Undefined ammo: %s\n");
        tables.altAmmo[static_cast<uint32>(number)] =
            LookUpAmmo(*dict, "altAmmo", "initialAltAmmoAmount", "Undefined alt ammo: %s\n");
        int32 slot = -1;
        // A weapon without a valid slot is skipped only here; its ammo is already in the tables
        // and it still gets its entry and actor.
        if (!dict->GetInt("slot", slot, -1) || slot < 0 || slot >= WEAPON_SLOT_COUNT) continue;
        // The first free place is taken, so weapons in a slot stand in definition order: if 1 and
        // 4 both name slot 2, that slot reads 1, 4, -1 and so on.
        for (int32& entry : tables.slots[slot]) {
            if (entry != -1) continue;
            entry = number;
            break;
        }
    }

    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        qelPlayer& player = *Game().GetPlayer(id);
        for (int32 number = 0; number < numWeapons; number++) {
            playerWeaponEntry_t& entry = player.m_weapons[static_cast<uint32>(number)];
            entry.pAmmo = LinkAmmo(player, tables.ammo[static_cast<uint32>(number)]);
            entry.pAltAmmo = LinkAmmo(player, tables.altAmmo[static_cast<uint32>(number)]);
        }
    }
}

void qelPlayer::SpawnWeapons() {
    // The list is empty when InitWeapons has not run or found no definitions.
    if (m_weapons.Length() == 0) {
        qelGame::cLocal->Warning("WARNING: No weapons exist in database!\n");
        return;
    }
    for (int32 number = 0; number < WeaponCount(); number++) {
        const qelDict* dict = Definition(number);
        if (!dict) continue;
        int32 type = -1;
        dict->GetInt("actor", type, -1);
        qelPlayerWeapon* weapon = SpawnWeaponActor(number, type);
        // Assigned even when null, so a failed spawn does not leave an earlier actor in the entry.
        // It must come before SpawnComponents, because DefinitionIndex searches the list for the
        // actor.
        m_weapons[static_cast<uint32>(number)].actor.Assign(weapon);
        if (!weapon) continue;
        // Owner and number are set before SpawnComponents, which reaches the puppet through the
        // owner and would otherwise have nothing to register the crouch event on.
        weapon->m_pOwner = this;
        weapon->m_weaponID = number;
        weapon->SpawnComponents();
        StartIdle(*weapon);
        ReadWeaponKeys(*dict, number, *weapon);
    }
}

// Position links a declaration to its place in m_methods, so a change of order here must go along
// with the indices used to call them.
const char* const qelPlayerWeapon::SCRIPT_METHODS[NUM_SCRIPT_METHODS] = {
    "void OnBeginFire(void)", "void OnFire(void)",     "void OnEndFire(void)",
    "void OnLower(void)",     "void OnRaise(void)",    "void OnHoldster(void)",
    "void OnFiredParticleFromAnim(qParticle@)",
};

qelPlayerWeapon::qelPlayerWeapon() = default;

qelPlayerWeapon::~qelPlayerWeapon() { FreePostures(); }

// Clears each pointer after the delete, so it can run again: ReadDefinitionExtras calls it before
// a refill and the destructor at the end.
void qelPlayerWeapon::FreePostures() {
    for (playerMoveDef_t*& posture : m_postures) {
        delete posture;
        posture = nullptr;
    }
}

// Null when there is no owner, no puppet, or the reference holds another kind of object. The sound
// methods below then do nothing.
qelPuppet* qelPlayerWeapon::OwnerPuppet() const {
    if (!m_pOwner) return nullptr;
    qelGameObject* puppet = m_pOwner->m_puppet.Get();
    return puppet && puppet->IsKindOf(qelPuppet::s_runtimeClass) ? static_cast<qelPuppet*>(puppet) : nullptr;
}

const playerMoveDef_t* qelPlayerWeapon::PostureOverride(int32 posture) const {
    return posture >= 0 && posture < NUM_POSTURES ? m_postures[posture] : nullptr;
}

// ---------------------------------------------------------------------------
// Sounds: a weapon has no place of its own, so it sounds at its holder.

void qelPlayerWeapon::PlaySound(int32 index) {
    if (qelPuppet* puppet = OwnerPuppet()) g_pActorSounds->PlaySound(index, puppet, puppet->vOrigin, false);
}

void qelPlayerWeapon::PlaySound(const char* name) {
    if (qelPuppet* puppet = OwnerPuppet()) g_pActorSounds->PlaySoundByName(name, puppet, puppet->vOrigin, false);
}

// Differs from PlaySound in the last argument alone, which is true here.
void qelPlayerWeapon::PlayLoopingSound(int32 index) {
    if (qelPuppet* puppet = OwnerPuppet()) g_pActorSounds->PlaySound(index, puppet, puppet->vOrigin, true);
}

void qelPlayerWeapon::PlayLoopingSound(const char* name) {
    if (qelPuppet* puppet = OwnerPuppet()) g_pActorSounds->PlaySoundByName(name, puppet, puppet->vOrigin, true);
}

void qelPlayerWeapon::StopSound() {
    // Goes to the puppet because the sounds were started on it, not on the weapon.
    if (qelPuppet* puppet = OwnerPuppet()) puppet->StopSound();
}

void qelPlayerWeapon::StopLoopingSounds() {
    if (qelPuppet* puppet = OwnerPuppet()) puppet->StopLoopingSounds();
}

// ---------------------------------------------------------------------------
// Spawning

// A definition without one of the three parts is a data mistake that must
// not end the game: warned once, and the weapon stays idle.
bool qelPlayerWeapon::FindParts() {
    // The script is looked up by class, while the other two parts are pointers the actor already
    // holds. When several are missing, the warning names the first in the order script, render
    // mesh, anim track.
    m_pScript = static_cast<qelScriptComponent*>(FindComponent(&qelScriptComponent::s_runtimeClass));
    const char* missing = !m_pScript                ? "script"
                          : !m_pRenderMeshComponent ? "render mesh"
                          : !m_pAnimTrackComponent  ? "anim track"
                                                    : nullptr;
    if (!missing) return true;
    g_pSystem->Warning("Weapon actor type %i has no %s component and stays idle\n", Type, missing);
    return false;
}

void qelPlayerWeapon::BindScriptMethods() {
    for (int32 i = 0; i < NUM_SCRIPT_METHODS; i++) m_methods[i] = m_pScript->FindMethod(SCRIPT_METHODS[i]);
}

void qelPlayerWeapon::SpawnComponents() {
    // Cleared before anything can fail, so a weapon that ends up idle holds no methods from an
    // earlier spawn.
    for (auto*& method : m_methods) method = nullptr;
    const bool parts = FindParts();
    qelActor::SpawnComponents();
    m_bUsable = parts;
    // Testing parts first also protects the script pointer, which may be null when a part is
    // missing. The type is asked for only after the base class has spawned the components.
    if (parts && !m_pScript->ObjectType()) {
        g_pSystem->Warning("Weapon actor type %i has a script class without a type and stays idle\n", Type);
        m_bUsable = false;
    }
    // Dropping the pointer lets the code after it judge by m_pScript alone whether there is a
    // script to bind.
    if (!m_bUsable) m_pScript = nullptr;
    if (m_pScript) BindScriptMethods();
    // The event and the definition extras apply to an idle weapon too; without a puppet at this
    // moment the event is not registered.
    if (qelPuppet* puppet = OwnerPuppet()) {
        puppet->m_events.Add(qelMakeDelegate("OnCrouch", this, &qelPlayerWeapon::OnCrouch));
    }
    ReadDefinitionExtras();
}

// The weapon's place in its owner's list: its definition's number (a
// restored weapon knows it only from there).
int32 qelPlayerWeapon::DefinitionIndex() const {
    if (!m_pOwner) return m_weaponID;
    for (int32 i = 0; i < m_pOwner->WeaponCount(); i++) {
        // Found by comparing actors, so it works before m_weaponID is known. The stored number is
        // the answer only without an owner or when the list does not hold this weapon.
        if (m_pOwner->m_weapons[static_cast<uint32>(i)].actor.Get() == this) return i;
    }
    return m_weaponID;
}

// The postures and the scope overlay that the weapon's definition names.
void qelPlayerWeapon::ReadDefinitionExtras() {
    const qelDict* dict = qelGame::cLocal ? Definition(DefinitionIndex()) : nullptr;
    if (!dict) return;
    static const char* const POSTURE_KEYS[NUM_POSTURES] = {"posture.standingDef", "posture.crouchingDef",
                                                           "posture.swimmingDef"};
    // The old definitions are deleted first, since the loop below overwrites the pointers and
    // would leak them.
    FreePostures();
    for (int32 i = 0; i < NUM_POSTURES; i++) {
        const qelDict::node_t* name = dict->Find(POSTURE_KEYS[i]);
        const qelDict* posture = name ? Game().m_postureDefs.GetEntry(name->value.c_str()) : nullptr;
        // A missing key and a name without a definition end alike: the pointer stays null, and the
        // puppet's own posture applies.
        if (!posture) continue;
        // Owned by this weapon through a raw pointer and deleted in FreePostures.
        m_postures[i] = new playerMoveDef_t;
        m_postures[i]->Parse(*posture);
    }
    qelStr overlay;
    // The mesh is loaded only if a renderer resource manager exists, so a game without one can
    // still spawn weapons.
    if (dict->GetString("overlayModel", overlay) && g_pRenderResources) {
        m_pOverlayModel = g_pRenderResources->LoadStaticMesh(overlay.c_str(), RBU_STATIC, false);
    }
}

// Falls back to own at each gap: no player, no current weapon, or no override for this posture.
// The result may point into the weapon, so it must not be kept beyond a weapon change or a new
// reading of its definition.
const playerMoveDef_t& qelPuppet::PostureSource(int32 posture, const playerMoveDef_t& own) const {
    const qelPlayerWeapon* weapon = m_pPlayer ? m_pPlayer->WeaponActor() : nullptr;
    const playerMoveDef_t* replaced = weapon ? weapon->PostureOverride(posture) : nullptr;
    return replaced ? *replaced : own;
}
