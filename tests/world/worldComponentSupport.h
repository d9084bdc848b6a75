#pragma once
// World components on a test level of region sets built by the map builder:
// one 200 x 200 tile per set, each tile its own pair of triangles (region
// 2i below the diagonal from (x, 0) to (x + 200, 200), region 2i + 1 above
// it), tiles 400 apart along x. Actors are plain actors (or puppets) with a
// world component; an event log records what the component fires.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "core/object.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/component.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "support/eventTrails.h"
#include "level/levelTestSupport.h"
#include "tools/map/mapBuilder.h"


namespace worldtest {

struct tile_t {
    const char* name;
    const char* record;  // the lines inside the region set's braces
    float nearZ;         // floor at x = tile start
    float farZ;          // floor at x = tile start + 200
    float ceiling;       // 0 for none
};

enum tileIndex_t : int32 {
    T_FLOOR,
    T_SLOPE,
    T_STEEP,
    T_CRAWL,
    T_CRAWL_ENTRANCE,
    T_DEEP,
    T_SHALLOW,
    T_TOO_SHALLOW,
    T_ANTIGRAVITY,
    T_DAMAGE,
    T_DAMAGE_NO_AI,
    T_DEATH_PIT,
    T_UPPER,  // stacked 200 over the first floor
    T_WALL,
    T_LOW_CEILING,
    T_COUNT
};

inline const tile_t TILES[T_COUNT] = {
    {"floor", "", 0, 0, 0},
    {"slope", "flag \"Slope Test\"", 0, 100, 0},
    {"steep", "flag \"Slope Test\"\nflag \"Climb\"", 0, 400, 0},
    {"crawl", "flag \"Crawl\"", 0, 0, 0},
    {"crawlentrance", "flag \"Enter Crawl\"", 0, 0, 0},
    {"deep", "flag \"Water\"\n\"Water Height\" 0", -128, -128, 0},
    {"shallow", "flag \"Water\"\nflag \"Shallow Water\"\n\"Water Height\" 0", -128, -128, 0},
    {"tooshallow", "flag \"Water\"\n\"Water Height\" 0", -20, -20, 0},
    {"antigravity", "flag \"Anti-Gravity\"", 0, 0, 0},
    {"damage", "flag \"Damage\"\n\"Arg 1\" 10\n\"Arg 2\" 40", 0, 0, 0},
    {"damagenoai", "flag \"Damage\"\nflag \"No Damage AI\"\n\"Arg 1\" 10\n\"Arg 2\" 40", 0, 0, 0},
    {"deathpit", "flag \"Death Pit\"", 0, 0, 0},
    {"upper", "", 200, 200, 0},
    {"wall", "flag \"Wall\"", 0, 0, 0},
    {"low", "flag \"Ceiling\"", 0, 0, 60},
};

constexpr float TILE_SIZE = 200.0f;
constexpr float TILE_SPACING = 400.0f;

inline float TileX(int32 tile) { return tile == T_UPPER ? 0.0f : TILE_SPACING * static_cast<float>(tile); }

// A point inside the lower triangle (region 2 x tile) and inside the upper one.
inline qelVec3 InLower(int32 tile, float z) { return qelVec3(TileX(tile) + 150.0f, 50.0f, z); }
inline qelVec3 InUpper(int32 tile, float z) { return qelVec3(TileX(tile) + 50.0f, 150.0f, z); }

inline std::string TileDescription() {
    std::string text;
    for (int32 i = 0; i < T_COUNT; i++) {
        const tile_t& tile = TILES[i];
        const float x = TileX(i);
        const std::string ceiling = tile.ceiling > 0.0f ? " ceiling " + std::to_string(tile.ceiling) : "";
        const std::string p = "t" + std::to_string(i) + "_";
        text += "point " + p + "0 " + std::to_string(x) + " 0 " + std::to_string(tile.nearZ) + ceiling + "\n";
        text += "point " + p + "1 " + std::to_string(x + TILE_SIZE) + " 0 " + std::to_string(tile.farZ) + ceiling + "\n";
        text += "point " + p + "2 " + std::to_string(x + TILE_SIZE) + " 200 " + std::to_string(tile.farZ) + ceiling + "\n";
        text += "point " + p + "3 " + std::to_string(x) + " 200 " + std::to_string(tile.nearZ) + ceiling + "\n";
        text += std::string("regionset ") + tile.name + " {\n" + tile.record + "\n}\n";
        text += std::string("rectangle ") + tile.name + " " + p + "0 " + p + "1 " + p + "2 " + p + "3\n";
    }
    return text;
}

// The named events of a component's own table, in firing order.
class EventLog : public qelBindable {
public:
    void Listen(qelDelegateMap& table) {
        table.Add(qelMakeDelegate("OnEnterRegion", this, &EventLog::OnEnterRegion));
        table.Add(qelMakeDelegate("OnExitRegion", this, &EventLog::OnExitRegion));
        table.Add(qelMakeDelegate("OnWaterEnter", this, &EventLog::OnWaterEnter));
        table.Add(qelMakeDelegate("OnWaterDive", this, &EventLog::OnWaterDive));
        table.Add(qelMakeDelegate("OnWaterExit", this, &EventLog::OnWaterExit));
    }
    // The owner's damage, by the tick counter the test keeps.
    void ListenForDamage(qelActor& owner) {
        owner.m_events.Add(qelMakeDelegate("OnPreDamage", this, &EventLog::OnPreDamage));
    }
    std::string Joined() const {
        std::string all;
        for (const std::string& name : names) all += (all.empty() ? "" : " ") + name;
        return all;
    }

