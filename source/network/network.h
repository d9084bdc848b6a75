#pragma once
// The network session as the engine loop and the game objects see it: a
// per-frame service run before the frame's ticks, a statistics overlay, the
// session's role and the removal of networked objects.

#include "core/types.h"
#include "core/version.h"
#include "framework/stack.h"
#include "network/mpGameSettings.h"
#include "network/netMessages.h"
#include "network/netbroadcast.h"
#include "network/netNode.h"
#include "network/netObjPool.h"
#include "network/packetbuff/packetBuffer.h"

class qelActor;
class qelCvar;
class qelGameObject;
class qelParticle;
class qelSocialLobby;
class qelSocialLobbyEvents;
struct qelDamageInfo;

enum netRole_t : int32 {
    NETROLE_LOCAL = 0,  // offline game
    NETROLE_LOBBY = 1,
    NETROLE_CONNECTING = 2,
    NETROLE_HOST = 3,
    NETROLE_CLIENT = 4,
};

class qelNetwork;

// A received delta datagram: the whole payload, read up to after its tic.
struct qelQueuedDelta {
    qelPacketBuffer message{qelPacketBuffer::DEFAULT_SIZE};
    int32 protocol = 0;
    int32 tic = 0;
};

// Watches what the session is asked to do: the developer's tools and the
// tests of the session's callers see each step as it is asked, in order.
// The session does its work whether or not anyone watches.
class qelNetworkWatcher {
public:
    virtual ~qelNetworkWatcher() = default;
    // A step by name ("Init", "Shutdown", "ExecuteCommands", ...), before it runs.
    virtual void OnStep(const char* step) {}
    // A message (opcode byte, then its fields) queued for a peer node.
    virtual void OnCommandQueued(int32 node, const qelPacketBuffer& message) {}
    // A datagram's payload handed to the datagram layer for a node.
    virtual void OnDatagramToNode(int32 node, const qelPacketBuffer& payload) {}
    // A step about one game object ("NetObjAssignID", "NetObjApplyLatestDelta", ...).
    virtual void OnObjectStep(const char* step, qelGameObject* object) {}
};

// The program's one network session. Tests build their own and point
// g_pNetwork at it.
class qelNetwork {
public:
    qelNetwork() = default;
    ~qelNetwork();
    qelNetwork(const qelNetwork&) = delete;
    qelNetwork& operator=(const qelNetwork&) = delete;

    // Once per frame before the frame's ticks: the developer-mode refusal,
    // the LAN search's answers and the receipt of datagrams. The rest of the
    // handshake and the lobby flow come with their own parts.
    void RunFrame();
    // The statnetwork report's rows while showStats is set.
    void DrawStats();
    netRole_t GetRole() const { return static_cast<netRole_t>(role); }
    // Removes a networked object on every machine: true when done or the
    // object is not networked; false on a client, in a lobby or connecting
    // (only the authority removes networked objects).
    bool NetObjRemove(qelGameObject* object);

    // The game object's per-tick steps: the commands received for this tick,
    // the local input sent to the host, the received deltas and this tick's
    // data (the command blocks; input and deltas come with their own parts).
    void ExecuteCommands();
    void SendInput();
    void ApplyDeltas();
    void SendTic();
    // ---- The input exchange of a level being played ----
    // Client: its local players' commands to the host (message 29).
    // Host: the message's rest at the slot's position, the round trip
    // measured and the commands queued on the node's players; a section the
    // host cannot take drops the node.
    void ReadInput(int32 node, qelPacketBuffer& slot);
    // Host, once per tic: every due client's state datagram (type 7).
    void SendPlayerStates();
    // The part of the state datagram every client gets: the nodes in use
    // with their latencies, then each playing player's command.
    void WritePlayerStates(qelPacketBuffer& shared) const;
    // Client: a state datagram after its type byte; a late, cut or
    // oversized one changes nothing and counts in drops.
    void ReadPlayerStates(qelPacketBuffer& payload);
    // False only on a client whose last HOST_SILENT_TICS tics of input the
    // host has not acknowledged.
    bool IsHostResponsive() const;
    static constexpr int32 HOST_SILENT_TICS = 180;
    // Leaves the network game at once, telling the peers with
    // DISCONNECT_REPEATS disconnect datagrams each; nothing in a local game.
    void Shutdown();
    static constexpr int32 DISCONNECT_REPEATS = 8;
    static constexpr int32 DISCONNECT_PAYLOAD_BYTES = 1;
    // Invites the online service's user into the lobby of a peer-to-peer
    // game; a box says why not in any other game.
    void InvitePlayer(uint64 userId = 0);
    // The end of a match: a host tells its clients (EndGame) and stops the
    // lobby's game; every role leaves for the title and finishes leaving
    // from the next frame on.
    void EndGame();
    // Once a frame while a leave is under way: a client tells its host, a
    // host waits until every client has left; then the session ends without
    // a box and without leaving the lobby.
    void FinishLeaving();
    // The online service's lobby events: the lobby is gone (host or client),
    // or one of its members left it (host).
    void OnLobbyLeft();
    void OnLobbyMemberLeft(uint64 memberId);
    // The handler Init installs for the lobby's events: it calls the two
    // above on the program's session.
    static qelSocialLobbyEvents* LobbyEvents();
    // Back to the local role: every player record unbound from its node, the
    // local players bound to the own node, every node free.
    void ResetSession();
    // ---- The reliable command stream ----
    // Each peer node has 1024 numbered outgoing and incoming slots; the
    // messages of one tic fill the current outgoing slot, every tic resends
    // what the peer has not acknowledged, and the receiver runs each slot
    // once, in number order.

