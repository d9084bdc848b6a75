// The game object for scripts: the handle type "qGame" bound once to the
// game through the global "Game"; the particle manager as "ParticleFactory";
// and "Event", the placeholder through which scripts run level action events.
// The services are handle types scripts cannot declare or copy: a copy would
// be an object the engine never constructed.

#include "framework/kstring.h"
#include "game/actors/actor.h"
#include "game/events/event.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/sorvanGame.h"
#include "script/scriptCheckedObject.h"
#include "script/scriptManager.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// What a level script's "$restart;" expands to.
void Game_CallDelayedMapScript(qelGameLocal*, const qelStr& name, qelActor* instigator, float delay) {
    // The instigator is checked before anything is queued, so a refused call leaves no delayed
    // script behind. The game object goes unused because the queue belongs to the script manager.
    if (!Script_CheckArgument(instigator, "qActor")) return;
    g_pScriptManager->QueueDelayedMapScript(name.c_str(), instigator, delay);
}

void Game_PlayMusic(qelGameLocal* game, int32 musicID) { game->PlayMusic(musicID); }

// The int16 result must agree with the "const int16" in the registered declaration.
int16 Game_ActiveMapID(const qelGameLocal* game) { return game->ActiveMapID(); }

void Game_PlayVoice(qelGameLocal* game, int32 voiceID) { game->PlayVoice(voiceID); }

// The game object when the group is registered: it lives for the whole run.
qelGameLocal* GameObject() { return qelGame::cLocal ? qelGame::cLocal : &gameLocal; }

// Every method ignores the object.
struct qelEvent {};

// Scripts reach this one object by its address, so it has static storage and outlasts the
// registration call.
qelEvent s_event;

// Takes the eight numbers one by one because the script declaration gives each its own default,
// then packs them in order. A script that passes only 5 after the position yields {5, 0, 0, 0, 0,
// 0, 0, 0}.
void Event_RunAction(qelEvent*, qelActor* instigator, qelActor* target, int32 type, const qelVec3& position, float a0,
                     float a1, float a2, float a3, float a4, float a5, float a6, float a7) {
    // The second check is skipped once the first fails, so a call with two bad actors is refused
    // for the instigator alone.
    if (!Script_CheckArgument(instigator, "qActor") || !Script_CheckArgument(target, "qActor")) return;
    const float args[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    qelActionEvent::RunAction(instigator, target, type, args, position);
}

// The three spawn functions have different C++ names, so asFUNCTION can take each without choosing
// an overload, while scripts see them all as Spawn. A refused actor spawns nothing and gives the
// script a null handle.
qelParticle* ParticleFactory_SpawnNamed(qelParticleManager* manager, const qelStr& name, qelActor* actor,
                                        const qelQuat& rotation, const qelVec3& parentVelocity) {
    if (!Script_CheckArgument(actor, "qActor")) return nullptr;
    return manager->Spawn(name, actor, rotation, parentVelocity);
}

qelParticle* ParticleFactory_SpawnType(qelParticleManager* manager, int32 typeID, qelActor* actor,
                                       const qelQuat& rotation, const qelVec3& parentVelocity) {
    if (!Script_CheckArgument(actor, "qActor")) return nullptr;
    return manager->Spawn(typeID, actor, rotation, parentVelocity);
}

// The position comes before the rotation here, and the registered declaration must keep that
// order.
qelParticle* ParticleFactory_SpawnTypeAt(qelParticleManager* manager, int32 typeID, qelActor* actor,
                                         const qelVec3& position, const qelQuat& rotation,
                                         const qelVec3& parentVelocity) {
    if (!Script_CheckArgument(actor, "qActor")) return nullptr;
    return manager->Spawn(typeID, actor, position, rotation, parentVelocity);
}

// The declarations name qParticle, qActor, qStr, qQuat and qVec3, so those types must be
// registered before this runs. The particle manager is bound as it stands at that moment.
void RegisterParticleFactory(qelScriptRegistrar& reg) {
    reg.Type("qParticleFactory", sizeof(qelParticleManager), SCRIPT_ENGINE_OBJECT);
    reg.Method("qParticle@ Spawn(const qStr&in, qActor@, const qQuat&in, const qVec3&in)",
               asFUNCTION(ParticleFactory_SpawnNamed), asCALL_CDECL_OBJFIRST);
    reg.Method("qParticle@ Spawn(const int, qActor@, const qQuat&in, const qVec3&in)",
               asFUNCTION(ParticleFactory_SpawnType), asCALL_CDECL_OBJFIRST);
    reg.Method("qParticle@ Spawn(const int, qActor@, const qVec3&in, const qQuat&in, const qVec3&in)",
               asFUNCTION(ParticleFactory_SpawnTypeAt), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qParticleFactory ParticleFactory", qelGame::cParticleManager);
}

}  // namespace

// Each type is declared before its methods and before the global that uses it, because AngelScript
// resolves the names in a declaration as it is registered.
int32 Script_RegisterGameTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qGame", sizeof(qelSorvanGame), SCRIPT_ENGINE_OBJECT);
    reg.Method("void CallDelayedMapScript(const qStr &in, qActor@, const float)",
               asFUNCTION(Game_CallDelayedMapScript), asCALL_CDECL_OBJFIRST);
    reg.Method("void PlayMusic(const int)", asFUNCTION(Game_PlayMusic), asCALL_CDECL_OBJFIRST);
    reg.Method("const int16 ActiveMapID(void) const", asFUNCTION(Game_ActiveMapID), asCALL_CDECL_OBJFIRST);
    reg.Method("void PlayVoice(const int)", asFUNCTION(Game_PlayVoice), asCALL_CDECL_OBJFIRST);
    // GameObject is asked once, here: it gives qelGame::cLocal when that is set and gameLocal
    // otherwise. A later change of cLocal would not move the script global.
    reg.GlobalProperty("qGame Game", GameObject());
    // An empty struct still has size 1 in C++, which satisfies AngelScript's demand that a value
    // type has a size. As a POD type it needs no constructor or destructor behaviour.
    reg.Type("qEvent", sizeof(qelEvent), ScriptValueFlags<qelEvent>(asOBJ_POD));
    // The eight defaulted floats must stay equal in number to a0 to a7 in Event_RunAction.
    reg.Method("void RunAction(qActor@, qActor@, const int, const qVec3&in, const float = 0, const float = 0, "
               "const float = 0, const float = 0, const float = 0, const float = 0, const float = 0, "
               "const float = 0)",
               asFUNCTION(Event_RunAction), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qEvent Event", &s_event);
    // Shares this registrar, so the result returned below covers the particle factory too.
    RegisterParticleFactory(reg);
    return reg.Result();
}
