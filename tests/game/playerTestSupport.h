#pragma once
// Player records for the player tests: a stand-in game installed for the
// test, weapons armed by hand (actors, ammo records and types the test
// makes) or from a test package of weapon, ammo and actor definitions read
// as the game's Init and Start read them, puppets with a world component,
// and a network and a game mode that record what the record asks of them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameDefs.h"
#include "game/gameTestSupport.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "support/sessionInRole.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"
#include "text/textTestUtil.h"

namespace playertest {

// The game mode's calls, in order ("in 3", "out 0", "warp 0", "dead 0").
class RecordingMode : public qelGameModeSP {
public:
    void SetPlayerInPlay(int32 id) override { calls.push_back("in " + std::to_string(id)); }
    void SetPlayerOutOfPlay(int32 id) override { calls.push_back("out " + std::to_string(id)); }
    void PlayerEnteredLevelWarp(int32 id, qelRegion*) override { calls.push_back("warp " + std::to_string(id)); }
    void CheckDeadPlayer(int32 id) override { calls.push_back("dead " + std::to_string(id)); }
    std::vector<std::string> calls;
};


class PlayerTest : public GameObjectListTest {
protected:
    void SetUp() override {
        GameObjectListTest::SetUp();
        m_mode = new RecordingMode;
        m_mode->Init();
        Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(m_mode);
    }

    void TearDown() override {
        for (qelPlayer& player : Game().m_players) {
            player.m_puppet.Release();
            player.ReleaseWeaponActors();
            player.m_weapons.Empty();
            player.m_ammo.Empty();
        }
        Game().m_pGameModeObject = qelSharedPtr<qelGameMode>();
        if (m_package) {
            for (qelPlayer& player : gameLocal.m_players) player.m_ammo.Empty();
            g_ammoInfoList.Clear();
            m_package.reset();
        }
        GameObjectListTest::TearDown();
    }

    StandInGame& Game() { return m_game.Game(); }
    qelPlayer& Player(int32 id = 0) { return Game().m_players[id]; }

    // A puppet with a world and a movement component (and no region),
    // attached to the player.
    qelPuppet* GivePuppet(int32 id = 0) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        puppet->Health = 100.0f;
        Player(id).AttachPuppet(puppet, id);
        return puppet;
    }

    // One weapon entry armed by hand: an actor with the priority and flags,
    // owned, with the ammo records (of the player's table) given.
    qelPlayerWeapon* Arm(int32 index, int32 priority = 0x7fffffff, bool owned = true,
                         uint32 flags = WEAPON_ALLOWLAND, playerAmmo_t* ammo = nullptr, playerAmmo_t* alt = nullptr,
                         int32 id = 0) {
        qelPlayer& player = Player(id);
        while (player.WeaponCount() <= index) player.m_weapons.PushNew();
        auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        weapon->Spawn();
        weapon->m_weaponID = index;
        weapon->m_pOwner = &player;
        weapon->priority = priority;
        weapon->m_weaponFlags = flags;
        playerWeaponEntry_t& entry = player.m_weapons[static_cast<uint32>(index)];
        entry.actor.Assign(weapon);
        entry.owned = owned;
        entry.pAmmo = ammo;
        entry.pAltAmmo = alt;
        return weapon;
    }

    // Empties the player's weapon list (the actors stay listed until the
    // test ends).
    void ReleaseWeapons(int32 id = 0) {
        Player(id).ReleaseWeaponActors();
        Player(id).m_weapons.Empty();
        Player(id).m_pendingWeapon = -1;
        Player(id).m_previousWeapon = -1;
    }

    // The player's ammo table: one record per type, in order, sized once so
    // that the entries may point into it.
    void GiveAmmoTable(std::initializer_list<const ammoInfo_t*> types, int32 id = 0) {
        qelPlayer& player = Player(id);
        player.m_ammo.Empty();
        for (const ammoInfo_t* type : types) player.m_ammo.Push({0, 0.0f, type});
    }

    // Reads the package's definitions into the stand-in game as Init and
    // Start do: the ammo types (the global list, built by the real game
    // object) with every player's table, then the weapon tables.
    void LoadDefinitions(const MountedPackage::FileList& files) {
        m_package = std::make_unique<MountedPackage>(files);
        g_pActorFactory->LoadDefinitions();
        Game().ParseDefinitionFiles();
        gameLocal.ParseDefinitionFiles();
        gameLocal.InitAmmoInfo();
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).m_ammo = gameLocal.m_players[id].m_ammo;
        qelPlayerWeapon::InitWeapons();
    }

    RecordingSystem m_messages;
    ScopedGame<> m_game;
    RecordingMode* m_mode = nullptr;
    std::unique_ptr<MountedPackage> m_package;
};

// The weapon actor types of the test packages.
inline const char* const WEAPON_ACTORS =
    "Hands 3000 { className \"qelPlayerWeapon\" }\n"
    "Gun 3001 { className \"qelPlayerWeapon\" }\n"
    "Crate 3002 { className \"qelActor\" }\n";

}  // namespace playertest