    std::vector<std::string> names;
    std::vector<int32> damageTicks;
    std::vector<qelDamageInfo> damage;
    int32 tick = 0;

private:
    void OnEnterRegion(void*) { names.push_back("OnEnterRegion"); }
    void OnExitRegion(void*) { names.push_back("OnExitRegion"); }
    void OnWaterEnter() { names.push_back("OnWaterEnter"); }
    void OnWaterDive() { names.push_back("OnWaterDive"); }
    void OnWaterExit() { names.push_back("OnWaterExit"); }
    void OnPreDamage(void* info) {
        damageTicks.push_back(tick);
        damage.push_back(*static_cast<qelDamageInfo*>(info));
    }
};

inline std::vector<uint8> Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    const auto* bytes = static_cast<const uint8*>(data);
    return std::vector<uint8>(bytes, bytes + size);
}

// The game's objects as a save writes them.
inline qelBlockArchive SaveList() {
    qelBlockArchive save(qelBlockArchive::NEW);
    qelSaveManager::WriteGameObjects(save);
    return save;
}

// The save of one actor whose component's record is cut: one block
// eight bytes short (blocks are stored in whole eight-byte steps), or the
// last block missing.
inline qelBlockArchive CutSave(qelActor& actor, qelComponent& component, int32 cutBlock, bool dropLast) {
    qelBlockArchive fields(qelBlockArchive::NEW);
    component.Serialize(fields);
    qelBlockArchive record(qelBlockArchive::NEW);
    record.WriteString(component.GetClassName());
    record.Write(uint32{0});
    const int32 blocks = fields.GetBlockCount() - (dropLast ? 1 : 0);
    for (int32 block = 0; block < blocks; block++) {
        if (block == cutBlock) {
            int32 size = 0;
            const uint8* bytes = fields.GetBlock(block, &size);
            record.AddBlock(bytes, size - 8);
        } else {
            record.AddBlockFrom(fields, block);
        }
    }
    qelBlockArchive components(qelBlockArchive::NEW);
    components.AddArchive(record);
    // Written as a plain actor: its blocks end with the components.
    qelBlockArchive actorBlocks(qelBlockArchive::NEW);
    actor.qelActor::Serialize(actorBlocks);
    qelBlockArchive actorRecord(qelBlockArchive::NEW);
    actorRecord.WriteString("qelActor");
    actorRecord.Write(uint32{0});
    for (int32 block = 0; block + 1 < actorBlocks.GetBlockCount(); block++) actorRecord.AddBlockFrom(actorBlocks, block);
    actorRecord.AddArchive(components);
    qelBlockArchive list(qelBlockArchive::NEW);
    list.AddArchive(actorRecord);
    qelBlockArchive save(qelBlockArchive::NEW);
    save.Write(qelGameObject::GetSerialCounter());
    save.AddArchive(list);
    return save;
}

class TileLevel : public leveltest::LevelTest {
protected:
    static constexpr const char* MAP = "levels/tiles.map";

    void SetUp() override {
        LevelTest::SetUp();
        const std::string text = TileDescription();
        qelMapDescription description;
        MapDescription_Parse("tiles.txt", text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        ASSERT_TRUE(builder.Build(description, map)) << builder.Error().c_str();
        WriteMap(MAP, map);
        ASSERT_TRUE(leveltest::World().LoadMap(MAP)) << Messages();
        ASSERT_EQ(leveltest::World().m_regions.Length(), 2u * T_COUNT);
    }

    static qelRegion* Region(int32 index) { return &leveltest::World().m_regions[static_cast<uint32>(index)]; }

    ScopedEventTrails m_trails;
    static int32 Lower(int32 tile) { return 2 * tile; }
    static int32 Upper(int32 tile) { return 2 * tile + 1; }

    // A spawned actor of that class with a world component in the region
    // (none for -1), its floor and ceiling taken by one tick.
    template <typename ActorT = qelActor>
    ActorT* Place(const qelVec3& origin, int32 region, float yaw = 0.0f) {
        auto* actor = qelObject::ConstructObject<ActorT>();
        actor->vOrigin = origin;
        actor->yaw = yaw;
        actor->Health = 1000.0f;
        actor->Spawn();
        qelWorldComponent* world = WorldOf(*actor);
        if (region >= 0) world->SetRegionIndex(region, false);
        return actor;
    }
    // Saves the game's objects, empties the list and reads them back: the
    // first actor read, and the save.
    qelActor* SaveAndReload(qelBlockArchive& save) {
        save = SaveList();
        m_game->RemoveAllGameObjects();
        qelBlockArchive reading(save);
        if (!g_pSaveManager->ReadGameObjects(reading)) return nullptr;
        qActorIterator it;
        qelActor* restored = it.GetNext();
        // Saved again, a restored actor differs only by the flag loading sets.
        if (restored) restored->Flags &= ~AF_DESERIALIZED;
        return restored;
    }
    static qelWorldComponent* WorldOf(qelActor& actor) {
        return static_cast<qelWorldComponent*>(actor.AddComponent(&qelWorldComponent::s_runtimeClass));
    }
};

}  // namespace worldtest
