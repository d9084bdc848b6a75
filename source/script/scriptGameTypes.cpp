// The game object for scripts: the value type "qGame" bound once to the
// game through the global "Game".

#include "framework/kstring.h"
#include "game/sorvanGame.h"
#include "script/scriptManager.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// What a level script's "$restart;" expands to.
void Game_CallDelayedMapScript(qelSorvanGame*, const qelStr& name, qelActor* instigator, float delay) {
    g_pScriptManager->QueueDelayedMapScript(name.c_str(), instigator, delay);
}

}  // namespace

int32 Script_RegisterGameTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qGame", sizeof(qelSorvanGame), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS);
    reg.Method("void CallDelayedMapScript(const qStr &in, qActor@, const float)",
               asFUNCTION(Game_CallDelayedMapScript), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qGame Game", &gameLocal);
    return reg.Result();
}
