#pragma once
// The player's puppet on the tile level, attached to the game's player 0 in
// local slot 0, with stand-ins that record what damage and death ask of the
// HUD, the game mode, the cinema player and the network.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/dict.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/movementComponent.h"
#include "game/gameModes/gameMode.h"
#include "support/hudStandIn.h"
#include "game/player/player.h"
#include "support/sessionInRole.h"
#include "support/actorSoundLog.h"
#include "support/idleCinemaPlayer.h"
#include "world/worldComponentSupport.h"

namespace worldtest {

// The fades the HUD is asked for, as (r, g, b, alpha, fade in, hold, fade out).
class HurtLog : public HudStandIn {
public:
    HurtLog() : m_pSaved(std::exchange(g_pHud, this)) {}
    ~HurtLog() override { g_pHud = m_pSaved; }
    void Flash(qelPlayer* player, const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) override {
        fades.push_back({player->m_id, color.r, color.g, color.b, color.a, fadeIn, hold, fadeOut});
    }
    std::vector<std::vector<int32>> fades;

private:
    qelHud* m_pSaved;
};

class PathTrackCinema : public IdleCinemaPlayer {
public:
    PathTrackCinema() : m_pSaved(std::exchange(g_pCinemaPlayer, this)) {}
    ~PathTrackCinema() override { g_pCinemaPlayer = m_pSaved; }
    bool PathTrackPlaying() const override { return pathTrack; }
    bool pathTrack = false;

private:
    qelCinemaPlayer* m_pSaved;
};

// A single-player mode at a difficulty that keeps the deaths it is told of.
class KillLog : public qelGameModeSP {
public:
    void PlayerKilled(int32 playerID, const qelDamageInfo* damage) override {
        kills.push_back({playerID, damage});
    }
    std::vector<std::pair<int32, const qelDamageInfo*>> kills;
};

// The puppet's named events by name.
class PuppetEvents : public qelBindable {
public:
    void Listen(qelActor& actor) {
        actor.m_events.Add(qelMakeDelegate("OnDamage", this, &PuppetEvents::OnDamage));
        actor.m_events.Add(qelMakeDelegate("OnDeath", this, &PuppetEvents::OnDeath));
        actor.m_events.Add(qelMakeDelegate("OnRespawn", this, &PuppetEvents::OnRespawn));
        actor.m_events.Add(qelMakeDelegate("OnPreDamage", this, &PuppetEvents::OnPreDamage));
    }
    int32 Count(const std::string& name) const {
        int32 n = 0;
        for (const std::string& fired : names) n += fired == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> names;
    std::vector<qelDamageInfo> inflicted;

private:
    void OnDamage(void*) { names.push_back("OnDamage"); }
    void OnDeath(void*) { names.push_back("OnDeath"); }
    void OnRespawn() { names.push_back("OnRespawn"); }
    void OnPreDamage(void* info) { inflicted.push_back(*static_cast<qelDamageInfo*>(info)); }
};

class PuppetLevel : public TileLevel {
protected:
    void SetUp() override {
        TileLevel::SetUp();
        m_standing.Set("viewHeight", "51.2");
        for (int32 i = 0; i < 2 * T_COUNT; i++) Region(i)->m_pRegionSet->cameraMoveScalar = 1.0f;
        m_mode = new KillLog;
        m_mode->m_difficulty = 1;
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(m_mode);
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
    }
    void TearDown() override {
        PlayerPrediction_Clear();
        for (int32 id = 0; id < MAX_PLAYERS; id++) {
            m_game->GetPlayer(id)->m_puppet.Release();
            m_game->GetPlayer(id)->ReleaseWeaponActors();
            m_game->GetPlayer(id)->m_pView = nullptr;
        }
        TileLevel::TearDown();
    }

    qelPlayer& Player(int32 id = 0) { return *m_game->GetPlayer(id); }

    // A puppet standing in a tile's lower triangle, the puppet of that
    // player (none for -1).
    template <typename PuppetT = qelPuppet>
    PuppetT* Spawn(int32 tile, float z = 0.0f, int32 playerID = 0) {
        auto* puppet = new PuppetT;
        puppet->vOrigin = InLower(tile, z);
        puppet->Health = 100.0f;
        if (playerID >= 0) Player(playerID).AttachPuppet(puppet, playerID);
        puppet->Spawn();
        puppet->standingDef.Parse(m_standing);
        puppet->SetStandingPosture();
        WorldOf(*puppet)->SetRegionIndex(Lower(tile), false);
        puppet->SpawnComponents();
        return puppet;
    }
    static qelMovementComponent& Body(qelPuppet& puppet) {
        return *static_cast<qelMovementComponent*>(puppet.m_pMovementComponent);
    }
    static qelDamageInfo Hit(qelActor& target, float hits, uint32 flags, qelActor* source = nullptr) {
        qelDamageInfo info = {};
        info.inflictor = source ? source : &target;
        info.source = source ? source : &target;
        info.target = &target;
        info.hits = hits;
        info.flags = flags;
        info.boneID = -1;
        return info;
    }

    KillLog* m_mode = nullptr;
    qelDict m_standing;
    recorders::ActorSoundLog m_sounds;
};

}  // namespace worldtest
