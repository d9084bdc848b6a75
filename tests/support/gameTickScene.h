#pragma once
// The game tick on the demo level as the build packed it, without drawing:
// N figures (definition 2000, the real components) spread over the start
// floor hunting player 0, whose puppet stands at the player start; players 1
// to 3, when there are more local players, stand far off on the course; P
// particles of smoke kept alive over the start floor. One tick is what the
// play loop runs of the game's objects each sixtieth of a second. The
// benchmark times it; the tests compare runs of it. Whoever builds a scene
// has mounted the package, loaded the actor definitions and made the game's
// state the level's, under a GL context (the figures' meshes load).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/collision/cmodel_actor.h"
#include "game/collision/cmodel_meshTriangles.h"
#include "game/cheats/cheatFlags.h"
#include "game/components/modeStateComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/gameObject.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/sorvanGame.h"
#include "game/world/world.h"
#include "math/random.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

namespace gametick {

inline constexpr const char* DEMO = "levels/demo.map";
// The puffs that keep the particles up, in turn: a definition holds at most
// 200 live particles, and the level's smoke vent already holds its own
// definition's share, so smoke alone could never make 500.
inline constexpr const char* PUFFS[] = {"particles/smoke.particle", "particles/sparks.particle",
                                        "particles/pickup_glow.particle"};
inline constexpr int32 PUFF_KINDS = static_cast<int32>(sizeof(PUFFS) / sizeof(PUFFS[0]));
inline constexpr int32 FIGURE = 2000;
inline constexpr int32 PUPPET = 20000;
inline constexpr int32 SETTLING_TICKS = 60;
inline constexpr int32 TIMED_TICKS = 600;
inline constexpr double BUDGET_MS = 1000.0 / 60.0;
inline constexpr uint32 SEED = 125;

// The start floor is the square 0..800 at height 0, the player start at its
// middle. Figures keep this far from the start and from the floor's walls.
inline constexpr float FLOOR_SIZE = 800.0f;
inline constexpr float FLOOR_MARGIN = 40.0f;
inline constexpr float START_CLEARANCE = 120.0f;
inline constexpr float SMOKE_HEIGHT = 40.0f;
inline constexpr int32 MAX_PUFFS_PER_TICK = 64;

struct case_t {
    int32 figures;
    int32 particles;
    int32 players;
    // The actor pass walks every linked actor, as it did before its broad
    // phase, and traces turn the level meshes' triangles afresh each time.
    bool plainWalk;
};

struct figureState_t {
    qelVec3 origin;
    int32 mode;
    bool operator==(const figureState_t& other) const {
        return origin.x == other.origin.x && origin.y == other.origin.y && origin.z == other.origin.z &&
               mode == other.mode;
    }
};

// Where the local players stand: player 0 at the start, the others out of
// sight of the start floor.
inline qelVec3 PlayerSpot(int32 player) {
    static const qelVec3 spots[MAX_LOCALPLAYERS] = {
        qelVec3(400.0f, 400.0f, 0.0f), qelVec3(2400.0f, 2300.0f, 0.0f), qelVec3(2400.0f, 1900.0f, 0.0f),
        qelVec3(2600.0f, 2650.0f, 0.0f)};
    return spots[player];
}

// Places on the start floor in a grid of jittered cells, none near the start.
inline std::vector<qelVec3> FigureSpots(int32 count, uint32 seed) {
    std::vector<qelVec3> spots;
    if (count <= 0) return spots;
    std::mt19937 random(seed);
    int32 columns = 1;
    // Enough cells that the ones near the start can be left out.
    while (columns * columns * 3 < count * 4) columns++;
    const float cell = (FLOOR_SIZE - 2.0f * FLOOR_MARGIN) / static_cast<float>(columns);
    std::uniform_real_distribution<float> jitter(-0.25f * cell, 0.25f * cell);
    std::vector<qelVec3> cells;
    for (int32 row = 0; row < columns; row++) {
        for (int32 column = 0; column < columns; column++) {
            const qelVec3 at(FLOOR_MARGIN + cell * (static_cast<float>(column) + 0.5f),
                             FLOOR_MARGIN + cell * (static_cast<float>(row) + 0.5f), 0.0f);
            const qelVec3 start = PlayerSpot(0);
            if (std::hypot(at.x - start.x, at.y - start.y) < START_CLEARANCE) continue;
            cells.push_back(at);
        }
    }
    std::shuffle(cells.begin(), cells.end(), random);
    for (int32 i = 0; i < count && i < static_cast<int32>(cells.size()); i++) {
        qelVec3 at = cells[static_cast<size_t>(i)];
        at.x += jitter(random);
        at.y += jitter(random);
        spots.push_back(at);
    }
    return spots;
}

class Scene {
public:
    // The level loaded and peopled; false when something did not load.
    bool Load(qelSorvanGame& game, const case_t& c, uint32 seed = SEED) {
        m_game = &game;
        m_case = c;
        m_nextPuff = 0;
        // Serial numbers keep rising from one level to the next, and a
        // figure's serial picks the side it tries first round an obstacle:
        // every case numbers its objects from the same start, so that it
        // runs the same crowd whatever cases ran before it. Numbering again
        // is safe only while no object holds a number.
        if (qelGameObject::First()) return false;
        qelGameObject::SetSerialCounter(0);
        m_plainWalk.emplace(cm_plainactorwalk, c.plainWalk ? "1" : "0");
        m_plainTriangles.emplace(cm_plaintriangles, c.plainWalk ? "1" : "0");
        qelMath::RestoreRandomSeed(seed);
        qelMath::SeedTwister(seed);
        game.m_cheatFlags |= CHEAT_INVINCIBILITY;  // the players stand the whole run
        auto* mode = new qelGameModeSP;
        mode->m_difficulty = 1;
        game.m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
        qelGame::cParticleManager->Init();
        if (!g_pWorld->LoadMap(DEMO)) return false;
        // The level's own figure goes: the crowd is the case's alone.
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            if (object->IsKindOf(qelActor::s_runtimeClass) && static_cast<qelActor*>(object)->Type == FIGURE) {
                object->Remove();
            }
        }
        if (!PlacePlayers(game, c.players)) return false;
        for (const qelVec3& at : FigureSpots(c.figures, seed)) {
            qelActor* figure = Spawn(FIGURE, at);
            if (!figure) return false;
            figures.push_back(figure);
        }
        if (static_cast<int32>(figures.size()) != c.figures) return false;
        // As the play loop begins a level.
        for (qelActor* actor : Actors()) actor->SpawnComponents();
        for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
        return true;
    }

