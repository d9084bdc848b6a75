// Frag tag over the stand-in game with the session as a host and a HUD that
// records: the monkey bag's shuffle and draws, the choice of a playing
// monkey, the scores of tagging and returning, the monkey skin, the tag
// spots and the tag pickup's spawn.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/components/generatorComponent.h"
#include "game/gameModes/gameModeFragTag.h"
#include "game/pickups/pickup.h"
#include "math/random.h"
#include "modes/matchRecorders.h"
#include "support/tempDir.h"

namespace fragTagTest {

// Drives the mode one step at a time (a tick, a kill, a return, a respawn, a tag spawn) and checks
// its state together with the order of the commands and messages it produced. The next monkey
// comes from a static bag of ids that outlives each mode object, so FragTagTest empties it before
// and after every test. The bag tests seed the shared random generator, work out the expected
// order with ShuffledBag, and seed again so that the mode consumes the same numbers. Most other
// tests set m_monkey directly and skip the draw.
constexpr int32 MP_START = 1120;
// Two separate bits: comparing the masked flags with the whole value proves that both are set,
// while a nonzero result proves only one of them.
constexpr uint32 MONKEY_FLAGS = 0x100000 | 0x200000;

// The tag pickup, counting the removes asked of it.
class CountedTag : public qelFragTagPickup {
public:
    // Counts first and then lets the real removal run, so the reference counts that the tests
    // compare still change as they would in play.
    void Remove() override {
        removes++;
        qelFragTagPickup::Remove();
    }
    int32 removes = 0;
};

class FragTagTest : public MatchFixture<qelGameModeFragTag> {
protected:
    FragTagTest() {
        qelGameModeFragTag::s_monkeyBag.Empty();
        // Each skin has its own scale, so a puppet's vScale.x tells which one it wears: 1 Plain, 3
        // Shy, 2 Ape, 4 Gorilla. Shy has the key with the value 0, which must not count as
        // reserved, and Ape stands before Gorilla to show that the first match wins.
        const std::string skins = m_dir.Write("skins.txt",
                                              "Plain { scale \"1 1 1\" }\n"
                                              "Shy { scale \"3 3 3\" pleasedontpickthisone 0 }\n"
                                              "Ape { scale \"2 2 2\" pleasedontpickthisone 1 }\n"
                                              "Gorilla { scale \"4 4 4\" pleasedontpickthisone 1 }\n");
        m_game->m_skinDefs.LoadFile(skins.c_str(), true);
        // Must follow the loading of the skins: PreNewMap picks the monkey skin from them and ends
        // in a fatal error when none is reserved.
        m_mode.PreNewMap();
    }
    ~FragTagTest() override { qelGameModeFragTag::s_monkeyBag.Empty(); }

    // Widens the ids to int32 so that the result compares directly with ShuffledBag. The order is
    // kept; the last element is the current candidate.
    std::vector<int32> Bag() const {
        std::vector<int32> bag;
        for (uint8 id : qelGameModeFragTag::s_monkeyBag) bag.push_back(id);
        return bag;
    }