    // The longest message: a slot less the framing of its block entry.
    static constexpr int32 MAX_COMMAND_BYTES = qelNetCommandRing::SLOT_BYTES - 8;
    static constexpr int32 MAX_CHAT_CHARS = 512;
    static constexpr int32 CHAT_SOUND = 31014;
    // Queues a message for every peer: a client's to the host node, a host's
    // to every node in use but its own; nothing in the other roles.
    void PushCommand(const qelPacketBuffer& message);
    // Queues a message for one peer node in use but the own one.
    void PushCommandToNode(int32 node, const qelPacketBuffer& message);
    // Sends the node's unacknowledged slots and closes the current one.
    void CycleAndSend(int32 node);
    // Stores the slots of a received command block (read from its position).
    void ReadCommands(int32 node, qelPacketBuffer& payload);
    // Tells the node the highest of its slots executed here.
    void SendCommandAck(int32 node);
    // A received acknowledgement (read from its position); false when it was
    // refused.
    bool ReadCommandAck(int32 node, qelPacketBuffer& payload);
    // Sends the line as local player 0's chat message.
    void SendChat(const qelStr& text);
    // Host: queues the scripts' send buffer for every client as it is (the
    // next message starts with a Clear). Anything but a whole script message
    // on a host is not sent, with a warning saying why: a client's buffer
    // has no head, and the host would read its payload as opcodes.
    void TransmitToAll();

    // Drops a peer node with the reason; on a client, dropping the host ends
    // the session.
    void DisconnectNode(int32 node, const char* reason);

    // ---- Datagrams ----
    // A datagram is the big-endian CRC-32 of the payload, then the payload
    // masked with a 32-bit key (payload byte i with key byte i mod 4, the
    // most significant first).
    enum datagramType_t : uint8 {
        DATAGRAM_CONNECT = 1,
        DATAGRAM_DISCONNECT = 2,
        DATAGRAM_QUERY = 3,
        DATAGRAM_COMMANDS = 4,
        DATAGRAM_DELTA_ACK = 5,
        DATAGRAM_DELTA = 6,
        DATAGRAM_INPUT = 7,
        DATAGRAM_COMMAND_ACK = 9,
        DATAGRAM_COMPRESSED = qelPacketBuffer::COMPRESSED_TYPE,
        // Host to a requesting address: the value its next request must carry.
        DATAGRAM_CHALLENGE = 11,
    };
    static constexpr int32 DATAGRAM_BYTES = NET_DATAGRAM_MAX;
    static constexpr int32 CRC_BYTES = 4;
    static constexpr int32 PAYLOAD_BYTES = qelPacketBuffer::DEFAULT_SIZE;
    // The key of datagrams sent before a connection has one of its own
    // (connect requests, server queries).
    static constexpr uint32 DEFAULT_KEY = 0x5EC7A11Du;

    // The datagram of the payload under the key in a 1200-byte output; the
    // output is in error when the payload does not fit.
    static void BuildDatagram(qelPacketBuffer& out, const qelPacketBuffer& payload, uint32 key);
    // True when the datagram's checksum holds under the key: the buffer then
    // holds the unmasked payload from position 0. Otherwise the bytes are
    // left as they were, so another key can be tried.
    static bool CheckDatagram(qelPacketBuffer& received, uint32 key);
    // Inflates the bytes after the type-10 byte in place; false when they
    // do not inflate or inflate past one slot.
    static bool DecompressPacket(qelPacketBuffer& received);
    // A new key for a connection: never 0, the default key or the last one.
    uint32 PickConnectionKey();
    // A word from the system's random source (keys, a new node's proof).
    uint32 DrawRandomWord() const;
    // Tests' stand-in for the system's random source of keys.
    uint32 (*drawKey)() = nullptr;
    // The payload compressed when that is shorter, framed under the node's
    // key and sent to it; on a worker when mayThread allows it.
    void SendPacketToNode(int32 node, const qelPacketBuffer& payload, bool mayThread);
    // Under the default key to serverAddress: connect requests.
    void SendPacketToServer(const qelPacketBuffer& payload);
    // Under the key to the address: rejects and server answers.
    void SendPacketToAddress(netAddress_t address, const qelPacketBuffer& payload, uint32 key);
    // Host: the payload under the key to an address that has not proven it
    // receives there, when the answers to such addresses allow one more and
    // the datagram is no longer than the sentBytes that address sent;
    // otherwise nothing, and a refusal by the allowance is counted as
    // hostile with overLimit. True when it was sent.
    bool SendToStranger(netAddress_t address, const qelPacketBuffer& payload, uint32 key, int32 sentBytes,
                        const char* overLimit);
    // Receives and dispatches every waiting datagram.
    void CheckForMessages();
    // A test's stand-in for a lossy network: when set, a received datagram
    // for which it answers true is dropped before it is checked.
    bool (*receiveFilter)(void* context, const qelPacketBuffer& datagram) = nullptr;
    void* receiveFilterContext = nullptr;

