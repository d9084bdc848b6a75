// The weapon definitions: the global tables built once at the game's start,
// each player's weapon actors spawned and filled from the definitions, and
// the weapon actor's stand-in calls.
//
// The definition files come from mods as well as from our package: a number
// a field cannot hold, an unknown ammo name or an actor type that is no
// weapon is a warning naming it, never an assertion.

#include "game/player/playerWeapon.h"

#include <cmath>
#include <limits>

#include "framework/dict.h"
#include "game/actorFactory.h"
#include "game/components/animTrackComponent.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/player/player.h"

QEL_DEFINE_CLASS(qelPlayerWeapon, qelActor);

weaponTables_t g_weaponTables;

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr int32 ANIM_IDLE = 20100;
constexpr int32 ANIM_LOOPING_FIRE = 20200;
constexpr int32 MAX_SCOPE_AXIS = SCOPE_AXIS_Z;

qelGameLocal& Game() { return *qelGame::cLocal; }

const qelDict* Definition(int32 weapon) { return Game().m_weaponDefs.GetEntry(weapon); }

// The weapon's ammo type of that key, or null. A name without a type is the
// mod's mistake: warned, and the weapon uses no ammo of that kind.
const ammoInfo_t* LookUpAmmo(const qelDict& dict, const char* key, const char* initialKey, const char* warning) {
    qelStr name;
    if (!dict.GetString(key, name)) return nullptr;
    ammoInfo_t* ammo = g_ammoInfoList.Find(name.c_str());
    if (!ammo) {
        Game().Warning(warning, name.c_str());
        return nullptr;
    }
    // A later weapon naming the same type overwrites the amount.
    dict.GetInt(initialKey, ammo->initialAmount, 0);
    return ammo;
}

void ClearEntries(qelPlayer& player, int32 numWeapons) {
    player.m_weapons.Resize(static_cast<uint32>(numWeapons));
    while (player.WeaponCount() < numWeapons) player.m_weapons.PushNew();
    for (playerWeaponEntry_t& entry : player.m_weapons) {
        entry.actor.Release();
        entry.owned = false;
        entry.pAmmo = nullptr;
        entry.pAltAmmo = nullptr;
    }
}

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
    ReadNarrow(dict, weapon, key, out, std::numeric_limits<N>::max());
}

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
    uint8 axis = static_cast<uint8>(weapon.m_scopeRotateAxis);
    ReadNarrow(dict, number, "scopeRotateAxis", axis, MAX_SCOPE_AXIS);
    weapon.m_scopeRotateAxis = axis;
    ReadNarrow(dict, number, "ammoConsumption", weapon.ammoConsumption);
    ReadNarrow(dict, number, "charMeshIndex", weapon.charMeshIndex);
    dict.GetVector("projectileOffset", weapon.projectileOffset, qelVec3(0.0f, 0.0f, 0.0f));
    dict.GetInt("priority", weapon.priority, 0x7fffffff);
    dict.GetInt("slot", weapon.slot, -1);
    dict.GetInt("pickupTypeID", weapon.pickupTypeID, -1);
    weapon.maxTrackingAngle *= DEGREES_TO_RADIANS;
}

void StartIdle(qelPlayerWeapon& weapon) {
    auto* track = static_cast<qelAnimTrackComponent*>(weapon.m_pAnimTrackComponent);
    if (!track || !track->AnimBlock()) return;
    if (const anim_s* idle = track->FindAnim(ANIM_IDLE)) {
        track->StartAnim(idle, 0.0f, ANF_LOOP);
    } else {
        track->Flags() |= ANF_CYCLECOMPLETED;
    }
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
    if (!actor->IsKindOf(qelPlayerWeapon::s_runtimeClass)) {
        Game().Warning("Weapon %i: actor type %i is no qelPlayerWeapon\n", number, type);
        actor->Remove();
        return nullptr;
    }
    return static_cast<qelPlayerWeapon*>(actor);
}

}  // namespace

void qelPlayerWeapon::InitWeapons() {
    const int32 numWeapons = static_cast<int32>(Game().m_weaponDefs.EntryCount());
    if (numWeapons == 0) {
        Game().Warning("WARNING: No weapons exist in database!\n");
        return;
    }
    weaponTables_t& tables = g_weaponTables;
    tables.numWeapons = numWeapons;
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
        if (!dict->GetInt("slot", slot, -1) || slot < 0 || slot >= WEAPON_SLOT_COUNT) continue;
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
        m_weapons[static_cast<uint32>(number)].actor.Assign(weapon);
        if (!weapon) continue;
        weapon->m_pOwner = this;
        weapon->m_weaponID = number;
        weapon->SpawnComponents();
        StartIdle(*weapon);
        ReadWeaponKeys(*dict, number, *weapon);
    }
}

void qelPlayerWeapon::Raise() {
    state = WEAPONSTATE_RAISING;
    m_calls.Push(CALL_RAISE);
}

void qelPlayerWeapon::Lower() {
    state = WEAPONSTATE_LOWERING;
    m_calls.Push(CALL_LOWER);
}

void qelPlayerWeapon::Holster() {
    state = WEAPONSTATE_HOLSTERING;
    m_calls.Push(CALL_HOLSTER);
}

void qelPlayerWeapon::PutAway() {
    state = WEAPONSTATE_READY;
    m_calls.Push(CALL_PUTAWAY);
}

void qelPlayerWeapon::SetScope() {
    m_weaponFlags ^= WEAPON_SCOPEON;
    m_calls.Push(CALL_SETSCOPE);
}

void qelPlayerWeapon::UpdateState() { m_calls.Push(CALL_UPDATESTATE); }

qelParticle* qelPlayerWeapon::FireParticle(int32 particleNumber) {
    m_fired.Push({weaponFireRecord_t::FIRE_PARTICLE, particleNumber, nullptr});
    return m_pNextFired;
}

void qelPlayerWeapon::OnFiredParticleFromAnim(qelParticle* particle) {
    m_fired.Push({weaponFireRecord_t::FIRED_FROM_ANIM, -1, particle});
}

qelActor* qelPlayerWeapon::OwnerPuppet() const {
    return m_pOwner ? static_cast<qelActor*>(m_pOwner->m_puppet.Get()) : nullptr;
}
