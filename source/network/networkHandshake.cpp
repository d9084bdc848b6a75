// The connection handshake: a connecting client's requests, the host's
// checks of each request from an address it has no node for, the accept
// and the reject, the welcome of a new node (with a running game replayed
// to it), bans, and the time-outs of silent peers. Requests, accepts and
// rejects come from anyone who can reach the socket: every field is checked
// before it is used, and nothing a peer sends reaches an assertion.

#include <algorithm>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "framework/kstring.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetEvents.h"
#include "game/hud/hud.h"
#include "game/menu/uiMenuManager.h"
#include "game/particles/particle.h"
#include "game/particles/particleDefs.h"
#include "game/player/player.h"
#include "game/world/worldRegions.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

extern qelCvar sv_maxplayers;
extern qelCvar cl_networktickmod;
extern qelCvar g_autoswitchnewweapon;

using namespace qelNetHandshake;

namespace {

constexpr qelColor4b CONNECTED_COLOR = {255, 255, 0, 255};
// Room in a reject for the reason, the two string lengths and the type.
constexpr int32 REJECT_DETAIL_BYTES = qelNetwork::PAYLOAD_BYTES - 128;

const char* const BANNED_DETAIL = "You have been kicked from this session previously and cannot rejoin";
const char* const KICKED_REASON = "Kicked from the game";
const char* const KICKED_DETAIL = "The host has kicked you from this game; you cannot rejoin it";
const char* const BAD_HEADER_DETAIL = "Client is incompatible, out of date or malformed";

qelGameLocal* Game() { return qelGame::cLocal; }

void Notify(const char* title, const char* text) {
    if (g_pMenuManager) g_pMenuManager->Notify(title, text, 0, nullptr);
}

qelPlayer* PlayerRecord(int32 id) {
    if (!Game() || id < 0 || id >= MAX_NETPLAYERS) return nullptr;
    return Game()->GetPlayer(id);
}

// The build a request names, as read or as this program is.
struct buildNames_t {
    qelStr engine;
    qelStr build;
    uint8 engineVersion[2] = {};
    qelStr title;
    uint8 gameVersion[3] = {};

    static buildNames_t Own() {
        buildNames_t own;
        own.engine = ENGINE_NAME;
        own.build = BUILD_NAME;
        std::copy(ENGINE_VERSION, ENGINE_VERSION + 2, own.engineVersion);
        own.title = GAME_TITLE;
        std::copy(GAME_VERSION, GAME_VERSION + 3, own.gameVersion);
        return own;
    }
    void Read(qelPacketBuffer& in) {
        engine = in.ReadString();
        build = in.ReadString();
        for (uint8& v : engineVersion) v = in.ReadByte();
        title = in.ReadString();
        for (uint8& v : gameVersion) v = in.ReadByte();
    }
    bool operator==(const buildNames_t& other) const {
        return engine == other.engine && build == other.build && title == other.title &&
               std::equal(engineVersion, engineVersion + 2, other.engineVersion) &&
               std::equal(gameVersion, gameVersion + 3, other.gameVersion);
    }
};

qelStr BuildMismatchDetail(const buildNames_t& server, const buildNames_t& client) {
    return qelStr::Format("Server %s (%s) %i.%i %s %i.%i.%i\nClient %s (%s) %i.%i %s %i.%i.%i", server.engine.c_str(),
                          server.build.c_str(), server.engineVersion[0], server.engineVersion[1], server.title.c_str(),
                          server.gameVersion[0], server.gameVersion[1], server.gameVersion[2], client.engine.c_str(),
                          client.build.c_str(), client.engineVersion[0], client.engineVersion[1], client.title.c_str(),
                          client.gameVersion[0], client.gameVersion[1], client.gameVersion[2]);
}

// The pooled particle as the spawn message a joining client replays.
qelNetParticleSpawn SpawnRecordOf(const qelParticle& particle, int16 netID) {
    qelNetParticleSpawn spawn;
    spawn.netID = netID;
    spawn.typeID = particle.ParticleType();
    if (particle.m_pFile && particle.m_pInfo) {
        const qelArray<particleInfo_s>& list = particle.m_pFile->netParticle;
        for (uint32 i = 0; i < list.Length(); i++) {
            if (&list[i] == particle.m_pInfo) spawn.definition = static_cast<uint8>(i);
        }
    }
    const qelActor* owner = particle.Owner();
    spawn.owner = owner ? owner->NetID : int16(-1);
    spawn.velocity = particle.m_velocity;
    spawn.origin = particle.vOrigin;
    spawn.rotation = particle.m_rotation;
    spawn.region = particle.m_pRegion ? World_RegionIndex(particle.m_pRegion) : -1;
    const qelParticle* parent = particle.ParentParticle();
    spawn.source = parent ? parent->NetID : int16(-1);
    spawn.impact = static_cast<uint8>(particle.m_attachCode);
    spawn.flags = static_cast<int16>(particle.m_flags);
    return spawn;
}

}  // namespace

