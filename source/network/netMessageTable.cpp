/*
 * Builds and parses network messages from one table that gives each opcode its name, its sending
 * side and a string of field kinds. The writer checks its calls against that string and the reader
 * decodes by it, so both ends agree on the field order. A message is written by constructing the
 * writer, adding the fields in table order and calling Done; it is parsed by one Read, after which
 * the typed getters hand out the stored fields in the same order. Writers share one scratch
 * buffer, so a message must be finished before the next is begun.
 */
#include "network/netMessageTable.h"

#include <cmath>

#include "core/assert.h"
#include "game/player/playerInput.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

// NETID, type id, definition, owner, velocity, origin, rotation, region,
// source, impact, flags.
#define PARTICLE_SPAWN_FIELDS "hibh" "fff" "fff" "ffff" "ihbh"

// Indexed by opcode, so the rows must keep the order of the opcode values. Field kinds: b byte, h
// int16, i int32, u uint32, l int64, f float, s string, p player list, d damage values. An empty
// string means the opcode travels alone; a null one means the layout is not described here. A new
// letter also needs a case in ReadField.
const netMessageInfo_t MESSAGES[NETCMD_COUNT] = {
    {"GameSettings", NETSENDER_HOST, "bsiif"},
    {"ObjectListEntry", NETSENDER_HOST, "hifff"},
    {"SpawnObject", NETSENDER_HOST, PARTICLE_SPAWN_FIELDS},
    {"StartGame", NETSENDER_HOST, ""},
    {"NetTickRate", NETSENDER_BOTH, "b"},
    {"ChatMessage", NETSENDER_BOTH, "bs"},
    {"PrintMessage", NETSENDER_HOST, "us"},
    {"HudMessage", NETSENDER_HOST, "si"},
    {"Obituary", NETSENDER_HOST, "bbb"},
    {"PlayerConnected", NETSENDER_HOST, "bssi"},
    {"NodePlayers", NETSENDER_HOST, "bpl"},
    {"PlayerDisconnected", NETSENDER_HOST, "bs"},
    {"NewGame", NETSENDER_HOST, "bsiif"},
    {"EndGame", NETSENDER_HOST, ""},
    {"ClientReady", NETSENDER_CLIENT, ""},
    {"SimOnDamage", NETSENDER_HOST, "hhffud"},
    {"SimOnDeath", NETSENDER_HOST, "hhffud"},
    {"RespawnPlayer", NETSENDER_HOST, "bi"},
    {"SpawnParticle", NETSENDER_HOST, PARTICLE_SPAWN_FIELDS},
    {"SpawnPickup", NETSENDER_HOST, "hufff"},
    {"SpawnModdedWeapon", NETSENDER_HOST, "hufffi"},
    {"PickupObject", NETSENDER_HOST, "hb"},
    {"RemoveObject", NETSENDER_HOST, "h"},
    {"ScriptMessage", NETSENDER_HOST, nullptr},
    {"BeginIntermission", NETSENDER_HOST, "i"},
    {"RoundReset", NETSENDER_HOST, ""},
    {"RoundStart", NETSENDER_HOST, ""},
    {"FragTagMonkey", NETSENDER_HOST, "i"},
    {"GiveWeapon", NETSENDER_HOST, "iii"},
    {"PlayerInput", NETSENDER_CLIENT, nullptr},
    {"AutoSwitchWeapon", NETSENDER_BOTH, "bb"},
    {"SelectWeapon", NETSENDER_BOTH, "bi"},
    {"PlayerOutOfPlay", NETSENDER_BOTH, "b"},
    {"PlayerInPlay", NETSENDER_BOTH, "b"},
    {"PlayerEliminated", NETSENDER_HOST, "bb"},
    {"SetTeam", NETSENDER_HOST, "bi"},
    {"TeamChangeRequest", NETSENDER_CLIENT, "bi"},
};

#undef PARTICLE_SPAWN_FIELDS

// Zero without a session or a role in it, which makes NetMessage_SentHere and NetMessage_TakenHere
// both false.
uint8 SendersHere() {
    if (!g_pNetwork) return 0;
    if (g_pNetwork->IsServer()) return NETSENDER_HOST;
    if (g_pNetwork->IsClient()) return NETSENDER_CLIENT;
    return 0;
}

