// Receiving: every waiting datagram is checked under the key its sender
// should use, unpacked when compressed and handed to the handler of the
// session's role. Senders may be hostile: a datagram that fails a check is
// dropped and counted, and nothing is read past its end.

#include "core/cvar.h"
#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuManager.h"
#include "network/netGameText.h"
#include "network/network.h"
#include "network/netTraffic.h"
#include "system/system.h"

extern qelCvar net_lognet;

void qelNetwork::CheckForMessages() {
    if (!socket || !packet) {
        NetGame_Printf("qelNetwork::CheckForMessages: Network state was dirty\n");
        Shutdown();
        return;
    }
    qelPacketBuffer datagram(DATAGRAM_BYTES);
    // A handler may end the session, taking the socket and packet with it.
    while (socket && packet && socket->ReceivePacket(packet) > 0) {
        datagram.Resize(DATAGRAM_BYTES);
        datagram.Clear();
        // A datagram longer than any sender makes counts as empty.
        const int32 length = packet->Length();
        g_netTraffic.CountReceived(length);
        if (length > 0 && length <= DATAGRAM_BYTES) datagram.SetData(packet->Data(), length);
        if (receiveFilter && receiveFilter(receiveFilterContext, datagram)) {
            datagramsDropped++;
            continue;
        }
        ReceiveDatagram(datagram, packet->GetAddress());
    }
    LogHostileDatagrams();
    LogStrangerRequests();
    LogHeldRefusal();
}

void qelNetwork::ReceiveDatagram(qelPacketBuffer& datagram, netAddress_t sender) {
    const int32 node = FindNodeByAddress(sender);
    const int32 wireBytes = datagram.GetLength();
    const bool longEnough = wireBytes > CRC_BYTES;
    if (role == NETROLE_HOST) {
        const uint32 key = node >= 0 ? NetNodes[node].key : DEFAULT_KEY;
        if (!longEnough || !CheckDatagram(datagram, key)) {
            // A connected client still asking to connect under the default
            // key missed its accept: it gets it again.
            if (node >= 0 && longEnough && CheckDatagram(datagram, DEFAULT_KEY) &&
                datagram.PeekByte() == DATAGRAM_CONNECT) {
                AnswerRepeatedRequest(node, wireBytes);
                return;
            }
            if (node < 0 && longEnough && FromDepartedPeer(datagram, sender, wireBytes)) return;
            CountHostile(longEnough ? "a checksum that fails under the sender's key" : "too short for a checksum");
            return;
        }
    } else if (role == NETROLE_CONNECTING || role == NETROLE_CLIENT) {
        // A client hears only its host, connecting too: the key alone would
        // let anyone who learnt it speak for the host.
        const bool fromHost = role == NETROLE_CONNECTING ? IsServerAddress(sender)
                                                         : node == static_cast<int32>(hostNode);
        if (!fromHost) {
            CountHostile("a stranger speaking to a client");
            return;
        }
        if (!longEnough || !CheckDatagram(datagram, connectionKey)) {
            CountHostile(longEnough ? "a checksum that fails under the connection's key" : "too short for a checksum");
            return;
        }
    } else {
        datagramsDropped++;
        return;
    }
    const bool compressed = datagram.PeekByte() == DATAGRAM_COMPRESSED;
    if (compressed) {
        if (node < 0) {
            CountHostile("a compressed datagram from a stranger");
            return;
        }
        datagram.ReadByte();
        if (!DecompressPacket(datagram)) {
            NetGame_Printf("qelNetwork::CheckForMessages: Packet decompression failure\n");
            DropMalformed(node, "a compressed payload that does not inflate to one slot");
            return;
        }
    }
    if (net_lognet.GetBool()) {
        qelStr line(qelStr::Format("R%02i%s ", node, compressed ? "C" : "-"));
        datagram.HexDump(line);
        NetLog(line.c_str());
    }
    if (role == NETROLE_HOST) {
        HostReceive(datagram, node, sender, wireBytes);
    } else if (role == NETROLE_CLIENT) {
        ClientReceive(datagram);
    } else if (role == NETROLE_CONNECTING) {
        ConnectingReceive(datagram);
    }
}

void qelNetwork::DropMalformed(int32 node, const char* what) {
    CountHostile("malformed");
    if (!TakeHostileLogTurn()) return;
    const netAddress_t address = GetNodeAddress(node);
    g_pSystem->Warning("Datagram from node %d (%llx) dropped: %s (%d dropped so far)\n", node,
                       static_cast<unsigned long long>(address), what, datagramsDropped);
}

