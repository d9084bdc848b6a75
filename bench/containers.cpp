// The dictionary and the name table against the standard library's hash map
// on the same keys.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "framework/dict.h"
#include "framework/hashList.h"
#include "framework/kstring.h"

namespace {

// Times filling and searching the program's own string containers beside std::unordered_map. The
// key and value lists are built once, on first use, and shared by the paired benchmarks, so both
// sides see the same strings in the same order. The Set benchmarks build a new container in each
// iteration, while the Get and Find ones fill theirs before the timed loop and only search inside
// it. Items processed counts keys, so the reported rate is per key.
std::vector<std::string> MakeNames(int count, const char* pattern) {
    std::vector<std::string> names;
    names.reserve(count);
    for (int i = 0; i < count; i++) names.emplace_back(qelStr::Format(pattern, i));
    return names;
}

const std::vector<std::string>& DictKeys() {
    static const std::vector<std::string> keys = MakeNames(1000, "key_%d");
    return keys;
}

// Must hold at least as many entries as DictKeys, because the loops bound by keys.size() index
// both lists with the same i.
const std::vector<std::string>& DictValues() {
    static const std::vector<std::string> values = MakeNames(1000, "value %d");
    return values;
}

// The zero padding keeps the names equally long: index 42 gives "textures/base/wall00042", and
// names differ only in their last five characters.
const std::vector<std::string>& TableNames() {
    static const std::vector<std::string> names = MakeNames(10000, "textures/base/wall%05d");
    return names;
}

void BM_DictSet1000(benchmark::State& state) {
    const auto& keys = DictKeys();
    const auto& values = DictValues();
    for (auto _ : state) {
        // Built inside the loop so that each pass starts empty; its construction and destruction
        // are therefore timed along with the insertions.
        qelDict dict;
        for (size_t i = 0; i < keys.size(); i++) dict.Set(keys[i].c_str(), values[i].c_str());
        benchmark::DoNotOptimize(dict.Count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_DictSet1000);

void BM_StdMapSet1000(benchmark::State& state) {
    const auto& keys = DictKeys();
    const auto& values = DictValues();
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> map;
        for (size_t i = 0; i < keys.size(); i++) map[keys[i]] = values[i];
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_StdMapSet1000);

void BM_DictGet1000(benchmark::State& state) {
    const auto& keys = DictKeys();
    const auto& values = DictValues();
    qelDict dict;
    for (size_t i = 0; i < keys.size(); i++) dict.Set(keys[i].c_str(), values[i].c_str());
    for (auto _ : state) {
        // The result is dereferenced unchecked, which holds only because each key was set above.
        for (const std::string& key : keys) benchmark::DoNotOptimize(dict.Find(key.c_str())->value.c_str());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_DictGet1000);

void BM_StdMapGet1000(benchmark::State& state) {
    const auto& keys = DictKeys();
    const auto& values = DictValues();
    std::unordered_map<std::string, std::string> map;
    for (size_t i = 0; i < keys.size(); i++) map[keys[i]] = values[i];
    for (auto _ : state) {
        // As with the dictionary, a key missing from the map would make this dereference end().
        for (const std::string& key : keys) benchmark::DoNotOptimize(map.find(key)->second.c_str());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_StdMapGet1000);

void BM_HashListFind10000(benchmark::State& state) {
    const auto& names = TableNames();
    qelHashList<int> table;
    // Add hands back a pointer to the entry's value, and the index is stored through it.
    for (size_t i = 0; i < names.size(); i++) *table.Add(names[i].c_str()) = static_cast<int>(i);
    for (auto _ : state) {
        for (const std::string& name : names) benchmark::DoNotOptimize(table.Find(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    // Emptied after the timed loop, so the cost is not counted.
    table.Clear();
}
BENCHMARK(BM_HashListFind10000);

void BM_StdMapFind10000(benchmark::State& state) {
    const auto& names = TableNames();
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < names.size(); i++) map[names[i]] = static_cast<int>(i);
    for (auto _ : state) {
        for (const std::string& name : names) benchmark::DoNotOptimize(map.find(name));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_StdMapFind10000);

}  // namespace
