// The game object for scripts: the value type "qGame" bound once to the
// game through the global "Game"; and "Event", the placeholder through which
// scripts run level action events.

#include "framework/kstring.h"
#include "game/actor.h"
#include "game/event.h"
#include "game/sorvanGame.h"
#include "script/scriptCheckedObject.h"
#include "script/scriptManager.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// What a level script's "$restart;" expands to.
void Game_CallDelayedMapScript(qelSorvanGame*, const qelStr& name, qelActor* instigator, float delay) {
    if (!Script_CheckArgument(instigator, "qActor")) return;
    g_pScriptManager->QueueDelayedMapScript(name.c_str(), instigator, delay);
}

void Game_PlayMusic(qelSorvanGame* game, int32 musicID) { game->PlayMusic(musicID); }

void Game_PlayVoice(qelSorvanGame* game, int32 voiceID) { game->PlayVoice(voiceID); }

// Every method ignores the object.
struct qelEvent {};

qelEvent s_event;

void Event_RunAction(qelEvent*, qelActor* instigator, qelActor* target, int32 type, const qelVec3& position, float a0,
                     float a1, float a2, float a3, float a4, float a5, float a6, float a7) {
    if (!Script_CheckArgument(instigator, "qActor") || !Script_CheckArgument(target, "qActor")) return;
    const float args[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    qelActionEvent::RunAction(instigator, target, type, args, position);
}

}  // namespace

int32 Script_RegisterGameTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qGame", sizeof(qelSorvanGame), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS);
    reg.Method("void CallDelayedMapScript(const qStr &in, qActor@, const float)",
               asFUNCTION(Game_CallDelayedMapScript), asCALL_CDECL_OBJFIRST);
    reg.Method("void PlayMusic(const int)", asFUNCTION(Game_PlayMusic), asCALL_CDECL_OBJFIRST);
    reg.Method("void PlayVoice(const int)", asFUNCTION(Game_PlayVoice), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qGame Game", &gameLocal);
    reg.Type("qEvent", sizeof(qelEvent), ScriptValueFlags<qelEvent>(asOBJ_POD));
    reg.Method("void RunAction(qActor@, qActor@, const int, const qVec3&in, const float = 0, const float = 0, "
               "const float = 0, const float = 0, const float = 0, const float = 0, const float = 0, "
               "const float = 0)",
               asFUNCTION(Event_RunAction), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qEvent Event", &s_event);
    return reg.Result();
}
