// LAN discovery on the session object: the server query, the reader of the
// answers, the host's answer and the two console commands that drive them.
// Answers come from anyone on the LAN: each is checked before it is read,
// its texts are data (never formats), and the list they fill is bounded.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/pakFile.h"
#include "core/version.h"
#include "game/gameLoop.h"
#include "game/mapInfo.h"
#include "game/player/player.h"
#include "game/translation/translation.h"
#include "network/network.h"
#include "network/networkSDL/udpSDL.h"
#include "system/system.h"

namespace {

// The program's version as hosts announce it and the version filter compares it.
const char* ProgramVersion() {
    return qelStr::Format("%i.%i.%i", qelVersion::GAME_MAJOR, qelVersion::GAME_MINOR, qelVersion::GAME_REVISION);
}

const char* PackageKey() {
    const char* key = g_pPakFile ? g_pPakFile->GetArchiveKey() : nullptr;
    return key ? key : "";
}

int32 CvarInt(const char* name, int32 fallback) {
    qelCvar* cvar = qelCvar::Find(name);
    return cvar ? cvar->GetInt() : fallback;
}

// A line break or escape in a host's name would let it forge list lines of
// its own on the console; every other byte is shown as sent.
void ControlsToSpaces(qelStr& text) {
    for (int32 i = 0; i < text.Length(); i++) {
        const uint8 c = static_cast<uint8>(text[i]);
        if (c < ' ' || c == 0x7F) text[i] = ' ';
    }
}

// "[version] host (players/max) : map : mode", and " (mods)" when the host
// has any. Joined piece by piece: no text of an answer is read as a format,
// and none is cut at a formatting buffer's end.
qelStr DisplayText(const qelServerListEntry& entry, const qelStr& host, int32 maxPlayers, const qelStr& map,
                   const qelStr& mode) {
    qelStr display("[");
    display += entry.version;
    display += "] ";
    display += host;
    display += qelStr::Format(" (%d/%d) : ", entry.players, maxPlayers);
    display += map;
    display += " : ";
    display += mode;
    if (!entry.modList.IsEmpty()) {
        display += " (";
        display += entry.modList;
        display += ")";
    }
    ControlsToSpaces(display);
    return display;
}

}  // namespace

// ---- The querier ----

void qelNetwork::SendLANBroadcast(const char* host, uint16 queryPort) {
    netAddress_t address = 0;
    g_networkUDPSDL.ResolveHost(address, host, queryPort);
    if (!lan.socket || !lan.packet) {
        // A half-made pair is given back whole, so the next query tries again.
        ReleaseLANSocket();
        lan.socket = g_networkUDPSDL.OpenDefaultSocket(0);
        lan.packet = g_networkUDPSDL.AllocDefaultPacket();
    }
    if (!lan.socket || !lan.packet) {
        g_pSystem->Printf("qelNetwork::SendLANBroadcast: Can't send if pack data is NULL\n");
        ReleaseLANSocket();
        return;
    }
    lan.key = PickConnectionKey();
    qelPacketBuffer query(PAYLOAD_BYTES);
    query.WriteByte(DATAGRAM_QUERY);
    query.WriteUInt32(lan.key);
    // Padded to a whole datagram: a host answers nobody with more than was
    // sent to it, so the querier sends room for the longest answer.
    while (query.GetLength() < PAYLOAD_BYTES) query.WriteByte(0);
    qelAssert(!query.Error());
    qelPacketBuffer datagram(DATAGRAM_BYTES);
    BuildDatagram(datagram, query, DEFAULT_KEY);
    const int32 length = datagram.GetLength();
    std::memcpy(lan.packet->Data(), datagram.GetData(), static_cast<size_t>(length));
    lan.packet->SetLength(length);
    lan.packet->SetAddress(address);
    lan.socket->SendPacket(lan.packet, -1);
    lan.servers.Empty();
    lan.repliesDropped = 0;
    lan.overflowWarned = false;
}

void qelNetwork::ReadLANReplies() {
    if (!lan.socket) return;
    qelPacketBuffer reply(DATAGRAM_BYTES);
    while (lan.packet && lan.socket->ReceivePacket(lan.packet) > 0) {
        reply.Resize(DATAGRAM_BYTES);
        reply.Clear();
        const int32 length = lan.packet->Length();
        if (length > 0 && length <= DATAGRAM_BYTES) reply.SetData(lan.packet->Data(), length);
        if (reply.GetLength() <= CRC_BYTES || !CheckDatagram(reply, lan.key)) continue;
        if (reply.ReadByte() != DATAGRAM_QUERY) continue;
        ReadServerInfo(reply, lan.packet->GetAddress());
    }
}

// An answer that reads past its end reads as empty texts and zeros from
// there on, and is listed all the same unless a filter refuses it.
void qelNetwork::ReadServerInfo(qelPacketBuffer& reply, netAddress_t sender) {
    const qelStr host = reply.ReadString();
    const qelStr map = reply.ReadString();
    const qelStr mode = reply.ReadString();
    qelServerListEntry entry;
    entry.players = reply.ReadByte();
    const int32 maxPlayers = reply.ReadByte();
    entry.version = reply.ReadString();
    entry.packageKey = reply.ReadString();
    entry.modList = reply.ReadString();
    if (lan.versionFilter && !(entry.version == qelStr(ProgramVersion()))) return;
    if (lan.packageFilter && !(entry.packageKey == qelStr(PackageKey()))) return;
    if (lan.servers.Length() >= qelLANSearch::MAX_SERVERS) {
        // One warning a query; the drops after it are only counted.
        if (!lan.overflowWarned) {
            lan.overflowWarned = true;
            g_pSystem->Warning("qelNetwork: LAN server list full at %u servers: further replies to this query are "
                               "dropped\n",
                               qelLANSearch::MAX_SERVERS);
        }
        lan.repliesDropped++;
        return;
    }
    entry.address = sender;
    entry.display = DisplayText(entry, host, maxPlayers, map, mode);
    lan.servers.Push(entry);
}

