#pragma once
// Frag tag: deathmatch in which one playing player at a time is the monkey.
// It wears the monkey skin and runs for a tag pickup spawned as far from
// everybody as the level allows; killing the monkey scores a frag, the
// monkey reaching the tag scores five and returns to normal, and the next
// monkey comes out of a shuffled bag of player ids.

#include "game/gameModes/gameModeNetwork.h"
#include "game/gameObject.h"

class qelGameModeFragTag : public qelGameModeDM {
    QEL_DECLARE_CLASS(qelGameModeFragTag)
public:
    static constexpr int32 ACTOR_TAG_PICKUP = 1723;
    static constexpr int32 TAG_PARTICLE = 285;
    static constexpr int32 RETURN_BONUS = 5;
    static constexpr int32 MESSAGE_TICKS = 120;
    // The monkey's puppet holds no other weapon and shows no weapon wheel.
    static constexpr uint32 MONKEY_FLAGS = 0x100000 | 0x200000;
    // A skin with this key set is never a player's own choice.
    static constexpr const char* RESERVED_SKIN_KEY = "pleasedontpickthisone";
    // Bag draws in one search for a playing monkey.
    static constexpr int32 MONKEY_DRAWS = 17;

    void Init() override;
    void Tick() override;
    void PreNewMap() override;
    void EndLevel() override;
    void PlayerJoined(int32 playerID) override;
    int32 RespawnPlayer(int32 playerID, int32 startIndex) override;

    // The monkey touched the tag: five frags, then it is an ordinary player
    // again at a new spot and the next tick draws the next monkey.
    void ReturnToNormal();
    // -1 for none; an id outside -1..15 is refused.
    void SetMonkey(int32 playerID);
    void MakeMonkey(int32 playerID);
    // Replaces the tag pickup at the spot farthest from every living player.
    void RespawnTag();
    // Generator spots (of generator type 0); without any, the spawn spots.
    void CollectTagSpots();
    qelActor* ChooseTagSpot();
    // The next candidate out of the bag, refilled and shuffled when empty.
    int32 PickNextMonkey();

    // Kept for the program's life: the order carries across matches and maps.
    static qelArray<uint8> s_monkeyBag;

    qelArray<qelActor*> m_tagSpots{64};
    qelStr m_monkeySkin;
    // The player id of the monkey; -1 for none.
    int32 m_monkey = -1;
    bool m_bTagSpotsAreStarts = false;
    qelRef m_tagObject;

protected:
    void CountKill(int32 victimID, int32 killerID) override;
    void AfterMovementReset(qelPuppet& puppet) override;

private:
    void KeepMonkey();
    void ChooseMonkeySkin();
    void AnnounceEverywhere(const qelStr& text);
    void RemoveTag();
};
