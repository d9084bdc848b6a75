#pragma once
// What the session puts on and takes off the wire (datagrams and their
// bytes, checksum included) and the main thread's time in the network steps
// and in the whole game tick, counted from the program's start. "statnetwork"
// prints them as one line, so a run is measured between two of its lines.

#include <atomic>
#include <chrono>

#include "core/types.h"
#include "framework/kstring.h"

struct qelNetTraffic {
    // Send jobs count from the worker threads.
    std::atomic<uint64> sentBytes{0};
    std::atomic<uint64> sentDatagrams{0};
    uint64 receivedBytes = 0;
    uint64 receivedDatagrams = 0;
    // Main thread only.
    uint64 tics = 0;
    uint64 receiveMicros = 0;
    uint64 executeMicros = 0;
    uint64 deltaMicros = 0;
    uint64 sendMicros = 0;
    uint64 tickMicros = 0;

    // Datagrams to nodes, by the packet type of their payload before
    // compression (4 command block, 6 delta frame, 7 player states, ...):
    // which kind of message carries a session's bytes.
    static constexpr int32 PACKET_TYPES = 16;
    std::atomic<uint64> sentBytesByType[PACKET_TYPES]{};

    void CountSent(int32 bytes);
    void CountSentType(uint8 type, int32 bytes);
    void CountReceived(int32 bytes);
    // "statnetwork: sent <bytes> bytes in <n> datagrams, received ... ;
    // <tics> tics: <us> us receiving, ... <us> us ticking; to nodes by
    // packet type: <type> <bytes>, ..." (types with bytes only)
    qelStr Report() const;
};

extern qelNetTraffic g_netTraffic;

// Adds its scope's time to a counter of g_netTraffic.
class qelNetTimer {
public:
    explicit qelNetTimer(uint64& micros) : m_micros(micros), m_start(std::chrono::steady_clock::now()) {}
    ~qelNetTimer() {
        const auto spent = std::chrono::steady_clock::now() - m_start;
        m_micros += static_cast<uint64>(std::chrono::duration_cast<std::chrono::microseconds>(spent).count());
    }
    qelNetTimer(const qelNetTimer&) = delete;
    qelNetTimer& operator=(const qelNetTimer&) = delete;

private:
    uint64& m_micros;
    std::chrono::steady_clock::time_point m_start;
};