    // The copies the send jobs of this tic own; reused every tic.
    qelArray<qelPacketBuffer*> threadPackets{16};
    int32 threadPacketsUsed = 0;
    uint32 lastConnectionKey = 0;
    // Datagrams dropped on receipt: unreadable, refused or lost to the filter.
    int32 datagramsDropped = 0;

    // Before a new multiplayer game: every node but the own one not ready.
    void ResetNodesForNewGame();
    // The start-up at the game's start: true when it began a session, one
    // named on the command line or one the configurations asked for.
    bool Init();
    // Called before the game runs its configurations: from then until Init,
    // the commands that start a session (netmap, connectip, spawnipserver,
    // testnetgame) are kept and run by Init after its reset, as if typed
    // then. DeferStart keeps the command being run and answers true while
    // that holds.
    void BeginStartUp();
    bool DeferStart();
    bool startUpPending = false;
    qelArray<qelStr> deferredStarts{4};
    // ---- The delta exchange ----
    // Each tic the host sends every ready client one datagram with the
    // entries of the frame sets that changed since the client's last
    // acknowledged state; the client queues them and applies each once the
    // command slots it was made after have run, then acknowledges its tic.

    // A client keeps at most this many received delta datagrams waiting.
    static constexpr int32 MAX_QUEUED_DELTAS = 64;
    // The delta datagram's type, protocol and tic.
    static constexpr int32 DELTA_HEADER_BYTES = 1 + 4 + 4;
    // Client: applies the queued datagrams whose command slots have run.
    void ReadDeltas();
    // Frees every queued datagram.
    void ClearQueuedDeltas();
    qelArray<qelQueuedDelta*> queuedDeltas{64};

    // ---- Networked objects ----
    // A NETID names an object on every machine: an index into NetObjPool.
    // The host hands them out, reusing released ones last released first;
    // clients bind the ones the host's messages name.

    // The object's NETID, given one first when it has none; -1 for no object
    // or a full pool.
    int32 NetObjAssignID(qelGameObject* object);
    // Binds the object to that NETID; the NETID, or -1 (a game error when the
    // entry is bound already or the NETID is past the pool's cap).
    int32 NetObjAssignIDForce(qelGameObject* object, int32 id);
    // Unbinds the object; a host keeps its NETID for reuse.
    void NetObjReleaseID(qelGameObject* object);
    // The bound object; null for a NETID outside the pool or unbound.
    qelGameObject* NetObjGet(int32 id) const;
    // The bound object when it is an actor / a particle; else null.
    qelActor* GetNetActor(int16 id) const;
    qelParticle* GetNetParticle(int16 id) const;
    // Applies every value the object's frame set holds once more (a client's
    // prediction starts its replay from it).
    void NetObjApplyLatestDelta(qelGameObject* object);
    // Unbinds every object and frees the pool, the released NETIDs and the
    // list of generic frame sets.
    void NetObjClearPool();
    // A frame set of a game mode's values, sent with the index it gets here.
    void AddGenericDelta(qelDeltaFrame* frame);
    // Sizes and seeds every frame set's ring for the node by the role.
    void InitDeltaFrames(int32 node);

    qelArray<qelNetObjEntry> NetObjPool{64};
    qelStack<int16> freeIds{64};
    // Owned by the game modes that register them.
    qelArray<qelDeltaFrame*> genericDeltas{64};

    // Null when nobody watches.
    qelNetworkWatcher* watcher = nullptr;

    // The match being played; storing copies every field and the map name.
    const qelMPGameSettings& CurrentSettings() const { return m_currentSettings; }
    void SetCurrentSettings(const qelMPGameSettings& settings) { m_currentSettings = settings; }

    // ---- Roles and starts ----
    static constexpr uint16 DEFAULT_PORT = 5029;

    bool IsServer() const { return GetRole() == NETROLE_HOST; }
    bool IsClient() const { return GetRole() == NETROLE_CLIENT; }
    bool IsNetgame() const { return IsServer() || IsClient(); }
    // This machine decides the game: a local game or the host.
    bool IsAuthority() const { return GetRole() == NETROLE_LOCAL || GetRole() == NETROLE_HOST; }
    const char* GetNATInfo() const { return "No NAT info avalible"; }
    // Host or client: the player's node is in use; otherwise the id names an
    // active local slot.
    bool IsPlayerConnected(int32 playerId) const;