    // Lets go of the level and its objects.
    void Unload() {
        JobTask_WaitAndFree();
        qelGame::cParticleManager->RemoveAll();
        g_pWorld->Unload();
        if (m_game) m_game->RemoveAllGameObjects();
        figures.clear();
        m_plainWalk.reset();
        m_plainTriangles.reset();
    }

    // One tick of the game's objects, with the smoke topped up; the pose jobs
    // the tick leaves are waited for before the next.
    void Tick() {
        JobTask_WaitAndFree();
        TopUpSmoke();
        m_game->TickGameObjects();
        JobTask_Submit();
    }

    // The same tick, timed in milliseconds of the game thread's own processor
    // time, so that a machine busy with other work does not count its waits
    // for a core (the jobs of the tick before are waited for first, outside
    // the time).
    double TimedTick() {
        JobTask_WaitAndFree();
        const double begin = ThreadMilliseconds();
        TopUpSmoke();
        m_game->TickGameObjects();
        const double end = ThreadMilliseconds();
        JobTask_Submit();
        return end - begin;
    }

    std::vector<figureState_t> FigureStates() const {
        std::vector<figureState_t> states;
        for (qelActor* figure : figures) {
            const auto* modes = static_cast<const qelModeStateComponent*>(figure->m_pModeStateComponent);
            states.push_back({figure->vOrigin, modes ? modes->Mode() : -1});
        }
        return states;
    }

