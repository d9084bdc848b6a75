// The game-object list walk against a plain loop over the same objects, and
// firing a named event against calling its handlers directly.

#include <benchmark/benchmark.h>

#include <vector>

#include "framework/delegate.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"

namespace {

class BenchObject : public qelGameObject {
public:
    void Tick() override { m_ticks++; }
    int64 m_ticks = 0;
};

class ObjectSet {
public:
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
    std::vector<qelGameObject*> objects(set.m_objects.begin(), set.m_objects.end());
    for (auto _ : state) {
        for (qelGameObject* object : objects) object->Tick();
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
    for (Handler& handler : handlers) table.Add(qelMakeDelegate("OnTrigger", &handler, &Handler::OnEvent));
    for (auto _ : state) table.Invoke("OnTrigger");
    benchmark::DoNotOptimize(handlers[4].m_calls);
}
BENCHMARK(BM_FireEventFiveHandlers);

void BM_FiveDirectCalls(benchmark::State& state) {
    Handler handlers[5];
    Handler* volatile targets[5] = {&handlers[0], &handlers[1], &handlers[2], &handlers[3], &handlers[4]};
    for (auto _ : state) {
        for (Handler* handler : targets) handler->OnEvent();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(handlers[4].m_calls);
}
BENCHMARK(BM_FiveDirectCalls);

}  // namespace
