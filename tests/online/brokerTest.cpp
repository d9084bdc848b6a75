// The qelonline broker as a program: two scripted users meet through it,
// its socket is private, hostile messages drop only their sender, it ends
// once its clients have gone, it replaces nothing at its path but a stale
// socket, silent connections at the descriptor limit cost it neither its
// CPU nor its clients, and one whose queue is full, or that takes
// connections and never answers, keeps nobody waiting past the deadline.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "online/brokerProcesses.h"
#include "social/online/onlineSocket.h"
#include "social/online/onlineWire.h"
#include "support/buildPaths.h"

using namespace qelOnline;

namespace brokerTest {

// Ann makes a lobby and waits; Bob finds it, joins it and sends her a packet.
TEST_F(BrokerTest, TwoScriptedUsersMeetAndTheBrokerEndsAfterThem) {
    const pid_t ann = Start({"as", "Ann", "create", "2", "set", "qVersion", "1.5.2", "wait", "6"}, "ann.txt");
    std::string annOut = WaitForOutput("ann.txt", "callback 4 ");
    const uint64 lobby = NumberAfter(annOut, "lobby");
    const uint64 annId = NumberAfter(annOut, "user");
    ASSERT_NE(lobby, 0u) << annOut;
    ASSERT_NE(annId, 0u) << annOut;

    const pid_t bob = Start({"as", "Bob", "list", "join", Id(lobby), "send", Id(annId), "hello", "wait", "2"}, "bob.txt");
    std::string bobOut = WaitForOutput("bob.txt", "callback 2 ");
    const uint64 bobId = NumberAfter(bobOut, "user");
    EXPECT_NE(bobOut.find("found " + Id(lobby) + "\n"), std::string::npos) << bobOut;
    annOut = WaitForOutput("ann.txt", "p2p " + Id(bobId) + " 5\n");
    EXPECT_NE(annOut.find("p2p " + Id(bobId) + " 5\n"), std::string::npos) << annOut;

    int exitStatus = -1;
    const std::string status = Status(exitStatus);
    EXPECT_EQ(exitStatus, 0);
    for (const std::string& line :
         {"user " + Id(annId) + " Ann\n", "user " + Id(bobId) + " Bob\n",
          "lobby " + Id(lobby) + " owner " + Id(annId) + " type 2 members 2/32\n", std::string("data qVersion=1.5.2\n"),
          "member " + Id(annId) + "\n", "member " + Id(bobId) + "\n", std::string("clients 2\n")}) {
        EXPECT_NE(status.find(line), std::string::npos) << line << " not in\n" << status;
    }
    // The broker Ann started never had the client secret.
    const std::vector<std::string> brokers = BrokerEnvironments();
    ASSERT_EQ(brokers.size(), 1u);
    EXPECT_EQ(brokers[0].find("QEL_ONLINE_CLIENT_SECRET"), std::string::npos);
    EXPECT_NE(brokers[0].find("QEL_ONLINE_CLIENT_ID=" + std::string(TEST_CLIENT_ID)), std::string::npos);
    struct stat info = {};
    ASSERT_EQ(stat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(WaitForExit(bob), 0);
    EXPECT_EQ(WaitForExit(ann), 0);
    EXPECT_TRUE(WaitForNoBroker());
    EXPECT_EQ(Status(exitStatus), "no broker\n");
    EXPECT_EQ(exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(SocketPath()));
    annOut = Dir().Read("ann.txt");
    EXPECT_NE(annOut.find("callback 5 " + Id(lobby) + " " + Id(bobId) + " 1\n"), std::string::npos) << annOut;
    EXPECT_NE(annOut.find("callback 5 " + Id(lobby) + " " + Id(bobId) + " 2\n"), std::string::npos) << annOut;
    for (const std::string& out : {annOut, Dir().Read("bob.txt")}) {
        EXPECT_EQ(out.find(TEST_CLIENT_SECRET), std::string::npos);
    }
}

// The README's example, run as a reader would run it from a shell that has
// no credentials of its own: its "export" lines, then Ann's line.
TEST_F(BrokerTest, TheReadmesExampleSignsInWithTheSettingsItGives) {
    std::ifstream readme(std::string(QEL_TESTS_DIR) + "/../README.md");
    ASSERT_TRUE(readme) << "README.md";
    std::vector<std::pair<std::string, std::string>> exports;
    std::vector<std::string> annLine;
    for (std::string line; std::getline(readme, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "export") {
            for (std::string setting; words >> setting;) {
                const size_t equals = setting.find('=');
                if (equals == std::string::npos) continue;
                exports.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
            }
        } else if (word == "qelonline" && line.find("qelonline as Ann ") != std::string::npos) {
            for (std::string arg; words >> arg;) {
                if (arg != "&") annLine.push_back(arg);
            }
        }
    }
    ASSERT_FALSE(annLine.empty()) << "no \"qelonline as Ann\" line";
    ScopedUnset noId("QEL_ONLINE_CLIENT_ID");
    ScopedUnset noSecret("QEL_ONLINE_CLIENT_SECRET");
    std::vector<std::unique_ptr<ScopedEnv>> given;
    for (const auto& [name, value] : exports) {
        if (name.rfind("QEL_ONLINE_", 0) == 0) given.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
    }
    const pid_t ann = Start(annLine, "ann.txt");
    const std::string out = WaitForOutput("ann.txt", "callback 4 ");
    EXPECT_NE(NumberAfter(out, "lobby"), 0u) << out << Dir().Read("ann.txt");
    EXPECT_EQ(WaitForExit(ann), 0) << Dir().Read("ann.txt");
}

TEST_F(BrokerTest, TwoClientsStartingAtOnceLeaveOneBroker) {
    const pid_t first = Start({"as", "Ann", "wait", "3"}, "ann.txt");
    const pid_t second = Start({"as", "Bob", "wait", "3"}, "bob.txt");
    const uint64 annId = NumberAfter(WaitForOutput("ann.txt", "user "), "user");
    const uint64 bobId = NumberAfter(WaitForOutput("bob.txt", "user "), "user");
    ASSERT_NE(annId, 0u);
    ASSERT_NE(bobId, 0u);
    int exitStatus = -1;
    const std::string status = Status(exitStatus);
    EXPECT_NE(status.find("clients 2\n"), std::string::npos) << status;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (BrokersServing() > 1 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(BrokersServing(), 1);
    EXPECT_EQ(WaitForExit(first), 0);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_TRUE(WaitForNoBroker());
}

// A client in this program finds no broker, starts the program from PATH and
// meets a scripted user through it.
TEST_F(BrokerTest, AClientStartsTheBrokerItNeeds) {
    ASSERT_EQ(ConnectToBroker(SocketPath()), -1);
    std::unique_ptr<IService> service = CreateBrokerClient("Cat");
    CallbackRecorder recorder(service->ListenerRegistrar());
    service->Init(nullptr, nullptr, true);
    service->User()->SignIn(false);
    service->ProcessData();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"7 success"});
    const pid_t ann = Start({"as", "Ann", "invite", "wait", "1"}, "ann.txt");
    const uint64 annId = NumberAfter(WaitForOutput("ann.txt", "user "), "user");
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::find(lines.begin(), lines.end(), "30 " + Id(annId) + " +connect_lobby 0") == lines.end() &&
           std::chrono::steady_clock::now() < end) {
        service->ProcessData();
        for (std::string& line : recorder.Take()) lines.push_back(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"18 " + Id(annId) + " 1", "30 " + Id(annId) + " +connect_lobby 0"}));
    EXPECT_EQ(WaitForExit(ann), 0);
    service->Shutdown();
    EXPECT_TRUE(WaitForNoBroker());
}