void qelNetwork::ReleaseLANSocket() {
    if (lan.socket) {
        g_networkUDPSDL.FreeSocketPacket(lan.packet, lan.socket);
    } else if (lan.packet) {
        g_networkUDPSDL.FreePacket(lan.packet);
    }
    lan.socket = nullptr;
    lan.packet = nullptr;
}

// ---- The host ----

qelStr qelNetwork::CurrentMapName() {
    const qelGameLocal* game = qelGame::cLocal;
    const mapInfo_t* map = game ? game->m_pCurrentMap : nullptr;
    if (!map) return qelStr();
    if (map->levelName.IsEmpty()) return map->levelFile;
    // A localisation key means nothing on another machine: its text does.
    return qelStr(g_pTranslation ? g_pTranslation->Translate(map->levelName.c_str()) : map->levelName.c_str());
}

qelStr qelNetwork::CurrentModeTitle() {
    return qelStr(qelGame::cLocal ? qelGame::cLocal->GameModeTitle() : "");
}

void qelNetwork::BuildServerInfo(qelPacketBuffer& out, int32 room) const {
    out.Resize(std::clamp(room, 0, int32(PAYLOAD_BYTES)));
    out.Clear();
    qelStr host;
    if (qelGame::cLocal) host = qelGame::cLocal->GetLocalPlayer(0)->m_name;
    out.WriteByte(DATAGRAM_QUERY);
    out.WriteString(host);
    out.WriteString(CurrentMapName());
    out.WriteString(CurrentModeTitle());
    out.WriteByte(CountPlayers());
    out.WriteByte(static_cast<uint8>(CvarInt("sv_maxplayers", 16)));
    out.WriteString(qelStr(ProgramVersion()));
    out.WriteString(qelStr(PackageKey()));
    out.WriteString(g_pPakFile ? g_pPakFile->GetModList(' ') : qelStr());
}

void qelNetwork::SendServerInfo(netAddress_t address, uint32 key, int32 queryBytes) {
    qelPacketBuffer info(PAYLOAD_BYTES);
    // No longer than the query: the querier pays for the answer it asks for.
    BuildServerInfo(info, std::min(queryBytes, DATAGRAM_BYTES) - CRC_BYTES);
    // A field that did not fit is dropped with those after it; the fields
    // before it still go out, and the querier reads the rest as empty.
    qelPacketBuffer sent(PAYLOAD_BYTES);
    sent.SetData(info.GetData(), info.GetLength());
    SendToStranger(address, sent, key, queryBytes, "a server query over the answers to unproven addresses");
}

// Datagrams from addresses that have no node: server queries are answered
// here, connect requests go to the handshake, the rest is ignored.
void qelNetwork::HostReceiveFromStranger(qelPacketBuffer& payload, netAddress_t sender) {
    // A host on its way out of a match answers nobody new.
    if (leavePending) return;
    const int32 sentBytes = payload.GetLength() + CRC_BYTES;
    const uint8 type = payload.ReadByte();
    if (type == DATAGRAM_CONNECT) {
        HostReceiveConnect(payload, sender, sentBytes);
        return;
    }
    if (type != DATAGRAM_QUERY) {
        CountHostile("a stranger's datagram of a kind only peers send");
        return;
    }
    const uint32 key = static_cast<uint32>(payload.ReadInt32());
    if (payload.Error()) return;
    SendServerInfo(sender, key, sentBytes);
}

// ---- Console commands ----

namespace {

void Net_LANSearch_f() {
    const char* host = Cmd_Argc() > 1 ? Cmd_Argv(1) : qelLANSearch::GROUP_ADDRESS;
    const int32 port = Cmd_Argc() > 2 ? std::atoi(Cmd_Argv(2)) : qelNetwork::DEFAULT_PORT;
    if (port < 1 || port > 0xFFFF) {
        g_pSystem->Printf("lansearch [hostname/IP [port = %i]]\n", qelNetwork::DEFAULT_PORT);
        return;
    }
    g_pNetwork->SetLANVersionFilter(CvarInt("svlist_listlocalversion", 1) > 0);
    g_pNetwork->SetLANPackageFilter(CvarInt("svlist_listcompatmodded", 0) > 0);
    g_pNetwork->SetLANSortByPlayers(CvarInt("svlist_sortby", 0) == 1);
    g_pNetwork->SendLANBroadcast(host, static_cast<uint16>(port));
    g_pSystem->Printf("LAN search: %s:%d\n", host, port);
}

void Net_LANList_f() {
    const qelArray<qelServerListEntry>& servers = g_pNetwork->LANServers();
    for (uint32 i = 0; i < servers.Length(); i++) g_pSystem->Printf("%d: %s\n", static_cast<int32>(i), servers[i].display.c_str());
    g_pSystem->Printf("LAN servers: %d\n", static_cast<int32>(servers.Length()));
    const int32 dropped = g_pNetwork->lan.repliesDropped;
    if (dropped > 0) g_pSystem->Printf("LAN replies dropped: %d\n", dropped);
}

qelCommand s_lanSearchCommand("lansearch", Net_LANSearch_f);
qelCommand s_lanListCommand("lanlist", Net_LANList_f);

}  // namespace
