// The network session for scripts ("Network"): whether this machine hosts,
// is a client, or plays a network game at all. Like the other services it is
// a handle type scripts cannot declare, create or copy.

#include "network/network.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

bool Network_IsServer(qelNetwork* network) { return network->IsServer(); }
bool Network_IsClient(qelNetwork* network) { return network->IsClient(); }
bool Network_IsNetgame(qelNetwork* network) { return network->IsNetgame(); }

}  // namespace

int32 Script_RegisterNetworkType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qNetwork", 0, SCRIPT_ENGINE_OBJECT);
    reg.Method("bool IsServer(void)", asFUNCTION(Network_IsServer), asCALL_CDECL_OBJFIRST);
    reg.Method("bool IsClient(void)", asFUNCTION(Network_IsClient), asCALL_CDECL_OBJFIRST);
    reg.Method("bool IsNetgame(void)", asFUNCTION(Network_IsNetgame), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qNetwork Network", g_pNetwork);
    return reg.Result();
}