    static int32 LiveParticles() {
        int32 count = 0;
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) count += p->m_bRemove ? 0 : 1;
        return count;
    }

    std::vector<qelActor*> figures;

private:
    static double ThreadMilliseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
    }

    static std::vector<qelActor*> Actors() {
        std::vector<qelActor*> actors;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            if (object->IsKindOf(qelActor::s_runtimeClass) && !object->IsStale()) {
                actors.push_back(static_cast<qelActor*>(object));
            }
        }
        return actors;
    }

    static qelActor* Spawn(int32 type, const qelVec3& at) {
        qelRegion* region = g_pWorld->FindRegionAtPoint(nullptr, at);
        if (!region) return nullptr;
        return g_pActorFactory->Spawn(type, at, 0.0f, 0.0f, 0.0f, true,
                                      static_cast<int16>(g_pWorld->RegionIndex(region)));
    }

    bool PlacePlayers(qelSorvanGame& game, int32 players) {
        if (auto* standIn = dynamic_cast<StandInGame*>(&game)) standIn->m_localPlayers = players;
        for (int32 slot = 0; slot < players && slot < MAX_LOCALPLAYERS; slot++) {
            qelActor* puppet = Spawn(PUPPET, PlayerSpot(slot));
            if (!puppet) return false;
            game.SetLocalPlayerActive(slot, true);
            game.SetLocalPlayer(slot, slot);
            qelPlayer* player = game.GetPlayer(slot);
            player->AttachPuppet(puppet, slot);
            player->m_state = PLAYER_INLEVEL;
        }
        return true;
    }

    // Puffs over the start floor, one place and one kind after another,
    // until the live count is reached. A puff lives about half a second: a
    // few a tick keep the count up, and puffs that make nothing (every kind
    // at its limit) cannot hold the tick.
    void TopUpSmoke() {
        if (m_case.particles <= 0) return;
        int32 fruitless = 0;
        for (int32 puff = 0; puff < MAX_PUFFS_PER_TICK && fruitless < PUFF_KINDS &&
                             qelParticle::LiveCount() < m_case.particles;
             puff++) {
            const uint32 i = m_nextPuff++;
            const qelVec3 at(FLOOR_MARGIN + static_cast<float>((i * 37u) % 720u),
                             FLOOR_MARGIN + static_cast<float>((i * 53u) % 720u), SMOKE_HEIGHT);
            const int32 before = qelParticle::LiveCount();
            qelGame::cParticleManager->SpawnParticles(qelStr(PUFFS[i % PUFF_KINDS]), nullptr, qelVec3(), at,
                                                      qelQuat(0, 0, 0, 1), g_pWorld->FindRegionAtPoint(nullptr, at),
                                                      nullptr, -1, 0, qelParticleManager::NET_BY_DEFINITION);
            fruitless = qelParticle::LiveCount() > before ? 0 : fruitless + 1;
        }
    }

    qelSorvanGame* m_game = nullptr;
    case_t m_case{};
    std::optional<ScopedCvar> m_plainWalk;
    std::optional<ScopedCvar> m_plainTriangles;
    uint32 m_nextPuff = 0;
};

struct tickStats_t {
    double mean = 0.0;
    double median = 0.0;
    double worst = 0.0;
    cmodelActorWork_t work;  // the actor pass's, over the timed ticks
    int32 ticks = 0;
};

// The actor pass's work between two readings.
inline cmodelActorWork_t WorkSince(const cmodelActorWork_t& before) {
    const cmodelActorWork_t& now = CModelActor_Work();
    return {now.moves - before.moves,
            now.probes - before.probes,
            now.traces - before.traces,
            now.actorsRead - before.actorsRead,
            now.cylinderTests - before.cylinderTests,
            now.cylinderHits - before.cylinderHits};
}

