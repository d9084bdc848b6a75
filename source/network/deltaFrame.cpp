// The delta frame set's rings and its exchange: what the host writes and
// records per node, what an acknowledgement frees, what a client reads and
// applies. Entries come from the host, so a client keeps nothing of one it
// cannot read whole.

#include "network/deltaFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/assert.h"
#include "network/network.h"
#include "network/packetbuff/packetBuffer.h"
#include "system/system.h"

namespace {

// The one is 64 bits wide, so slots above 31 work too; a slot has to lie between 0 and 63.
constexpr uint64 SlotBit(int32 slot) { return uint64(1) << slot; }

// Entries hold each type as a uint64; a float lies in the low 32 bits as its raw pattern, and
// memcpy moves it without converting the number.
float FloatOf(uint64 bits) {
    const uint32 low = static_cast<uint32>(bits);
    float value;
    std::memcpy(&value, &low, sizeof(value));
    return value;
}

uint64 BitsOf(float value) {
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Floats compare by value: 0.0 equals -0.0 and a NaN differs from anything.
bool Differs(int32 type, uint64 a, uint64 b) {
    if (type == DELTA_FLOAT) return !(FloatOf(a) == FloatOf(b));
    return a != b;
}

// The casts go through the unsigned type of the same width, so the bit pattern survives: a stored
// 65534 goes out as the int16 -2.
bool WriteWire(qelPacketBuffer& out, int32 type, uint64 value) {
    switch (type) {
        case DELTA_BYTE: return out.WriteByte(static_cast<uint8>(value));
        case DELTA_INT16: return out.WriteInt16(static_cast<int16>(static_cast<uint16>(value)));
        case DELTA_UINT16: return out.WriteUInt16(static_cast<uint16>(value));
        case DELTA_INT32: return out.WriteInt32(static_cast<int32>(static_cast<uint32>(value)));
        case DELTA_UINT32: return out.WriteUInt32(static_cast<uint32>(value));
        case DELTA_INT64: return out.WriteInt64(static_cast<int64>(value));
        case DELTA_VARINT: return out.WriteVarInt(static_cast<uint32>(value));
        case DELTA_FLOAT: return out.WriteFloat(FloatOf(value));
        default: break;
    }
    qelAssert(false);
    return false;
}

// False when the value is cut short or cannot be one of its type.
bool ReadWire(qelPacketBuffer& in, int32 type, uint64& value) {
    switch (type) {
        case DELTA_BYTE: value = in.ReadByte(); break;
        case DELTA_INT16:
        // Signed values are widened without their sign, just as ReadVariable does it: -1 as an
        // int16 is 65535 on both sides, so Differs can compare the whole 64 bits.
        case DELTA_UINT16: value = static_cast<uint16>(in.ReadInt16()); break;
        case DELTA_INT32:
        case DELTA_UINT32: value = static_cast<uint32>(in.ReadInt32()); break;
        case DELTA_INT64: value = static_cast<uint64>(in.ReadInt64()); break;
        case DELTA_VARINT:
            value = in.ReadVarInt();
            // The writer puts at most 32 bits into a varint, so a wider one is refused instead of
            // being cut down to a wrong value.
            if (value > 0xFFFFFFFFull) return false;
            break;
        case DELTA_FLOAT: value = BitsOf(in.ReadFloat()); break;
        default: qelAssert(false); return false;
    }
    // The reads return a plain value even when the data runs out; only the buffer's error flag
    // tells.
    return !in.Error();
}

// A host keeps frames for every client in use; a client for its host only.
uint32 RingFramesFor(int32 node) {
    const qelNetwork* network = g_pNetwork;
    if (!network) return 0;
    if (network->role == NETROLE_HOST) {
        // Node 0 is the host itself, so it gets no ring here.
        return node != 0 && network->IsNodeInUse(node) ? qelDeltaFrame::HOST_RING_FRAMES : 0;
    }
    if (network->role == NETROLE_CLIENT) return node == 0 ? qelDeltaFrame::CLIENT_RING_FRAMES : 0;
    return 0;
}

}  // namespace

// Forgets the registrations and sets up the node rings again. Their lengths follow the role and
// the nodes in use at the moment of the call.
void qelDeltaFrame::ResetNodeFrames() {
    m_pOwner = nullptr;
    m_assignedValues = 0;
    m_lastRefreshTic = -1;
    m_regionIndex = 0;
    m_weaponMask = 0;
    m_currentWeapon = 0;
    std::fill(std::begin(m_received), std::end(m_received), uint8(0));
    for (int32 node = 0; node < MAX_NETNODES; node++) InitNode(node);
}

void qelDeltaFrame::InitNode(int32 node) {
    if (!NetNode_IsValidIndex(node)) return;
    deltaNodeRing_t& ring = m_deltaTable[node];
    ring.frameCount = RingFramesFor(node);
    // Laid out again, all zero, at first use: frame 0 is the seed.
    ring.entries.Empty();
    ring.stride = 0;
    ring.sentMasks.Empty();
    // The masks need one element per frame whatever the number of values, so they can be sized
    // now, while the entries wait for PreparedRing.
    if (ring.frameCount > 0) ring.sentMasks.Resize(ring.frameCount);
    ring.baseline = 0;
    ring.usedlength = 0;
    // Acknowledge counts from this tic, so the baseline frame stands for the node's deltaTic.
    ring.baselineTic = ring.frameCount > 0 ? g_pNetwork->NetNodes[node].deltaTic : 0;
    m_lastWritten[node] = 0;
}

// The way to a usable ring: null without a valid node, a registered value or frames for the node.
// It may move the entries, so pointers into them must not be kept across a registration.
deltaNodeRing_t* qelDeltaFrame::PreparedRing(int32 node) {
    if (!NetNode_IsValidIndex(node) || m_assignedValues == 0) return nullptr;
    deltaNodeRing_t& ring = m_deltaTable[node];
    if (ring.frameCount == 0) return nullptr;
    const uint32 stride = static_cast<uint32>(m_assignedValues);
    if (ring.stride == stride) return &ring;
    // Registered after the ring was sized: each frame keeps the values it has.
    qelArray<deltaEntry_t> laidOut(64);
    laidOut.Resize(ring.frameCount * stride);
    const uint32 kept = std::min(ring.stride, stride);
    for (uint32 f = 0; f < ring.frameCount && kept > 0; f++) {
        // Growing from 2 to 3 values per frame moves slot 1 of frame 1 from index 1 * 2 + 1 = 3 to
        // 1 * 3 + 1 = 4.
        for (uint32 i = 0; i < kept; i++) laidOut[f * stride + i] = ring.entries[f * ring.stride + i];
    }
    ring.entries = std::move(laidOut);
    ring.stride = stride;
    return &ring;
}

// The frame is a plain index into the ring, not a distance from the baseline.
const deltaEntry_t* qelDeltaFrame::Entry(int32 node, uint32 frame, int32 slot) {
    deltaNodeRing_t* ring = PreparedRing(node);
    if (!ring || frame >= ring->frameCount || slot < 0 || slot >= m_assignedValues) return nullptr;
    return &Frame(*ring, frame)[slot];
}

// The slot is not checked, so it has to be below m_assignedValues. The default case reads the
// remaining types as four raw bytes, which makes a float arrive as its bit pattern.
uint64 qelDeltaFrame::ReadVariable(int32 slot) const {
    const deltaRegistration_t& reg = m_registrations[slot];
    switch (reg.type) {
        case DELTA_BYTE: return *static_cast<const uint8*>(reg.variable);
        case DELTA_INT16:
        case DELTA_UINT16: return *static_cast<const uint16*>(reg.variable);
        case DELTA_INT64: return *static_cast<const uint64*>(reg.variable);
        default: return *static_cast<const uint32*>(reg.variable);
    }
}

uint64 qelDeltaFrame::SentInFlight(const deltaNodeRing_t& ring) const {
    uint64 sent = 0;
    // Frames in flight are those after the baseline: in a ring of 4 with the baseline at 3 and 2
    // in use, these are frames 0 and 1.
    for (uint32 k = 1; k <= ring.usedlength; k++) sent |= ring.sentMasks[(ring.baseline + k) % ring.frameCount];
    return sent;
}

// One differing frame is enough, as the host cannot tell which of the unacknowledged ones arrived.
bool qelDeltaFrame::HeldInFlightDiffers(deltaNodeRing_t& ring, int32 slot, uint64 value) {
    const int32 type = m_registrations[slot].type;
    for (uint32 k = 1; k <= ring.usedlength; k++) {
        const uint32 index = (ring.baseline + k) % ring.frameCount;
        // The sent mask is tested first, because a frame also records values that were not sent.
        if ((ring.sentMasks[index] & SlotBit(slot)) && Differs(type, value, Frame(ring, index)[slot].Value())) return true;
    }
    return false;
}

// Returns true only when an entry went into dst. The owner's values are refreshed first, so the
// comparison sees the current ones.
bool qelDeltaFrame::WriteDelta(int32 node, qelPacketBuffer& dst, uint32 id) {
    RefreshOwnerValues();
    // Cleared first, so that after a write that sends nothing PushFrame records an empty mask.
    if (NetNode_IsValidIndex(node)) m_lastWritten[node] = 0;
    deltaNodeRing_t* ring = PreparedRing(node);
    if (!ring) return false;
    // The mask stands before the values but is known only after the loop, so the values are
    // gathered here first. The buffer is shared by all calls, which therefore must not overlap.
    static qelPacketBuffer s_scratch(SCRATCH_BYTES);
    s_scratch.Clear();
    deltaEntry_t* baseline = Frame(*ring, ring->baseline);
    // The client keeps what it applies: a value equal to the baseline is
    // still sent while a frame in flight carried it another value, which the
    // client may hold.
    const uint64 sentInFlight = SentInFlight(*ring);
    uint64 mask = 0;
    for (int32 i = 0; i < m_assignedValues; i++) {
        const int32 type = m_registrations[i].type;
        const uint64 value = ReadVariable(i);
        // With a baseline of 5 and a 7 in flight, a value that returns to 5 equals the baseline
        // but is sent again, since the client may have applied the 7.
        const bool changed = Differs(type, value, baseline[i].Value()) ||
                             ((sentInFlight & SlotBit(i)) && HeldInFlightDiffers(*ring, i, value));
        if (!changed) continue;
        mask |= SlotBit(i);
        // Only the type is noted; the baseline's value stays as acknowledged until Acknowledge
        // moves on to a later frame.
        baseline[i].type = type;
        WriteWire(s_scratch, type, value);
    }
    // The entry is measured whole before its first byte is written, so dst never ends in half an
    // entry.
    const int32 needed = qelPacketBuffer::VarIntSize(id) + qelPacketBuffer::VarIntSize(mask) + s_scratch.GetLength();
    const bool fits = dst.HasRoom(needed);
    if (!fits) g_pNetwork->debugOversizeCount++;
    // An unsent change is not lost: the baseline stays as it was, so the next call finds the same
    // difference.
    if (mask == 0 || !fits) return false;
    dst.WriteVarInt(id);
    dst.WriteVarInt(mask);
    dst.AppendBuffer(s_scratch);
    m_lastWritten[node] = mask;
    return true;
}

void qelDeltaFrame::PushFrame(int32 node, bool copyPrevious) {
    deltaNodeRing_t* ring = PreparedRing(node);
    if (!ring) return;
    const uint32 used = ring->usedlength + 1;
    // One frame is always the baseline, so a ring of 4 holds at most 3 in flight; a push beyond
    // that does nothing.
    if (used >= ring->frameCount) return;
    // In a ring of 4 with the baseline at 2 and used at 2, previous is 3 and next wraps round to
    // 0.
    const uint32 previous = (ring->baseline + used - 1) % ring->frameCount;
    const uint32 next = (ring->baseline + used) % ring->frameCount;
    ring->usedlength = used;
    const deltaEntry_t* from = Frame(*ring, previous);
    deltaEntry_t* to = Frame(*ring, next);
    for (int32 i = 0; i < m_assignedValues; i++) {
        to[i].Set(m_registrations[i].type, copyPrevious ? from[i].Value() : ReadVariable(i));
    }
    // A copied frame stands for a tic in which nothing was sent, so its mask is empty.
    ring->sentMasks[next] = copyPrevious ? 0 : m_lastWritten[node];
}

void qelDeltaFrame::Acknowledge(int32 node, int32 tic) {
    deltaNodeRing_t* ring = PreparedRing(node);
    // Acknowledgements older than the baseline bring nothing new and are ignored.
    if (!ring || tic < ring->baselineTic) return;
    // Widened so that the subtraction cannot overflow 32 bits.
    const int64 ahead = static_cast<int64>(tic) - ring->baselineTic;
    // Each tic stands for one frame: from tic 100 to 103 with 5 in flight, 3 are freed and 2
    // remain. With only 2 in flight the drop stops at 2, and the baseline's tic still becomes 103.
    const uint32 drop = static_cast<uint32>(std::min<int64>(ahead, ring->usedlength));
    ring->usedlength -= drop;
    ring->baseline = (ring->baseline + drop) % ring->frameCount;
    ring->baselineTic = tic;
}

// Returns false so that a caller can count, report and leave in one statement.
bool qelDeltaFrame::RefuseEntry(int32 id, const char* why) const {
    if (g_pNetwork) g_pNetwork->drops++;
    g_pSystem->Warning("qelDeltaFrame::ReadDelta: entry of NETID %d refused: %s\n", id, why);
    return false;
}

// After a refusal src may stand in the middle of the entry, so what follows in it cannot be read
// as a new one.
bool qelDeltaFrame::ReadDelta(int32 node, qelPacketBuffer& src, int32 id) {
    if (m_assignedValues == 0) return RefuseEntry(id, "nothing is registered");
    deltaNodeRing_t* ring = PreparedRing(node);
    if (!ring) return RefuseEntry(id, "no frames are kept for the node");
    const uint64 mask = src.ReadVarInt();
    if (src.Error()) return RefuseEntry(id, "the change mask is cut short");
    // With 3 values registered a mask of binary 1001 leaves 1 after the shift and is refused. When
    // every slot is taken there is nothing beyond to test, and shifting by the full 64 bits would
    // be undefined.
    if (m_assignedValues < DELTASIZE && (mask >> m_assignedValues) != 0) {
        return RefuseEntry(id, "the change mask names a value beyond the registered ones");
    }
    // Values wait here until the whole entry has been read, so a refusal halfway leaves the ring
    // and the marks untouched.
    deltaEntry_t incoming[DELTASIZE];
    uint64 stored = 0;
    for (int32 i = 0; i < m_assignedValues; i++) {
        if (!(mask & SlotBit(i))) continue;
        const int32 type = m_registrations[i].type;
        uint64 value = 0;
        if (!ReadWire(src, type, value)) {
            return RefuseEntry(id, src.Error() ? "a value is cut short" : "a varint is wider than 32 bits");
        }
        // The bytes are already consumed, so the next slot reads from the right place, and this
        // one keeps its earlier value.
        if (type == DELTA_FLOAT && !std::isfinite(FloatOf(value))) {
            g_pNetwork->drops++;
            g_pSystem->Warning("qelDeltaFrame::ReadDelta: NETID %d slot %d: a value that is not finite is ignored\n",
                               id, i);
            continue;
        }
        incoming[i].Set(type, value);
        stored |= SlotBit(i);
    }
    deltaEntry_t* frame = Frame(*ring, ring->baseline);
    for (int32 i = 0; i < m_assignedValues; i++) {
        if (!(stored & SlotBit(i))) continue;
        frame[i] = incoming[i];
        // Kept until applied: two entries read before one apply both count.
        m_received[i] = 1;
    }
    return true;
}

void qelDeltaFrame::ApplyValue(const deltaEntry_t* frame, int32 slot) {
    const deltaRegistration_t& reg = m_registrations[slot];
    // A value marked localOnly is neither written nor announced to its callback.
    if (reg.localOnly) return;
    const uint64 value = frame[slot].Value();
    switch (reg.type) {
        case DELTA_BYTE: *static_cast<uint8*>(reg.variable) = static_cast<uint8>(value); break;
        case DELTA_INT16:
        case DELTA_UINT16: *static_cast<uint16*>(reg.variable) = static_cast<uint16>(value); break;
        case DELTA_INT64: *static_cast<uint64*>(reg.variable) = value; break;
        default: *static_cast<uint32*>(reg.variable) = static_cast<uint32>(value); break;
    }
    // Called after the variable is written, so the callback sees the new value.
    if (reg.callback) reg.callback(*this);
}

// A callback may end the session (a region out of range): the ring is looked
// up again for every value.
void qelDeltaFrame::ApplyReceived() {
    for (int32 i = 0; i < m_assignedValues; i++) {
        deltaNodeRing_t* ring = PreparedRing(0);
        if (!ring) return;
        if (!m_received[i]) continue;
        // The mark is removed before the value is applied, so each is applied once per batch of
        // received entries.
        m_received[i] = 0;
        ApplyValue(Frame(*ring, ring->baseline), i);
    }
}

// A value never received is still the seed's zero: it is not applied, or a
// puppet would stand at the world's origin until its first delta.
void qelDeltaFrame::ApplyAll() {
    for (int32 i = 0; i < m_assignedValues; i++) {
        deltaNodeRing_t* ring = PreparedRing(0);
        if (!ring) return;
        const deltaEntry_t* frame = Frame(*ring, ring->baseline);
        // Goes by the stored type and not by the marks, so it also applies values that were
        // applied before, and leaves m_received as it is.
        if (frame[i].type != 0) ApplyValue(frame, i);
    }
}
