#pragma once
// The broker: the online service's model behind a Unix stream socket, so
// that the game processes of one user on one machine meet. It trusts no
// client: identities come from its own counter, each client acts only as the
// user its hello made, and a message that is too long, cut, of an unknown
// operation or in another user's name drops that client alone, with a counted
// warning naming it; so does a connection that says nothing for 5 s.

#include <chrono>
#include <string>
#include <vector>

#include "social/online/onlineModel.h"

class qelBrokerServer {
public:
    enum startResult_t {
        START_LISTENING,
        START_ANOTHER_RUNS,  // a live broker holds the socket: nothing to do
        START_FAILED,
    };

    ~qelBrokerServer();
    startResult_t Start(std::string& error);
    // Serves until the last client has gone, or until 10 s after the start
    // when none came, or until SIGTERM or SIGINT.
    void Run();

private:
    struct Client {
        int fd = -1;
        int32 number = 0;
        qelOnline::Identity user = 0;
        std::string name;
        std::vector<uint8> input;
        std::vector<uint8> output;
        bool dropped = false;
        std::chrono::steady_clock::time_point accepted;
    };

    bool TakeLock(std::string& error);
    bool RemoveStaleSocket(std::string& error);
    bool BrokerAnswers() const;
    bool Listen(std::string& error);
    bool ShouldEnd() const;
    void Accept();
    void DropSilentClients();
    void Receive(Client& client);
    void HandleMessages(Client& client);
    void HandleBody(Client& client, const uint8* body, uint32 size);
    void HandleHello(Client& client, const uint8* body, uint32 size);
    void HandleStatus(Client& client);
    void HandleCall(Client& client, const uint8* body, uint32 size);
    void Answer(Client& client, const qelOnline::Answer& answer);
    void Flush(Client& client);
    void Drop(Client& client, const std::string& reason);
    void Forget(Client& client);
    int32 UserClients() const;

    std::string m_path;
    std::string m_faultsText;
    qelOnline::Model m_model;
    int m_lockFd = -1;
    int m_listenFd = -1;
    uint64 m_socketInode = 0;
    std::vector<Client> m_clients;
    int32 m_nextClient = 1;
    int32 m_warnings = 0;
    bool m_userCame = false;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_acceptPausedUntil;
};