// Made once, on the main thread, and reused by every builder.
qelPacketBuffer& ScratchBuffer() {
    static qelPacketBuffer scratch(qelPacketBuffer::DEFAULT_SIZE);
    return scratch;
}

}  // namespace

const netMessageInfo_t& NetMessage_Info(uint8 opcode) {
    qelAssert(opcode < NETCMD_COUNT);
    return MESSAGES[opcode];
}

bool NetMessage_SentHere(uint8 opcode) { return (NetMessage_Info(opcode).senders & SendersHere()) != 0; }

// Swaps the sending sides to get the receiving ones: PickupObject, sent by the host, is taken only
// on a client, while ChatMessage, sent by both, is taken on either.
bool NetMessage_TakenHere(uint8 opcode) {
    const uint8 senders = NetMessage_Info(opcode).senders;
    const uint8 takers =
        ((senders & NETSENDER_HOST) ? NETSENDER_CLIENT : 0) | ((senders & NETSENDER_CLIENT) ? NETSENDER_HOST : 0);
    return (takers & SendersHere()) != 0;
}

const char* qelNetProtocol::Name(uint8 opcode) { return opcode < NETCMD_COUNT ? MESSAGES[opcode].name : ""; }

// ---- Writing ----

qelNetMessageWriter::qelNetMessageWriter(uint8 opcode)
    : m_buffer(ScratchBuffer()), m_kinds(NetMessage_Info(opcode).fields), m_sent(NetMessage_SentHere(opcode)) {
    // ScriptMessage and PlayerInput have no field string, so they cannot be built with this
    // writer.
    qelAssert(m_kinds != nullptr);
    m_buffer.Clear();
    if (m_sent) m_buffer.WriteByte(opcode);
}

// Runs even when nothing is sent from here, so a wrong field order asserts on either side. Past
// the last field it meets the terminator, which matches no kind, so a surplus field asserts too.
void qelNetMessageWriter::Expect(char kind) {
    qelAssert(m_kinds[m_next] == kind);
    m_next++;
}

qelNetMessageWriter& qelNetMessageWriter::Byte(uint8 value) {
    Expect('b');
    if (m_sent) m_buffer.WriteByte(value);
    return *this;
}

qelNetMessageWriter& qelNetMessageWriter::Int16(int16 value) {
    Expect('h');
    if (m_sent) m_buffer.WriteInt16(value);
    return *this;
}

qelNetMessageWriter& qelNetMessageWriter::Int32(int32 value) {
    Expect('i');
    if (m_sent) m_buffer.WriteInt32(value);
    return *this;
}

qelNetMessageWriter& qelNetMessageWriter::UInt32(uint32 value) {
    Expect('u');
    if (m_sent) m_buffer.WriteUInt32(value);
    return *this;
}

qelNetMessageWriter& qelNetMessageWriter::Int64(int64 value) {
    Expect('l');
    if (m_sent) m_buffer.WriteInt64(value);
    return *this;
}

qelNetMessageWriter& qelNetMessageWriter::Float(float value) {
    Expect('f');
    if (m_sent) m_buffer.WriteFloat(value);
    return *this;
}

// Counts as three 'f' fields in the table string, not one.
qelNetMessageWriter& qelNetMessageWriter::Vec3(const qelVec3& value) {
    return Float(value.x).Float(value.y).Float(value.z);
}

qelNetMessageWriter& qelNetMessageWriter::Quat(const qelQuat& value) {
    return Float(value.x).Float(value.y).Float(value.z).Float(value.w);
}

qelNetMessageWriter& qelNetMessageWriter::String(const qelStr& text) {
    Expect('s');
    if (m_sent) m_buffer.WriteString(text);
    return *this;
}

// The count and each id travel as one byte, so both must lie in 0 to 255.
qelNetMessageWriter& qelNetMessageWriter::PlayerList(const int32* ids, int32 count) {
    Expect('p');
    if (!m_sent) return *this;
    m_buffer.WriteByte(static_cast<uint8>(count));
    for (int32 i = 0; i < count; i++) m_buffer.WriteByte(static_cast<uint8>(ids[i]));
    return *this;
}

