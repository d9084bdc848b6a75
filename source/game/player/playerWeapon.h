#pragma once
// The first-person weapon actor a player record holds, one per weapon
// definition. The weapon's own state machine, animations and firing come
// later; until then this is a stand-in that keeps the data the definitions
// fill in at spawn, its state, and a record, in order, of the calls the
// player record makes on it and of the particles it was asked to fire.
//
// InitWeapons builds the global weapon tables once at the game's start:
// the slot tables and the ammo type of every weapon.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/actor.h"
#include "game/player/viewSpring.h"
#include "renderer/staticMesh.h"

class qelParticle;
class qelPlayer;
struct ammoInfo_t;

// Flags of a weapon's entry in its player's weapon list.
enum playerWeaponFlags_t : uint32 {
    // Its hits may take the extra damage flag 0x40 (a random roll for area
    // damage, always for its particles).
    WEAPONFLAG_EXTRA_DAMAGE = 0x100,
};

// Flags of the weapon itself.
enum weaponFlags_t : uint32 {
    WEAPON_ALLOWUNDERWATER = 0x1,
    WEAPON_ALLOWLAND = 0x2,
    WEAPON_ALLOWMULTIPLAYER = 0x4,
    // The anim track has the looping fire animation.
    WEAPON_LOOPINGFIRE = 0x8,
    WEAPON_ALLOWTRACKING = 0x10,
    WEAPON_LOCKED = 0x20,
    // It has a scope overlay that rises while zooming.
    WEAPON_HASSCOPE = 0x40,
    WEAPON_SCOPEON = 0x80,
    WEAPON_CANSEVER = 0x100,
    WEAPON_NOCHEATGIVEWEAPONS = 0x200,
    WEAPON_ALLOWTRACKINGMULTI = 0x400,
    WEAPON_FIREONLYIFTRACKING = 0x800,
};

enum weaponState_t : uint8 {
    WEAPONSTATE_READY = 0,
    WEAPONSTATE_RAISING = 1,
    WEAPONSTATE_LOWERING = 2,
    WEAPONSTATE_FIRING = 3,
    WEAPONSTATE_HOLSTERING = 4,
    WEAPONSTATE_FIREEND = 7,
};

// The axis the scope overlay turns about while it rises.
enum weaponScopeAxis_t : int32 { SCOPE_AXIS_X, SCOPE_AXIS_Y, SCOPE_AXIS_Z };

// The weapon slots a definition may name.
constexpr int32 WEAPON_SLOT_COUNT = 12;

struct weaponFireRecord_t {
    enum kind_t : int32 { FIRE_PARTICLE, FIRED_FROM_ANIM };
    kind_t kind;
    int32 particleNumber;  // FIRE_PARTICLE: the number asked for
    qelParticle* particle;  // FIRED_FROM_ANIM: the particle passed on
};

// The global weapon tables, built by qelPlayerWeapon::InitWeapons.
struct weaponTables_t {
    int32 numWeapons = 0;
    // Per slot, the weapon numbers in definition order, then -1.
    qelArray<int32> slots[WEAPON_SLOT_COUNT];
    // Per weapon, its ammo types; null for none.
    qelArray<const ammoInfo_t*> ammo{64};
    qelArray<const ammoInfo_t*> altAmmo{64};
};

extern weaponTables_t g_weaponTables;

class qelPlayerWeapon : public qelActor {
    QEL_DECLARE_CLASS(qelPlayerWeapon)
public:
    // The calls the player record makes, in the order they came.
    enum call_t : int32 { CALL_RAISE, CALL_LOWER, CALL_HOLSTER, CALL_PUTAWAY, CALL_SETSCOPE, CALL_UPDATESTATE };

    // Builds the global weapon tables from the weapon definitions and links
    // every player's weapon entries to its ammo records.
    static void InitWeapons();

    // Recorded state changes until the weapon's state machine exists.
    void Raise();
    void Lower();
    void Holster();
    void PutAway();
    // A weapon switch waits while the weapon is holstering.
    bool CanSwitch() const { return state != WEAPONSTATE_HOLSTERING; }
    void SetScope();
    void UpdateState();

    // Fires one of the weapon's projectile particles: recorded, and the
    // particle set in m_pNextFired (none by default) is answered.
    virtual qelParticle* FireParticle(int32 particleNumber);
    // Hands a particle fired by an animation frame to the weapon's script.
    virtual void OnFiredParticleFromAnim(qelParticle* particle);

    // The puppet of the owning player record, null without one.
    qelActor* OwnerPuppet() const;

    qelPlayer* m_pOwner = nullptr;
    int32 m_weaponID = -1;
    uint32 m_entryFlags = 0;  // playerWeaponFlags_t
    qelParticle* m_pNextFired = nullptr;

    float maxRoll = 1.0f;
    uint8 state = WEAPONSTATE_READY;  // weaponState_t
    // The view-model offset (in units of 10.24).
    qelVec3 m_offset;
    qelStr readySound;
    // The full tracking cone, radians.
    float maxTrackingAngle = 0.0f;
    int16 projectileParticle = -1;
    int16 altProjectileParticle = -1;
    int16 projectileSnipe = -1;
    int16 altProjectileSnipe = -1;
    // The scope's progress (0 lowered, 1 raised), its overlay mesh and how
    // the overlay is scaled, turned and placed.
    float m_zoomProgress = 0.0f;
    qelRefCountPtr<qelStaticMesh> m_pOverlayModel;
    qelVec3 m_scopeOffset;
    qelVec3 m_scopeScale{1.0f, 1.0f, 1.0f};
    int32 m_scopeRotateAxis = SCOPE_AXIS_X;  // weaponScopeAxis_t
    uint8 ammoConsumption = 0;
    uint32 m_weaponFlags = WEAPON_ALLOWLAND;  // weaponFlags_t
    int16 charMeshIndex = -1;
    qelVec3 projectileOffset;
    int32 priority = 0x7fffffff;
    // The player's alternate-ammo mode when the weapon was put away.
    uint8 rememberedAltAmmo = 0;
    int32 slot = -1;
    int32 pickupTypeID = -1;

    // The view model's sway, kicked by landings; it swings until the
    // weapon's own motion settles it.
    qelViewSpring swaySpring1;
    qelViewSpring swaySpring2;
    // The scope is raised and narrows the view (set by the scope step).
    bool m_bScopeReady = false;
    bool ScopeReady() const { return m_bScopeReady; }

    qelArray<weaponFireRecord_t> m_fired{8};
    qelArray<call_t> m_calls{8};
};
