// qelonline: the online service's broker and its two helpers.
//
//   qelonline serve                 run the broker (clients start it themselves when none runs)
//   qelonline status                what the running broker holds; "no broker" and status 1 when none runs
//   qelonline as NAME STEP...       sign in as NAME and run the steps (see scriptedUser.h)
//
// The socket is QEL_ONLINE_SOCKET, else $XDG_RUNTIME_DIR/qelonline.sock, else
// ${TMPDIR:-/tmp}/qelonline-<uid>/broker.sock, always of mode 0600. The
// broker reads its injected failures from QEL_ONLINE_FAULTS. The client
// secret a user signs in with is checked by the client and never reaches the
// broker, which therefore cannot print or log it.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "brokerServer.h"
#include "scriptedUser.h"
#include "social/online/onlineSocket.h"
#include "social/online/onlineWire.h"

namespace {

constexpr int32 STATUS_LIMIT_MS = 5000;

int Usage() {
    std::fprintf(stderr,
                 "usage: qelonline serve\n"
                 "       qelonline status\n"
                 "       qelonline as NAME STEP...   (create T, join ID, set K V, member K V, list,\n"
                 "                                    send ID TEXT, invite, wait S, leave)\n");
    return 2;
}

int Serve() {
    qelBrokerServer server;
    std::string error;
    switch (server.Start(error)) {
        case qelBrokerServer::START_ANOTHER_RUNS:
            std::fprintf(stderr, "qelonline: a broker already runs\n");
            return 0;
        case qelBrokerServer::START_FAILED:
            std::fprintf(stderr, "qelonline: %s\n", error.c_str());
            return 1;
        case qelBrokerServer::START_LISTENING:
            break;
    }
    server.Run();
    return 0;
}

int Status() {
    std::string path;
    std::string error;
    qelOnline::connectOutcome_t outcome = qelOnline::CONNECT_FAILED;
    const int fd = qelOnline::BrokerSocketPath(path, error)
                       ? qelOnline::ConnectToBroker(path, qelOnline::CONNECT_LIMIT_MS, outcome)
                       : -1;
    if (fd < 0) {
        std::printf(outcome == qelOnline::CONNECT_BUSY ? "a broker runs but takes no more connections\n" : "no broker\n");
        return 1;
    }
    const std::vector<uint8> request = qelOnline::EncodeStatusRequest();
    qelOnline::Answer piece;
    bool read = qelOnline::SendAll(fd, request.data(), request.size(), STATUS_LIMIT_MS);
    do {
        std::vector<uint8> body;
        piece = qelOnline::Answer();
        read = read && qelOnline::ReceiveMessage(fd, body, STATUS_LIMIT_MS, error) &&
               qelOnline::DecodeAnswer(body.data(), body.size(), piece, error);
        if (read) std::fputs(piece.text.c_str(), stdout);
    } while (read && piece.numbers[0] != 0);
    close(fd);
    if (!read) {
        std::fprintf(stderr, "qelonline: %s\n", error.c_str());
        return 1;
    }
    std::printf("clients %lld\n", static_cast<long long>(piece.numbers[1]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Tests and scripts read the lines as they come.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return Serve();
    if (argc == 2 && std::strcmp(argv[1], "status") == 0) return Status();
    if (argc >= 3 && std::strcmp(argv[1], "as") == 0) {
        std::vector<qelScriptStep> steps;
        std::string error;
        if (!ParseScriptSteps(argc - 3, argv + 3, steps, error)) {
            std::fprintf(stderr, "qelonline: %s\n", error.c_str());
            return Usage();
        }
        return RunScriptedUser(argv[2], steps);
    }
    return Usage();
}