    TempDir m_dir;
};

// The bag's rule, computed here: 0..15 shuffled from the last index down,
// then a last element equal to the monkey swapped with a random other.
std::vector<int32> ShuffledBag(int32 monkey) {
    std::vector<int32> bag;
    for (int32 id = 0; id < 16; id++) bag.push_back(id);
    // The index may be n itself, so an id can stay where it is. The loop takes 15 random numbers,
    // from RandMax(16) down to RandMax(2), and the mode has to ask for them in the same order for
    // the results to agree.
    for (int32 n = 15; n >= 1; n--) std::swap(bag[n], bag[qelMath::RandMax(n + 1)]);
    // RandMax(15) leaves out index 15, so the last element cannot be swapped with itself and
    // remain the monkey. This extra random number is taken only when the swap is needed.
    if (monkey != -1 && bag.back() == monkey) std::swap(bag.back(), bag[qelMath::RandMax(15)]);
    return bag;
}

// ---------------------------------------------------------------------------
// The bag

TEST_F(FragTagTest, ARefillShufflesTheSixteenIdsAndTheDrawsTakeThemFromTheEnd) {
    for (const uint32 seed : {1u, 77u, 4242u}) {
        qelGameModeFragTag::s_monkeyBag.Empty();
        // With no current monkey the final swap never happens, which leaves the plain shuffle to
        // compare.
        m_mode.m_monkey = -1;
        qelMath::SetRandomSeed(seed);
        const std::vector<int32> expected = ShuffledBag(-1);
        qelMath::SetRandomSeed(seed);
        EXPECT_EQ(m_mode.PickNextMonkey(), expected.back()) << seed;
        EXPECT_EQ(Bag(), expected) << "the candidate stays in the bag; seed " << seed;
        // The first pick returned the last id without taking it out. Each further pick removes the
        // last id and returns the one before it, so 15 picks give expected[14] down to expected[0]
        // and one id remains.
        for (int32 i = 14; i >= 0; i--) EXPECT_EQ(m_mode.PickNextMonkey(), expected[i]) << seed;
        EXPECT_EQ(Bag().size(), 1u);
        // Continues from where the generator stands after one shuffle, which is where the mode's
        // refill will start. Computing this moves the generator on, so it is seeded again and a
        // throwaway shuffle brings it back to the same point.
        const std::vector<int32> next = ShuffledBag(-1);
        qelMath::SetRandomSeed(seed);
        ShuffledBag(-1);
        // This pick takes out the last remaining id and fills the bag again within the same call.
        EXPECT_EQ(m_mode.PickNextMonkey(), next.back()) << "the last draw refills; seed " << seed;
    }
}

TEST_F(FragTagTest, AFreshBagNeverEndsWithTheCurrentMonkey) {
    int32 swapped = 0;
    for (uint32 seed = 1; seed <= 400; seed++) {
        // Over 400 seeds each id from 0 to 15 is the monkey 25 times.
        const int32 monkey = static_cast<int32>(seed % 16);
        qelMath::SetRandomSeed(seed);
        std::vector<int32> plain;
        for (int32 id = 0; id < 16; id++) plain.push_back(id);
        for (int32 n = 15; n >= 1; n--) std::swap(plain[n], plain[qelMath::RandMax(n + 1)]);
        // Counts the seeds whose plain shuffle would have ended with the monkey. Without at least
        // one of them the checks below could pass and never touch the swap.
        swapped += plain.back() == monkey;

        qelGameModeFragTag::s_monkeyBag.Empty();
        m_mode.m_monkey = monkey;
        qelMath::SetRandomSeed(seed);
        const std::vector<int32> expected = ShuffledBag(monkey);
        qelMath::SetRandomSeed(seed);
        const int32 drawn = m_mode.PickNextMonkey();
        EXPECT_NE(drawn, monkey) << seed;
        EXPECT_EQ(drawn, expected.back()) << seed;
    }
    EXPECT_GT(swapped, 0) << "the seeds reach the swap";
}

// ---------------------------------------------------------------------------
// Choosing the monkey

TEST_F(FragTagTest, ALonePlayerBecomesTheMonkeyWithinTwoTicksFromAnyBag) {
    for (uint32 seed = 1; seed <= 40; seed++) {
        qelMath::SetRandomSeed(seed);
        qelGameModeFragTag::s_monkeyBag.Empty();
        // Leaves the bag at a different fill for each seed: no draw keeps it empty, one draw fills
        // it to 16 ids, and 15 draws leave 2.
        for (int32 i = 0; i < static_cast<int32>(seed % 16); i++) m_mode.PickNextMonkey();
        m_mode.m_monkey = -1;
        Forget();
        Join(5);
        m_mode.Tick();
        // One tick makes at most 17 draws. When they run across a refill, id 5 may already be gone
        // from the old bag and still lie deep in the new one, so the draws of the next tick have
        // to reach it.
        if (m_mode.m_monkey != 5) m_mode.Tick();
        ASSERT_EQ(m_mode.m_monkey, 5) << seed;
        EXPECT_EQ(Texts().back(), "P5 has become the monkey") << seed;
        EXPECT_EQ(m_hud.messages.back().second, 120);
        EXPECT_NE(Player(5).Puppet()->PlayerFlags & MONKEY_FLAGS, 0u) << "respawned as the monkey";
        EXPECT_EQ(Player(5).Puppet()->vScale.x, 2.0f) << "the first reserved skin";
        const std::vector<uint8> types = Types();
        ASSERT_GE(types.size(), 3u);
        // Only the last three commands are compared; whatever was sent before the monkey was found
        // does not matter here.
        const std::vector<uint8> tail(types.end() - 3, types.end());
        EXPECT_EQ(tail, (std::vector<uint8>{NETCMD_FRAGTAGMONKEY, NETCMD_HUDMESSAGE, NETCMD_RESPAWNPLAYER})) << seed;
        m_mode.PreNewMap();
    }
}

TEST_F(FragTagTest, WithNobodyPlayingSeventeenDrawsGiveUp) {
    // A known bag: 15 draws take it down to its first id, the 16th refills
    // it and the 17th takes one of the 16 away.
    for (uint8 id = 0; id < 16; id++) qelGameModeFragTag::s_monkeyBag.Push(id);
    // The current monkey is no longer playing, so the tick has to search for another one instead
    // of keeping it.
    Player(3).m_state = PLAYER_OUTOFPLAY;
    m_mode.m_monkey = 3;
    m_mode.Tick();
    EXPECT_EQ(m_mode.m_monkey, -1);
    EXPECT_EQ(Bag().size(), 15u);
    ASSERT_EQ(Types(), std::vector<uint8>{NETCMD_FRAGTAGMONKEY});
    EXPECT_EQ(m_net.Bytes(0), Int32Bytes(-1));
    EXPECT_TRUE(m_hud.messages.empty());
}

TEST_F(FragTagTest, APlayingMonkeyIsKeptAndNothingIsDrawnInTheIntermission) {
    Join(2);
    m_mode.m_monkey = 2;
    m_mode.Tick();
    // An empty bag proves that nothing was drawn, since the first draw would have filled it with
    // sixteen ids.
    EXPECT_TRUE(Bag().empty());
    m_mode.m_monkey = -1;
    m_mode.BeginIntermission(10.0f);
    m_mode.Tick();
    EXPECT_EQ(m_mode.m_monkey, -1);
    EXPECT_TRUE(Bag().empty());
}

// ---------------------------------------------------------------------------
// Scores

TEST_F(FragTagTest, OnlyTaggingTheMonkeyScores) {
    // Player 2 is the monkey in every case. Each death counts for its victim, but a frag and a
    // message come only when somebody else kills the monkey.
    const struct {
        const char* name;
        int32 victim, killer;
        int32 killerFrags, victimFrags, victimDeaths;
        std::vector<std::string> texts;
        std::vector<uint8> types;
    } cases[] = {
        {"the monkey killed", 2, 1, 1, 0, 1, {"P1 tagged P2"}, {NETCMD_HUDMESSAGE, NETCMD_OBITUARY}},
        {"another player killed", 3, 1, 0, 0, 1, {}, {NETCMD_OBITUARY}},
        {"the monkey's suicide", 2, 2, 0, 0, 1, {}, {NETCMD_OBITUARY}},
        {"another's suicide", 3, 3, 0, 0, 1, {}, {NETCMD_OBITUARY}},
    };
    for (const auto& c : cases) {
        for (int32 id : {1, 2, 3}) Join(id);
        // Columns 0 and 1 hold frags and deaths. The cases share one mode object, so the counts of
        // the case before have to go.
        for (auto& row : m_mode.m_scores) row[0] = row[1] = 0;
        m_mode.m_monkey = 2;
        Forget();
        Kill(c.victim, c.killer);
        // In a suicide both ids name the same row, which the victim's checks below already cover.
        if (c.killer != c.victim) {
            EXPECT_EQ(m_mode.m_scores[c.killer][0], c.killerFrags) << c.name;
        }
        EXPECT_EQ(m_mode.m_scores[c.victim][0], c.victimFrags) << c.name;
        EXPECT_EQ(m_mode.m_scores[c.victim][1], c.victimDeaths) << c.name;
        EXPECT_EQ(Texts(), c.texts) << c.name;
        for (const auto& message : m_hud.messages) EXPECT_EQ(message.second, 120) << c.name;
        EXPECT_EQ(Types(), c.types) << c.name;
        EXPECT_EQ(m_hud.obituaries.size(), 1u) << c.name;
    }
}

TEST_F(FragTagTest, AReturnScoresFiveAndEndsTheMatchAtTheLimitWithoutReturning) {
    // A return adds 5 frags: 3 + 5 = 8 stays below 20, while 5 + 5 = 10 meets the limit of 10. A
    // limit of 0 never ends the match.
    const struct {
        const char* name;
        int32 fragLimit;
        int32 frags;
        std::vector<std::string> texts;
        int32 monkeyAfter;
    } cases[] = {
        {"below the limit", 20, 3, {"P4 returned to normal"}, -1},
        {"no limit", 0, 3, {"P4 returned to normal"}, -1},
        {"reaching the limit", 10, 5, {"P4 claims victory"}, 4},
    };
    for (const auto& c : cases) {
        m_mode.PreNewMap();
        Join(4);
        m_mode.m_fragLimit = c.fragLimit;
        m_mode.m_scores[4][0] = c.frags;
        m_mode.m_monkey = 4;
        Forget();
        m_mode.ReturnToNormal();
        EXPECT_EQ(m_mode.m_scores[4][0], c.frags + 5) << c.name;
        EXPECT_EQ(Texts(), c.texts) << c.name;
        // A return that wins the match stops there, so the player is still the monkey during the
        // intermission.
        EXPECT_EQ(m_mode.m_monkey, c.monkeyAfter) << c.name;
        if (c.monkeyAfter == -1) {
            // The monkey is cleared before the respawn, so the player comes back without the
            // monkey flags.
            EXPECT_EQ(Types(), (std::vector<uint8>{NETCMD_HUDMESSAGE, NETCMD_FRAGTAGMONKEY, NETCMD_RESPAWNPLAYER}))
                << c.name;
            EXPECT_EQ(m_net.Bytes(1), Int32Bytes(-1)) << c.name;
            EXPECT_EQ(Player(4).Puppet()->PlayerFlags & MONKEY_FLAGS, 0u) << "a normal player again; " << c.name;
        } else {
            EXPECT_TRUE(m_mode.m_bIntermission) << c.name;
        }
    }
}

TEST_F(FragTagTest, AReturnWithoutAMonkeyOrOnAClientScoresNothing) {
    Join(4);
    m_mode.m_monkey = -1;
    m_mode.ReturnToNormal();
    // The role changes only after the first call: that one covers a host without a monkey, the
    // next one a client that has a valid monkey.
    m_net.SetRole(NETROLE_CLIENT);
    m_mode.m_monkey = 4;
    m_mode.ReturnToNormal();
    for (const auto& row : m_mode.m_scores) EXPECT_EQ(row[0], 0);
    EXPECT_TRUE(m_hud.messages.empty());
    EXPECT_EQ(m_mode.m_monkey, 4) << "a client waits for the host's word";
}

TEST_F(FragTagTest, AJoiningPlayerLearnsTheMonkeyAndOutsideIdsAreRefused) {
    Join(6);
    m_mode.m_monkey = 6;
    Player(1).m_netNode = 1;
    m_mode.PlayerJoined(1);
    ASSERT_FALSE(m_net.commands.empty());
    EXPECT_EQ(m_net.commands.back().type, NETCMD_FRAGTAGMONKEY);
    EXPECT_EQ(m_net.commands.back().data, Int32Bytes(6));

    // Valid values are -1 for nobody and 0 to 15 for players; 16 and -2 are the first values
    // outside on either side. The monkey stays at 6, which shows that the value was refused and
    // not clamped.
    for (int32 id : {16, -2, 1000}) {
        m_mode.SetMonkey(id);
        EXPECT_EQ(m_mode.m_monkey, 6) << id;
    }
    m_mode.SetMonkey(-1);
    EXPECT_EQ(m_mode.m_monkey, -1);
}

// ---------------------------------------------------------------------------
// The monkey skin

TEST_F(FragTagTest, TheMonkeyWearsTheFirstReservedSkinAndGetsItsOwnBack) {
    m_mode.PreNewMap();
    EXPECT_EQ(m_mode.m_monkeySkin, "Ape");
    // Plain has scale 1 and Ape scale 2, so the scale shows the skin being worn, while m_skinName
    // has to stay the same through both respawns.
    Player(2).m_skinName = "Plain";
    qelPuppet* puppet = Join(2);
    m_mode.m_monkey = 2;
    m_mode.RespawnPlayer(2, -1);
    EXPECT_EQ(puppet->vScale.x, 2.0f) << "reserved skins allowed for the monkey";
    EXPECT_EQ(puppet->PlayerFlags & MONKEY_FLAGS, MONKEY_FLAGS);
    EXPECT_EQ(Player(2).m_skinName, "Plain") << "the player's own choice is kept";

    // Has to change before the respawn, which decides on skin and flags by whether the id is the
    // current monkey.
    m_mode.m_monkey = -1;
    m_mode.RespawnPlayer(2, -1);
    EXPECT_EQ(puppet->PlayerFlags & MONKEY_FLAGS, 0u);
    EXPECT_EQ(puppet->vScale.x, 1.0f);
    EXPECT_EQ(Player(2).m_skinName, "Plain");
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.Warnings().front();
}

using FragTagDeathTest = MatchFixture<qelGameModeFragTag>;

// Uses the bare fixture, because the constructor of FragTagTest loads reserved skins and already
// calls PreNewMap.
TEST_F(FragTagDeathTest, WithoutAReservedSkinANewMapIsAFatalError) {
    TempDir dir;
    // One class has the key with 0 and the other lacks it; neither counts as reserved.
    const std::string skins = dir.Write("plain.txt", "Plain { pleasedontpickthisone 0 }\nOther { mesh \"b\" }\n");
    m_game->m_skinDefs.LoadFile(skins.c_str(), true);
    // EXPECT_DEATH matches what the dying process writes to stderr, so the error text has to be
    // printed there.
    PrintingErrors errors;
    EXPECT_DEATH(m_mode.PreNewMap(),
                 "qelGameModeFragTag::PreNewMap: Failed to find any skin class with the matching key "
                 "'pleasedontpickthisone'");
}

// ---------------------------------------------------------------------------
// Tag spots and the tag

TEST_F(FragTagTest, TagSpotsAreObjectGeneratorsElseTheStarts) {
    // Places an actor with a generator component. As the checks below show, type 0 makes the actor
    // a tag spot and type 1 does not.
    auto generator = [this](int32 type, const qelVec3& at) {
        qelActor* actor = Place(7, at);
        auto* component =
            static_cast<qelGeneratorComponent*>(actor->AddComponent(&qelGeneratorComponent::s_runtimeClass));
        component->generatorType = type;
        return actor;
    };
    qelActor* start = Place(MP_START, qelVec3(500.0f, 0.0f, 0.0f));
    qelActor* particles = generator(1, qelVec3(100.0f, 0.0f, 0.0f));
    m_mode.CollectTagSpots();
    ASSERT_EQ(m_mode.m_tagSpots.Length(), 1u) << "a particle generator is no spot";
    EXPECT_EQ(m_mode.m_tagSpots[0], start);
    EXPECT_TRUE(m_mode.m_bTagSpotsAreStarts);

    m_mode.PreNewMap();
    // A new map drops the mark that the spots are starts, so the next collection begins without
    // it.
    EXPECT_FALSE(m_mode.m_bTagSpotsAreStarts);
    qelActor* objects = generator(0, qelVec3(200.0f, 0.0f, 0.0f));
    qelActor* loose = qelObject::ConstructObject<qelActor>();  // no region: never a spot
    static_cast<qelGeneratorComponent*>(loose->AddComponent(&qelGeneratorComponent::s_runtimeClass))->generatorType = 0;
    m_mode.CollectTagSpots();
    ASSERT_EQ(m_mode.m_tagSpots.Length(), 1u);
    EXPECT_EQ(m_mode.m_tagSpots[0], objects);
    EXPECT_FALSE(m_mode.m_bTagSpotsAreStarts);
    (void)particles;
}

TEST_F(FragTagTest, TheTagGoesWhereTheNearestPlayerIsFarthest) {
    // The starts at 0 and 3000 each have a living player 100 units away. The start at 1000 is 900
    // from player 2 and 1900 from player 1, so its nearest player is the farthest. If the dead
    // player 3 counted, its distance there would be 0 and the start would lose.
    for (float x : {0.0f, 1000.0f, 3000.0f}) Place(MP_START, qelVec3(x, 0.0f, 0.0f));
    Join(1, qelVec3(2900.0f, 0.0f, 0.0f));
    Join(2, qelVec3(100.0f, 0.0f, 0.0f));
    qelPuppet* dead = Join(3, qelVec3(1000.0f, 0.0f, 0.0f));
    dead->Health = 0.0f;  // the dead do not count
    qelActor* spot = m_mode.ChooseTagSpot();
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->vOrigin.x, 1000.0f);
}