qelStr qelNetwork::PackageHash() {
    const char* key = g_pPakFile ? g_pPakFile->GetArchiveKey() : nullptr;
    return qelStr(key ? key : "");
}

// ---- The client's requests ----

void qelNetwork::BuildConnectRequest(qelPacketBuffer& out) const {
    out.Resize(PAYLOAD_BYTES);
    out.Clear();
    out.WriteByte(DATAGRAM_CONNECT);
    out.WriteUInt32(connectionKey);
    out.WriteString(PackageHash());
    out.WriteString(ENGINE_NAME);
    out.WriteString(BUILD_NAME);
    for (uint8 v : ENGINE_VERSION) out.WriteByte(v);
    out.WriteString(GAME_TITLE);
    for (uint8 v : GAME_VERSION) out.WriteByte(v);
    qelArray<int32> slots(4);
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (Game() && Game()->IsLocalPlayerActive(slot)) slots.Push(slot);
    }
    out.WriteByte(static_cast<uint8>(slots.Length()));
    for (uint32 i = 0; i < slots.Length(); i++) {
        out.WriteString(LocalPlayerName(static_cast<int32>(i)));
        out.WriteString(qelStr(Player_SkinCvar(static_cast<int32>(i))->GetValue()));
    }
    out.WriteByte(static_cast<uint8>(cl_networktickmod.GetInt()));
    out.WriteUInt32(connectChallenge);
}

void qelNetwork::ConnectStep() {
    connectTimer += CONNECT_FRAME_SECONDS;
    if (connectTimer >= CONNECT_TIMEOUT_SECONDS) {
        NetGame_Error("Failed to connect (Timeout at 20 seconds)\n");
        Notify("Failed to connect", "Timeout at 20 seconds");
        Shutdown();
        return;
    }
    const int32 wholeSeconds = static_cast<int32>(connectTimer);
    if (wholeSeconds < connectAttempts) return;
    connectAttempts = wholeSeconds + 1;
    SendConnectRequest();
}

void qelNetwork::SendConnectRequest() {
    qelPacketBuffer request(PAYLOAD_BYTES);
    BuildConnectRequest(request);
    // Names and skins too long for one datagram leave the request in error:
    // better no request than a cut one.
    if (request.Error()) {
        g_pSystem->Warning("qelNetwork: connect request too long for one datagram; not sent\n");
        return;
    }
    SendPacketToServer(request);
    g_pSystem->Printf("Connecting...\n");
}

// ---- The host's checks ----

void qelNetwork::SendReject(netAddress_t address, uint32 key, const char* reason, const qelStr& detail) {
    // A detail built from a peer's long strings is cut to fit one datagram.
    qelStr text(detail);
    if (text.Length() > REJECT_DETAIL_BYTES) text.Truncate(REJECT_DETAIL_BYTES);
    qelPacketBuffer reject(PAYLOAD_BYTES);
    reject.WriteByte(DATAGRAM_DISCONNECT);
    reject.WriteString(reason);
    reject.WriteString(text);
    if (!reject.Error()) SendPacketToAddress(address, reject, key);
}