    // A UDP server on DEFAULT_PORT: this machine becomes the host, node 0.
    int32 SpawnServer();
    // The UDP transport with a socket on any port and its packet addressed
    // to the server; whether the name resolved (the socket opens either way).
    bool ResolveServer(const char* host, uint16 serverPort);
    // Connects to a server whose address is known.
    void ConnectToAddress(netAddress_t address);
    // Starts sending connect requests to serverAddress.
    int32 BeginConnect();
    // Starts a game from the lobby menu by sv_networkmode (0 local, 1 UDP,
    // 2-4 a lobby on the online service, which starts the game once it is
    // created); only in a local game.
    void HostGame();
    // The same server on the online service's peer-to-peer transport.
    int32 SpawnManagedServer();
    // Connects to a lobby's owner over the online service's transport.
    int32 ConnectToLobbyOwner(netAddress_t ownerId);
    // Joins an online-service lobby; only in a local game.
    void JoinLobby(uint64 lobbyId, bool useSecondService);

    // ---- The own node and its players ----
    // The node becomes this machine's: the active local slots' players, each
    // slot bound to the player id of its number.
    void SetLocalNode(int32 node);
    // The own node's players bound to the local slots with their names,
    // skins and auto-switch setting.
    void BindLocalPlayers();
    // The service's user name of the local slot, made printable; a
    // placeholder when there is none.
    static qelStr LocalPlayerName(int32 localSlot);
    // A service's user name as the session shows it and sends it: characters
    // outside 32-125 made spaces, cut to the longest name a request carries,
    // the placeholder for an empty one.
    static qelStr PrintablePlayerName(qelStr serviceName);

    uint16 port = 0;
    netAddress_t serverAddress = 0;
    qelNetworkSocket* socket = nullptr;
    qelNetworkPacket* packet = nullptr;
    // The lobby service of a lobby game; null before the first.
    qelSocialLobby* lobby = nullptr;
    int32 transportKind = NETTRANSPORT_NONE;
    int32 role = NETROLE_LOCAL;
    bool useSecondLobby = false;
    // A leave of the session is under way; every start lowers it.
    bool leavePending = false;
    // What a joining client has heard of the running game (GameSettings,
    // ObjectListEntry and SpawnObject) until StartGame starts it.
    qelJoinSnapshot joinState;
    float connectTimer = 0.0f;
    int32 connectAttempts = 0;
    uint32 connectionKey = 0;
    // Client: the host's last challenge, carried by every request after it
    // (0 before the first).
    uint32 connectChallenge = 0;
    // Client: the proof its host's accept carried, echoed in every
    // acknowledgement.
    uint32 acceptProof = 0;
    bool serverFlag = false;
    int32 drops = 0;
    int32 largestDelta = 0;
    int32 lastDelta = 0;
    int32 debugOversizeCount = 0;
    int32 oversizeTotal = 0;
    qelArray<netAddress_t> banList{64};
    int32 lastLobbyPlayers = 0;
    int32 lastLobbyMaxPlayers = 0;
    qelStr lastLobbyMap;
    qelStr lastLobbyGameMode;
    bool showStats = false;

    // ---- LAN discovery ----
    // A querier sends one server query to a host name or group address and
    // lists the answers; a host answers queries from addresses without a node.

    // Sends one query (a new LAN key, framed with the default key) to the
    // host and port, and empties the LAN server list.
    void SendLANBroadcast(const char* host, uint16 queryPort);
    // Reads every waiting answer into the LAN server list; once a frame.
    void ReadLANReplies();
    // This machine's server information under the query's key to the address.
    // No longer than the query's queryBytes, and within the answers to
    // addresses that have not proven themselves.
    void SendServerInfo(netAddress_t address, uint32 key, int32 queryBytes = DATAGRAM_BYTES);
    // The server information payload in at most room bytes; in error when a
    // field did not fit, that field and those after it left out.
    void BuildServerInfo(qelPacketBuffer& out, int32 room = PAYLOAD_BYTES) const;
    // The current map's and game mode's names as hosts announce them; empty
    // outside a level.
    static qelStr CurrentMapName();
    static qelStr CurrentModeTitle();
    // Set by the LAN page before each query.
    void SetLANVersionFilter(bool on) { lan.versionFilter = on; }
    void SetLANPackageFilter(bool on) { lan.packageFilter = on; }
    void SetLANSortByPlayers(bool on) { lan.sortByPlayers = on; }
    const qelArray<qelServerListEntry>& LANServers() const { return lan.servers; }
    // Gives the LAN socket and packet back to the transport; the next query
    // opens others. The game calls it when it stops: the transport is gone
    // by the time the session object is destroyed.
    void ReleaseLANSocket();
    qelLANSearch lan;
    // Developer mode was seen on: networking stays off for the rest of the run.
    bool developerRefused = false;

