#pragma once
// The recording doubles of the network modes' tests: a game that records
// the next match it is asked for, a HUD that records the texts shown to all
// local players and the obituaries, and an actor factory that hands out
// what the test gives it and records the requests.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/actors/actorFactory.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "network/mpGameSettings.h"
#include "network/netProtocol.h"
#include "support/hudStandIn.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

class MatchGame : public StandInGame {
public:
    void NewMultiplayerGame(bool randomMap) override { newGames.push_back(randomMap); }
    std::vector<bool> newGames;
};

class RecordingHud : public HudStandIn {
public:
    struct Obituary {
        std::string killer;
        std::string victim;
        int32 means;
        qelColor4b color;
    };
    RecordingHud() : m_saved(g_pHud) { g_pHud = this; }
    ~RecordingHud() override { g_pHud = m_saved; }
    void MessageToAll(const char* text, int32 ticks) override { messages.emplace_back(text, ticks); }
    void Notify(const qelStr& killer, const qelStr& victim, int32 means, const qelColor4b& color) override {
        obituaries.push_back({killer.c_str(), victim.c_str(), means, color});
    }
    std::vector<std::pair<std::string, int32>> messages;
    std::vector<Obituary> obituaries;

private:
    qelHud* m_saved;
};

// Spawns what the test hands it and records the requests.
class HandingFactory : public qelActorFactory {
public:
    HandingFactory() : m_saved(g_pActorFactory) { g_pActorFactory = this; }
    ~HandingFactory() override { g_pActorFactory = m_saved; }
    void LoadDefinitions() override {}
    qelActor* Spawn(int32 typeID, const qelVec3& origin, float, float, float, bool duringPlay, int16) override {
        spawned.push_back(typeID);
        withComponents = duringPlay;
        if (next) next->vOrigin = origin;
        return next;
    }
    void AddComponents(qelActor*, int32) override {}
    qelSharedPtr<qelActorDefinition> FindDefinition(int32) override { return {}; }
    void SpawnFromList(uint32, int32, const qelVec3&, float, float, float, int16) override {}

    qelActor* next = nullptr;
    std::vector<int32> spawned;
    bool withComponents = false;

private:
    qelActorFactory* m_saved;
};

// A network mode over the stand-in game with the program's session object
// as a host (its client on node 1), a recording system and HUD; players are
// named "P<id>" and start outside the game. Puppets stand in one region.
template <class ModeT>
class MatchFixture : public testing::Test {
protected:
    MatchFixture() {
        m_game->m_gameState = GS_LEVEL;
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        for (int32 id = 0; id < MAX_PLAYERS; id++) {
            Player(id).m_name = qelStr::Format("P%d", id);
            Player(id).m_state = PLAYER_FREE;
        }
        m_mode.Init();
        qelMPGameSettings settings;
        settings.nextMap = 1;
        settings.mapName = "levels/demo.map";
        g_pNetwork->SetCurrentSettings(settings);
    }
    ~MatchFixture() override {
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).AttachPuppet(nullptr, id);
        g_pNetwork->genericDeltas.Empty();
        m_game->RemoveAllGameObjects();
    }

    qelPlayer& Player(int32 id) { return *m_game->GetPlayer(id); }
    // A playing player with a living puppet in the test's region.
    qelPuppet* Join(int32 id, const qelVec3& at = qelVec3(0.0f, 0.0f, 0.0f)) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->m_pRegion = &m_region;
        puppet->vOrigin = at;
        puppet->Health = 100.0f;
        Player(id).AttachPuppet(puppet, id);
        Player(id).m_state = PLAYER_INLEVEL;
        return puppet;
    }
    // A placed actor of the type in the test's region.
    qelActor* Place(int32 type, const qelVec3& at) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->Type = type;
        actor->vOrigin = at;
        auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->m_pRegion = &m_region;
        return actor;
    }
    void Kill(int32 victim, int32 killer) {
        qelDamageInfo damage{};
        damage.source = Player(killer).Puppet();
        damage.extra = 3;
        m_mode.PlayerKilled(victim, &damage);
    }
    std::vector<uint8> Types() const {
        std::vector<uint8> types;
        for (const auto& command : m_net.commands) types.push_back(command.type);
        return types;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& [text, ticks] : m_hud.messages) texts.push_back(text);
        return texts;
    }
    void Forget() {
        m_net.commands.clear();
        m_hud.messages.clear();
        m_hud.obituaries.clear();
    }

    ScopedGame<MatchGame> m_game;
    SessionInRole m_net{NETROLE_HOST};
    RecordingSystem m_system;
    RecordingHud m_hud;
    qelRegion m_region;
    ModeT m_mode;
};

// A big-endian int32 as a message carries it.
inline std::vector<uint8> Int32Bytes(int32 value) {
    const auto v = static_cast<uint32>(value);
    return {static_cast<uint8>(v >> 24), static_cast<uint8>(v >> 16), static_cast<uint8>(v >> 8), static_cast<uint8>(v)};
}
