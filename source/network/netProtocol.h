#pragma once
// The game messages of a network game: an opcode byte, then its fields,
// packed back to back in the reliable stream's command slots. Each message
// has a builder that answers it in a packet buffer (empty in a role that
// does not send it) and a receiver that DoCommand runs. One table lists
// every message's fields: the builders write by it and one field reader
// reads by it, so that every message is read past whatever the role.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "network/netMessages.h"
#include "network/packetbuff/packetBuffer.h"
#include "system/netTransport.h"

class qelActor;
struct qelDamageInfo;

enum netCommand_t : uint8 {
    NETCMD_GAMESETTINGS = 0,
    NETCMD_OBJECTLISTENTRY = 1,
    NETCMD_SPAWNOBJECT = 2,
    NETCMD_STARTGAME = 3,
    NETCMD_NETTICKRATE = 4,
    NETCMD_CHATMESSAGE = 5,
    NETCMD_PRINTMESSAGE = 6,
    NETCMD_HUDMESSAGE = 7,
    NETCMD_OBITUARY = 8,
    NETCMD_PLAYERCONNECTED = 9,
    NETCMD_NODEPLAYERS = 10,
    NETCMD_PLAYERDISCONNECTED = 11,
    NETCMD_NEWGAME = 12,
    NETCMD_ENDGAME = 13,
    NETCMD_CLIENTREADY = 14,
    NETCMD_SIMONDAMAGE = 15,
    NETCMD_SIMONDEATH = 16,
    NETCMD_RESPAWNPLAYER = 17,
    NETCMD_SPAWNPARTICLE = 18,
    NETCMD_SPAWNPICKUP = 19,
    NETCMD_SPAWNMODDEDWEAPON = 20,
    NETCMD_PICKUPOBJECT = 21,
    NETCMD_REMOVEOBJECT = 22,
    NETCMD_SCRIPTMESSAGE = 23,
    NETCMD_BEGININTERMISSION = 24,
    NETCMD_ROUNDRESET = 25,
    NETCMD_ROUNDSTART = 26,
    NETCMD_FRAGTAGMONKEY = 27,
    NETCMD_GIVEWEAPON = 28,
    NETCMD_PLAYERINPUT = 29,
    NETCMD_AUTOSWITCHWEAPON = 30,
    NETCMD_SELECTWEAPON = 31,
    NETCMD_PLAYEROUTOFPLAY = 32,
    NETCMD_PLAYERINPLAY = 33,
    NETCMD_PLAYERELIMINATED = 34,
    NETCMD_SETTEAM = 35,
    NETCMD_TEAMCHANGEREQUEST = 36,
    NETCMD_COUNT = 37,
};

// The fields of a received message in table order, read whatever the role;
// the receiver that acts takes them in the same order and kinds.
class qelNetFields {
public:
    static constexpr int32 MAX_FIELDS = 24;
    static constexpr int32 MAX_LIST = 255;
    static constexpr int32 DAMAGE_VALUES = 8;
    // The most players a node has: the length of a node's input message.
    static constexpr int32 MAX_NODE_PLAYERS = 4;

    // Whether the fields of the opcode can be read on this machine: false
    // for the script message, whose fields only its script knows, and for
    // player input anywhere but on the host, which knows the sender's players.
    static bool LengthKnown(uint8 opcode);
    // Reads the opcode's fields (the opcode byte already read); false when
    // the buffer ends first. nodePlayers: the sender's players, for input.
    bool Read(uint8 opcode, qelPacketBuffer& buffer, int32 nodePlayers);

    uint8 Opcode() const { return m_opcode; }
    uint8 Byte();
    int16 Int16();
    int32 Int32();
    uint32 UInt32();
    int64 Int64();
    float Float();
    qelVec3 Vec3();
    qelQuat Quat();
    qelStr String();
    // A byte count, then that many player ids: the ids as read.
    qelArray<int32> PlayerList();
    // The mask and its present values: all eight, absent ones 0.
    void DamageValues(float values[DAMAGE_VALUES]);
    qelNetParticleSpawn ParticleSpawn();

private:
    struct field_t {
        int64 integer;
        float real;
    };
    // The next field, which must be of that kind.
    const field_t& Next(char kind);
    void ReadField(char kind, qelPacketBuffer& buffer);
    void SkipInput(qelPacketBuffer& buffer, int32 nodePlayers);

