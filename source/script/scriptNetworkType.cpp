// The network session for scripts ("Network"): whether this machine hosts,
// is a client, or plays a network game at all, the networked objects by
// NETID, and the script messages a host sends to its clients. Like the other
// services it is a handle type scripts cannot declare, create or copy.
//
// A host script composes a message in the shared send buffer ("NetSend":
// Clear, WriteScriptHeader with the declaration of the function the clients
// run, then its integers) and hands it to the session (TransmitToAll). The
// function run on a client reads those integers back in the same order
// ("NetRecv"), from its own message alone.

#include "framework/kstring.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "script/scriptRegistration.h"
#include "system/system.h"

using namespace AngelScript;

namespace {

bool Network_IsServer(qelNetwork* network) { return network->IsServer(); }
bool Network_IsClient(qelNetwork* network) { return network->IsClient(); }
bool Network_IsNetgame(qelNetwork* network) { return network->IsNetgame(); }
qelParticle* Network_GetNetParticle(qelNetwork* network, int16 id) { return network->GetNetParticle(id); }
qelActor* Network_GetNetActor(qelNetwork* network, int16 id) { return network->GetNetActor(id); }
void Network_TransmitToAll(qelNetwork* network) { network->TransmitToAll(); }

// Every NetSend call makes the buffer on first use: a script that writes
// before it clears writes into an empty buffer.
void NetSend_Clear() {
    qelNetProtocol::ScriptSendBuffer().Clear();
    qelNetProtocol::Send::ForgetScriptMessage(qelNetProtocol::ScriptSendBuffer());
}
void NetSend_WriteScriptHeader(const qelStr& declaration) {
    qelNetProtocol::Send::ScriptMessage(qelNetProtocol::ScriptSendBuffer(), declaration);
}
void NetSend_WriteInt32(int32 value) { qelNetProtocol::ScriptSendBuffer().WriteInt32(value); }
void NetSend_WriteInt16(int16 value) { qelNetProtocol::ScriptSendBuffer().WriteInt16(value); }

// Outside a script message there is nothing to read.
qelPacketBuffer* ReceivedMessage(const char* function) {
    qelPacketBuffer* message = qelNetProtocol::ScriptReceiveBuffer();
    if (!message) g_pSystem->Warning("NetRecv::%s: no script message is being run; read 0\n", function);
    return message;
}
int32 NetRecv_ReadInt32() {
    qelPacketBuffer* message = ReceivedMessage("ReadInt32");
    return message ? message->ReadInt32() : 0;
}
int16 NetRecv_ReadInt16() {
    qelPacketBuffer* message = ReceivedMessage("ReadInt16");
    return message ? message->ReadInt16() : int16(0);
}

}  // namespace

int32 Script_RegisterNetworkType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qNetwork", 0, SCRIPT_ENGINE_OBJECT);
    reg.Method("bool IsServer(void)", asFUNCTION(Network_IsServer), asCALL_CDECL_OBJFIRST);
    reg.Method("bool IsClient(void)", asFUNCTION(Network_IsClient), asCALL_CDECL_OBJFIRST);
    reg.Method("bool IsNetgame(void)", asFUNCTION(Network_IsNetgame), asCALL_CDECL_OBJFIRST);
    reg.Method("qParticle@ GetNetParticle(int16)", asFUNCTION(Network_GetNetParticle), asCALL_CDECL_OBJFIRST);
    reg.Method("qActor@ GetNetActor(int16)", asFUNCTION(Network_GetNetActor), asCALL_CDECL_OBJFIRST);
    reg.Method("void TransmitToAll(void)", asFUNCTION(Network_TransmitToAll), asCALL_CDECL_OBJFIRST);
    reg.GlobalProperty("qNetwork Network", g_pNetwork);

    reg.Namespace("NetSend");
    reg.Function("void Clear(void)", asFUNCTION(NetSend_Clear));
    reg.Function("void WriteScriptHeader(const qStr&in)", asFUNCTION(NetSend_WriteScriptHeader));
    reg.Function("void WriteInt32(int32)", asFUNCTION(NetSend_WriteInt32));
    reg.Function("void WriteInt16(int16)", asFUNCTION(NetSend_WriteInt16));

    reg.Namespace("NetRecv");
    reg.Function("int32 ReadInt32(void)", asFUNCTION(NetRecv_ReadInt32));
    reg.Function("int16 ReadInt16(void)", asFUNCTION(NetRecv_ReadInt16));
    reg.Namespace("");
    return reg.Result();
}