// Drops the fraction and keeps the low 16 bits, so large values wrap instead of stopping at the
// int16 limits: 12.7 gives 12, 40000 gives -25536 and 65536 gives 0. NaN and infinities become 0
// because converting them to an integer is undefined.
int16 qelNetMessageWriter::DamageValue(float value) {
    if (!std::isfinite(value)) return 0;
    // Past the int32 range the low bits mean nothing: kept at the range's ends.
    const double whole = std::trunc(std::fmax(std::fmin(double(value), 2147483647.0), -2147483648.0));
    return static_cast<int16>(static_cast<uint16>(static_cast<uint32>(static_cast<int32>(whole)) & 0xFFFFu));
}

qelNetMessageWriter& qelNetMessageWriter::DamageValues(const float values[8]) {
    Expect('d');
    if (!m_sent) return *this;
    uint8 mask = 0;
    // Tests the converted value, not the float, so 0.5 sets no bit. With 12.7 in slot 0, -5 in
    // slot 3 and zeros elsewhere, the mask is 0x09 and only 12 and -5 follow it.
    for (int32 i = 0; i < 8; i++) mask |= DamageValue(values[i]) != 0 ? uint8(1u << i) : 0;
    m_buffer.WriteByte(mask);
    for (int32 i = 0; i < 8; i++) {
        if (mask & (1u << i)) m_buffer.WriteInt16(DamageValue(values[i]));
    }
    return *this;
}

qelPacketBuffer qelNetMessageWriter::Done() {
    // Catches a message finished before its last field was added.
    qelAssert(m_kinds[m_next] == '\0');
    if (!m_sent) return qelPacketBuffer(qelPacketBuffer::DEFAULT_SIZE);
    return m_buffer;
}

// ---- Reading ----

bool qelNetFields::LengthKnown(uint8 opcode) {
    if (opcode == NETCMD_SCRIPTMESSAGE) return false;
    if (opcode == NETCMD_PLAYERINPUT) return g_pNetwork && g_pNetwork->IsServer();
    return opcode < NETCMD_COUNT;
}

// Expects the opcode byte to be consumed already. On false, decoding stopped early and fields may
// be missing, so the getters must not be used. nodePlayers matters only for PlayerInput.
bool qelNetFields::Read(uint8 opcode, qelPacketBuffer& buffer, int32 nodePlayers) {
    qelAssert(LengthKnown(opcode));
    m_opcode = opcode;
    m_count = m_next = m_stringCount = m_stringNext = 0;
    if (opcode == NETCMD_PLAYERINPUT) {
        // Input is only stepped over to find where it ends; no field is stored, so a getter called
        // afterwards asserts.
        m_kinds = "";
        SkipInput(buffer, nodePlayers);
        return !buffer.Error();
    }
    m_kinds = NetMessage_Info(opcode).fields;
    for (const char* kind = m_kinds; *kind && !buffer.Error(); kind++) ReadField(*kind, buffer);
    return !buffer.Error();
}

void qelNetFields::ReadField(char kind, qelPacketBuffer& buffer) {
    // MAX_FIELDS must cover the longest string, the particle spawn's 18 kinds.
    qelAssert(m_count < MAX_FIELDS);
    field_t& field = m_fields[m_count++];
    field = {};
    switch (kind) {
        case 'b': field.integer = buffer.ReadByte(); break;
        case 'h': field.integer = buffer.ReadInt16(); break;
        case 'i': field.integer = buffer.ReadInt32(); break;
        // The cast stops sign extension into the 64-bit field: 0xFFFFFFFF is stored as 4294967295,
        // not -1.
        case 'u': field.integer = static_cast<uint32>(buffer.ReadInt32()); break;
        case 'l': field.integer = buffer.ReadInt64(); break;
        case 'f': field.real = buffer.ReadFloat(); break;
        case 's':
            // The text is kept apart, but the string still uses up a field slot so that Next stays
            // in step with the kinds. PlayerConnected needs both string places.
            qelAssert(m_stringCount < 2);
            m_strings[m_stringCount++] = buffer.ReadString();
            break;
        case 'p':
            field.integer = buffer.ReadByte();
            for (int64 i = 0; i < field.integer; i++) m_list[i] = buffer.ReadByte();
            break;
        case 'd': {
            // A clear bit has no bytes in the message and yields 0, the reverse of the writer's
            // DamageValues.
            const uint8 mask = buffer.ReadByte();
            for (int32 i = 0; i < DAMAGE_VALUES; i++) {
                m_damage[i] = (mask & (1u << i)) ? float(buffer.ReadInt16()) : 0.0f;
            }
            break;
        }
        default: qelAssert(!"a field kind the table does not use");
    }
}

