/*
 * Keeps running traffic totals and formats them, with the network step times, as one console line.
 * Sent counts are relaxed atomics because worker threads add to them; received counts are plain
 * integers.
 */
#include "network/netTraffic.h"

qelNetTraffic g_netTraffic;

void qelNetTraffic::CountSent(int32 bytes) {
    if (bytes <= 0) return;
    // The two adds are separate, so a concurrent report may include a datagram's bytes but not yet
    // its count.
    sentBytes.fetch_add(static_cast<uint64>(bytes), std::memory_order_relaxed);
    sentDatagrams.fetch_add(1, std::memory_order_relaxed);
}

void qelNetTraffic::CountSentType(uint8 type, int32 bytes) {
    // The type indexes the array, so 16 and above must be refused.
    if (bytes <= 0 || type >= PACKET_TYPES) return;
    sentBytesByType[type].fetch_add(static_cast<uint64>(bytes), std::memory_order_relaxed);
}

void qelNetTraffic::CountReceived(int32 bytes) {
    if (bytes <= 0) return;
    receivedBytes += static_cast<uint64>(bytes);
    receivedDatagrams++;
}

qelStr qelNetTraffic::Report() const {
    // Makes each argument match %llu, whatever type uint64 is.
    const auto n = [](uint64 value) { return static_cast<unsigned long long>(value); };
    qelStr line(qelStr::Format(
        "statnetwork: sent %llu bytes in %llu datagrams, received %llu bytes in %llu datagrams; %llu tics: %llu us "
        "receiving, %llu us executing, %llu us applying deltas, %llu us sending, %llu us ticking",
        n(sentBytes.load(std::memory_order_relaxed)), n(sentDatagrams.load(std::memory_order_relaxed)),
        n(receivedBytes), n(receivedDatagrams), n(tics), n(receiveMicros), n(executeMicros), n(deltaMicros),
        n(sendMicros), n(tickMicros)));
    // Serves as heading until a type is printed: 120 bytes of type 4 and 30 of type 7 give
    // "...type: 4 120, 7 30".
    const char* separator = "; to nodes by packet type: ";
    for (int32 type = 0; type < PACKET_TYPES; type++) {
        const uint64 bytes = sentBytesByType[type].load(std::memory_order_relaxed);
        if (bytes == 0) continue;
        line += qelStr::Format("%s%d %llu", separator, type, n(bytes));
        separator = ", ";
    }
    line += "\n";
    return line;
}