    // ---- The handshake, bans and time-outs ----
    // The connect request as this machine would send it.
    void BuildConnectRequest(qelPacketBuffer& out) const;
    // Connecting, once per frame after receiving: the time-out, or a request
    // each time the timer passes a whole second.
    void ConnectStep();
    // The request built and sent to the server, with "Connecting...".
    void SendConnectRequest();
    // A connect request from an address without a node (read from after the
    // type byte; requestBytes the whole datagram's length): checked, then
    // refused, challenged or given a node.
    void HostReceiveConnect(qelPacketBuffer& payload, netAddress_t sender, int32 requestBytes);
    // ---- The challenge ----
    // A request takes a node only once its sender has shown it receives at
    // its address: a request that does not carry the host's current value
    // for it is answered with that value (type 11) and nothing is kept.
    // The value is a keyed hash (HMAC-SHA-1) of the address and port, the
    // request's key and the time in windows of CHALLENGE_WINDOW_MS, under
    // a secret drawn when the server starts; this window's and the last
    // one's hold.
    static constexpr uint64 CHALLENGE_WINDOW_MS = 10000;
    static constexpr int32 CHALLENGE_SECRET_WORDS = 4;
    void DrawChallengeSecret();
    uint32 ChallengeValue(netAddress_t address, uint32 key, uint64 window) const;
    bool ChallengeHolds(netAddress_t address, uint32 key, uint32 value) const;
    // Never longer than the request, and at most CHALLENGES_PER_SECOND in all.
    void SendChallenge(netAddress_t address, uint32 key, int32 requestBytes);
    bool TakeChallengeTurn();
    static constexpr int32 CHALLENGES_PER_SECOND = 1024;
    static constexpr uint64 CHALLENGE_COUNT_WINDOW_MS = 1000;
    int32 challengesSent = 0;
    uint64 challengeWindowMs = 0;
    bool challengeWindowOpen = false;
    uint32 challengeSecret[CHALLENGE_SECRET_WORDS] = {};
    // The accept of a node in use, with its current values.
    void SendAccept(int32 node);
    // The client's handler while connecting: the accept, a reject or a bare
    // disconnect.
    void ConnectingReceive(qelPacketBuffer& payload);
    // Bans the address for the rest of this server and drops its node.
    void KickAndBan(netAddress_t address);
    // Once per frame after receiving: a silent host ends a client's session,
    // a silent client is dropped by the host.
    void ClientTimeOut();
    void HostTimeOuts();
    // SILENT_FRAMES_LIMIT frames without a sign of life from the node, or
    // SILENT_WALL_MS on the wall clock since the last one, whichever first.
    bool SilentTooLong(int32 node) const;
    // The package archive's hash as a request carries it; empty without one.
    static qelStr PackageHash();
    // Whether the address is banned: a ban holds for the whole machine the
    // kicked address names (on UDP its host, whatever the port).
    bool IsBanned(netAddress_t address) const;

