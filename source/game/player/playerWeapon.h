#pragma once
// The first-person weapon actor a player record holds, one per weapon
// definition. The current weapon runs a small state machine over six
// animations of its anim track (raise, lower, idle, moving idle, looping
// fire, single fire), zooms its scope and fires projectile particles; its
// script object decides what a shot does through seven methods, the engine
// side decides when. Every sound of a weapon sounds at its owner's puppet.
//
// A weapon actor defined without its script, render mesh or anim track, or
// whose script class built no object, stays idle: it calls no script and
// takes every animation as finished.
//
// InitWeapons builds the global weapon tables once at the game's start:
// the slot tables and the ammo type of every weapon.

#include "framework/array.h"
#include "framework/delegate.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/actors/actor.h"
#include "game/player/viewSpring.h"
#include "renderer/staticMesh.h"

class qelAnimTrackComponent;
class qelParticle;
class qelPlayer;
class qelPuppet;
class qelRegion;
class qelScriptComponent;
struct playerMoveDef_t;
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
    // A shot went off within the last 3 ticks (the enemy AI evades).
    WEAPON_FIRED = 0x1000,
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

namespace AngelScript {
class asIScriptFunction;
}

class qelPlayerWeapon : public qelActor {
    QEL_DECLARE_CLASS(qelPlayerWeapon)
public:
    // The script methods, in the order they are bound.
    enum scriptMethod_t : int32 {
        METHOD_BEGINFIRE,
        METHOD_FIRE,
        METHOD_ENDFIRE,
        METHOD_LOWER,
        METHOD_RAISE,
        METHOD_HOLDSTER,
        METHOD_FIREDPARTICLE,
        NUM_SCRIPT_METHODS
    };
    static const char* const SCRIPT_METHODS[NUM_SCRIPT_METHODS];

    enum posture_t : int32 { POSTURE_STANDING, POSTURE_CROUCHING, POSTURE_SWIMMING, NUM_POSTURES };

    // Animation ids on the weapon's track.
    static constexpr int32 ANIM_RAISE = 20000;
    static constexpr int32 ANIM_LOWER = 20010;
    static constexpr int32 ANIM_IDLE = 20100;
    static constexpr int32 ANIM_MOVING_IDLE = 20110;
    static constexpr int32 ANIM_LOOPING_FIRE = 20200;
    static constexpr int32 ANIM_SINGLE_FIRE = 20210;
    // The puppet's mode while a shot animates.
    static constexpr int32 PUPPET_FIRING_MODE = 17;
    // The zoom the scope starts at and the fastest change a tick.
    static constexpr float SCOPE_MIN_ZOOM = 10.0f;
    static constexpr float SCOPE_ZOOM_STEP = 0.75f;
    static constexpr float SCOPE_PROGRESS_STEP = 0.125f;

    qelPlayerWeapon();
    ~qelPlayerWeapon() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void PlaySound(int32 index) override;
    void PlaySound(const char* name) override;
    void PlayLoopingSound(int32 index) override;
    void PlayLoopingSound(const char* name) override;
    void StopSound() override;
    void StopLoopingSounds() override;
    void SpawnComponents() override;

    // Builds the global weapon tables from the weapon definitions and links
    // every player's weapon entries to its ammo records.
    static void InitWeapons();

    // The player record's per-tick step for its current weapon.
    void UpdateState();
    void Raise();
    void Lower();
    void Holster();
    void PutAway();
    bool CanSwitch() const;
    void SetScope(bool on);
    bool CanFire() const;
    bool ScopeReady() const;
    void LockControls(bool locked);

    // The muzzle point for an offset: the eye plus the offset turned by the
    // puppet, pulled back to where the world stops it; the region there.
    qelVec3 GetProjectileStart(const qelVec3& offset, qelRegion*& region) const;
    // The script's shot: spends ammo and spawns the particle file by name.
    qelParticle* FireProjectile(const qelStr& fileName, const qelVec3& offset);
    // An animation frame's shot by particle number; null when nothing fired.
    virtual qelParticle* FireParticle(int32 particleNumber);
    // Hands a particle fired by an animation frame to the weapon's script.
    virtual void OnFiredParticleFromAnim(qelParticle* particle);
    // The owner's puppet crouched (named event "OnCrouch").
    void OnCrouch();

    // The puppet of the owning player record, null without one.
    qelPuppet* OwnerPuppet() const;
    // The owner's posture that this weapon replaces, null when it does not.
    const playerMoveDef_t* PostureOverride(int32 posture) const;
    // False for a weapon whose definition lacked a part: it stays idle.
    bool IsUsable() const { return m_bUsable; }
    bool HasScriptMethod(int32 method) const { return m_methods[method] != nullptr; }

    qelViewSpring swaySpring1{0.1f, 6.0f, 6.0f};
    qelViewSpring swaySpring2{0.1f, 1.6f, 1.2f};
    float spareFloat = 4.0f;
    qelPlayer* m_pOwner = nullptr;
    float rollBob = 0.0f;
    float verticalBob = 0.0f;
    float landingDip = 0.0f;
    int32 m_weaponID = -1;

    float maxRoll = 1.0f;
    uint8 state = WEAPONSTATE_READY;  // weaponState_t
    // The view-model offset (in units of 10.24).
    qelVec3 m_offset;
    qelStr readySound;
    // Set to 0 whenever the weapon returns to ready; kept only in saves.
    int32 spareCounter = 0;
    // The full tracking cone, radians.
    float maxTrackingAngle = 0.0f;
    qelVec3 aimDirection;
    int16 projectileParticle = -1;
    int16 altProjectileParticle = -1;
    int16 projectileSnipe = -1;
    int16 altProjectileSnipe = -1;
    // The scope's progress (0 lowered, 1 raised), the degrees it narrows
    // the view by, its overlay mesh and how the overlay is scaled, turned
    // and placed.
    float m_zoomProgress = 0.0f;
    float m_zoomAmount = 0.0f;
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
    // The weapon's tick count at its last shot.
    int32 fireTick = 0;

private:
    qelAnimTrackComponent* Track() const;
    bool AnimFinished() const;
    bool TrackHas(int32 id) const;
    void SetAnim(int32 id, float speed, int32 flags);
    void BlendTo(int32 id, float blendTime, int32 flags);
    void BlendToIdle();
    void ReturnToReady();
    void SetPuppetFiringMode();
    bool PassesAmmoGate();
    void StepState();
    void StepReady();
    void StepFiring();
    void TickScope();
    // Picks the actor nearest the aim inside the tracking cone and bends
    // the aim toward it.
    void UpdateTracking();
    bool IsTrackable(qelActor* actor, bool multiplayer) const;
    // The view model's two springs, walk bob, look input and landing dip.
    void UpdateSway();
    void UpdateBob(const qelPuppet& puppet);
    void DecayScopeZoom();
    void UpdateScopeZoom();
    void BeginFire();
    void MarkFired();
    void SpendAmmo();
    int32 ChosenProjectile() const;
    void StopOwnerSounds();
    void CallScript(int32 method, void* argument = nullptr);
    bool FindParts();
    void BindScriptMethods();
    int32 DefinitionIndex() const;
    void ReadDefinitionExtras();
    void FreePostures();
    bool InAltMode() const;

    qelScriptComponent* m_pScript = nullptr;
    AngelScript::asIScriptFunction* m_methods[NUM_SCRIPT_METHODS] = {};
    playerMoveDef_t* m_postures[NUM_POSTURES] = {};
    bool m_bUsable = true;
};
