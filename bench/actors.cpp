// The game-object list walk against a plain loop over the same objects, and
// firing a named event against calling its handlers directly.

#include <benchmark/benchmark.h>

#include <vector>

#include "framework/delegate.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"

namespace {

// Times engine paths against hand-written equivalents that do the same work, so the gap between
// the two figures of a pair is the engine's overhead. The ticking and event pairs need only
// objects built on the spot. The factory benchmarks first mount a generated package in g_pPakFile,
// load definitions from it into a local factory and then spawn by id. The package must therefore
// be built before LoadDefinitions and outlive the factory, which the order of the locals ensures.
class BenchObject : public qelGameObject {
public:
    void Tick() override { m_ticks++; }
    int64 m_ticks = 0;
};

class ObjectSet {
public:
    // The set is never handed to qelGame::cLocal, so the walk in BM_TickGameObjects10000 can only
    // find these objects through what constructing a qelGameObject does.
    explicit ObjectSet(int count) {
        for (int i = 0; i < count; i++) m_objects.push_back(new BenchObject);
    }
    ~ObjectSet() {
        for (BenchObject* object : m_objects) delete object;
    }
    std::vector<BenchObject*> m_objects;
};

constexpr int OBJECT_COUNT = 10000;

void BM_TickGameObjects10000(benchmark::State& state) {
    ObjectSet set(OBJECT_COUNT);
    for (auto _ : state) qelGame::cLocal->TickGameObjects();
    benchmark::DoNotOptimize(set.m_objects.front()->m_ticks);
    state.SetItemsProcessed(state.iterations() * OBJECT_COUNT);
}
BENCHMARK(BM_TickGameObjects10000);

void BM_VectorTickLoop10000(benchmark::State& state) {
    ObjectSet set(OBJECT_COUNT);
    // Base-class pointers, so that Tick is called through qelGameObject.
    std::vector<qelGameObject*> objects(set.m_objects.begin(), set.m_objects.end());
    for (auto _ : state) {
        for (qelGameObject* object : objects) object->Tick();
        // Forces the counters out to memory on each pass, so the compiler can't merge several
        // passes into one larger addition.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(set.m_objects.front()->m_ticks);
    state.SetItemsProcessed(state.iterations() * OBJECT_COUNT);
}
BENCHMARK(BM_VectorTickLoop10000);

class Handler : public qelBindable {
public:
    void OnEvent() { m_calls++; }
    int64 m_calls = 0;
};

void BM_FireEventFiveHandlers(benchmark::State& state) {
    Handler handlers[5];
    qelDelegateMap table;
    // All five delegates share one name, so a single Invoke has to reach every handler. The table
    // is declared after the handlers and so destroyed before them, while the objects its delegates
    // were made from still exist.
    for (Handler& handler : handlers) table.Add(qelMakeDelegate("OnTrigger", &handler, &Handler::OnEvent));
    for (auto _ : state) table.Invoke("OnTrigger");
    benchmark::DoNotOptimize(handlers[4].m_calls);
}
BENCHMARK(BM_FireEventFiveHandlers);

void BM_FiveDirectCalls(benchmark::State& state) {
    Handler handlers[5];
    // The volatile elements must be reloaded on every pass, which stops the compiler from working
    // out the five targets in advance.
    Handler* volatile targets[5] = {&handlers[0], &handlers[1], &handlers[2], &handlers[3], &handlers[4]};
    for (auto _ : state) {
        for (Handler* handler : targets) handler->OnEvent();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(handlers[4].m_calls);
}
BENCHMARK(BM_FiveDirectCalls);

}  // namespace

// ---------------------------------------------------------------------------
// The actor factory

#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/component.h"
#include "support/tempDir.h"
#include "zipWriter.h"

namespace {

class BenchComponentA : public qelComponent {
    QEL_DECLARE_CLASS(BenchComponentA)
public:
    // The names must match the keys in DefinitionPackage's text and in the dictionaries of
    // BM_DirectConstruct1000, or those values no longer reach the fields.
    void RegisterProperties(qelPropertyList& list) override {
        AddProperty(list, &value, "value", int32{1});
        AddProperty(list, &speed, "speed", 1.0f);
    }
    void Spawn() override { ApplyProperties(m_pDefinition); }
    int32 value = 0;
    float speed = 0.0f;
};
// Inherits both properties and Spawn from BenchComponentA; its definition text sets only "value".
class BenchComponentB : public BenchComponentA {
    QEL_DECLARE_CLASS(BenchComponentB)
};
// Has no properties of its own, so it adds the cost of a bare component.
class BenchComponentC : public qelComponent {
    QEL_DECLARE_CLASS(BenchComponentC)
};
QEL_DEFINE_CLASS(BenchComponentA, qelComponent);
QEL_DEFINE_CLASS(BenchComponentB, BenchComponentA);
QEL_DEFINE_CLASS(BenchComponentC, qelComponent);

// Mounts a package of definition files for the scope.
class DefinitionPackage {
public:
    // Writes five definitions to a file with ids that run on without gaps from 1000: definition 2
    // of file 3 is 1000 + 3 * 5 + 2 = 1017, and 200 files give ids 1000 to 1999.
    explicit DefinitionPackage(int files) {
        ZipWriter zip;
        for (int i = 0; i < files; i++) {
            std::string text;
            for (int d = 0; d < 5; d++) {
                const int id = 1000 + i * 5 + d;
                text += "Thing" + std::to_string(id) + " " + std::to_string(id) +
                        " {\n health 50\n flags.castShadow 1\n"
                        " Begin_Component \"BenchComponentA\" value 7 speed 2.5 End_Component\n"
                        " Begin_Component \"BenchComponentB\" value 8 End_Component\n"
                        " Begin_Component \"BenchComponentC\" End_Component\n}\n";
            }
            // Deflated, so reading a definition file also includes inflating it.
            zip.Add("defs/actors/file" + std::to_string(i) + ".txt", text, ZipEntrySpec::DEFLATED);
        }
        m_path = zip.WriteTo(m_dir.File("bench.qpf"));
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(m_path.c_str(), false);
    }
    // Runs before m_dir is destroyed, so the package is unmounted while its directory is still
    // held.
    ~DefinitionPackage() { g_pPakFile->Shutdown(); }

private:
    TempDir m_dir;
    std::string m_path;
};

// Unlinks each actor before deleting it. Clearing keeps the vector's capacity, so the callers'
// reserve(1000) holds for every later pass and push_back never reallocates in timed code.
void DeleteActors(std::vector<qelActor*>& actors) {
    for (qelActor* actor : actors) {
        actor->Unlink();
        delete actor;
    }
    actors.clear();
}

void BM_FactorySpawn1000(benchmark::State& state) {
    // One file is enough, as only id 1000 is spawned.
    DefinitionPackage package(1);
    qelActorFactoryLocal factory;
    factory.LoadDefinitions();
    std::vector<qelActor*> actors;
    actors.reserve(1000);
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) actors.push_back(factory.Spawn(1000, qelVec3(), 0.0f, 0.0f, 0.0f, true, -1));
        // Deleting the actors is kept out of the time, here and in BM_DirectConstruct1000.
        state.PauseTiming();
        DeleteActors(actors);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FactorySpawn1000)->Unit(benchmark::kMicrosecond);

void BM_DirectConstruct1000(benchmark::State& state) {
    qelDict a, b, c;
    // The same values as the definition text gives the first two components; a change to one must
    // be made in the other to keep the pair comparable.
    a.Set("value", "7");
    a.Set("speed", "2.5");
    b.Set("value", "8");
    std::vector<qelActor*> actors;
    actors.reserve(1000);
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) {
            auto* actor = new qelActor;
            actor->Health = 50.0f;
            actor->Flags |= AF_CASTSHADOW | AF_SPAWNEDINPLAY;
            auto* first = new BenchComponentA;
            actor->AttachComponent(first);
            first->ApplyProperties(&a);
            auto* second = new BenchComponentB;
            actor->AttachComponent(second);
            second->ApplyProperties(&b);
            actor->AttachComponent(new BenchComponentC);
            actors.push_back(actor);
        }
        state.PauseTiming();
        DeleteActors(actors);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DirectConstruct1000)->Unit(benchmark::kMicrosecond);

void BM_LoadDefinitionFiles200(benchmark::State& state) {
    DefinitionPackage package(200);
    for (auto _ : state) {
        // A new factory on each pass, so no definitions carry over from the pass before; its
        // destruction is timed as well.
        qelActorFactoryLocal factory;
        factory.LoadDefinitions();
        benchmark::DoNotOptimize(factory.FindDefinition(1000));
    }
}
BENCHMARK(BM_LoadDefinitionFiles200)->Unit(benchmark::kMillisecond);

}  // namespace