    // ---- Guards against strangers ----
    // A node made by a connect request may have been forged from another's
    // address: it counts for nothing until it echoes the random proof its
    // accept carried, which only a peer receiving the host's datagrams
    // knows. AwaitProof starts that, with a new proof.
    void AwaitProof(int32 node);
    // Whether the node is in use and has echoed its proof.
    bool IsNodeProven(int32 node) const { return IsNodeInUse(node) && !NetNodes[node].awaitingProof; }
    bool IsNodeAwaitingProof(int32 node) const { return IsNodeInUse(node) && NetNodes[node].awaitingProof; }
    // A node's datagram that counts as a sign of life: only a proven node's
    // (the proof echoed makes a node proven, see TakeProof).
    void HeardFrom(int32 node);
    // Host: the echo read from an unproven node's acknowledgement; true
    // when it matches, which makes the node proven and joins it to the
    // game. A mismatch is counted as hostile.
    bool TakeProof(int32 node, uint32 echoed);
    // An unproven node is sent only accepts, and one at most each second;
    // they take no turn from the strangers' answers (its sender answered
    // its challenge, so it receives at its address).
    bool MaySendToNode(int32 node, const qelPacketBuffer& payload);
    // The machine an address names: on UDP its host, whatever the port.
    netAddress_t MachineOf(netAddress_t address) const { return transport ? transport->MachineOf(address) : address; }
    // A machine holds at most this many nodes awaiting their proof: its
    // further requests are not answered until one is proven or let go, so
    // that one machine's ports cannot hold every place for 21 s at a time.
    static constexpr int32 UNPROVEN_NODES_PER_MACHINE = 3;
    int32 NodesAwaitingProofOn(netAddress_t machine) const;
    // Host, once per frame: an unproven node's accept resent when due, at
    // doubling intervals (1, 3, 7, 15 seconds after the first).
    void ResendAccepts();
    // A node still unproven when its accept is older than the frame-counted
    // time-out, timed on the wall clock.
    bool SilentSinceAcceptTooLong(int32 node) const;
    // Host: whether one more datagram may go to the address, which has not
    // proven it receives there (rejects before the challenge, server
    // answers; challenges have their own allowance): at most STRANGER_ANSWERS_PER_MACHINE a second
    // to one machine (its IP, whatever the port) and
    // STRANGER_ANSWERS_PER_SECOND in all, so that forged requests cannot
    // make the host reflect traffic onto a victim. The caller decides what
    // a refusal counts as.
    bool TakeStrangerAnswerTurn(netAddress_t address);
    static constexpr int32 STRANGER_ANSWERS_PER_MACHINE = 4;
    static constexpr int32 STRANGER_ANSWERS_PER_SECOND = 32;
    struct strangerAnswers_t {
        netAddress_t machine = 0;
        int32 count = 0;
    };
    strangerAnswers_t strangerAnswers[STRANGER_ANSWERS_PER_SECOND];
    int32 strangerAnswersTotal = 0;
    uint64 strangerWindowMs = 0;
    bool strangerWindowOpen = false;
    // A datagram dropped as hostile (bad checksum or key, a stranger where
    // none may speak, malformed): counted, and logged by LogHostileDatagrams
    // at most once a second.
    void CountHostile(const char* what);
    // ---- Peers let go ----
    // A peer the host let go (timed out, kicked, refused a command) may not
    // know it: a client stopped for a while goes on sending when it
    // resumes. Its address and key are kept (the last DEPARTED_PEERS of
    // them, across a new server too), so that what it sends is taken for a
    // departed peer's traffic, not hostile, and it is told why it was let
    // go: a disconnect {2, qelNetHandshake::DROPPED_REASON, the reason} (a bare one when the
    // server ended), at most once a second and never longer than the
    // datagram it answers. A peer that left by itself is told nothing.
    struct departedPeer_t {
        netAddress_t address = 0;
        uint32 key = 0;
        // Empty: the server it played on ended.
        qelStr reason;
        bool inUse = false;
        bool tell = false;
        uint64 toldMs = 0;
    };
    static constexpr int32 DEPARTED_PEERS = 16;
    departedPeer_t departedPeers[DEPARTED_PEERS];
    int32 nextDepartedPeer = 0;
    // Datagrams of departed peers, dropped.
    int32 departedDatagrams = 0;
    // Only proven peers: an unproven one may have been forged.
    void RememberDeparted(netAddress_t address, uint32 key, const char* reason);
    // Shutdown of a host: every proven client remembered as departed.
    void RememberPeersOfEndingServer();
    // The peer at the address left by itself: it is told nothing.
    void DepartedByItself(netAddress_t address);
    // True for a datagram from a departed peer's address framed under its
    // key (wireBytes long on the wire): dropped and counted, the peer told
    // why it was let go when it is due.
    bool FromDepartedPeer(qelPacketBuffer& datagram, netAddress_t sender, int32 wireBytes);
    void TellDeparted(departedPeer_t& peer, const qelPacketBuffer& payload, int32 wireBytes);
    // ---- Repeated requests ----
    // A connect request from the address of a node in use: the client missed
    // its accept, or someone forges it from the player's address to bounce
    // accepts onto the player. Answered with the accept at most once a
    // second and only when the accept is no longer than the request.
    void AnswerRepeatedRequest(int32 node, int32 requestBytes);
    void BuildAccept(int32 node, qelPacketBuffer& out) const;
    // ---- The host's words about refused players ----
    // A request whose sender proved its address but is refused ("QPF Key
    // mismatch", "Server full") writes one line with the reason, at most one
    // a second: a refusal within the second is held and written, with the
    // count of those before it, once the second is over (LogHeldRefusal,
    // from every receive pass).
    void LogRefusedPlayer(netAddress_t address, const qelStr& name, const char* reason);
    void LogHeldRefusal();
    int32 refusedPlayers = 0;
    int32 refusedUnlogged = 0;
    uint64 lastRefusalLogMs = 0;
    // "refused <who> from <where>: <reason>" of the last refusal.
    qelStr lastRefusal;
    // An address as a host names it: "a.b.c.d:port" on UDP, the user's
    // number on the online service; MachineText the machine alone.
    qelStr AddressText(netAddress_t address) const;
    qelStr MachineText(netAddress_t machine) const;
    // Requests held back because their machine has its unproven nodes,
    // per machine since the last count line, which names the machine with
    // the most: the host can find and ban it. At most MAX_NETNODES /
    // UNPROVEN_NODES_PER_MACHINE machines have every place at once.
    struct heldRequests_t {
        netAddress_t machine = 0;
        int32 count = 0;
    };
    static constexpr int32 HELD_MACHINES = MAX_NETNODES;
    heldRequests_t heldRequests[HELD_MACHINES];
    void CountHeldRequest(netAddress_t machine);
    void LogHostileDatagrams();
    // A connect request from an address that has not proven itself,
    // answered with a challenge, refused or dropped: anyone can send them
    // by the thousand, so they are counted and reported at most once a
    // second with the last one's outcome, never a line each.
    void CountStrangerRequest(const char* outcome);
    void LogStrangerRequests();
    int32 strangerRequests = 0;
    int32 strangerRequestsUnlogged = 0;
    uint64 lastStrangerLogMs = 0;
    const char* lastStrangerOutcome = nullptr;
    // True, and the next turn a second away, when a hostile drop may be logged.
    bool TakeHostileLogTurn();
    void DrawGuardStats();
    // Milliseconds of a steady clock; tests may set their own.
    uint64 WallMilliseconds() const;
    uint64 (*wallClock)() = nullptr;
    int32 hostileDatagrams = 0;
    int32 hostileUnlogged = 0;
    uint64 lastHostileLogMs = 0;
    const char* lastHostileReason = nullptr;

private:
    // LAN discovery's parts of receiving: an answer read into the list, and
    // a host's datagram from an address that has no node.
    void ReadServerInfo(qelPacketBuffer& reply, netAddress_t sender);
    void HostReceiveFromStranger(qelPacketBuffer& payload, netAddress_t sender);
    // The handshake's parts: a reject to the requester, the request's
    // players given ids, and a running game replayed to a new node.
    void SendReject(netAddress_t address, uint32 key, const char* reason, const qelStr& detail);
    void SendRejectToStranger(netAddress_t address, uint32 key, const char* reason, const qelStr& detail,
                              int32 requestBytes);
    bool FindFreePlayerIds(int32 count, qelArray<int32>& ids) const;
    void WelcomeNode(int32 node);
    void ReplayRunningGame(int32 node);
    // An accept's fields checked before anything is bound: false drops it.
    bool AcceptIsSound(int32 node, const qelArray<int32>& ids) const;
    // Developer mode ends every network session: true while it does.
    bool RefusedInDeveloperMode();
    // Init's last step: the kept commands run, or are named as not run when
    // the command line started a session of its own.
    void RunDeferredStarts(bool commandLineStarted);

public:
    // ---- Diagnostics ----
    // Appends the text to net.log while net_lognet or net_logpredict is on.
    static void NetLog(const char* text);
    // The cl_networktickmod change: the own node's divisor, the value kept 1-10.
    static void OnTickModChanged(qelCvar* cvar);

