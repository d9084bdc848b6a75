#pragma once
// The player's weapons. qelPlayerWeapons sets up the weapon definitions once
// at the game's start (nothing to set up yet). qelPlayerWeapon is the
// first-person weapon actor a player record holds; until the weapons are
// built it is a stand-in that knows its owner, its id and entry flags, and
// keeps, in order, the particles it was asked to fire and the fired
// particles handed back to its script.

#include "framework/array.h"
#include "game/actor.h"

class qelParticle;
class qelPlayer;

class qelPlayerWeapons {
public:
    virtual ~qelPlayerWeapons() = default;

    virtual void InitWeapons() {}
};

extern qelPlayerWeapons* g_pPlayerWeapons;

// Flags of a weapon's entry in its player's weapon list.
enum playerWeaponFlags_t : uint32 {
    // Its hits may take the extra damage flag 0x40 (a random roll for area
    // damage, always for its particles).
    WEAPONFLAG_EXTRA_DAMAGE = 0x100,
};

struct weaponFireRecord_t {
    enum kind_t : int32 { FIRE_PARTICLE, FIRED_FROM_ANIM };
    kind_t kind;
    int32 particleNumber;  // FIRE_PARTICLE: the number asked for
    qelParticle* particle;  // FIRED_FROM_ANIM: the particle passed on
};

class qelPlayerWeapon : public qelActor {
    QEL_DECLARE_CLASS(qelPlayerWeapon)
public:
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
    qelArray<weaponFireRecord_t> m_fired{8};
};
