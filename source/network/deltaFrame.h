#pragma once
// A delta frame set replicates the changing values of one networked thing
// (a puppet, a particle, or a table a network game mode registers) from the
// host to its clients. The host compares each registered value with the last
// state a client acknowledged and sends only what differs; the client stores
// what arrives and applies it to the same variables.
//
// Per node the host keeps a ring of the frames it sent: the baseline (the
// state the node is known to hold) and the frames in flight after it, frame
// n slots after the baseline being the one sent for the baseline tic + n. A
// client's ring for the host is two frames whose first holds everything it
// has received.
//
// The wire form of one entry: varint id, varint change mask (bit i for slot
// i), then each changed value in slot order in its own encoding.

#include "core/types.h"
#include "framework/array.h"
#include "network/netNode.h"

class qelDeltaFrame;
class qelGameObject;
class qelPacketBuffer;
class qelParticle;
class qelPuppet;

// The most values one frame set registers.
constexpr int32 DELTASIZE = 64;

// The type codes of registrations and frame entries; 6 is not one.
enum deltaType_t : int32 {
    DELTA_BYTE = 1,
    DELTA_INT16 = 2,
    DELTA_UINT16 = 3,
    DELTA_INT32 = 4,
    DELTA_UINT32 = 5,  // flag words
    DELTA_INT64 = 7,
    DELTA_VARINT = 8,  // a 32-bit value sent as a varint of its unsigned bits
    DELTA_FLOAT = 9,
};

// Runs after a received value was copied into its variable.
using deltaCallback_t = void (*)(qelDeltaFrame& frame);

// One value of a frame: its type code and up to 8 bytes, a narrower value in
// the low bytes. Kept at 12 bytes: a host holds 256 frames per client.
struct deltaEntry_t {
    int32 type = 0;
    uint32 low = 0;
    uint32 high = 0;

    uint64 Value() const { return (static_cast<uint64>(high) << 32) | low; }
    void Set(int32 code, uint64 value) {
        type = code;
        low = static_cast<uint32>(value);
        high = static_cast<uint32>(value >> 32);
    }
};

struct deltaRegistration_t {
    int32 type = 0;
    void* variable = nullptr;
    // Still sent and received, never copied into the variable.
    bool localOnly = false;
    deltaCallback_t callback = nullptr;
};

// The frames of one node. A frame stores one entry per registration.
struct deltaNodeRing_t {
    uint32 baseline = 0;     // ring index of the baseline frame
    uint32 usedlength = 0;   // frames in flight after the baseline
    int32 baselineTic = 0;
    uint32 frameCount = 0;   // 0: this node gets no frames
    uint32 stride = 0;       // entries per frame as the storage was laid out
    qelArray<deltaEntry_t> entries{64};
    // Per frame: the values its entry carried. The client may hold any of
    // them, so a value that differs from one carried in flight is sent
    // again, even when it equals the baseline.
    qelArray<uint64> sentMasks{64};
};

class qelDeltaFrame {
public:
    // A host keeps this many frames per client; a client two for its host.
    static constexpr uint32 HOST_RING_FRAMES = 256;
    static constexpr uint32 CLIENT_RING_FRAMES = 2;
    static constexpr int32 SCRATCH_BYTES = 1196;
    // The region index of an owner in no region.
    static constexpr uint32 NO_REGION = 0xFFFFFFFFu;

    qelDeltaFrame() = default;
    qelDeltaFrame(const qelDeltaFrame&) = delete;
    qelDeltaFrame& operator=(const qelDeltaFrame&) = delete;

    // Forgets the owner, the registrations and the owner-derived values, and
    // sizes every node's ring by the session's role.
    void ResetNodeFrames();
    // Sizes and seeds one node's ring by the session's role.
    void InitNode(int32 node);
    // ResetNodeFrames, then the owner's values registered by its class.
    void Setup(qelGameObject* owner);

