// The builders of the game messages: each writes its fields in table order
// and answers an empty buffer in a role that does not send the message.

#include <utility>

#include "game/actors/actor.h"
#include "network/netMessageTable.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

namespace Send = qelNetProtocol::Send;

namespace {

// Longest player list NodePlayers sends. Recv::NodePlayers refuses a message whose list is longer
// than qelNetFields::MAX_NODE_PLAYERS, so this must not exceed that limit.
constexpr int32 MAX_LISTED_PLAYERS = 16;

// The script message being written: where its payload length goes once the
// script has written the payload.
struct openScriptMessage_t {
    // Only the address is compared, to tell which buffer holds the open message; nothing is read
    // or written through this pointer.
    const qelPacketBuffer* buffer = nullptr;
    // Byte offset of the two-byte length field within the buffer, -1 while no message is open.
    int32 lengthAt = -1;
};
// One record serves every buffer, so a message has to be closed before one is begun in a different
// buffer.
openScriptMessage_t s_openScriptMessage;

// Shared by GameSettings and NewGame. The order and widths must match ReadSettings on the
// receiving side, which takes the mode as a single byte.
qelNetMessageWriter& Settings(qelNetMessageWriter& out, const qelMPGameSettings& settings) {
    return out.Byte(settings.gameMode)
        .String(settings.mapName)
        .Int32(settings.fragLimit)
        .Int32(settings.pointLimit)
        .Float(settings.timeLimit);
}

// Shared by SpawnObject and SpawnParticle. The flags travel as 16 bits, and Recv::SpawnParticle
// casts them back to uint16, so the top bit survives the signed field.
qelNetMessageWriter& Particle(qelNetMessageWriter& out, const qelNetParticleSpawn& spawn) {
    return out.Int16(spawn.netID)
        .Int32(spawn.typeID)
        .Byte(spawn.definition)
        .Int16(spawn.owner)
        .Vec3(spawn.velocity)
        .Vec3(spawn.origin)
        .Quat(spawn.rotation)
        .Int32(spawn.region)
        .Int16(spawn.source)
        .Byte(spawn.impact)
        .Int16(spawn.flags);
}

// Nothing for a target the clients cannot name.
qelPacketBuffer Damage(uint8 opcode, const qelActor* target, const qelDamageInfo& info) {
    if (!target || target->NetID < 0) return qelPacketBuffer(qelPacketBuffer::DEFAULT_SIZE);
    qelNetMessageWriter out(opcode);
    // Field order matches ReadDamage. A hit without a source is still sent, with -1 in its place;
    // boneID does not travel, and the receiver sets it to -1.
    return out.Int16(target->NetID)
        .Int16(info.source ? info.source->NetID : int16(-1))
        .Float(info.hits)
        .Float(info.radius)
        .UInt32(info.flags)
        .DamageValues(info.hitValues)
        .Done();
}

qelPacketBuffer PlayerOnly(uint8 opcode, uint8 playerId) {
    qelNetMessageWriter out(opcode);
    return out.Byte(playerId).Done();
}

qelPacketBuffer Bare(uint8 opcode) {
    qelNetMessageWriter out(opcode);
    return out.Done();
}

qelPacketBuffer OneInt(uint8 opcode, int32 value) {
    qelNetMessageWriter out(opcode);
    return out.Int32(value).Done();
}

// For messages whose receiver reads the player as one byte and then a 32-bit value. GiveWeapon
// sends its player as 32 bits and so cannot use this.
qelPacketBuffer PlayerAndInt(uint8 opcode, uint8 playerId, int32 value) {
    qelNetMessageWriter out(opcode);
    return out.Byte(playerId).Int32(value).Done();
}

}  // namespace

// Must precede the ObjectListEntry and SpawnObject messages of a join: its receiver empties both
// lists they fill. StartGame comes last and starts the match from the settings stored here.
qelPacketBuffer Send::GameSettings(const qelMPGameSettings& settings) {
    qelNetMessageWriter out(NETCMD_GAMESETTINGS);
    return Settings(out, settings).Done();
}

qelPacketBuffer Send::ObjectListEntry(int16 netID, int32 typeID, const qelVec3& origin) {
    qelNetMessageWriter out(NETCMD_OBJECTLISTENTRY);
    return out.Int16(netID).Int32(typeID).Vec3(origin).Done();
}

// Same fields as SpawnParticle, but the receiver queues the particle in the join snapshot instead
// of spawning it at once.
qelPacketBuffer Send::SpawnObject(const qelNetParticleSpawn& spawn) {
    qelNetMessageWriter out(NETCMD_SPAWNOBJECT);
    return Particle(out, spawn).Done();
}

qelPacketBuffer Send::StartGame() { return Bare(NETCMD_STARTGAME); }

qelPacketBuffer Send::NetTickRate(uint8 tickMod) {
    qelNetMessageWriter out(NETCMD_NETTICKRATE);
    return out.Byte(tickMod).Done();
}

