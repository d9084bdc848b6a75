#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "social/online/onlineClient.h"
#include "social/online/onlineFaults.h"
#include "social/online/onlineSocket.h"
#include "social/online/onlineWire.h"

namespace qelOnline {

namespace {

constexpr auto BROKER_START_LIMIT = std::chrono::seconds(2);
constexpr auto CONNECT_RETRY = std::chrono::milliseconds(20);
// A broker that did not come up is started again after this long: the one
// started first may have found an ending broker still holding its lock.
constexpr auto START_AGAIN_AFTER = std::chrono::milliseconds(1000);
constexpr int32 ANSWER_LIMIT_MS = 5000;

// One socket to the broker; calls from several threads take turns.
class BrokerLink final : public Link {
public:
    ~BrokerLink() override { Disconnect(); }

    Answer Open(const std::string& personaName) override {
        std::string path;
        std::string error;
        if (!BrokerSocketPath(path, error)) return Failure(ERROR_RUNTIME, error);
        const auto deadline = std::chrono::steady_clock::now() + BROKER_START_LIMIT;
        auto nextStart = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            Answer answer;
            bool busy = false;
            if (Hello(path, personaName, deadline, busy, answer)) return answer;
            // A broker runs there; starting another would not help.
            if (busy) return Failure(ERROR_RUNTIME, "the online service broker at " + path + " takes no more clients");
            if (std::chrono::steady_clock::now() >= nextStart) {
                // The broker would refuse the path too, where nobody reads it.
                if (!SocketPathUsable(path, error)) {
                    return Failure(ERROR_RUNTIME, "cannot start the online service broker: " + error);
                }
                if (!StartBrokerProgram(error)) return Failure(ERROR_RUNTIME, error);
                nextStart = std::chrono::steady_clock::now() + START_AGAIN_AFTER;
            }
            std::this_thread::sleep_for(CONNECT_RETRY);
        }
        return Failure(ERROR_RUNTIME, "no online service broker answered at " + path + " within 2 s");
    }

    bool Exchange(Identity user, const Request& request, Answer& answer) override {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) {
            answer = Failure(ERROR_RUNTIME, "the connection to the online service broker is gone");
            return false;
        }
        const std::vector<uint8> message = EncodeCall(user, request);
        std::string error;
        if (!Ask(message, answer, error)) {
            DisconnectLocked();
            answer = Failure(ERROR_RUNTIME, error);
            return false;
        }
        return true;
    }

    void Close(Identity) override { Disconnect(); }
    int32 ThrowFor(const char* operation) override { return m_faults.ThrowFor(operation); }
    bool IsNull(const char* accessor) override { return m_faults.IsNull(accessor); }

private:
    // False when no broker took the hello (none listens, or one was ending,
    // or one took no more connections until the deadline: busy); true with
    // the broker's answer otherwise.
    bool Hello(const std::string& path, const std::string& personaName,
               std::chrono::steady_clock::time_point deadline, bool& busy, Answer& answer) {
        std::lock_guard lock(m_mutex);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        m_fd = ConnectToBroker(path, static_cast<int32>(std::max<int64_t>(left.count(), 0)), busy);
        if (m_fd < 0) return false;
        std::string error;
        if (!Ask(EncodeHello(personaName), answer, error)) {
            DisconnectLocked();
            return false;
        }
        if (answer.failed) {
            DisconnectLocked();
            return true;
        }
        // The broker's faults come as the text it was started with, which it checked.
        if (!ParseFaults(answer.text, m_faults, error)) answer = Failure(ERROR_RUNTIME, error);
        return true;
    }

    bool Ask(const std::vector<uint8>& message, Answer& answer, std::string& error) {
        std::vector<uint8> body;
        if (!SendAll(m_fd, message.data(), message.size(), ANSWER_LIMIT_MS)) {
            error = "the online service broker does not take messages";
            return false;
        }
        return ReceiveMessage(m_fd, body, ANSWER_LIMIT_MS, error) &&
               DecodeAnswer(body.data(), body.size(), answer, error);
    }

    void Disconnect() {
        std::lock_guard lock(m_mutex);
        DisconnectLocked();
    }
    void DisconnectLocked() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    std::mutex m_mutex;
    int m_fd = -1;
    Faults m_faults;
};

}  // namespace

std::unique_ptr<IService> CreateBrokerClient(const char* personaName) {
    return std::make_unique<ServiceClient>(std::make_unique<BrokerLink>(), personaName ? personaName : "");
}

}  // namespace qelOnline