    // Registration in the next slot; each answers the registration's callback
    // field (null when the frame set is full and nothing was registered).
    deltaCallback_t* AddByte(uint8* variable, bool localOnly);
    deltaCallback_t* AddInt16(int16* variable, bool localOnly);
    deltaCallback_t* AddUInt16(uint16* variable, bool localOnly);
    deltaCallback_t* AddUInt32(uint32* variable, bool localOnly);
    deltaCallback_t* AddInt32(int32* variable);
    deltaCallback_t* AddInt32(int32* variable, deltaCallback_t callback, bool localOnly);
    // Its callback is the weapon-mask callback.
    deltaCallback_t* AddInt64(uint64* variable);
    deltaCallback_t* AddVarInt(int32* variable);
    deltaCallback_t* AddFloat(float* variable, bool localOnly);

    // Host: appends this frame set's entry for the node when anything differs
    // from what the node holds; true when written.
    bool WriteDelta(int32 node, qelPacketBuffer& dst, uint32 id);
    // Host, after WriteDelta for the same node: records the frame just sent
    // (copyPrevious when WriteDelta wrote nothing).
    void PushFrame(int32 node, bool copyPrevious);
    // Host: the node holds the state of that tic.
    void Acknowledge(int32 node, int32 tic);
    // Client: reads one entry after its id (which names the entry in
    // warnings). False when the entry was refused: nothing of it is kept.
    bool ReadDelta(int32 node, qelPacketBuffer& src, int32 id);
    // Client: applies the values received since the last call.
    void ApplyReceived();
    // Client: applies every registered value.
    void ApplyAll();
    // The region callback: moves the owner into the received region.
    static void ProcessLatestFrame(qelDeltaFrame& frame);

    qelGameObject* Owner() const { return m_pOwner; }
    int32 RegisteredCount() const { return m_assignedValues; }
    const deltaRegistration_t& Registration(int32 slot) const { return m_registrations[slot]; }
    const deltaNodeRing_t& Ring(int32 node) const { return m_deltaTable[node]; }
    // Entry i of a ring frame; null outside the ring or the registrations.
    const deltaEntry_t* Entry(int32 node, uint32 frame, int32 slot);
    bool Received(int32 slot) const { return slot >= 0 && slot < DELTASIZE && m_received[slot]; }

    // Owner-derived values, refreshed once per game tic before a write.
    int32 m_lastRefreshTic = -1;
    uint32 m_regionIndex = NO_REGION;
    uint64 m_weaponMask = 0;
    int32 m_currentWeapon = 0;

private:
    deltaCallback_t* Register(int32 type, void* variable, bool localOnly, deltaCallback_t callback);
    void SetupPuppet(qelPuppet& puppet);
    void SetupParticle(qelParticle& particle);
    void RefreshOwnerValues();
    // The ring of a valid node with its storage laid out for the
    // registrations; null for a node without frames.
    deltaNodeRing_t* PreparedRing(int32 node);
    deltaEntry_t* Frame(deltaNodeRing_t& ring, uint32 index) { return &ring.entries[index * ring.stride]; }
    uint64 ReadVariable(int32 slot) const;
    void ApplyValue(const deltaEntry_t* frame, int32 slot);
    // Values carried by frames still in flight.
    uint64 SentInFlight(const deltaNodeRing_t& ring) const;
    // Whether a frame in flight carried the slot with another value.
    bool HeldInFlightDiffers(deltaNodeRing_t& ring, int32 slot, uint64 value);
    bool RefuseEntry(int32 id, const char* why) const;

    qelGameObject* m_pOwner = nullptr;
    deltaNodeRing_t m_deltaTable[MAX_NETNODES];
    deltaRegistration_t m_registrations[DELTASIZE];
    uint8 m_received[DELTASIZE] = {};
    int32 m_assignedValues = 0;
    // What the last WriteDelta for each node carried, for its PushFrame.
    uint64 m_lastWritten[MAX_NETNODES] = {};
    // Stands in for the velocity of a puppet without a movement component,
    // so that the slots keep their order.
    float m_spareVelocity[3] = {};
};
