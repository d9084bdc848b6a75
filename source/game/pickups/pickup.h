#pragma once
// Pickups: actors a player's puppet collects by touching them. The base
// class spins, keeps the touch radius, plays the sound, shows the message
// and removes itself; each subclass decides what a touch gives and whether
// it counts. Tuning comes from the definition's "pickup." keys.

#include "framework/kstring.h"
#include "game/actors/actor.h"

class qelPlayer;
class qelPuppet;
struct ammoInfo_t;

class qelPickup : public qelActor {
    QEL_DECLARE_CLASS(qelPickup)
public:
    // The touch radius a pickup placed without one gets.
    static constexpr float DEFAULT_RADIUS = 81.92f;
    static constexpr float SPIN_PER_TICK = 0.017453292f;
    static constexpr int32 MESSAGE_TICKS = 120;

    qelPickup();
    ~qelPickup() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void OnTouch(qelGameObject* object) override;
    void SpawnComponents() override;

    // The common collection: sound, callout, network word, region event,
    // flash and message, "OnTouch", removal.
    void PickedUp(qelActor* toucher);

    qelStr pickupSound;
    qelStr pickupMessage;
    int32 callout = -1;

protected:
    // Reads the keys every pickup shares.
    void ReadPickupKeys();
    // The toucher as a puppet with a player record, null otherwise.
    static qelPuppet* PuppetOf(qelGameObject* object);
    static qelPlayer* PlayerOf(qelGameObject* object);
    // A level's pickup is marked gone before it is picked up.
    void Collect(qelActor* toucher);
    bool Removed() const { return bStale; }
};

class qelLifeForcePickup : public qelPickup {
    QEL_DECLARE_CLASS(qelLifeForcePickup)
public:
    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Spawn() override;
    void OnTouch(qelGameObject* object) override;

    int32 amount = 1;
};

class qelWeaponPickup : public qelPickup {
    QEL_DECLARE_CLASS(qelWeaponPickup)
public:
    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Spawn() override;
    void OnTouch(qelGameObject* object) override;

    int32 weaponNumber = -1;
    int32 giveAmmo = 0;
};

class qelAmmoPickup : public qelPickup {
    QEL_DECLARE_CLASS(qelAmmoPickup)
public:
    ~qelAmmoPickup() override;
    void Serialize(qelBlockArchive& archive) override;
    // A type name that names no ammo type any more leaves the pickup without
    // one: nobody can take it.
    void Deserialize(qelBlockArchive& archive) override;
    void Spawn() override;
    void OnTouch(qelGameObject* object) override;

    const ammoInfo_t* ammoType = nullptr;
    int32 amount = 1;
    qelStr ammoTypeName;
};

class qelHealthPickup : public qelPickup {
    QEL_DECLARE_CLASS(qelHealthPickup)
public:
    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Spawn() override;
    void OnTouch(qelGameObject* object) override;

    int32 amount = 1;
    bool mortalWound = false;
};

class qelInventoryPickup : public qelPickup {
    QEL_DECLARE_CLASS(qelInventoryPickup)
public:
    // The item whose assembly completes the set: it unlocks an achievement.
    static constexpr int32 KEYSTONE_ITEM = 2112;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Spawn() override;
    void OnTouch(qelGameObject* object) override;

    int32 assembleCount = -1;
    int32 giveItemOnAssemble = -1;

private:
    // Spawns the assembled item and lets the toucher collect it at once;
    // an item assembled by an assembly does not assemble again.
    void Assemble(qelActor* toucher);
    void CountAndTestAchievements(qelPlayer& player) const;

    bool m_bAssembled = false;
};

class qelFlashLightPickup : public qelPickup {
    QEL_DECLARE_CLASS(qelFlashLightPickup)
public:
    static constexpr float LIGHT_SECONDS = 120.0f;
    void OnTouch(qelGameObject* object) override;
};

class qelFragTagPickup : public qelPickup {
    QEL_DECLARE_CLASS(qelFragTagPickup)
public:
    void Tick() override;
    void Spawn() override;
    void OnTouch(qelGameObject* object) override;
};