// Used in both directions: a host that receives a chat line builds it again with this to pass it
// on.
qelPacketBuffer Send::ChatMessage(uint8 playerId, const qelStr& text) {
    qelNetMessageWriter out(NETCMD_CHATMESSAGE);
    return out.Byte(playerId).String(text).Done();
}

// Red in the lowest byte: on the wire alpha leaves first and red last.
qelPacketBuffer Send::PrintMessage(const qelColor4b& color, const qelStr& text) {
    // Each channel is widened before the shift, so an alpha of 255 does not overflow a signed int.
    // Example: {0x56, 0x47, 0x2F, 0xFF} packs to 0xFF2F4756, and the receiver's lowest byte gives
    // back red 0x56.
    const uint32 packed = uint32(color.r) | uint32(color.g) << 8 | uint32(color.b) << 16 | uint32(color.a) << 24;
    qelNetMessageWriter out(NETCMD_PRINTMESSAGE);
    return out.UInt32(packed).String(text).Done();
}

qelPacketBuffer Send::HudMessage(const qelStr& text, int32 tics) {
    qelNetMessageWriter out(NETCMD_HUDMESSAGE);
    return out.String(text).Int32(tics).Done();
}

// The receiver reads meansOfDeath as a signed byte, so only 0 to 127 arrive unchanged; 255 becomes
// -1.
qelPacketBuffer Send::Obituary(uint8 killer, uint8 victim, uint8 meansOfDeath) {
    qelNetMessageWriter out(NETCMD_OBITUARY);
    return out.Byte(killer).Byte(victim).Byte(meansOfDeath).Done();
}

qelPacketBuffer Send::PlayerConnected(uint8 playerId, const qelStr& name, const qelStr& skin, int32 team) {
    qelNetMessageWriter out(NETCMD_PLAYERCONNECTED);
    return out.Byte(playerId).String(name).String(skin).Int32(team).Done();
}

qelPacketBuffer Send::NodePlayers(uint8 node, const qelArray<int32>& playerIds, netAddress_t address) {
    const int32 count = static_cast<int32>(playerIds.Length());
    // Ids past the limit are dropped: of 20 players the first 16 are sent.
    const int32 listed = count < MAX_LISTED_PLAYERS ? count : MAX_LISTED_PLAYERS;
    qelNetMessageWriter out(NETCMD_NODEPLAYERS);
    // An empty array has no element 0 to point at, so null goes with a count of 0.
    out.Byte(node).PlayerList(listed > 0 ? &playerIds[0] : nullptr, listed);
    return out.Int64(static_cast<int64>(address)).Done();
}

qelPacketBuffer Send::PlayerDisconnected(uint8 node, const char* reason) {
    qelNetMessageWriter out(NETCMD_PLAYERDISCONNECTED);
    return out.Byte(node).String(qelStr(reason)).Done();
}

// Carries the same fields as GameSettings, but the receiver starts the match at once and does not
// mark queued objects for spawning.
qelPacketBuffer Send::NewGame(const qelMPGameSettings& settings) {
    qelNetMessageWriter out(NETCMD_NEWGAME);
    return Settings(out, settings).Done();
}

qelPacketBuffer Send::EndGame() { return Bare(NETCMD_ENDGAME); }
qelPacketBuffer Send::ClientReady() { return Bare(NETCMD_CLIENTREADY); }

qelPacketBuffer Send::SimOnDamage(const qelActor* target, const qelDamageInfo& info) {
    return Damage(NETCMD_SIMONDAMAGE, target, info);
}

qelPacketBuffer Send::SimOnDeath(const qelActor* target, const qelDamageInfo& info) {
    return Damage(NETCMD_SIMONDEATH, target, info);
}

qelPacketBuffer Send::RespawnPlayer(uint8 playerId, int32 startSpot) {
    return PlayerAndInt(NETCMD_RESPAWNPLAYER, playerId, startSpot);
}

// A netID of -1 leaves the client's particle without a network id; any other value is assigned to
// it.
qelPacketBuffer Send::SpawnParticle(const qelNetParticleSpawn& spawn) {
    qelNetMessageWriter out(NETCMD_SPAWNPARTICLE);
    return Particle(out, spawn).Done();
}

qelPacketBuffer Send::SpawnPickup(int16 netID, uint32 typeID, const qelVec3& origin) {
    qelNetMessageWriter out(NETCMD_SPAWNPICKUP);
    return out.Int16(netID).UInt32(typeID).Vec3(origin).Done();
}

// The receiver stores value as the weapon pickup's giveAmmo.
qelPacketBuffer Send::SpawnModdedWeapon(int16 netID, uint32 typeID, const qelVec3& origin, int32 value) {
    qelNetMessageWriter out(NETCMD_SPAWNMODDEDWEAPON);
    return out.Int16(netID).UInt32(typeID).Vec3(origin).Int32(value).Done();
}

