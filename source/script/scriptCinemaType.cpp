// The cinema player for scripts: the type "qCinemaPlayer", bound once to
// the game's cinema player through the global "CinemaPlayer".

#include "framework/kstring.h"
#include "game/cinema/cinemaPlayerLocal.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

// Bound with asCALL_CDECL_OBJFIRST, so the script object arrives as the first parameter. The
// wrapper exists to turn the script's string into the C string that StartCinema takes.
void qelCinemaPlayer_StartCinemaScript(qelCinemaPlayer* player, const qelStr& fileName) {
    player->StartCinema(fileName.c_str());
}

int32 Script_RegisterCinemaPlayerType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qCinemaPlayer", 0, SCRIPT_ENGINE_OBJECT);
    reg.Method("void StartCinema(const qStr&in)", asFUNCTION(qelCinemaPlayer_StartCinemaScript),
               asCALL_CDECL_OBJFIRST);
    reg.Method("void StopCinema(void)", asMETHOD(qelCinemaPlayer, StopCinema));
    reg.Method("const bool Enabled(void) const", asMETHOD(qelCinemaPlayer, Enabled));
    reg.Method("const bool Playing(void) const", asMETHOD(qelCinemaPlayer, Playing));
    reg.Method("const bool PathTrackPlaying(void)", asMETHOD(qelCinemaPlayer, PathTrackPlaying));
    // The declaration has no handle sign, so the global is the player itself and scripts cannot
    // point it elsewhere. g_pCinemaPlayer is read here, so it must be set before registration.
    reg.GlobalProperty("qCinemaPlayer CinemaPlayer", g_pCinemaPlayer);
    return reg.Result();
}