// On a busy machine the broker a client starts may take seconds to come up
// (here a broker program on PATH that waits 3 s before it serves): the
// client waits for the one it started rather than run offline after 2 s.
TEST_F(BrokerTest, AClientWaitsForABrokerItStartedThatIsSlowToComeUp) {
    ASSERT_EQ(ConnectToBroker(SocketPath()), -1);
    const std::string slowFolder = Dir().File("slow");
    std::filesystem::create_directory(slowFolder);
    const std::string slow = slowFolder + "/qelonline";
    Dir().Write("slow/qelonline", std::string("#!/bin/sh\nsleep 3\nexec ") + QEL_ONLINE_TOOL + " \"$@\"\n");
    ASSERT_EQ(chmod(slow.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    ScopedEnv slowFirst("PATH", slowFolder + ":" + (path ? path : ""));

    std::unique_ptr<IService> service = CreateBrokerClient("Cat");
    std::string outcome = "signed in";
    const auto start = std::chrono::steady_clock::now();
    try {
        service->Init(nullptr, nullptr, true);
    } catch (const Error& error) {
        outcome = error.GetMessage();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome, "signed in");
    EXPECT_GE(took, std::chrono::seconds(3)) << "the broker that answered was the slow one";
    service->Shutdown();
    EXPECT_TRUE(WaitForNoBroker());
}

TEST_F(BrokerTest, ABrokerNobodyUsesEndsByItself) {
    const pid_t broker = Start({"serve"}, "broker.txt");
    ASSERT_TRUE(WaitForBroker());
    // A second broker finds the first alive and leaves it be.
    EXPECT_EQ(WaitForExit(Start({"serve"}, "second.txt")), 0);
    EXPECT_NE(Dir().Read("second.txt").find("a broker already runs"), std::string::npos);
    EXPECT_EQ(WaitForExit(broker, 20000), 0);
    EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

// The broker fails as QEL_ONLINE_FAULTS says, for scripted users and for
// clients in this program alike.
TEST_F(BrokerTest, TheBrokerInjectsTheFaultsItWasStartedWith) {
    ScopedEnv faults("QEL_ONLINE_FAULTS", "create=1,throw:LobbyJoin=2");
    const pid_t ann = Start({"as", "Ann", "create", "2"}, "ann.txt");
    EXPECT_EQ(WaitForExit(ann), 1);
    const std::string annOut = Dir().Read("ann.txt");
    EXPECT_NE(annOut.find("callback 1 0 1\n"), std::string::npos) << annOut;
    EXPECT_NE(annOut.find("the lobby was not created"), std::string::npos) << annOut;
    EXPECT_TRUE(WaitForNoBroker());

    std::unique_ptr<IService> cat = CreateBrokerClient("Cat");
    cat->Init(nullptr, nullptr, true);
    cat->User()->SignIn(false);
    try {
        cat->Matchmaking()->LobbyJoin(EXPECTED_FIRST_LOBBY);
        ADD_FAILURE() << "the join did not throw";
    } catch (const Error& error) {
        EXPECT_EQ(error.GetType(), ERROR_INVALID_STATE);
    }
    cat->Shutdown();
    EXPECT_TRUE(WaitForNoBroker());
}

// A broker that goes away makes the next call throw and the next
// ProcessData report the sign-in lost.
TEST_F(BrokerTest, ABrokerThatGoesIsReportedAsALostSignIn) {
    const pid_t broker = Start({"serve"}, "broker.txt");
    ASSERT_TRUE(WaitForBroker());
    std::unique_ptr<IService> cat = CreateBrokerClient("Cat");
    CallbackRecorder recorder(cat->ListenerRegistrar());
    cat->Init(nullptr, nullptr, true);
    cat->User()->SignIn(false);
    cat->ProcessData();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"7 success"});
    kill(broker, SIGTERM);
    EXPECT_EQ(WaitForExit(broker), 0);
    try {
        cat->User()->IsSignedIn();
        ADD_FAILURE() << "a call to a gone broker did not throw";
    } catch (const Error& error) {
        EXPECT_EQ(error.GetType(), ERROR_RUNTIME);
    }
    cat->ProcessData();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"7 lost"});
}

