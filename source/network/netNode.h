#pragma once
// One peer machine of a network session: its state, address and key, its
// send divisor, the counters and the two rings of the reliable command
// stream, the delta and input tics, its latency and the ids of its players.
// The session holds sixteen; the host is always node 0.

#include "core/types.h"
#include "framework/array.h"
#include "network/packetbuff/packetBuffer.h"
#include "system/netTransport.h"

constexpr int32 MAX_NETNODES = 16;
// Player ids run 0-15, one for each of the session's player records.
constexpr int32 MAX_NETPLAYERS = 16;

enum netNodeState_t : int32 {
    NETN_FREE = 0,
    NETN_CONNECTING = 1,  // defined, never entered
    NETN_LOBBY = 2,       // defined, never entered
    NETN_INGAME = 3,      // a remote peer taking part in the game
    NETN_LOCAL = 4,       // this machine's own node
};

enum netTransportKind_t : int32 {
    NETTRANSPORT_NONE = 0,
    NETTRANSPORT_UDP = 1,
    NETTRANSPORT_MANAGED = 3,  // the online service's peer-to-peer packets
};

inline bool NetNode_IsValidIndex(int32 node) { return node >= 0 && node < MAX_NETNODES; }

// 1024 command slots; slot number n lives at index n & 1023. The slots exist
// only while a session uses the node's rings.
class qelNetCommandRing {
public:
    static constexpr int32 SLOTS = 1024;
    static constexpr int32 MASK = SLOTS - 1;
    static constexpr int32 SLOT_BYTES = qelPacketBuffer::DEFAULT_SIZE;

    qelNetCommandRing() = default;
    ~qelNetCommandRing();
    qelNetCommandRing(const qelNetCommandRing&) = delete;
    qelNetCommandRing& operator=(const qelNetCommandRing&) = delete;

    // Every slot given SLOT_BYTES when it has no storage, else emptied.
    void Reset();
    // Every slot's storage taken back to 0 bytes.
    void Release();

    // Null before the first Reset.
    qelPacketBuffer* Slot(int32 number) { return m_pSlots ? &m_pSlots[number & MASK] : nullptr; }
    int32 mask = MASK;

private:
    qelPacketBuffer* m_pSlots = nullptr;
};

struct qelNetNode {
    static constexpr int32 LATENCY_SAMPLES = 15;
    static constexpr int32 MIN_TICKMOD = 1;
    static constexpr int32 MAX_TICKMOD = 10;

    qelNetNode() : players(64) {}
    qelNetNode(const qelNetNode&) = delete;
    qelNetNode& operator=(const qelNetNode&) = delete;

    // Back to a free node with empty rings and no players.
    void Clear();
    // The divisor stored as the session keeps it: 0 taken as 1, at most 10.
    void SetTickMod(int32 divisor);

    int32 state = NETN_FREE;
    netAddress_t address = 0;
    int32 inExecuted = 0;
    int32 inCounter = 0;
    qelNetCommandRing inRing;
    int32 outAcked = 0;
    int32 outCurrent = 1;
    int32 outUnsent = 0;
    qelNetCommandRing outRing;
    int32 deltaAcked = 0;
    int32 deltaTic = 0;
    bool resendOverflow = false;
    bool ready = false;
    int32 inputTic = 0;
    int32 inputAcked = 0;
    int32 silentTics = 0;
    // When the peer was last heard from, on the session's wall clock (0: not
    // yet): a client gives up a silent host on it too.
    uint64 heardMs = 0;
    uint16 latency = 0;
    int32 pingTics = 0;
    uint8 pingSequence = 0;
    uint8 sampleIndex = 0;
    uint16 samples[LATENCY_SAMPLES] = {};
    int32 gameTic = 0;
    uint8 tickMod = 0;
    uint32 key = 0;
    qelArray<int32> players;
    // A node a connect request made has not yet echoed the proof its accept
    // carried: the request may be forged from someone else's address, so
    // until the echo the node is sent nothing but its accept (at most once a
    // second), holds no player slot a real client needs, shows nowhere and
    // is let go after a time on the wall clock.
    bool awaitingProof = false;
    uint32 proof = 0;
    uint64 acceptedMs = 0;
    uint64 lastPacedSendMs = 0;
    int32 acceptsSent = 0;
    // The length of the request datagram that made the node: nothing longer
    // goes to it before its proof.
    int32 requestBytes = 0;
    // When a repeated request from the node's address was last answered
    // with the accept (0: never): once a second at most.
    uint64 repeatAnsweredMs = 0;
};
