#pragma once
// The program's own network session object for a test: installed as
// g_pNetwork while it lives and put into a role with its nodes, its
// datagrams going to a socket that delivers none. It watches
// the session: every step asked of it (written to the log as "net:<step>"
// when a log is given), the messages queued for its first peer node and the
// game objects the object steps name.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "network/network.h"

// A packet and socket that take every datagram and deliver none: a session
// in a role has somewhere to send, and nothing leaves the process.
class QuietPacket : public qelNetworkPacket {
public:
    int32 Resize(int32) override { return NET_DATAGRAM_MAX; }
    uint8* Data() override { return m_data; }
    void SetLength(int32 length) override { m_length = length; }
    int32 Length() const override { return m_length; }
    void SetAddress(netAddress_t address) override { m_address = address; }
    netAddress_t GetAddress() const override { return m_address; }

private:
    uint8 m_data[NET_DATAGRAM_MAX] = {};
    int32 m_length = 0;
    netAddress_t m_address = 0;
};

class QuietSocket : public qelNetworkSocket {
public:
    int32 SendPacket(const void*, int32, netAddress_t, int32) override { return 1; }
    int32 SendPacket(qelNetworkPacket*, int32) override { return 1; }
    int32 ReceivePacket(qelNetworkPacket*) override { return 0; }
};

class SessionInRole : public qelNetworkWatcher {
public:
    using Log = std::vector<std::string>;
    // A queued message: its opcode and the bytes after it.
    struct QueuedMessage {
        uint8 type = 0;
        std::vector<uint8> data;
    };

    explicit SessionInRole(netRole_t startRole = NETROLE_LOCAL, Log* stepLog = nullptr)
        : log(stepLog), m_pSaved(std::exchange(g_pNetwork, &session)) {
        session.watcher = this;
        SetRole(startRole);
    }
    explicit SessionInRole(Log& stepLog) : SessionInRole(NETROLE_LOCAL, &stepLog) {}
    ~SessionInRole() override {
        session.watcher = nullptr;
        if (session.socket == &m_quietSocket) {
            session.socket = nullptr;
            session.packet = nullptr;
        }
        g_pNetwork = m_pSaved;
    }
    SessionInRole(const SessionInRole&) = delete;
    SessionInRole& operator=(const SessionInRole&) = delete;

    // The role and the nodes it has: a host is node 0 with one client on
    // node 1; a client is node 1 with the host on node 0; a machine in any
    // other role has only its own node 0.
    void SetRole(netRole_t newRole) {
        for (int32 n = 0; n < MAX_NETNODES; n++) session.ClearNode(n);
        session.role = newRole;
        session.hostNode = 0;
        const int32 own = newRole == NETROLE_CLIENT ? CLIENT_NODE : 0;
        session.m_consolenode = static_cast<uint32>(own);
        session.NetNodes[own].state = NETN_LOCAL;
        session.NetNodes[own].ready = true;
        if (newRole == NETROLE_HOST) session.NetNodes[CLIENT_NODE].state = NETN_INGAME;
        if (newRole == NETROLE_CLIENT) session.NetNodes[0].state = NETN_INGAME;
        // The frame sets already pooled get the rings of the new role.
        for (int32 n = 0; n < MAX_NETNODES; n++) session.InitDeltaFrames(n);
        // Hosts and clients send to the quiet socket; a machine in another
        // role has none until it opens its own.
        const bool peer = newRole == NETROLE_HOST || newRole == NETROLE_CLIENT;
        if (peer || session.socket == &m_quietSocket) {
            session.socket = peer ? &m_quietSocket : nullptr;
            session.packet = peer ? &m_quietPacket : nullptr;
        }
    }
    netRole_t Role() const { return session.GetRole(); }

    // On a client: the host has acknowledged none of the last
    // HOST_SILENT_TICS tics of input, or has caught up again.
    void SetHostSilent(bool silent) {
        qelNetNode& own = session.NetNodes[session.m_consolenode];
        own.inputTic = own.inputAcked + (silent ? qelNetwork::HOST_SILENT_TICS : 0);
    }

    // How often a step was asked for.
    int32 Count(const std::string& step) const {
        int32 count = 0;
        for (const std::string& s : steps) count += s == step;
        return count;
    }
    // The bytes of the i-th message queued for the first peer.
    std::vector<uint8> Bytes(size_t i) const { return commands.at(i).data; }
    // The objects an object step named, in order.
    std::vector<qelGameObject*> Objects(const std::string& step) const {
        std::vector<qelGameObject*> named;
        for (const auto& [name, object] : objectSteps) {
            if (name == step) named.push_back(object);
        }
        return named;
    }

    void OnStep(const char* step) override {
        steps.emplace_back(step);
        if (onStep) {
            onStep(step);
        } else if (log) {
            log->push_back(std::string("net:") + step);
        }
    }
    // Kept as the opcode and the bytes after it.
    void OnCommandQueued(int32 node, const qelPacketBuffer& message) override {
        if (node != FirstPeer() || message.GetLength() == 0) return;
        QueuedMessage command;
        command.type = message.GetData()[0];
        command.data.assign(message.GetData() + 1, message.GetData() + message.GetLength());
        commands.push_back(command);
        if (log) log->push_back("net:PushCommand " + std::to_string(command.type));
    }
    void OnObjectStep(const char* step, qelGameObject* object) override { objectSteps.emplace_back(step, object); }
    void OnDatagramToNode(int32 node, const qelPacketBuffer& payload) override {
        datagrams.push_back({node, std::vector<uint8>(payload.GetData(), payload.GetData() + payload.GetLength())});
    }

    qelNetwork session;
    Log* log;
    // Replaces the log's line for a step when set.
    std::function<void(const char* step)> onStep;
    std::vector<std::string> steps;
    // The messages queued for the first peer node (the host's, on a client).
    std::vector<QueuedMessage> commands;
    std::vector<std::pair<std::string, qelGameObject*>> objectSteps;
    // The payloads handed to the datagram layer, with their nodes.
    std::vector<std::pair<int32, std::vector<uint8>>> datagrams;

private:
    static constexpr int32 CLIENT_NODE = 1;
    int32 FirstPeer() const { return Role() == NETROLE_CLIENT ? 0 : CLIENT_NODE; }

    qelNetwork* m_pSaved;
    QuietSocket m_quietSocket;
    QuietPacket m_quietPacket;
};