    // ---- The node table ----
    // Every operation ignores a node index outside 0-15 (or answers 0 or
    // -1 for it), wherever the index came from.

    // Back to a free node: rings taken to 0 bytes, counters and players gone.
    void ClearNode(int32 node);
    // Both rings' slots given their storage, or emptied when they have it.
    void ResetNodeRings(int32 node);
    // The first node in use whose host and port (bits 0-47) are the
    // address's; -1 when none.
    int32 FindNodeByAddress(netAddress_t address) const;
    // Whether two addresses name one peer: the same host and port (bits 0-47).
    static bool SameAddress(netAddress_t a, netAddress_t b);
    // Whether the address is serverAddress, compared as FindNodeByAddress does.
    bool IsServerAddress(netAddress_t address) const;
    // The first free node of 1-15 (node 0 is the host's and never handed
    // out); -1 when none.
    int32 FindFreeNode() const;
    // A free node made a peer in the game at the address; -1 when the table
    // is full.
    int32 AllocNode(netAddress_t address);
    // The node becomes a peer in the game with these players (at most 16
    // ids, each 0-15; others are refused), each player bound to the node.
    void SetupNode(int32 node, const qelArray<int32>& playerIds, netAddress_t address);
    bool IsNodeInUse(int32 node) const { return NetNode_IsValidIndex(node) && NetNodes[node].state != NETN_FREE; }
    bool IsNodeReady(int32 node) const { return NetNode_IsValidIndex(node) && NetNodes[node].ready; }
    void SetNodeReady(int32 node);
    void SetNodeTickRate(int32 node, int32 divisor);
    // Players over every node in use.
    uint8 CountPlayers() const;
    // Every player's name of every node in use, in node order.
    void GetPlayerNames(qelArray<qelStr>& names) const;
    netAddress_t GetNodeAddress(int32 node) const { return NetNode_IsValidIndex(node) ? NetNodes[node].address : 0; }
    int32 GetNodeLatency(int32 node) const { return NetNode_IsValidIndex(node) ? NetNodes[node].latency : 0; }

    qelNetNode NetNodes[MAX_NETNODES];
    uint32 m_consolenode = 0;
    uint32 hostNode = 0;
    // The transport in use; null while none is selected.
    qelNetworkUDP* transport = nullptr;