TEST_F(BrokerTest, SendsFromSeveralThreadsArriveInEachThreadsOrder) {
    std::unique_ptr<IService> ann = CreateBrokerClient("Ann");
    std::unique_ptr<IService> bob = CreateBrokerClient("Bob");
    for (IService* user : {ann.get(), bob.get()}) {
        user->Init(nullptr, nullptr, true);
        user->User()->SignIn(false);
    }
    constexpr int32 THREADS = 4;
    constexpr int32 PER_THREAD = 100;
    std::vector<std::thread> senders;
    for (int32 t = 0; t < THREADS; t++) {
        senders.emplace_back([&, t] {
            for (int32 i = 0; i < PER_THREAD; i++) {
                const std::string text = std::to_string(t) + ":" + std::to_string(i);
                ann->Networking()->PeerSend(bob->User()->GetUserID(), text.data(), static_cast<uint32>(text.size()),
                                            SEND_RELIABLE, 0);
            }
        });
    }
    for (std::thread& sender : senders) sender.join();
    int32 next[THREADS] = {};
    char buffer[64];
    uint32 size = 0;
    Identity from = 0;
    while (bob->Networking()->PeerRead(buffer, sizeof(buffer), size, from, 0)) {
        const std::string text(buffer, size);
        const int32 thread = std::stoi(text);
        EXPECT_EQ(text, std::to_string(thread) + ":" + std::to_string(next[thread]));
        EXPECT_EQ(from, ann->User()->GetUserID());
        next[thread]++;
    }
    for (int32 count : next) EXPECT_EQ(count, PER_THREAD);
}

