#pragma once
// Turns an actor into a spawner: at random intervals it produces an actor of
// one type, a particle of one type or, in single player, a pickup drawn from
// weighted lists of ammo, health and weapons, as long as fewer of its
// products than allowed are alive. It waits and produces on its owner's mode
// state component; triggers switch it on and off. The generator itself is
// invisible and not solid.

#include "framework/array.h"
#include "framework/selectionList.h"
#include "game/components/component.h"

// The bit properties, read into the flags word.
enum generatorFlags_t : uint32 {
    GF_INFINITE_TOTAL = 0x1,
    GF_OUT_OF_VIEW = 0x2,
    GF_INITIALLY_ACTIVE = 0x4,
    GF_HIDDEN = 0x8,
    GF_SINGLE_PLAYER_MULTIPLAYER = 0x10,
    GF_RANDOM_AMMO = 0x20,
    GF_RANDOM_HEALTH = 0x40,
    GF_RANDOM_WEAPON = 0x80,
};

enum generatorType_t : int32 {
    GENERATOR_OBJECTS = 0,
    GENERATOR_PARTICLES = 1,
    GENERATOR_RANDOM_PICKUPS = 2,
};

enum generatorMode_t : int32 {
    GENERATOR_MODE_WAIT = 0,
    GENERATOR_MODE_PRODUCE = 1,
    GENERATOR_MODE_COUNT = 2,
};

class qelModeStateComponent;
class qelPlayer;

class qelGeneratorComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelGeneratorComponent)
public:
    // The particle every produced pickup shows as it appears.
    static constexpr int32 PICKUP_SPAWN_PARTICLE = 285;
    // A pickup candidate's weight in the final draw.
    static constexpr int32 CANDIDATE_WEIGHT = 100;
    // The health a pickup may bring the player's body up to.
    static constexpr float FULL_HEALTH = 100.0f;

    using weightedList_t = qelSelectionList<int32>;

    qelGeneratorComponent();
    ~qelGeneratorComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    // Frees the slots of removed products.
    void Tick() override;
    void Spawn() override;
    void Release() override;
    // The properties, then the three weighted lists of the placement.
    void LoadProperties(const qelDict* dict) override;
    void SetupCallbacks() override;
    void SaveProperties(qelDict& dict) override;
    void RegisterProperties(qelPropertyList& list) override;

    // Produces one actor of the type at the owner; false when none was made.
    bool SpawnObject(int32 typeID);
    void OnTrigger(void* instigator);

    void MODE_Setup();
    void MODE_WaitTick();
    void MODE_Produce();
    void MODE_ProduceTick();

    // The filled slots of the active list.
    int32 ActiveCount() const;
    // A random fraction in [0, 1) from the engine generator, in 1/10000 steps.
    static float RandomFraction();

    // Properties, in registration order.
    int32 generatorType = GENERATOR_OBJECTS;
    int16 total = 0;
    int16 maxActive = 0;
    float intervalTime1 = 0.0f;
    float intervalTime2 = 0.0f;
    int16 singleObjectType = -1;
    int16 particleType = -1;  // a particle type id
    uint32 flags = 0;

    // Run-time state.
    weightedList_t ammo;
    weightedList_t health;
    weightedList_t weapon;
    float interval = 0.0f;  // mode-time units to wait
    int16 remaining = 0;
    qelArray<qelRef> active{16};  // one slot per product allowed alive

private:
    qelModeStateComponent* ModeState() const;
    // "<name>_item_<i>" and "<name>_weight_<i>" from 1 on, paired.
    void ReadWeightedList(const qelDict& dict, const char* name, weightedList_t& list);
    void WriteWeightedList(qelDict& dict, const char* name, const weightedList_t& list) const;
    static void SaveWeightedList(qelBlockArchive& archive, const weightedList_t& list);
    bool LoadWeightedList(qelBlockArchive& archive, weightedList_t& list, const char* what);
    // Whether the waiting mode holds this tick.
    bool WaitHolds() const;
    bool PlayerTooFar() const;
    bool InPlayerView() const;
    void ProduceRandomPickup();
    int32 AmmoCandidate(qelPlayer& player) const;
    int32 HealthCandidate(qelPlayer& player) const;
    void Track(qelActor& product);
    // The saved slots, at most maxActive of them.
    void ReadActiveList(qelBlockArchive& archive);
};
