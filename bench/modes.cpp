// 1,000 actors whose script class's "OnTick" adds to a member, against 1,000
// C++ components doing the same: what one scripted tick costs over a
// compiled one (the call on the shared context, its prepare and execute).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/components/scriptComponent.h"
#include "script/scriptManagerLocal.h"

namespace {

constexpr int ACTORS = 1000;

constexpr const char* TICKER_SCRIPT =
    "class Ticker : ScriptObject\n{\n\tint total = 0;\n\tTicker(qActor@ actor) {}\n"
    "\tvoid OnTick(void) { total += 1; }\n}\nvoid main(void) {}\n";

// The same work in C++.
class BenchTickComponent : public qelComponent {
    QEL_DECLARE_CLASS(BenchTickComponent)
public:
    void Tick() override { total += 1; }
    int total = 0;
};
QEL_DEFINE_CLASS(BenchTickComponent, qelComponent);

// The script under a temporary base path, read as a loose file (developer
// mode); the manager started over it once for the run.
class TickerScripts {
public:
    TickerScripts() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelbench-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_folder / "scripts");
        std::ofstream(m_folder / "scripts/main.txt") << TICKER_SCRIPT;
        qf_basepath.Set(m_folder.c_str());
        developer.Set("1");
        g_pScriptManager->Init();
    }
    ~TickerScripts() {
        g_pScriptManager->Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

std::vector<qelComponent*> MakeComponents(const qelRuntimeClass& record, const qelDict* keys) {
    std::vector<qelComponent*> components;
    for (int i = 0; i < ACTORS; i++) {
        auto* actor = new qelActor;
        qelComponent* component = actor->AddComponent(&record);
        if (keys) component->LoadProperties(keys);
        actor->Spawn();
        actor->SpawnComponents();
        components.push_back(component);
    }
    return components;
}

void FreeActors(const std::vector<qelComponent*>& components) {
    for (qelComponent* component : components) {
        qelActor* actor = component->GetOwner();
        actor->Unlink();
        delete actor;
    }
}

void BM_ScriptedOnTick(benchmark::State& state) {
    static TickerScripts scripts;
    qelDict keys;
    keys.Set("scriptClass", "Ticker");
    const std::vector<qelComponent*> components = MakeComponents(qelScriptComponent::s_runtimeClass, &keys);
    for (auto _ : state) {
        for (qelComponent* component : components) component->Tick();
    }
    state.SetItemsProcessed(state.iterations() * ACTORS);
    FreeActors(components);
}
BENCHMARK(BM_ScriptedOnTick)->Unit(benchmark::kMicrosecond);

void BM_CompiledTick(benchmark::State& state) {
    const std::vector<qelComponent*> components = MakeComponents(BenchTickComponent::s_runtimeClass, nullptr);
    for (auto _ : state) {
        for (qelComponent* component : components) component->Tick();
    }
    int total = 0;
    for (qelComponent* component : components) total += static_cast<BenchTickComponent*>(component)->total;
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * ACTORS);
    FreeActors(components);
}
BENCHMARK(BM_CompiledTick)->Unit(benchmark::kMicrosecond);

}  // namespace