// Before its sender has proven it receives at its address, a reject is no
// longer than the request: the detail is cut to what fits, and a request
// too short for the reason itself is not answered.
void qelNetwork::SendRejectToStranger(netAddress_t address, uint32 key, const char* reason, const qelStr& detail,
                                      int32 requestBytes) {
    qelStr head(reason);
    // The type, the reason with its length, and the detail's length (one
    // byte up to 127, two beyond).
    const int32 room = requestBytes - CRC_BYTES - 1 - (head.Length() > 127 ? 2 : 1) - head.Length();
    const int32 fits = room - (room > 128 ? 2 : 1);
    if (fits < 0) return;
    qelStr text(detail);
    if (text.Length() > fits) text.Truncate(fits);
    qelPacketBuffer reject(PAYLOAD_BYTES);
    reject.WriteByte(DATAGRAM_DISCONNECT);
    reject.WriteString(head);
    reject.WriteString(text);
    SendToStranger(address, reject, key, requestBytes, "a connect request over the answers to unproven addresses");
}

bool qelNetwork::FindFreePlayerIds(int32 count, qelArray<int32>& ids) const {
    const int32 limit = std::min(MAX_NETPLAYERS, sv_maxplayers.GetInt());
    // One search index for all the request's players: each takes the first
    // free record after the one before it.
    int32 j = 0;
    for (int32 i = 0; i < count; i++) {
        bool found = false;
        while (j < limit) {
            const qelPlayer* player = PlayerRecord(j);
            const int32 id = j++;
            if (player && player->m_netNode == -1) {
                ids.Push(id);
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

void qelNetwork::HostReceiveConnect(qelPacketBuffer& payload, netAddress_t sender, int32 requestBytes) {
    const uint32 key = static_cast<uint32>(payload.ReadInt32());
    if (payload.Error()) {
        CountStrangerRequest("cut before its key");
        return;
    }
    if (IsBanned(sender)) {
        CountStrangerRequest("banned");
        SendRejectToStranger(sender, key, "Banned", BANNED_DETAIL, requestBytes);
        return;
    }
    const qelStr hash = payload.ReadString();
    buildNames_t client;
    client.Read(payload);
    if (payload.Error()) {
        CountStrangerRequest("cut in its build");
        return;
    }
    const buildNames_t server = buildNames_t::Own();
    if (!(client == server)) {
        CountStrangerRequest("another build");
        SendRejectToStranger(sender, key, "Build mismatch", BuildMismatchDetail(server, client), requestBytes);
        return;
    }
    // One player per local slot at most, and names and skins of a sane
    // length: anything else is no client of this build.
    const int32 count = payload.ReadByte();
    bool sound = !payload.Error() && count <= MAX_REQUEST_PLAYERS;
    qelArray<qelStr> names(4);
    qelArray<qelStr> skins(4);
    for (int32 i = 0; sound && i < count; i++) {
        names.Push(payload.ReadString());
        skins.Push(payload.ReadString());
        sound = !payload.Error() && names[static_cast<uint32>(i)].Length() <= MAX_NAME_CHARS &&
                skins[static_cast<uint32>(i)].Length() <= MAX_NAME_CHARS;
    }
    const int32 divisor = payload.ReadByte();
    const uint32 challenge = static_cast<uint32>(payload.ReadInt32());
    if (!sound || payload.Error() || payload.GetPosition() != payload.GetLength()) {
        CountStrangerRequest("a bad header");
        SendRejectToStranger(sender, key, "Bad header", BAD_HEADER_DETAIL, requestBytes);
        return;
    }
    // Nothing is kept for a sender that has not shown it receives here:
    // forged requests take no node and no slot, and push no one out.
    if (!ChallengeHolds(sender, key, challenge)) {
        CountStrangerRequest(challenge == 0 ? "challenged" : "challenged again: its value did not hold");
        SendChallenge(sender, key, requestBytes);
        return;
    }
    // Its earlier nodes still awaiting their proof: this one waits for a
    // place among them (a real client asks again each second).
    if (NodesAwaitingProofOn(MachineOf(sender)) >= UNPROVEN_NODES_PER_MACHINE) {
        CountStrangerRequest("over the nodes one machine may have awaiting their proof");
        CountHeldRequest(MachineOf(sender));
        return;
    }
    const qelStr firstName = names.Length() > 0 ? names[0] : qelStr();
    const qelStr ownHash = PackageHash();
    if (!(hash == ownHash)) {
        const qelStr mods = g_pPakFile ? g_pPakFile->GetModList('\n') : qelStr();
        SendReject(sender, key, "QPF Key mismatch",
                   mods.IsEmpty() ? qelStr::Format("Server QPF hash: %s\nNo additional mods", ownHash.c_str())
                                  : qelStr::Format("Server QPF hash: %s\nMods included:\n%s", ownHash.c_str(),
                                                   mods.c_str()));
        LogRefusedPlayer(sender, firstName, "QPF Key mismatch (another game package)");
        return;
    }
    qelArray<int32> ids(4);
    if (!FindFreePlayerIds(count, ids)) {
        SendReject(sender, key, "Server full", "Not enough slots for all players");
        LogRefusedPlayer(sender, firstName, "Server full (not enough slots for all players)");
        return;
    }
    const int32 node = AllocNode(sender);
    if (node < 0) {
        SendReject(sender, key, "Server full", "No node slots free");
        LogRefusedPlayer(sender, firstName, "Server full (no node slots free)");
        return;
    }
    SetupNode(node, ids, sender);
    ResetNodeRings(node);
    SetNodeTickRate(node, divisor);
    NetNodes[node].key = key;
    // The names wait on the records; the node joins the game, shown to
    // everyone, once it echoes the accept's proof.
    for (uint32 i = 0; i < ids.Length() && i < names.Length(); i++) {
        if (qelPlayer* player = PlayerRecord(ids[i])) {
            player->m_name = names[i];
            player->m_skinName = skins[i];
        }
    }
    AwaitProof(node);
    NetNodes[node].requestBytes = requestBytes;
    SendAccept(node);
}

void qelNetwork::BuildAccept(int32 node, qelPacketBuffer& out) const {
    const qelNetNode& peer = NetNodes[node];
    out.WriteByte(DATAGRAM_CONNECT);
    out.WriteByte(static_cast<uint8>(node));
    out.WriteByte(static_cast<uint8>(peer.players.Length()));
    for (int32 id : peer.players) out.WriteByte(static_cast<uint8>(id));
    out.WriteByte(serverFlag ? 1 : 0);
    out.WriteByte(NetNodes[m_consolenode].tickMod);
    out.WriteUInt32(peer.proof);
}

void qelNetwork::SendAccept(int32 node) {
    if (!IsNodeInUse(node) || node == static_cast<int32>(m_consolenode)) return;
    qelPacketBuffer accept(PAYLOAD_BYTES);
    BuildAccept(node, accept);
    SendPacketToNode(node, accept, false);
}

// Every machine learns of the new node's players, and the new node of
// everyone already here.
void qelNetwork::WelcomeNode(int32 node) {
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (n == node || !IsNodeProven(n)) continue;
        PushCommandToNode(node, qelNetProtocol::Send::NodePlayers(static_cast<uint8>(n), NetNodes[n].players,
                                                                  NetNodes[n].address));
        for (int32 id : NetNodes[n].players) {
            if (const qelPlayer* player = PlayerRecord(id)) {
                PushCommandToNode(node, qelNetProtocol::Send::PlayerConnected(static_cast<uint8>(id), player->m_name,
                                                                              player->m_skinName, player->m_team));
            }
        }
    }
    const qelNetNode& joined = NetNodes[node];
    PushCommand(qelNetProtocol::Send::NodePlayers(static_cast<uint8>(node), joined.players, joined.address));
    for (int32 id : joined.players) {
        qelPlayer* player = PlayerRecord(id);
        if (!player) continue;
        PushCommand(qelNetProtocol::Send::PlayerConnected(static_cast<uint8>(id), player->m_name,
                                                          player->m_skinName, player->m_team));
        if (g_pHud) {
            const qelStr shown = g_pHud->ShownPlayerName(player->m_name);
            g_pHud->AddMessage(qelStr::Format("Player %s connected", shown.c_str()), CONNECTED_COLOR);
        }
        gameModeNet::AnnouncePlayerJoined();
    }
}

void qelNetwork::ReplayRunningGame(int32 node) {
    PushCommandToNode(node, qelNetProtocol::Send::GameSettings(m_currentSettings));
    for (uint32 i = 0; i < NetObjPool.Length(); i++) {
        const qelGameObject* object = NetObjPool[i].pGameObj;
        if (!object || !object->IsKindOf("qelPickup")) continue;
        const auto* pickup = static_cast<const qelActor*>(object);
        PushCommandToNode(node, qelNetProtocol::Send::ObjectListEntry(static_cast<int16>(i), pickup->Type,
                                                                      pickup->vOrigin));
    }
    for (uint32 i = 0; i < NetObjPool.Length(); i++) {
        const qelGameObject* object = NetObjPool[i].pGameObj;
        if (!object || !object->IsKindOf(qelParticle::s_runtimeClass)) continue;
        const auto* particle = static_cast<const qelParticle*>(object);
        PushCommandToNode(node, qelNetProtocol::Send::SpawnObject(SpawnRecordOf(*particle, static_cast<int16>(i))));
    }
    PushCommandToNode(node, qelNetProtocol::Send::StartGame());
    if (Game()) {
        for (int32 id : NetNodes[node].players) Game()->GameModePlayerJoined(id);
    }
    for (int32 id = 0; id < MAX_NETPLAYERS; id++) {
        const qelPlayer* player = PlayerRecord(id);
        if (!player) continue;
        if (player->m_state == PLAYER_OUTOFPLAY) {
            PushCommandToNode(node, qelNetProtocol::Send::PlayerOutOfPlay(static_cast<uint8>(id)));
        }
        if (player->m_netNode != node) {
            PushCommandToNode(node,
                              qelNetProtocol::Send::AutoSwitchWeapon(static_cast<uint8>(id), player->m_bAutoSwitch != 0));
        }
    }
}

// ---- The client's answers ----

bool qelNetwork::AcceptIsSound(int32 node, const qelArray<int32>& ids) const {
    if (node < 1 || node >= MAX_NETNODES) return false;
    int32 localSlots = 0;
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) localSlots += Game() && Game()->IsLocalPlayerActive(slot);
    if (static_cast<int32>(ids.Length()) != localSlots) return false;
    for (uint32 i = 0; i < ids.Length(); i++) {
        if (ids[i] < 0 || ids[i] >= MAX_NETPLAYERS) return false;
        for (uint32 k = 0; k < i; k++) {
            if (ids[k] == ids[i]) return false;
        }
    }
    return true;
}

void qelNetwork::ConnectingReceive(qelPacketBuffer& payload) {
    const uint8 type = payload.ReadByte();
    if (type == DATAGRAM_CONNECT) {
        const int32 node = payload.ReadByte();
        const int32 count = payload.ReadByte();
        qelArray<int32> ids(16);
        for (int32 i = 0; i < count && !payload.Error(); i++) ids.Push(payload.ReadByte());
        const bool flag = payload.ReadByte() != 0;
        const int32 hostDivisor = payload.ReadByte();
        const uint32 proof = static_cast<uint32>(payload.ReadInt32());
        if (payload.Error() || !AcceptIsSound(node, ids)) {
            g_pSystem->Warning("qelNetwork: accept dropped: node %d with %d player ids does not fit this client\n", node,
                               count);
            return;
        }
        if (Game()) {
            for (int32 id = 0; id < MAX_NETPLAYERS; id++) {
                qelPlayer* player = Game()->GetPlayer(id);
                player->m_netNode = -1;
                player->m_bAutoSwitch = g_autoswitchnewweapon.GetBool() ? 1 : 0;
            }
        }
        for (int32 n = 0; n < MAX_NETNODES; n++) ClearNode(n);
        const int32 host = static_cast<int32>(hostNode);
        ResetNodeRings(host);
        SetLocalNode(node);
        NetNodes[node].players = ids;
        serverFlag = flag;
        acceptProof = proof;
        SetClientMovement(flag);
        SetNodeTickRate(host, hostDivisor);
        NetNodes[host].state = NETN_INGAME;
        NetNodes[host].address = serverAddress;
        NetNodes[host].key = connectionKey;
        NetNodes[host].heardMs = WallMilliseconds();
        g_pSystem->Printf("Connected!\n");
        g_pSystem->Printf("I am node %d\n", static_cast<int32>(m_consolenode));
        // Which rows of a score list are this machine's.
        for (int32 id : ids) g_pSystem->Printf("I am player %d\n", id);
        role = NETROLE_CLIENT;
        // Binding pushes each player's auto-switch setting to the host.
        BindLocalPlayers();
        // Answered at once, echoing the proof: until it arrives the host
        // tells this machine nothing.
        SendCommandAck(host);
        return;
    }
    if (type == DATAGRAM_CHALLENGE) {
        const uint32 value = static_cast<uint32>(payload.ReadInt32());
        if (payload.Error() || value == 0) return;
        // Asked again at once: the challenge costs the join one round trip.
        connectChallenge = value;
        SendConnectRequest();
        return;
    }
    if (type == DATAGRAM_DISCONNECT) {
        if (payload.GetPosition() >= payload.GetLength()) {
            if (developer.GetBool()) g_pSystem->Printf("Ignoring possible bunk packet data!\n");
            return;
        }
        const qelStr reason = payload.ReadString();
        const qelStr detail = payload.ReadString();
        const qelStr title = qelStr::Format("Failed to connect: %s", reason.c_str());
        // The host's words are shown as text, never read as a format; the
        // game's notice is one line, so the detail's line ends become spaces
        // (the box keeps them).
        qelStr oneLine(detail);
        oneLine.ReplaceChars("\n", ' ');
        NetGame_Error("%s : %s\n", title.c_str(), oneLine.c_str());
        Notify(title.c_str(), detail.c_str());
        Shutdown();
    }
}

// ---- Bans ----

// Every connect opens a new port: a ban on the port alone would let the
// kicked player straight back in.
bool qelNetwork::IsBanned(netAddress_t address) const {
    const netAddress_t machine = MachineOf(address);
    for (netAddress_t banned : banList) {
        if (MachineOf(banned) == machine) return true;
    }
    return false;
}

void qelNetwork::KickAndBan(netAddress_t address) {
    if (address == 0) return;
    banList.Push(address);
    const int32 node = FindNodeByAddress(address);
    if (node < 0) return;
    // The kicked client is told why (a disconnect with a reason, as a reject
    // has), or it would wait out the time-out thinking the host lost.
    qelPacketBuffer notice(PAYLOAD_BYTES);
    notice.WriteByte(DATAGRAM_DISCONNECT);
    notice.WriteString(KICKED_REASON);
    notice.WriteString(KICKED_DETAIL);
    for (int32 pass = 0; pass < DISCONNECT_REPEATS; pass++) SendPacketToNode(node, notice, false);
    DisconnectNode(node, KICKED_REASON);
}

// ---- Time-outs ----

// A peer silent for the time-out's frames, or for as long on the wall clock:
// a client whose frames slow to a few a second would otherwise wait minutes
// in a game that no longer runs, and a host running that slowly would keep
// a stopped or killed client on the scoreboard for minutes.
bool qelNetwork::SilentTooLong(int32 node) const {
    const qelNetNode& peer = NetNodes[node];
    if (peer.silentTics >= SILENT_FRAMES_LIMIT) return true;
    return peer.heardMs != 0 && WallMilliseconds() - peer.heardMs >= SILENT_WALL_MS;
}

void qelNetwork::ClientTimeOut() {
    const int32 host = static_cast<int32>(hostNode);
    if (!NetNode_IsValidIndex(host)) return;
    if (SilentTooLong(host)) {
        NetGame_Error("Server timed out\n");
        Notify("Server timed out", "");
        Shutdown();
    }
    NetNodes[host].silentTics++;
}

void qelNetwork::HostTimeOuts() {
    for (int32 n = 0; n < MAX_NETNODES; n++) {
        if (n == static_cast<int32>(m_consolenode) || !IsNodeInUse(n)) continue;
        if (SilentSinceAcceptTooLong(n)) {
            DisconnectNode(n, "Never answered");
        } else if (SilentTooLong(n)) {
            DisconnectNode(n, "Ping timeout");
        } else {
            NetNodes[n].silentTics++;
        }
    }
}
