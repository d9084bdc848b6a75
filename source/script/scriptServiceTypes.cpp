// The game's services for scripts that the game, cinema and player groups do
// not bring: the HUD ("Hud"), the actor factory ("ActorFactory"), the world
// ("World"), "IsMultiplayer" and the button and difficulty enumerations.
// Each service is a handle type scripts cannot declare, create or copy:
// they reach the engine's one object through its global.

#include "framework/kstring.h"
#include "game/actors/actorFactory.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/hud/sorvanHud.h"
#include "game/player/playerInput.h"
#include "game/world/world.h"
#include "script/scriptFiniteWrites.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// A bar index outside the HUD's bars ends the script: the HUD's own check
// is an assertion, whose "Continue" would go on with it.
bool BarIndexAccepted(const char* row, uint8 index) {
    // The index is unsigned, so the upper bound is the whole check: 0 to MAXBARS - 1 pass.
    if (index < qelSorvanHud::MAXBARS) return true;
    Script_RaiseException(qelStr::Format("%s: no bar %u (the HUD has %i)", row, static_cast<uint32>(index),
                                         qelSorvanHud::MAXBARS));
    // Raising the exception does not leave the C++ call, so callers must test this result and
    // return before they touch the HUD.
    return false;
}

void Hud_AddMessage(qelHud* hud, const qelStr& text, int32 ticks) { hud->MessageToAll(text.c_str(), ticks); }

void Hud_AddMessageIndex(qelHud* hud, int32 stringIndex, int32 ticks) { hud->MessageIndexToAll(stringIndex, ticks); }

void Hud_SetBar(qelHud* hud, uint8 index, uint8 r, uint8 g, uint8 b, uint8 a, uint32 value) {
    if (!BarIndexAccepted("SetBar", index)) return;
    hud->ShowBar(index, qelColor4b{r, g, b, a}, static_cast<int32>(value));
}

void Hud_UpdateBar(qelHud* hud, uint8 index, uint32 value) {
    if (BarIndexAccepted("UpdateBar", index)) hud->SetBarValue(index, static_cast<int32>(value));
}

void Hud_DisableBar(qelHud* hud, uint8 index) {
    if (BarIndexAccepted("DisableBar", index)) hud->HideBar(index);
}

// A refused call gives the script a null handle, so level scripts have to test the result before
// using the actor.
qelActor* ActorFactory_Spawn(qelActorFactory* factory, int32 typeID, const qelVec3& origin, float yaw, float pitch,
                             float roll, bool duringPlay, int16 region) {
    // Both checks run before the factory is reached, so a refused call spawns nothing. If the call
    // itself is not admitted, the arguments are not examined.
    if (!scriptFinite::AdmitCall() || !scriptFinite::AdmitArguments(origin, yaw, pitch, roll)) return nullptr;
    return factory->Spawn(typeID, origin, yaw, pitch, roll, duringPlay, region);
}

void World_SetGlobalAmbience(qelWorld* world, int32 soundID) { world->SetGlobalAmbience(soundID); }

// Before a local game exists the answer is false; after that, every mode other than
// GM_SINGLEPLAYER counts as multiplayer.
bool Script_IsMultiplayer() { return qelGame::cLocal && qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

struct enumValue_t {
    const char* name;
    int32 value;
};

// The values come from the engine's own constants, so scripts follow a renumbering, while the
// names are what script sources compile against. The difficulties below are literal numbers and
// have to be kept in step by hand.
constexpr enumValue_t PLAYER_BUTTONS[] = {
    {"BC_ATTACK", BC_ATTACK},         {"BC_JUMP", BC_JUMP},
    {"BC_FORWARD", BC_FORWARD},       {"BC_BACKWARD", BC_BACKWARD},
    {"BC_STRAFELEFT", BC_STRAFELEFT}, {"BC_STRAFERIGHT", BC_STRAFERIGHT},
    {"BC_ALTFIRE", BC_ALTFIRE},       {"BC_SCOPEZOOMIN", BC_SCOPEZOOMIN},
    {"BC_SCOPEZOOMOUT", BC_SCOPEZOOMOUT},
};

// The campaign's difficulty numbers as the game mode keeps them.
constexpr enumValue_t DIFFICULTIES[] = {
    {"DIFFICULTY_EASY", 0},
    {"DIFFICULTY_NORMAL", 1},
    {"DIFFICULTY_HARD", 2},
    {"DIFFICULTY_HARDCORE", 3},
};

// N is deduced from the table, so a new row is registered without a count to update.
template <size_t N>
void RegisterEnum(qelScriptRegistrar& reg, const char* name, const enumValue_t (&values)[N]) {
    // The enumeration has to exist before values can be added to it by name. For DIFFICULTIES the
    // loop then adds, for example, DIFFICULTY_HARD with the value 2.
    reg.Check(reg.Engine()->RegisterEnum(name));
    for (const enumValue_t& value : values) reg.Check(reg.Engine()->RegisterEnumValue(name, value.name, value.value));
}

}  // namespace

// "qStr" must already be registered with this engine, since AddMessage names it in its
// declaration.
int32 Script_RegisterHudType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qHud", 0, SCRIPT_ENGINE_OBJECT);
    // The default of 120 ticks lives only in the declaration: the script engine fills it in, and
    // the C++ function receives a value either way. The two overloads are told apart by their
    // first argument, a text or a string index.
    reg.Method("void AddMessage(const qStr&in, const int = 120)", asFUNCTION(Hud_AddMessage), asCALL_CDECL_OBJFIRST);
    reg.Method("void AddMessage(const int, const int = 120)", asFUNCTION(Hud_AddMessageIndex),
               asCALL_CDECL_OBJFIRST);
    reg.Method("void SetBar(const uint8, const uint8, const uint8, const uint8, const uint8, const uint32)",
               asFUNCTION(Hud_SetBar), asCALL_CDECL_OBJFIRST);
    reg.Method("void UpdateBar(const uint8, const uint32)", asFUNCTION(Hud_UpdateBar), asCALL_CDECL_OBJFIRST);
    reg.Method("void DisableBar(const uint8)", asFUNCTION(Hud_DisableBar), asCALL_CDECL_OBJFIRST);
    // What is registered is the address of the HUD object, not of the pointer variable, so the HUD
    // must exist by now and stay in place while scripts can use it.
    reg.GlobalProperty("qHud Hud", g_pHud);
    return reg.Result();
}

// Spawn's declaration names "qActor" and "qVec3", so both types must be registered before this
// runs.
int32 Script_RegisterServiceTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qActorFactory", 0, SCRIPT_ENGINE_OBJECT);
    // A script that stops after the three angles gets `duringPlay` true and `region` -1. The order
    // of the parameters must match ActorFactory_Spawn after its object pointer.
    reg.Method("qActor@ Spawn(const int32, const qVec3& in, const float, const float, const float, "
               "const bool = true, const int16 = -1)",
               asFUNCTION(ActorFactory_Spawn), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qActorFactory ActorFactory", g_pActorFactory);
    reg.Type("qWorld", 0, SCRIPT_ENGINE_OBJECT);
    reg.Method("void SetGlobalAmbience(const int)", asFUNCTION(World_SetGlobalAmbience), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qWorld World", g_pWorld);
    reg.Function("const bool IsMultiplayer(void)", asFUNCTION(Script_IsMultiplayer));
    RegisterEnum(reg, "EnumPlayerButtons", PLAYER_BUTTONS);
    RegisterEnum(reg, "EnumDifficulty", DIFFICULTIES);
    return reg.Result();
}