qelPacketBuffer Send::PickupObject(int16 pickupNetID, uint8 playerId) {
    qelNetMessageWriter out(NETCMD_PICKUPOBJECT);
    return out.Int16(pickupNetID).Byte(playerId).Done();
}

qelPacketBuffer Send::RemoveObject(int16 netID) {
    qelNetMessageWriter out(NETCMD_REMOVEOBJECT);
    return out.Int16(netID).Done();
}

qelPacketBuffer Send::BeginIntermission(int32 seconds) { return OneInt(NETCMD_BEGININTERMISSION, seconds); }
qelPacketBuffer Send::RoundReset() { return Bare(NETCMD_ROUNDRESET); }
qelPacketBuffer Send::RoundStart() { return Bare(NETCMD_ROUNDSTART); }
// The receiver accepts -1 as well as player ids below MAX_NETPLAYERS.
qelPacketBuffer Send::FragTagMonkey(int32 playerId) { return OneInt(NETCMD_FRAGTAGMONKEY, playerId); }

// The receiver also switches the player to the weapon after giving it.
qelPacketBuffer Send::GiveWeapon(int32 playerId, int32 weapon, int32 amount) {
    qelNetMessageWriter out(NETCMD_GIVEWEAPON);
    return out.Int32(playerId).Int32(weapon).Int32(amount).Done();
}

qelPacketBuffer Send::AutoSwitchWeapon(uint8 playerId, bool autoSwitch) {
    qelNetMessageWriter out(NETCMD_AUTOSWITCHWEAPON);
    return out.Byte(playerId).Byte(autoSwitch ? 1 : 0).Done();
}

qelPacketBuffer Send::SelectWeapon(uint8 playerId, int32 weapon) {
    return PlayerAndInt(NETCMD_SELECTWEAPON, playerId, weapon);
}

qelPacketBuffer Send::PlayerOutOfPlay(uint8 playerId) { return PlayerOnly(NETCMD_PLAYEROUTOFPLAY, playerId); }
qelPacketBuffer Send::PlayerInPlay(uint8 playerId) { return PlayerOnly(NETCMD_PLAYERINPLAY, playerId); }

// Despite the name, a nonzero flag marks the player as in the round and zero as out of it.
qelPacketBuffer Send::PlayerEliminated(uint8 playerId, uint8 flag) {
    qelNetMessageWriter out(NETCMD_PLAYERELIMINATED);
    return out.Byte(playerId).Byte(flag).Done();
}

qelPacketBuffer Send::SetTeam(uint8 playerId, int32 team) { return PlayerAndInt(NETCMD_SETTEAM, playerId, team); }

qelPacketBuffer Send::TeamChangeRequest(uint8 playerId, int32 team) {
    return PlayerAndInt(NETCMD_TEAMCHANGEREQUEST, playerId, team);
}

// Writes only the header; the caller appends the payload to the same buffer and then calls
// CloseScriptMessage, which fills in the length.
void Send::ScriptMessage(qelPacketBuffer& out, const qelStr& declaration) {
    if (!g_pNetwork->IsServer()) return;
    // Ends an earlier message in this buffer before new bytes follow it, since its length is
    // counted up to the buffer's current end.
    CloseScriptMessage(out);
    // The receiver would refuse such a name.
    if (declaration.Length() > MAX_SCRIPT_DECLARATION) {
        g_pSystem->Warning("NetSend::WriteScriptHeader: a declaration of %d bytes is longer than %d\n",
                           declaration.Length(), MAX_SCRIPT_DECLARATION);
        // Marked as failed because a payload written after this would have no header in front of
        // it.
        out.SetError();
        return;
    }
    if (!out.WriteByte(NETCMD_SCRIPTMESSAGE) || !out.WriteString(declaration)) return;
    const int32 lengthAt = out.GetLength();
    // Zero holds the place of the length. The offset was taken before this write, so it points at
    // the placeholder, and it is recorded only if the placeholder fitted.
    if (out.WriteUInt16(0)) s_openScriptMessage = {&out, lengthAt};
}

void Send::CloseScriptMessage(qelPacketBuffer& out) {
    if (s_openScriptMessage.buffer != &out) return;
    // Taking the record also clears it, so a second close of the same buffer does nothing.
    const int32 lengthAt = std::exchange(s_openScriptMessage, {}).lengthAt;
    // The 2 is the length field itself. With the field at 20 and the buffer at 50 bytes, the
    // payload is 28.
    const int32 payload = out.GetLength() - lengthAt - 2;
    // Negative when the buffer has since been cut back to before the end of the length field;
    // there is then nothing to patch.
    if (payload >= 0) out.OverwriteUInt16(lengthAt, static_cast<uint16>(payload));
}

// Drops the record without writing a length. Needed when a buffer is discarded with a message
// open, because a later buffer at the same address would be taken for it.
void Send::ForgetScriptMessage(const qelPacketBuffer& out) {
    if (s_openScriptMessage.buffer == &out) s_openScriptMessage = {};
}