struct HostileCase {
    const char* name;
    std::vector<uint8> bytes;
    bool helloFirst;      // the sender says hello before the bytes
    bool cutAfterBytes;   // then stops sending, in the middle of its message
    std::string warning;  // the broker's reason
};

std::vector<uint8> Le32(uint32 value) {
    return {static_cast<uint8>(value), static_cast<uint8>(value >> 8), static_cast<uint8>(value >> 16),
            static_cast<uint8>(value >> 24)};
}

std::vector<uint8> Concat(std::vector<uint8> a, const std::vector<uint8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8> CallOf(Identity asUser) {
    Request request;
    request.op = OP_LOBBY_MEMBER_COUNT;
    return EncodeCall(asUser, request);
}

std::vector<HostileCase> HostileCases(Identity good) {
    return {
        {"ZeroLength", Le32(0), false, false, "empty message"},
        {"TwoToThe31", Concat(Le32(1u << 31), {1, 2, 3, 4}), false, false, "message of 2147483648 bytes"},
        {"JustOver70000", Le32(70001), false, false, "message of 70001 bytes"},
        {"CutMidMessage", Concat(Le32(100), std::vector<uint8>(10, 7)), false, true, "truncated message"},
        {"UnknownOperation", Concat(Le32(1), {99}), false, false, "unknown operation 99"},
        {"CallWithMissingFields", Concat(Le32(5), {OP_LOBBY_OWNER, 1, 2, 3, 4}), true, false, "malformed call"},
        {"CallBeforeHello", CallOf(good), false, false, "a call before its hello"},
        {"ForeignIdentity", CallOf(good), true, false, "a call in the name of user " + Id(good)},
    };
}

// True when the broker closed the socket within the limit.
bool ClosedByPeer(int fd) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        uint8 byte;
        const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (got == 0) return true;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool Say(int fd, const std::vector<uint8>& bytes) { return SendAll(fd, bytes.data(), bytes.size(), 5000); }

TEST_F(BrokerTest, HostileMessagesDropOnlyTheirSender) {
    const pid_t broker = Start({"serve"}, "broker.txt");
    ASSERT_TRUE(WaitForBroker());
    std::unique_ptr<IService> good = CreateBrokerClient("Good");
    good->Init(nullptr, nullptr, true);
    good->User()->SignIn(false);
    good->ProcessData();
    ASSERT_TRUE(good->User()->IsSignedIn());
    int32 warnings = 0;
    for (const HostileCase& c : HostileCases(good->User()->GetUserID())) {
        SCOPED_TRACE(c.name);
        const int fd = ConnectToBroker(SocketPath());
        ASSERT_GE(fd, 0);
        if (c.helloFirst) {
            std::vector<uint8> answer;
            std::string error;
            ASSERT_TRUE(Say(fd, EncodeHello("Mallory")));
            ASSERT_TRUE(ReceiveMessage(fd, answer, 5000, error)) << error;
        }
        ASSERT_TRUE(Say(fd, c.bytes));
        if (c.cutAfterBytes) shutdown(fd, SHUT_WR);
        EXPECT_TRUE(ClosedByPeer(fd));
        close(fd);
        warnings++;
        const std::string expected = "qelonline: warning " + std::to_string(warnings) + ": dropped client ";
        const std::string log = WaitForOutput("broker.txt", c.warning);
        EXPECT_NE(log.find(expected), std::string::npos) << log;
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        if (c.helloFirst) {
            EXPECT_NE(log.find("'Mallory'): " + c.warning.substr(0, 10)), std::string::npos) << log;
        }
        // The others go on.
        EXPECT_TRUE(good->User()->IsSignedIn());
        good->Matchmaking()->LobbyCreate(LOBBY_PUBLIC, 2, true, TOPOLOGY_STAR);
    }
    int exitStatus = -1;
    EXPECT_NE(Status(exitStatus).find("members 1/2"), std::string::npos);
    EXPECT_EQ(Dir().Read("broker.txt").find(TEST_CLIENT_SECRET), std::string::npos);
    good->Shutdown();
    EXPECT_EQ(WaitForExit(broker), 0);
}

// The broker never takes a file or a folder at its socket path for a stale
// socket of its own: it refuses the path, and so does a client that would
// start it, both saying why; what is there stays. A socket nobody answers on
// is a stale one, and goes.
TEST_F(BrokerTest, OnlyAStaleSocketAtThePathIsReplaced) {
    const std::string path = SocketPath();
    Dir().Write("broker.sock", "a user's notes\n");
    std::unique_ptr<IService> client = CreateBrokerClient("Cat");
    try {
        client->Init(nullptr, nullptr, true);
        ADD_FAILURE() << "the client signed in at a file";
    } catch (const Error& error) {
        EXPECT_EQ(error.GetType(), ERROR_RUNTIME);
        EXPECT_EQ(std::string(error.GetMessage()),
                  "Init: cannot start the online service broker: refusing " + path + ": a file is there, not a socket");
    }
    EXPECT_EQ(WaitForExit(Start({"serve"}, "file.txt")), 1);
    EXPECT_EQ(Dir().Read("file.txt"), "qelonline: refusing " + path + ": a file is there, not a socket\n");
    EXPECT_EQ(Dir().Read("broker.sock"), "a user's notes\n");

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(WaitForExit(Start({"serve"}, "folder.txt")), 1);
    EXPECT_EQ(Dir().Read("folder.txt"), "qelonline: refusing " + path + ": a folder is there, not a socket\n");
    EXPECT_TRUE(std::filesystem::is_directory(path));

    std::filesystem::remove(path);
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(stale);
    ASSERT_EQ(ConnectToBroker(path), -1) << "nobody answers on it";
    const pid_t broker = Start({"serve"}, "stale.txt");
    EXPECT_TRUE(WaitForBroker()) << Dir().Read("stale.txt");
    kill(broker, SIGTERM);
    EXPECT_EQ(WaitForExit(broker), 0);
}

// Such a broker keeps nobody waiting beyond the time limit: a second broker
// leaves it be, the status says what it found, and a client gives up within
// its 2 s, starts no broker of its own and says why.
TEST_F(BrokerTest, ABrokerWithAFullQueueKeepsNobodyWaiting) {
    NeverAcceptingListener broker(SocketPath(), true);
    ASSERT_TRUE(broker.Full());

    const pid_t second = Start({"serve"}, "second.txt");
    EXPECT_EQ(WaitForExit(second, 10000), 0);
    EXPECT_EQ(Dir().Read("second.txt"), "qelonline: a broker already runs\n");
    const pid_t status = Start({"status"}, "status.txt");
    EXPECT_EQ(WaitForExit(status, 10000), 1);
    EXPECT_EQ(Dir().Read("status.txt"), "a broker runs but takes no more connections\n");

    std::unique_ptr<IService> client = CreateBrokerClient("Cat");
    auto signIn = std::async(std::launch::async, [&client]() -> std::string {
        try {
            client->Init(nullptr, nullptr, true);
        } catch (const Error& error) {
            return error.GetMessage();
        }
        return "signed in";
    });
    const bool gaveUp = signIn.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    broker.Close();
    EXPECT_TRUE(gaveUp) << "the client still waits to connect after 10 s";
    EXPECT_EQ(signIn.get(), "Init: the online service broker at " + SocketPath() + " takes no more clients");
    if (gaveUp) EXPECT_EQ(BrokersServing(), 0);
}

// One whose queue has room takes the connection and never answers the
// hello: the client's connect and hello together end by its 2 s, it says
// why, and it starts no broker of its own (which would take the lock beside
// the socket); "qelonline as" says the same.
TEST_F(BrokerTest, ABrokerThatTakesConnectionsButNeverAnswersDelaysASignInByItsDeadlineAtMost) {
    NeverAcceptingListener broker(SocketPath(), false);
    ASSERT_TRUE(broker.Listening());
    const std::string reason =
        "the online service broker at " + SocketPath() + " takes no more clients (it did not answer within 2 s)";

    std::unique_ptr<IService> client = CreateBrokerClient("Cat");
    std::string message = "signed in";
    const auto start = std::chrono::steady_clock::now();
    try {
        client->Init(nullptr, nullptr, true);
    } catch (const Error& error) {
        message = error.GetMessage();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(message, "Init: " + reason);
    EXPECT_GE(took, std::chrono::milliseconds(1900)) << "it gave the broker its time";
    EXPECT_LE(took, std::chrono::milliseconds(2500)) << "the hello waited past the sign-in's deadline";
    EXPECT_FALSE(std::filesystem::exists(SocketPath() + ".lock")) << "a second broker was started";

    const auto scriptStart = std::chrono::steady_clock::now();
    const pid_t script = Start({"as", "Ann", "wait", "1"}, "ann.txt");
    EXPECT_NE(WaitForExit(script, 10000), 0);
    const auto scriptTook = std::chrono::steady_clock::now() - scriptStart;
    EXPECT_NE(Dir().Read("ann.txt").find("qelonline: Init: " + reason + "\n"), std::string::npos)
        << Dir().Read("ann.txt");
    // Its own start and end come on top of the 2 s; the answer's 5 s do not.
    EXPECT_LT(scriptTook, std::chrono::milliseconds(4000));
    EXPECT_FALSE(std::filesystem::exists(SocketPath() + ".lock")) << "a second broker was started";
}

// Something at the path that is not a broker, or not one of this protocol:
// the client says what it found, at once, and starts no broker of its own.
// An answer that cannot be read is not "no answer within 2 s", and a
// refused connect (here a datagram socket, where a stream is asked for) is
// not "nobody listens".
// A socket of the type bound at the path; -1 when it cannot be.
int BoundAt(const std::string& path, int type) {
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

std::string SignInMessage() {
    std::unique_ptr<IService> client = CreateBrokerClient("Cat");
    try {
        client->Init(nullptr, nullptr, true);
    } catch (const Error& error) {
        return error.GetMessage();
    }
    return "signed in";
}

TEST_F(BrokerTest, AnUnreadableAnswerAndARefusedConnectAreNamedAsTheyAre) {
    struct Case {
        const char* name;
        std::vector<uint8> answer;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"an answer of no known form", {1, 0, 0, 0, 7}, "malformed answer from the broker"},
        {"a message of 0 bytes", {0, 0, 0, 0}, "the broker sent a message of 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SocketPath());
        const int listener = BoundAt(SocketPath(), SOCK_STREAM);
        ASSERT_GE(listener, 0);
        ASSERT_EQ(listen(listener, 4), 0);
        // The connection stays open until the sign-in has returned: a client
        // that waited for more would reach its own deadline and say so.
        std::promise<void> signedIn;
        std::thread answering([&, returned = signedIn.get_future()] {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            std::vector<uint8> hello;
            std::string error;
            ReceiveMessage(fd, hello, 5000, error);
            SendAll(fd, c.answer.data(), c.answer.size(), 5000);
            returned.wait();
            close(fd);
        });
        const std::string message = SignInMessage();
        signedIn.set_value();
        answering.join();
        close(listener);
        EXPECT_EQ(message, "Init: the online service broker at " + SocketPath() +
                               " sent an answer that cannot be read: " + c.cause);
        EXPECT_FALSE(std::filesystem::exists(SocketPath() + ".lock")) << "a broker was started";
    }

    std::filesystem::remove(SocketPath());
    const int datagrams = BoundAt(SocketPath(), SOCK_DGRAM);
    ASSERT_GE(datagrams, 0);
    EXPECT_EQ(SignInMessage(), "Init: cannot connect to the online service broker at " + SocketPath() + ": " +
                                   std::strerror(EPROTOTYPE));
    close(datagrams);
    EXPECT_FALSE(std::filesystem::exists(SocketPath() + ".lock")) << "a broker was started";
    EXPECT_EQ(BrokersServing(), 0);
    struct stat info = {};
    EXPECT_TRUE(lstat(SocketPath().c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) << "what was there stays";
}

// CPU seconds the process has used, user and system.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which ends with the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// With 32 descriptors and 40 connections that never say hello, the broker
// runs out of descriptors: it waits instead of spinning on the listening
// socket, closes the silent ones after 5 s, and once they are gone serves a
// new client.
TEST_F(BrokerTest, SilentConnectionsAtTheDescriptorLimitNeitherSpinNorStay) {
    constexpr int SILENT = 40;
    const pid_t broker = Start({"serve"}, "broker.txt");
    ASSERT_TRUE(WaitForBroker());
    const rlimit limit = {32, 32};
    ASSERT_EQ(prlimit(broker, RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
    // Keeps the broker from ending for want of users.
    std::unique_ptr<IService> good = CreateBrokerClient("Good");
    good->Init(nullptr, nullptr, true);
    std::vector<int> silent;
    for (int i = 0; i < SILENT; i++) {
        const int fd = ConnectToBroker(SocketPath());
        ASSERT_GE(fd, 0) << "connection " << i;
        silent.push_back(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = CpuSeconds(broker);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu = CpuSeconds(broker) - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(cpu, 0.2 * wall) << cpu << " s of CPU in " << wall << " s";

    EXPECT_TRUE(ClosedByPeer(silent.front())) << "a silent connection stays";
    const std::string log = WaitForOutput("broker.txt", ": no hello within 5 s");
    EXPECT_NE(log.find("dropped client "), std::string::npos) << log;
    EXPECT_NE(log.find(": no hello within 5 s\n"), std::string::npos) << log;
    for (int fd : silent) close(fd);

    std::unique_ptr<IService> cat = CreateBrokerClient("Cat");
    try {
        cat->Init(nullptr, nullptr, true);
    } catch (const Error& error) {
        ADD_FAILURE() << "a new client was not served: " << error.GetMessage();
    }
    int exitStatus = -1;
    const std::string status = Status(exitStatus);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_NE(status.find(" Cat\n"), std::string::npos) << status;
    cat->Shutdown();
    good->Shutdown();
    EXPECT_EQ(WaitForExit(broker), 0);
}

}  // namespace brokerTest