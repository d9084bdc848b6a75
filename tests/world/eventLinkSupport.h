#pragma once
// Event links on the tile level: link owners are plain actors whose link
// takes its properties from a dictionary as a placed actor's would; the
// receivers log each message they get; the HUD, the cinema player, the
// actors' sounds and the voices are recorded into one log. The floor tile's
// region set carries tag 5; the current map has an entry whose file holds
// eight placed actors, so that owners with a level index can be marked.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "framework/dict.h"
#include "game/components/eventLinkComponent.h"
#include "support/actorSoundLog.h"
#include "support/gameRecorders.h"
#include "support/playRecorders.h"
#include "support/scopedCvar.h"
#include "support/writtenMaps.h"
#include "world/worldComponentSupport.h"

namespace linktest {

using recorders::Log;
using keys_t = std::vector<std::pair<std::string, std::string>>;

// Logs every message an actor receives: "12 got 7/0 from 3" (the
// instigator's TID, or "none").
class MessageLog {
public:
    explicit MessageLog(Log& log) : m_log(log) {}
    void Listen(qelActor& actor) {
        m_listeners.push_back(std::make_unique<Listener>(Listener{{}, &actor, &m_log}));
        actor.m_events.Add(qelMakeDelegate("OnTrigger", m_listeners.back().get(), &Listener::OnTrigger));
    }

private:
    struct Listener : public qelBindable {
        void OnTrigger(void* instigator) {
            const auto* from = static_cast<qelActor*>(instigator);
            log->push_back(std::to_string(actor->TID) + " got " + std::to_string(actor->TriggerMessageID) + "/" +
                           std::to_string(actor->TriggerData) + " from " +
                           (from ? std::to_string(from->TID) : std::string("none")));
        }
        qelActor* actor;
        Log* log;
    };

    Log& m_log;
    std::vector<std::unique_ptr<Listener>> m_listeners;
};

class EventLinkTest : public worldtest::TileLevel {
protected:
    static constexpr int32 MAP_ID = 30;
    static constexpr int32 TAG = 5;
    static constexpr const char* CURRENT_MAP = "levels/current.map";

    void SetUp() override {
        TileLevel::SetUp();
        g_pSaveManager->ClearMarks();
        WriteMap(CURRENT_MAP, WrittenMaps::MapWith(8, 1));
        AddMapEntry(CURRENT_MAP, MAP_ID);
        m_game->m_currentMapID = MAP_ID;
        Region(Lower(worldtest::T_FLOOR))->m_pRegionSet->tagID = TAG;
        m_levelSystem.Forget();
        m_levelSystem.developerLines.clear();
    }
    void TearDown() override {
        g_pSaveManager->ClearMarks();
        m_game->m_hubInfoList.Resize(0);
        m_game->m_cheatFlags = 0;
        TileLevel::TearDown();
    }

    void AddMapEntry(const char* file, uint16 id) {
        mapInfo_t* entry = m_game->m_hubInfoList.PushNew()->maps.PushNew();
        entry->levelFile = file;
        entry->id = id;
    }

    // A plain actor (no world component) with a link of those properties.
    qelEventLinkComponent* Link(const keys_t& keys, int32 tid = -1, int32 actorID = -1) {
        auto* owner = qelObject::ConstructObject<qelActor>();
        owner->TID = tid;
        owner->actorID = actorID;
        owner->vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
        owner->Spawn();
        qelDict dict;
        for (const auto& [key, value] : keys) dict.Set(key.c_str(), value.c_str());
        auto* link = static_cast<qelEventLinkComponent*>(owner->AddComponent(&qelEventLinkComponent::s_runtimeClass));
        link->LoadProperties(&dict);
        return link;
    }
    // A plain actor with that TID whose messages the log records.
    qelActor* Receiver(int32 tid, const qelVec3& origin = qelVec3(0.0f, 0.0f, 0.0f)) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->TID = tid;
        actor->vOrigin = origin;
        actor->Spawn();
        m_messages.Listen(*actor);
        return actor;
    }
    // Player 0's puppet (TID 1), standing on the slope tile (no tag).
    qelPuppet* Puppet() {
        auto* puppet = Place<qelPuppet>(worldtest::InLower(worldtest::T_SLOPE, 0.0f), Lower(worldtest::T_SLOPE));
        puppet->TID = 1;
        Player().AttachPuppet(puppet, 0);
        return puppet;
    }
    // The level's start: every actor's components spawn and bind.
    // The record of player 0, which the game lets go of when it empties its list.
    qelPlayer& Player() { return *m_game->GetPlayer(0); }
    static void Begin() {
        qActorIterator actors;
        while (qelActor* actor = actors.GetNext()) actor->SpawnComponents();
    }
    static void Enter(qelPuppet* puppet) { WorldOf(*puppet)->SetRegionIndex(Lower(worldtest::T_FLOOR), true); }
    static void Leave(qelPuppet* puppet) { WorldOf(*puppet)->SetRegionIndex(Lower(worldtest::T_SLOPE), true); }
    static void Ticks(qelEventLinkComponent* link, int32 count) {
        for (int32 i = 0; i < count; i++) link->GetOwner()->Tick();
    }
    static std::string Hex(uint32 flags) { return std::to_string(static_cast<int32>(flags)); }
    bool Developer(const std::string& line) const {
        for (const std::string& printed : m_levelSystem.developerLines) {
            if (printed == line) return true;
        }
        return false;
    }

    ScopedCvar m_developer{developer, "1"};
    Log m_log;
    recorders::HudRecorder m_hud{m_log};
    recorders::CinemaRecorder m_cinema{m_log};
    recorders::ActorSoundLog m_sounds;
    MessageLog m_messages{m_log};
};

}  // namespace linktest