// The connected part: datagrams from nodes in use.
void qelNetwork::HostReceive(qelPacketBuffer& payload, int32 node, netAddress_t sender, int32 wireBytes) {
    if (node < 0) {
        HostReceiveFromStranger(payload, sender);
        return;
    }
    if (!IsNodeInUse(node)) return;
    const uint8 type = payload.ReadByte();
    // Until an unproven node echoes its proof in an acknowledgement, what it
    // sends may come from anyone who saw or guessed its request: only the
    // acknowledgement, a repeated request and a leave are heard from it.
    if (NetNodes[node].awaitingProof && type != DATAGRAM_CONNECT && type != DATAGRAM_DISCONNECT &&
        type != DATAGRAM_COMMAND_ACK) {
        datagramsDropped++;
        return;
    }
    bool signOfLife = false;
    switch (type) {
        case DATAGRAM_CONNECT:
            AnswerRepeatedRequest(node, wireBytes);
            return;
        case DATAGRAM_DISCONNECT:
            DisconnectNode(node, "Left the game");
            DepartedByItself(sender);
            return;
        case DATAGRAM_COMMANDS:
            ReadCommands(node, payload);
            signOfLife = !payload.Error() && IsNodeInUse(node);
            break;
        case DATAGRAM_COMMAND_ACK:
            signOfLife = ReadCommandAck(node, payload);
            break;
        case DATAGRAM_INPUT:
            if (!IsNodeReady(node)) return;
            ReadInput(node, payload);
            signOfLife = !payload.Error() && IsNodeInUse(node);
            break;
        case DATAGRAM_DELTA_ACK:
            signOfLife = ReadDeltaAck(node, payload);
            break;
        default:
            return;
    }
    if (signOfLife) HeardFrom(node);
}

// A bare disconnect is the host leaving; one with a reason and a detail (a
// kick) is shown as the host wrote it, as text.
void qelNetwork::ClientReceiveDisconnect(qelPacketBuffer& payload) {
    if (payload.GetPosition() >= payload.GetLength()) {
        NetGame_Printf("Server shutdown\n");
        Shutdown();
        if (g_pMenuManager) g_pMenuManager->Notify("Host shutdown the game", "", 0, nullptr);
        return;
    }
    const qelStr reason = payload.ReadString();
    const qelStr detail = payload.ReadString();
    if (payload.Error()) {
        DropMalformed(static_cast<int32>(hostNode), "a disconnect whose reason is cut short");
        return;
    }
    // A host that let this machine go says so, and why, in the detail.
    if (reason == qelNetHandshake::DROPPED_REASON) {
        NetGame_Printf("%s: %s\n", reason.c_str(), detail.c_str());
    } else {
        NetGame_Printf("Disconnected from Server: %s\n", reason.c_str());
    }
    Shutdown();
    if (g_pMenuManager) g_pMenuManager->Notify(reason.c_str(), detail.c_str(), 0, nullptr);
}

void qelNetwork::ClientReceive(qelPacketBuffer& payload) {
    const int32 host = static_cast<int32>(hostNode);
    const uint8 type = payload.ReadByte();
    bool signOfLife = false;
    switch (type) {
        case DATAGRAM_CONNECT:
            // The host repeats its accept until it hears the proof: the
            // acknowledgement that echoes it was lost, and goes again.
            g_pSystem->Printf("Got extra connect. Discarded\n");
            SendCommandAck(host);
            return;
        case DATAGRAM_DISCONNECT:
            ClientReceiveDisconnect(payload);
            return;
        case DATAGRAM_COMMANDS:
            ReadCommands(host, payload);
            signOfLife = !payload.Error() && role == NETROLE_CLIENT;
            break;
        case DATAGRAM_COMMAND_ACK:
            signOfLife = ReadCommandAck(host, payload);
            break;
        case DATAGRAM_INPUT:
            if (InPlayLoop()) ReadPlayerStates(payload);
            signOfLife = !payload.Error();
            break;
        case DATAGRAM_DELTA:
            signOfLife = !InPlayLoop() || ReceiveDelta(payload);
            break;
        default:
            return;
    }
    if (signOfLife && NetNode_IsValidIndex(host)) {
        NetNodes[host].silentTics = 0;
        NetNodes[host].heardMs = WallMilliseconds();
    }
}