inline tickStats_t Summarise(std::vector<double> ticks) {
    tickStats_t stats;
    if (ticks.empty()) return stats;
    double sum = 0.0;
    for (double t : ticks) sum += t;
    stats.mean = sum / static_cast<double>(ticks.size());
    std::sort(ticks.begin(), ticks.end());
    const size_t n = ticks.size();
    stats.median = n % 2 ? ticks[n / 2] : 0.5 * (ticks[n / 2 - 1] + ticks[n / 2]);
    stats.worst = ticks.back();
    return stats;
}

// Settles for a second, then times the ticks.
inline tickStats_t RunTimed(Scene& scene, int32 timedTicks = TIMED_TICKS) {
    for (int32 t = 0; t < SETTLING_TICKS; t++) scene.Tick();
    std::vector<double> ticks;
    ticks.reserve(static_cast<size_t>(timedTicks));
    const cmodelActorWork_t before = CModelActor_Work();
    for (int32 t = 0; t < timedTicks; t++) ticks.push_back(scene.TimedTick());
    JobTask_WaitAndFree();
    if (ticks.empty()) return tickStats_t{};
    tickStats_t stats = Summarise(ticks);
    stats.work = WorkSince(before);
    stats.ticks = timedTicks;
    return stats;
}

inline void PrintHeader(FILE* out) {
    std::fprintf(out, "%-6s %8s %4s %6s %5s %9s %9s %9s %8s %8s %12s\n", "walk", "figures", "P", "live", "plyrs",
                 "mean ms", "median", "worst", "budget%", "worst%", "us/figure");
}

// One row; the cost per figure is the mean over that of the same level
// without figures (baseline), divided by the figures (blank without them).
inline void PrintRow(FILE* out, const case_t& c, int32 live, const tickStats_t& stats, double baselineMean) {
    char perFigure[32] = "-";
    if (c.figures > 0) {
        std::snprintf(perFigure, sizeof(perFigure), "%.2f", 1000.0 * (stats.mean - baselineMean) / c.figures);
    }
    std::fprintf(out, "%-6s %8d %4d %6d %5d %9.3f %9.3f %9.3f %8.2f %8.2f %12s\n", c.plainWalk ? "plain" : "broad",
                 c.figures, c.particles, live, c.players, stats.mean, stats.median, stats.worst,
                 100.0 * stats.mean / BUDGET_MS, 100.0 * stats.worst / BUDGET_MS, perFigure);
    std::fflush(out);
}

// The actor pass's work a figure and tick of a case with figures: the
// queries of its moves, steering probes and traces, the actors they looked
// at, the cylinders near enough to test and those hit (the players' own
// queries are counted in).
inline void PrintWorkHeader(FILE* out) {
    std::fprintf(out, "%-6s %8s %4s %5s %8s %8s %8s %12s %10s %8s\n", "walk", "figures", "P", "plyrs", "moves",
                 "probes", "traces", "actors read", "cylinders", "hits");
}

inline void PrintWorkRow(FILE* out, const case_t& c, const tickStats_t& stats) {
    if (c.figures <= 0 || stats.ticks <= 0) return;
    const double per = 1.0 / (static_cast<double>(c.figures) * stats.ticks);
    const cmodelActorWork_t& w = stats.work;
    std::fprintf(out, "%-6s %8d %4d %5d %8.2f %8.2f %8.2f %12.1f %10.2f %8.3f\n", c.plainWalk ? "plain" : "broad",
                 c.figures, c.particles, c.players, w.moves * per, w.probes * per, w.traces * per,
                 w.actorsRead * per, w.cylinderTests * per, w.cylinderHits * per);
    std::fflush(out);
}

}  // namespace gametick
