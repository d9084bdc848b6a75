// What the script rows' object check costs: 1,000 actors whose script
// class's OnTick reads Origin(), Health() and WorldComponent().Radius()
// through the registered rows, each of which first looks the object up in
// the live-object set and tests its class, against the same class reading
// through rows the benchmark registers itself that trust the handle.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/cvar.h"
#include "game/actors/actor.h"
#include "game/components/scriptComponent.h"
#include "game/components/worldComponent.h"
#include "script/scriptManagerLocal.h"

using namespace AngelScript;

namespace {

constexpr int ACTOR_COUNT = 1000;

constexpr const char* READERS =
    "class CheckedReader : ScriptObject {\n"
    "  qActor @self; float sum = 0;\n"
    "  CheckedReader(qActor @actor) { @self = actor; }\n"
    "  void OnTick(void) { sum += self.Origin().x + self.Health() + self.WorldComponent().Radius(); }\n"
    "}\n"
    "class UncheckedReader : ScriptObject {\n"
    "  qBareActor @self; float sum = 0;\n"
    "  UncheckedReader(qActor @actor) { @self = Bare(actor); }\n"
    "  void OnTick(void) { sum += self.Origin().x + self.Health() + self.WorldComponent().Radius(); }\n"
    "}\n";

// The rows without the check.
qelActor* Bare(qelActor* actor) { return actor; }
qelVec3& Bare_Origin(qelActor* actor) { return actor->vOrigin; }
float& Bare_Health(qelActor* actor) { return actor->Health; }
qelWorldComponent* Bare_WorldComponent(const qelActor* actor) {
    return static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
}
float& Bare_Radius(qelWorldComponent* world) { return world->radius; }

void RegisterBareRows(asIScriptEngine* engine) {
    const asDWORD flags = asOBJ_REF | asOBJ_NOCOUNT;
    engine->RegisterObjectType("qBareWorld", 0, flags);
    engine->RegisterObjectMethod("qBareWorld", "float &Radius(void)", asFUNCTION(Bare_Radius), asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectType("qBareActor", 0, flags);
    engine->RegisterObjectMethod("qBareActor", "qVec3 &Origin(void)", asFUNCTION(Bare_Origin), asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectMethod("qBareActor", "float &Health(void)", asFUNCTION(Bare_Health), asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectMethod("qBareActor", "qBareWorld @WorldComponent(void) const",
                                 asFUNCTION(Bare_WorldComponent), asCALL_CDECL_OBJFIRST);
    engine->RegisterGlobalFunction("qBareActor @Bare(qActor @)", asFUNCTION(Bare), asCALL_CDECL);
}

// The manager started over an empty main script; the reader classes built
// into the core module once the bare rows exist.
class ScriptedActors {
public:
    ScriptedActors() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelbench-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_folder / "scripts");
        std::ofstream(m_folder / "scripts/main.txt") << "void main(void) { }\n";
        qf_basepath.Set(m_folder.c_str());
        developer.Set("1");
        g_pScriptManager->Init();
        RegisterBareRows(g_scriptManagerLocal.m_pEngine);
        // The shared context still holds main, which keeps the module in use.
        g_scriptManagerLocal.m_pCtx->Unprepare();
        asIScriptModule* module = g_scriptManagerLocal.m_pModule;
        module->AddScriptSection("readers", READERS);
        m_built = module->Build() >= 0;
    }
    ~ScriptedActors() {
        Clear();
        g_pScriptManager->Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // ACTOR_COUNT actors with a world component and the class as their script.
    bool Make(const char* className) {
        Clear();
        for (int i = 0; i < ACTOR_COUNT; i++) {
            auto* actor = new qelActor;
            actor->vOrigin = qelVec3(static_cast<float>(i), 0, 0);
            actor->AddComponent(&qelWorldComponent::s_runtimeClass);
            auto* script = static_cast<qelScriptComponent*>(actor->AddComponent(&qelScriptComponent::s_runtimeClass));
            script->SpawnScriptObject(className);
            if (!script->ScriptObject()) return false;
            m_actors.push_back(actor);
            m_scripts.push_back(script);
        }
        return true;
    }
    void TickAll() {
        for (qelScriptComponent* script : m_scripts) script->Tick();
    }
    bool Built() const { return m_built; }

private:
    void Clear() {
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            delete actor;
        }
        m_actors.clear();
        m_scripts.clear();
    }

    std::filesystem::path m_folder;
    bool m_built = false;
    std::vector<qelActor*> m_actors;
    std::vector<qelScriptComponent*> m_scripts;
};

ScriptedActors& Actors() {
    static ScriptedActors actors;
    return actors;
}

void RunReaders(benchmark::State& state, const char* className) {
    ScriptedActors& actors = Actors();
    if (!actors.Built() || !actors.Make(className)) {
        state.SkipWithError("the reader classes did not build or spawn");
        return;
    }
    for (auto _ : state) actors.TickAll();
    state.SetItemsProcessed(state.iterations() * ACTOR_COUNT);
}

void BM_OnTick1000CheckedRows(benchmark::State& state) { RunReaders(state, "CheckedReader"); }
BENCHMARK(BM_OnTick1000CheckedRows)->Unit(benchmark::kMicrosecond);

void BM_OnTick1000UncheckedRows(benchmark::State& state) { RunReaders(state, "UncheckedReader"); }
BENCHMARK(BM_OnTick1000UncheckedRows)->Unit(benchmark::kMicrosecond);

}  // namespace