    uint8 m_opcode = 0;
    const char* m_kinds = "";
    int32 m_count = 0;
    int32 m_next = 0;
    field_t m_fields[MAX_FIELDS] = {};
    qelStr m_strings[2];
    int32 m_stringCount = 0;
    int32 m_stringNext = 0;
    uint8 m_list[MAX_LIST] = {};
    float m_damage[DAMAGE_VALUES] = {};
};

namespace qelNetProtocol {

// The name of a message as the table gives it; "" past the table.
const char* Name(uint8 opcode);

// Runs every message of a received command slot from its read position.
void DoCommand(int32 node, qelPacketBuffer& slot);
// The host's script message (opcode read) at the slot's position: its
// declaration, its payload's length and the payload. A client runs the named
// script function, which reads its fields from that payload alone, so a
// function that reads too much or too little never shifts the next message.
// False when the rest of the slot cannot be read any more.
bool RunScriptMessage(int32 node, qelPacketBuffer& slot);
// Messages refused since start: bad or cut short, and slots whose rest could
// not be read.
int32 RefusedMessages();
// Messages read and left since start because a field named nothing here (a
// weapon, team, start spot or pawn), each warned.
int32 IgnoredMessages();
// The payload of the script message being run, whose fields its script
// reads; null outside one.
qelPacketBuffer* ScriptReceiveBuffer();
// The longest declaration a script message names: longer ones are neither
// sent nor run.
constexpr int32 MAX_SCRIPT_DECLARATION = 255;
// The one buffer every script composes its messages in: made on first use
// and kept for the program's life. In error while it has no storage.
qelPacketBuffer& ScriptSendBuffer();

namespace Send {
// Host: the match a joining node enters, its pooled pickups and particles,
// then the start.
qelPacketBuffer GameSettings(const qelMPGameSettings& settings);
qelPacketBuffer ObjectListEntry(int16 netID, int32 typeID, const qelVec3& origin);
qelPacketBuffer SpawnObject(const qelNetParticleSpawn& spawn);
qelPacketBuffer StartGame();
// Host or client: the divisor of this machine's updates.
qelPacketBuffer NetTickRate(uint8 tickMod);
// Host or client.
qelPacketBuffer ChatMessage(uint8 playerId, const qelStr& text);
// Host: a console line in a colour, a centred HUD text for some tics.
qelPacketBuffer PrintMessage(const qelColor4b& color, const qelStr& text);
qelPacketBuffer HudMessage(const qelStr& text, int32 tics);
qelPacketBuffer Obituary(uint8 killer, uint8 victim, uint8 meansOfDeath);
qelPacketBuffer PlayerConnected(uint8 playerId, const qelStr& name, const qelStr& skin, int32 team);
// Host: a node's players (at most 16 ids are written) and its address.
qelPacketBuffer NodePlayers(uint8 node, const qelArray<int32>& playerIds, netAddress_t address);
qelPacketBuffer PlayerDisconnected(uint8 node, const char* reason);
qelPacketBuffer NewGame(const qelMPGameSettings& settings);
qelPacketBuffer EndGame();
// Client: its game mode has started the new game.
qelPacketBuffer ClientReady();
// Host: a hit or a death of an actor with a NETID; empty for one without.
qelPacketBuffer SimOnDamage(const qelActor* target, const qelDamageInfo& info);
qelPacketBuffer SimOnDeath(const qelActor* target, const qelDamageInfo& info);
qelPacketBuffer RespawnPlayer(uint8 playerId, int32 startSpot);
qelPacketBuffer SpawnParticle(const qelNetParticleSpawn& spawn);
qelPacketBuffer SpawnPickup(int16 netID, uint32 typeID, const qelVec3& origin);
qelPacketBuffer SpawnModdedWeapon(int16 netID, uint32 typeID, const qelVec3& origin, int32 value);
qelPacketBuffer PickupObject(int16 pickupNetID, uint8 playerId);
qelPacketBuffer RemoveObject(int16 netID);
qelPacketBuffer BeginIntermission(int32 seconds);
qelPacketBuffer RoundReset();
qelPacketBuffer RoundStart();
// -1: nobody is tagged.
qelPacketBuffer FragTagMonkey(int32 playerId);
qelPacketBuffer GiveWeapon(int32 playerId, int32 weapon, int32 amount);
// Host or client: a player's weapon and play-state choices.
qelPacketBuffer AutoSwitchWeapon(uint8 playerId, bool autoSwitch);
qelPacketBuffer SelectWeapon(uint8 playerId, int32 weapon);
qelPacketBuffer PlayerOutOfPlay(uint8 playerId);
qelPacketBuffer PlayerInPlay(uint8 playerId);
// Host.
qelPacketBuffer PlayerEliminated(uint8 playerId, uint8 flag);
qelPacketBuffer SetTeam(uint8 playerId, int32 team);
// Client: its player asks for the other team.
qelPacketBuffer TeamChangeRequest(uint8 playerId, int32 team);
// Host: appends a script message's head (the opcode, the declaration of the
// core-module function the clients run, and room for the payload's 16-bit
// length) to a buffer whose payload the script writes next; a message still
// open in the buffer is closed first. In any other role nothing is written.
// A declaration longer than MAX_SCRIPT_DECLARATION sets the buffer's error.
void ScriptMessage(qelPacketBuffer& out, const qelStr& declaration);
// Writes the open message's payload length: everything written after its
// head. Done before the buffer is sent.
void CloseScriptMessage(qelPacketBuffer& out);
// The buffer was emptied: its open message is gone.
void ForgetScriptMessage(const qelPacketBuffer& out);
}  // namespace Send

// The receivers of the game messages: each is reached through
// DoCommand only in the role that takes the message, with its fields read.
// False: the fields make no sense (a bad command).
namespace Recv {
bool GameSettings(int32 node, qelNetFields& in);
bool ObjectListEntry(int32 node, qelNetFields& in);
bool SpawnObject(int32 node, qelNetFields& in);
bool StartGame(int32 node, qelNetFields& in);
bool NetTickRate(int32 node, qelNetFields& in);
bool ChatMessage(int32 node, qelNetFields& in);
bool PrintMessage(int32 node, qelNetFields& in);
bool HudMessage(int32 node, qelNetFields& in);
bool Obituary(int32 node, qelNetFields& in);
bool PlayerConnected(int32 node, qelNetFields& in);
bool NodePlayers(int32 node, qelNetFields& in);
bool PlayerDisconnected(int32 node, qelNetFields& in);
bool NewGame(int32 node, qelNetFields& in);
bool EndGame(int32 node, qelNetFields& in);
bool ClientReady(int32 node, qelNetFields& in);
// The game events.
bool SimOnDamage(int32 node, qelNetFields& in);
bool SimOnDeath(int32 node, qelNetFields& in);
bool RespawnPlayer(int32 node, qelNetFields& in);
bool SpawnParticle(int32 node, qelNetFields& in);
bool SpawnPickup(int32 node, qelNetFields& in);
bool SpawnModdedWeapon(int32 node, qelNetFields& in);
bool PickupObject(int32 node, qelNetFields& in);
bool RemoveObject(int32 node, qelNetFields& in);
bool BeginIntermission(int32 node, qelNetFields& in);
bool RoundReset(int32 node, qelNetFields& in);
bool RoundStart(int32 node, qelNetFields& in);
bool FragTagMonkey(int32 node, qelNetFields& in);
bool GiveWeapon(int32 node, qelNetFields& in);
bool AutoSwitchWeapon(int32 node, qelNetFields& in);
bool SelectWeapon(int32 node, qelNetFields& in);
bool PlayerOutOfPlay(int32 node, qelNetFields& in);
bool PlayerInPlay(int32 node, qelNetFields& in);
bool PlayerEliminated(int32 node, qelNetFields& in);
bool SetTeam(int32 node, qelNetFields& in);
bool TeamChangeRequest(int32 node, qelNetFields& in);
}  // namespace Recv

}  // namespace qelNetProtocol