TEST_F(FragTagTest, TheTagSpawnsAtTheSpotAndReplacesTheOldOne) {
    HandingFactory factory;
    Place(MP_START, qelVec3(64.0f, 32.0f, 8.0f));
    auto* first = new CountedTag;
    factory.next = first;
    m_mode.RespawnTag();
    EXPECT_EQ(factory.spawned, std::vector<int32>{1723});
    EXPECT_TRUE(factory.withComponents);
    EXPECT_EQ(m_mode.m_tagObject.Get(), first);
    // Read while both the mode and the network pool hold the tag, so that replacing it can be
    // checked as a drop of exactly two.
    const int32 held = first->refCount;
    EXPECT_NE(first->m_pMovementComponent, nullptr) << "it falls to the ground";
    ASSERT_EQ(Types(), std::vector<uint8>{NETCMD_SPAWNPICKUP});
    const std::vector<uint8> bytes = m_net.Bytes(0);
    // Skips the first two bytes and compares the next four with the type id.
    EXPECT_EQ(std::vector<uint8>(bytes.begin() + 2, bytes.begin() + 6), Int32Bytes(1723)) << "after the NETID";

    auto* second = new CountedTag;
    factory.next = second;
    m_mode.RespawnTag();
    EXPECT_EQ(first->removes, 1);
    EXPECT_EQ(first->refCount, held - 2) << "released by the mode and the network pool";
    EXPECT_EQ(m_mode.m_tagObject.Get(), second);

    second->Remove();  // the level took it
    // Read after the level's removal, so the one reference that goes next is the mode's own.
    const int32 left = second->refCount;
    // With nothing to hand out the spawn fails. The old tag must still be let go, the handle left
    // empty and a warning written.
    factory.next = nullptr;
    m_mode.RespawnTag();
    EXPECT_EQ(second->removes, 1) << "removed once, by the level";
    EXPECT_EQ(second->refCount, left - 1) << "released by the mode";
    EXPECT_FALSE(m_mode.m_tagObject);
    EXPECT_EQ(m_system.Warnings().back(), "qelGameModeFragTag::RespawnTag: Unknown object type ID: (1723)\n");
}

TEST_F(FragTagTest, AClientNeverSpawnsATag) {
    HandingFactory factory;
    Place(MP_START, qelVec3(0.0f, 0.0f, 0.0f));
    // A start and an actor are both ready, so the empty spawn list comes from the client role and
    // not from a lack of something to spawn.
    factory.next = qelObject::ConstructObject<qelActor>();
    m_net.SetRole(NETROLE_CLIENT);
    m_mode.RespawnTag();
    EXPECT_TRUE(factory.spawned.empty());
}

}  // namespace fragTagTest
