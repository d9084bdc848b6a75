/*
 * Manages the storage of a peer's command rings and returns a node to its free state. Reset makes
 * the slot array on first use; Release only shrinks the slots, so a later Reset sizes them again
 * instead of allocating a new array.
 */
#include "network/netNode.h"

#include <algorithm>
#include <iterator>

qelNetCommandRing::~qelNetCommandRing() { delete[] m_pSlots; }

void qelNetCommandRing::Reset() {
    if (!m_pSlots) {
        // Each default slot comes with SLOT_BYTES of storage.
        m_pSlots = new qelPacketBuffer[SLOTS];
        return;
    }
    for (int32 i = 0; i < SLOTS; i++) {
        qelPacketBuffer& slot = m_pSlots[i];
        if (slot.GetCapacity() == 0) {
            slot.Resize(SLOT_BYTES);
        } else {
            slot.Clear();
        }
    }
}

// The array itself stays, so Slot still answers a pointer afterwards, to a slot without storage.
void qelNetCommandRing::Release() {
    if (!m_pSlots) return;
    for (int32 i = 0; i < SLOTS; i++) m_pSlots[i].Resize(0);
}

void qelNetNode::Clear() {
    state = NETN_FREE;
    ready = false;
    inExecuted = 0;
    inCounter = 0;
    inRing.Release();
    outRing.Release();
    outAcked = 0;
    outCurrent = 1;
    outUnsent = 0;
    deltaAcked = 0;
    deltaTic = 0;
    resendOverflow = false;
    address = 0;
    latency = 0;
    pingTics = 0;
    pingSequence = 0;
    sampleIndex = 0;
    std::fill(std::begin(samples), std::end(samples), uint16(0));
    gameTic = 0;
    silentTics = 0;
    heardMs = 0;
    inputTic = 0;
    inputAcked = 0;
    players.Empty();
    tickMod = 0;
    awaitingProof = false;
    proof = 0;
    repeatAnsweredMs = 0;
    acceptedMs = 0;
    lastPacedSendMs = 0;
    acceptsSent = 0;
    requestBytes = 0;
}

void qelNetNode::SetTickMod(int32 divisor) {
    // Clamped before it is narrowed: 256 becomes 10, where a cast first would wrap it to 0.
    tickMod = static_cast<uint8>(std::clamp(divisor, MIN_TICKMOD, MAX_TICKMOD));
}