// The input message's length follows from the sender's players, which only
// the host knows: its tic and ping byte, then each player's command, flags
// and, when the flags say so, the position report.
void qelNetFields::SkipInput(qelPacketBuffer& buffer, int32 nodePlayers) {
    buffer.ReadInt32();
    buffer.ReadByte();
    const int32 players = nodePlayers < MAX_NODE_PLAYERS ? nodePlayers : MAX_NODE_PLAYERS;
    for (int32 i = 0; i < players && !buffer.Error(); i++) {
        qelPlayerCmd command;
        // Read for its effect on the buffer position; the command itself is discarded.
        command.Read(buffer);
        const uint8 flags = buffer.ReadByte();
        if (flags & qelPlayerCmd::CMD_POSITION) command.ReadPositionReport(buffer);
    }
}

// Getters must be called in table order, each matching the kind at the cursor, and only for fields
// that Read stored.
const qelNetFields::field_t& qelNetFields::Next(char kind) {
    qelAssert(m_next < m_count && m_kinds[m_next] == kind);
    return m_fields[m_next++];
}

uint8 qelNetFields::Byte() { return static_cast<uint8>(Next('b').integer); }
int16 qelNetFields::Int16() { return static_cast<int16>(Next('h').integer); }
int32 qelNetFields::Int32() { return static_cast<int32>(Next('i').integer); }
uint32 qelNetFields::UInt32() { return static_cast<uint32>(Next('u').integer); }
int64 qelNetFields::Int64() { return Next('l').integer; }
float qelNetFields::Float() { return Next('f').real; }

qelVec3 qelNetFields::Vec3() {
    // Named locals fix the reading order, since C++ leaves the evaluation order of function
    // arguments open; three Float calls in one argument list could swap the components.
    const float x = Float(), y = Float();
    return qelVec3(x, y, Float());
}

qelQuat qelNetFields::Quat() {
    const float x = Float(), y = Float(), z = Float();
    return qelQuat(x, y, z, Float());
}

qelStr qelNetFields::String() {
    // Moves the field cursor past the string's slot; the text comes from m_strings, which has its
    // own cursor.
    Next('s');
    qelAssert(m_stringNext < m_stringCount);
    return m_strings[m_stringNext++];
}

qelArray<int32> qelNetFields::PlayerList() {
    const int64 count = Next('p').integer;
    qelArray<int32> ids(16);
    for (int64 i = 0; i < count; i++) ids.Push(m_list[i]);
    return ids;
}

void qelNetFields::DamageValues(float values[DAMAGE_VALUES]) {
    Next('d');
    for (int32 i = 0; i < DAMAGE_VALUES; i++) values[i] = m_damage[i];
}

// Follows PARTICLE_SPAWN_FIELDS one statement at a time, so a change to that string needs the same
// change here. It serves both SpawnObject and SpawnParticle, which share the layout.
qelNetParticleSpawn qelNetFields::ParticleSpawn() {
    qelNetParticleSpawn spawn;
    spawn.netID = Int16();
    spawn.typeID = Int32();
    spawn.definition = Byte();
    spawn.owner = Int16();
    spawn.velocity = Vec3();
    spawn.origin = Vec3();
    spawn.rotation = Quat();
    spawn.region = Int32();
    spawn.source = Int16();
    spawn.impact = Byte();
    spawn.flags = Int16();
    return spawn;
}