    // Hosting, or a client connected to a host.
    bool IsNetworkGame() const { return GetRole() == NETROLE_HOST || GetRole() == NETROLE_CLIENT; }

    // Whether clients move their own puppets and report their positions with
    // their commands: set by a host that spawns a server and passed to its
    // clients when they connect; clear at start-up.
    // It is the session's serverFlag under the name its users know it by.
    bool ClientMovement() const { return serverFlag; }
    void SetClientMovement(bool allowed) { serverFlag = allowed; }

private:
    void Watch(const char* step) const {
        if (watcher) watcher->OnStep(step);
    }
    // The disconnect datagrams of a Shutdown.
    void SendDisconnects();
    // The host's delta datagram for a ready node.
    void SendDeltas(int32 node);
    // Client: a delta datagram after its type byte; false when it was
    // stopped (stale, late or cut short).
    bool ReceiveDelta(qelPacketBuffer& payload);
    // Client: the entries of one datagram read into the frame sets; false
    // when it was stopped before its end.
    bool ReadDeltaEntries(qelPacketBuffer& message);
    // Host: a delta acknowledgement after its type byte; false when it was
    // refused.
    bool ReadDeltaAck(int32 node, qelPacketBuffer& payload);
    // The lobby steps of a session in the lobby role, once a frame.
    void LobbySteps();
    // The host's lobby data kept in step with the running game.
    void UpdateLobbyData();
    // The datagram's handlers by role once it is checked and unpacked.
    void HostReceive(qelPacketBuffer& payload, int32 node, netAddress_t sender, int32 wireBytes);
    void ClientReceive(qelPacketBuffer& payload);
    void ClientReceiveDisconnect(qelPacketBuffer& payload);
    // One received datagram checked, unpacked and handed on.
    void ReceiveDatagram(qelPacketBuffer& datagram, netAddress_t sender);
    // A malformed datagram is dropped with a warning naming its sender.
    void DropMalformed(int32 node, const char* what);
    // The framed datagram to the address through the session's packet; false
    // when the socket refused it.
    bool SendFramed(const qelPacketBuffer& datagram, netAddress_t address, bool setAddress);
    void QueueSendJob(int32 node, const qelPacketBuffer& payload);
    void SendUnpacked(const char* caller, netAddress_t address, bool setAddress, const qelPacketBuffer& payload,
                      uint32 key);
    // Whether the game is between loops.
    static bool LoopChangePending();
    // Whether the current loop is the play loop.
    static bool InPlayLoop();
    // The pool emptied as part of another step.
    void ClearObjectPool();
    // The socket and packet handed back to their transport.
    void ReleaseTransport();
    // The UDP transport with a socket on the port and its default packet.
    void OpenUDP(uint16 socketPort);
    // This machine becomes the host, node 0, with the session's counters fresh.
    void BecomeHost();
    void ResetDeltaStatistics();

    qelMPGameSettings m_currentSettings;
};


// ---- The connection handshake ----
// What a client names of itself in its connect request and what a host
// demands of it, byte for byte.
namespace qelNetHandshake {
constexpr const char* ENGINE_NAME = qelVersion::ENGINE_NAME;
// Named anew whenever the messages change: "-2" since a script message
// carries its payload's length, "-3" since an accept carries a proof that
// the client echoes in its acknowledgements, "-4" since a request carries
// the host's challenge (an older build is told "Build mismatch", not "Bad
// header").
constexpr const char* BUILD_NAME = "Mirel-4";
constexpr uint8 ENGINE_VERSION[2] = {qelVersion::ENGINE_MAJOR, qelVersion::ENGINE_MINOR};
constexpr const char* GAME_TITLE = qelVersion::GAME_TITLE;
constexpr uint8 GAME_VERSION[3] = {qelVersion::GAME_MAJOR, qelVersion::GAME_MINOR, qelVersion::GAME_REVISION};
// A client gives up after this long without an answer; the timer counts a
// frame's worth each frame, whatever the real frame time.
constexpr float CONNECT_TIMEOUT_SECONDS = 20.0f;
constexpr float CONNECT_FRAME_SECONDS = 1.0f / 60.0f;
// Frames a peer may stay silent before it counts as gone; on the wall
// clock, the same at 60 frames a second.
constexpr int32 SILENT_FRAMES_LIMIT = 1260;
constexpr uint64 SILENT_WALL_MS = static_cast<uint64>(SILENT_FRAMES_LIMIT) * 1000 / 60;
// The longest name or skin a request may carry; a request names at most
// one player per local slot.
constexpr int32 MAX_NAME_CHARS = 64;
constexpr int32 MAX_REQUEST_PLAYERS = 4;
// The reason of the disconnect a host sends a peer it let go that still
// speaks to it; the detail is why it was let go ("Ping timeout").
constexpr const char* DROPPED_REASON = "Disconnected by the server";
}  // namespace qelNetHandshake

extern qelNetwork* g_pNetwork;
