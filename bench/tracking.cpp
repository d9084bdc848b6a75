// The current weapon's target tracking over 1,000 crates on the demo level,
// 50 of them in the cone ahead of the puppet, against the dot products of the
// same crates alone (the least any search must do). Real OpenGL in a hidden
// window (the level's meshes): run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gamePackageBench.h"
#include "game/actors/actor.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/playerInput.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/worldLocal.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 CRATE = 1002;
constexpr int32 CRATES = 1000;
constexpr int32 IN_CONE = 50;
constexpr float DEGREE = 0.017453292f;
// The start floor's lower triangle (below its diagonal), flat at 0.
constexpr int16 START_FLOOR = 0;
const qelVec3 EYE_FEET(400.0f, 100.0f, 0.0f);

class TrackingBench : public GamePackageBench {
public:
    static TrackingBench& Get() {
        static TrackingBench bench;
        return bench;
    }

    bool ready = false;
    std::vector<qelActor*> crates;
    qelPuppet* puppet = nullptr;
    qelPlayerWeapon* weapon = nullptr;

private:
    TrackingBench() {
        if (!opened) return;
        if (!g_pWorld->LoadMap(DEMO)) return;
        game->RemoveAllGameObjects();
        if (!SpawnPuppetAndWeapon()) return;
        // The cone's crates ahead along +x, within 5 degrees of the aim to
        // either side and far enough that their centres, 24 below the eye,
        // stay within its 10 degrees.
        for (int32 i = 0; i < IN_CONE; i++) {
            const float along = 250.0f + 3.0f * static_cast<float>(i);
            const float side = along * std::tan(static_cast<float>(i % 11 - 5) * DEGREE);
            if (!Crate(EYE_FEET + qelVec3(along, side, 0.0f), START_FLOOR)) return;
        }
        // The rest at the regions' centres, none within 30 degrees of the aim.
        const uint32 regions = g_pWorld->m_regions.Length();
        for (uint32 i = 0; crates.size() < static_cast<size_t>(CRATES); i++) {
            qelRegion& region = g_pWorld->m_regions[i % regions];
            qelVec3 at = region.Centroid();
            at.z = region.GetFloorHeight(at);
            const qelVec3 to = at - EYE_FEET;
            const float length = std::sqrt(to.x * to.x + to.y * to.y);
            if (length > 0.0f && to.x / length > std::cos(30.0f * DEGREE)) continue;
            if (!Crate(at, static_cast<int16>(g_pWorld->RegionIndex(&region)))) return;
        }
        ready = true;
    }

    bool SpawnPuppetAndWeapon() {
        puppet = qelObject::ConstructObject<qelPuppet>();
        puppet->vOrigin = EYE_FEET;
        puppet->yaw = 90.0f * DEGREE;
        puppet->Spawn();
        auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
        if (!world) return false;
        world->SetRegionIndex(START_FLOOR, false);
        world->height = 64.0f;
        qelPlayer& player = game->m_players[0];
        player.AttachPuppet(puppet, 0);
        weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        weapon->Spawn();
        weapon->m_weaponFlags |= WEAPON_ALLOWTRACKING;
        weapon->maxTrackingAngle = 20.0f * DEGREE;
        player.SetWeaponActor(weapon);
        player.m_cmd.buttons = BC_ATTACK;
        return true;
    }

    bool Crate(const qelVec3& at, int16 region) {
        qelActor* crate = g_pActorFactory->Spawn(CRATE, at, 0, 0, 0, true, region);
        if (!crate || !crate->m_pWorldComponent) return false;
        static_cast<qelWorldComponent*>(crate->m_pWorldComponent)->LinkArea();
        crate->Flags |= AF_ALLOWTRACKING;
        crates.push_back(crate);
        return true;
    }
};

void BM_TrackingSearch(benchmark::State& state) {
    TrackingBench& bench = TrackingBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the crates did not load");
    for (auto _ : state) {
        bench.weapon->Tick();
        benchmark::DoNotOptimize(bench.weapon->GetTarget());
    }
    if (!bench.weapon->GetTarget()) state.SkipWithError("nothing in the cone was tracked");
    state.SetItemsProcessed(state.iterations() * CRATES);
}
BENCHMARK(BM_TrackingSearch);

// Each crate's direction from the eye and its dot product with the aim.
void BM_DotProductsAlone(benchmark::State& state) {
    TrackingBench& bench = TrackingBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level or the crates did not load");
    const qelVec3 eye = EYE_FEET + qelVec3(0.0f, 0.0f, 48.0f);
    const qelVec3 aim(1.0f, 0.0f, 0.0f);
    const float cone = std::cos(10.0f * DEGREE);
    for (auto _ : state) {
        int32 inside = 0;
        for (qelActor* crate : bench.crates) {
            const qelVec3 to = crate->vOrigin + qelVec3(0.0f, 0.0f, 48.0f) - eye;
            const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
            inside += (to.x * aim.x + to.y * aim.y + to.z * aim.z) > cone * length ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * CRATES);
}
BENCHMARK(BM_DotProductsAlone);

}  // namespace
