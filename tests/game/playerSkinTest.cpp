// Skins from a test package: the fall-back to "Sorvan" with its cvar, the
// puppet's scale, speed and size, the voice sets, and a skin that locks the
// player to one weapon.

#include "core/cvar.h"
#include "game/playerTestSupport.h"

using namespace playertest;

namespace playerSkinTest {

// Each skin serves one case: "Small" has no scale, "Secret" carries the key that gets it refused
// unless the caller allows it, and "Locked" names weapon 1 as the only one to keep.
const char* const SKINS =
    "Sorvan { scale \"1 1 1\" }\n"
    "Small { speedScalar 1.5 radius 20 height 80 voiceDefs \"quiet\" }\n"
    "Secret { scale \"2 2 2\" pleasedontpickthisone 1 }\n"
    "Locked { scale \"1 1 1\" lockweapon 1 }\n";

const char* const VOICES = "quiet { jump 500 }\nclimber { climb 600 pain 601 }\n";

// The gun is the one weapon not owned at the start, so the locking skin has to give it as well as
// take the other two away.
const char* const WEAPONS =
    "hands 0 { actor 3000 owned 1 defaultWeapon 1 }\n"
    "gun 1 { actor 3001 ammo \"shells\" initialAmmoAmount 6 }\n"
    "rifle 2 { actor 3001 owned 1 }\n";

class PlayerSkinTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // SetupSkin can write this cvar, so its value is kept as a string and put back in
        // TearDown.
        m_savedSkin = Player_SkinCvar(0)->GetValue();
        LoadDefinitions({{"defs/skinInfo.txt", SKINS},
                         {"defs/skinVoiceInfo.txt", VOICES},
                         {"defs/weaponInfo.txt", WEAPONS},
                         {"defs/ammoInfo.txt", "shells { max 50 }\n"},
                         {"defs/actors/weapons.txt", WEAPON_ACTORS}});
        m_puppet = GivePuppet();
        // This ties player 0 to local slot 0, which is why the fall-back shows up in that slot's
        // cvar.
        Game().SetLocalPlayer(0, 0);
    }
    void TearDown() override {
        Player_SkinCvar(0)->Set(m_savedSkin.c_str());
        PlayerTest::TearDown();
    }

    qelPuppet* m_puppet = nullptr;
    std::string m_savedSkin;
};

TEST_F(PlayerSkinTest, AnUnknownOrRefusedSkinFallsBackToSorvan) {
    struct row_t {
        const char* skin;
        bool allow;
        const char* warning;
    };
    const row_t rows[] = {
        {"Nobody", true, "qelPlayer::SetupSkin: Nobody is not a skin\n"},
        {"Secret", false, "qelPlayer::SetupSkin: Secret is not allowed\n"},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.skin);
        m_messages.messages.clear();
        // The cvar and the scale start at values that the fall-back has to replace, so neither
        // check can pass on what was there before.
        Player_SkinCvar(0)->Set("Small");
        m_puppet->vScale = qelVec3(5, 5, 5);
        Player().SetupSkin(row.skin, row.allow);
        EXPECT_EQ(m_messages.Warnings(), std::vector<std::string>{row.warning});
        EXPECT_STREQ(Player().m_skinName.c_str(), "Sorvan");
        EXPECT_STREQ(Player_SkinCvar(0)->GetValue(), "Sorvan") << "local slot 0's cvar";
        EXPECT_EQ(m_puppet->vScale, qelVec3(1, 1, 1)) << "Sorvan's skin applied";
    }
    Player().SetupSkin("Secret", true);
    EXPECT_STREQ(Player().m_skinName.c_str(), "Secret") << "allowed when asked";
    EXPECT_EQ(m_puppet->vScale, qelVec3(2, 2, 2));
}

TEST_F(PlayerSkinTest, TheSkinSetsScaleSpeedSizeAndVoices) {
    Player().SetupSkin("Small", false);
    EXPECT_EQ(m_puppet->vScale, qelVec3(0, 0, 0)) << "no scale key";
    EXPECT_EQ(m_puppet->speedScale, 1.5f);
    const auto* world = static_cast<const qelWorldComponent*>(m_puppet->m_pWorldComponent);
    EXPECT_EQ(world->radius, 20.0f);
    EXPECT_EQ(world->height, 80.0f);
    EXPECT_EQ(world->baseHeight, 80.0f);
    const playerVoice_t& voice = Player().m_voice;
    // "quiet" only has a jump sound. The missing climb keeps its number, while the missing pain
    // and death become -1.
    EXPECT_EQ(voice.sounds[playerVoice_t::CLIMB], 15031) << "kept when the set lacks it";
    EXPECT_EQ(voice.sounds[playerVoice_t::JUMP], 500);
    EXPECT_EQ(voice.sounds[playerVoice_t::PAIN], -1) << "silent when the set lacks it";
    EXPECT_EQ(voice.sounds[playerVoice_t::DEATH], -1);
    EXPECT_TRUE(m_messages.Warnings().empty()) << m_messages.All();
}

TEST_F(PlayerSkinTest, ALockingSkinKeepsOneWeapon) {
    Player().BuildWeaponList();
    Player().SpawnWeapons();
    // Lowered from the initial 6 so that the refill can be seen.
    Player().m_weapons[1].pAmmo->amount = 1;
    // With the flags at 0 the checks can compare the whole value: the lock flag alone after
    // "Locked", and nothing once a skin without a lock replaces it.
    m_puppet->PlayerFlags = 0;
    Player().SetupSkin("Locked", false);
    EXPECT_EQ(Player().m_currentWeapon, 1);
    EXPECT_EQ(Player().GetAmmo(1), 6) << "refilled";
    EXPECT_FALSE(Player().HasWeapon(0));
    EXPECT_FALSE(Player().HasWeapon(2));
    EXPECT_EQ(Player().WeaponActor()->state, WEAPONSTATE_RAISING);
    EXPECT_EQ(m_puppet->PlayerFlags, static_cast<uint32>(PF_WEAPONLOCKED));
    Player().SetupSkin("Sorvan", false);
    EXPECT_EQ(m_puppet->PlayerFlags, 0u);
}

TEST_F(PlayerSkinTest, WithoutAPuppetItOnlyWarns) {
    // The warning names the player by m_id, so it is set by hand. No puppet is attached to this
    // record, and the requested "Small" must not end up as its skin.
    Player(4).m_id = 4;
    Player(4).SetupSkin("Small", true);
    EXPECT_EQ(m_messages.Warnings(),
              std::vector<std::string>{"qelPlayer::SetupSkin: player 4 called at a weird time (no actor)\n"});
    EXPECT_STREQ(Player(4).m_skinName.c_str(), "Sorvan");
}

}  // namespace playerSkinTest
