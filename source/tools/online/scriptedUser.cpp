/*
 * Runs a list of words as one signed-in user of the online service and prints what comes back. The
 * words are first cut into steps with their arguments; then the user signs in and the steps run in
 * order until one fails. A request that has an answer clears a flag, is sent, and pumps the
 * service until the matching callback sets the flag or the time is up. Callbacks also keep the
 * current lobby, which the later steps act on. Results go to stdout and errors to stderr.
 */
#include "scriptedUser.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "social/online/qelOnline.h"

using namespace qelOnline;

namespace {

constexpr auto PUMP_PAUSE = std::chrono::milliseconds(10);
// The longest a step waits for its callback; with a pause of 10 ms a round, that is at most about
// 1000 rounds.
constexpr double ANSWER_LIMIT_SECONDS = 10.0;
constexpr uint32 SCRIPT_LOBBY_MEMBERS = 32;

// A step's name and how many words after it belong to it. ParseScriptSteps checks that count,
// which lets Run index the arguments without checking again.
struct StepShape {
    const char* name;
    size_t args;
};
// A name added here needs its own branch in ScriptedUser::Run, or it would run as "leave", the
// case left over at the end there.
const StepShape STEP_SHAPES[] = {{"create", 1}, {"join", 1}, {"set", 2},  {"member", 2}, {"list", 0},
                                 {"send", 2},   {"invite", 0}, {"wait", 1}, {"leave", 0}};

// Takes decimal text only when the number reaches the end of it: "42" gives 42, while "42x" stops
// at the x and is refused. Empty text needs its own test, because there the end is reached without
// a digit read. The id is written even when the result is false.
bool ReadIdentity(const std::string& text, Identity& id) {
    char* end = nullptr;
    id = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

// Every callback printed; the waits below look at what the last ones said.
class ScriptedUser final : public LobbyListListener,
                           public LobbyCreatedListener,
                           public LobbyEnteredListener,
                           public LobbyLeftListener,
                           public LobbyDataListener,
                           public LobbyMemberStateListener,
                           public AuthListener,
                           public StatsRetrieveListener,
                           public StatsStoreListener,
                           public AchievementChangeListener,
                           public PersonaDataChangedListener,
                           public GameJoinRequestedListener,
                           public GameInvitationReceivedListener {
public:
    // The bases are built before m_service is bound, so they must take the registrar from the
    // parameter. The service has to outlive this object, which keeps a reference to it.
    explicit ScriptedUser(IService& service)
        : LobbyListListener(service.ListenerRegistrar()),
          LobbyCreatedListener(service.ListenerRegistrar()),
          LobbyEnteredListener(service.ListenerRegistrar()),
          LobbyLeftListener(service.ListenerRegistrar()),
          LobbyDataListener(service.ListenerRegistrar()),
          LobbyMemberStateListener(service.ListenerRegistrar()),
          AuthListener(service.ListenerRegistrar()),
          StatsRetrieveListener(service.ListenerRegistrar()),
          StatsStoreListener(service.ListenerRegistrar()),
          AchievementChangeListener(service.ListenerRegistrar()),
          PersonaDataChangedListener(service.ListenerRegistrar()),
          GameJoinRequestedListener(service.ListenerRegistrar()),
          GameInvitationReceivedListener(service.ListenerRegistrar()),
          m_service(service) {}

    // Success, failure and loss all end the wait; m_signedIn then tells which it was. The identity
    // and name are asked for only after a success.
    bool SignIn() {
        m_service.User()->SignIn(false);
        if (!PumpUntil([&] { return m_authAnswered; }, "the sign-in")) return false;
        if (!m_signedIn) return Fail("signing in failed");
        std::printf("user %" PRIu64 " %s\n", m_service.User()->GetUserID(), m_service.Friends()->GetPersonaName());
        return true;
    }

    // Returns false to stop the script. Names and argument counts are taken as already checked by
    // ParseScriptSteps.
    bool Run(const qelScriptStep& step) {
        if (step.name == "create") return Create(std::atoi(step.args[0].c_str()));
        if (step.name == "join") return Join(step.args[0]);
        if (step.name == "set") return Check(Lobbies().LobbySetData(m_lobby, Arg(step, 0), Arg(step, 1)), "set");
        if (step.name == "member") {
            return Check(Lobbies().LobbySetMemberData(m_lobby, Arg(step, 0), Arg(step, 1)), "member");
        }
        if (step.name == "list") return List();
        if (step.name == "send") return Send(step.args[0], step.args[1]);
        if (step.name == "invite") {
            // In lobby 42 the string is "+connect_lobby 42". Nothing is waited for, so whatever
            // follows is printed by a later step that pumps.
            const std::string connect = "+connect_lobby " + std::to_string(m_lobby);
            m_service.Friends()->ShowInvitationDialog(connect.c_str());
            return true;
        }
        if (step.name == "wait") {
            // The condition is never met, so the pump runs its full time and returns false; that
            // is the expected end here, not a failure.
            Pump(std::atof(step.args[0].c_str()), [] { return false; });
            return true;
        }
        // What remains is "leave". The lobby is forgotten at once, without waiting for the
        // callback.
        Lobbies().LobbyLeave(m_lobby);
        m_lobby = 0;
        return true;
    }

    void OnLobbyList(uint32 count, bool ioFailure) override {
        std::printf("callback 0 %u %d\n", count, ioFailure ? 1 : 0);
        m_listAnswered = true;
        // A failed request counts as an empty list, so List prints no lobbies and the script goes
        // on.
        m_listCount = ioFailure ? 0 : count;
    }
    void OnLobbyCreated(Identity lobby, lobbyCreateResult_t result) override {
        std::printf("callback 1 %" PRIu64 " %d\n", lobby, result);
        m_created = true;
        // Zero stands for a failed creation, which Create tests once its wait is over.
        m_createdLobby = result == LOBBY_CREATE_OK ? lobby : 0;
    }
    void OnLobbyEntered(Identity lobby, lobbyEnterResult_t result) override {
        std::printf("callback 2 %" PRIu64 " %d\n", lobby, result);
        m_entered = true;
        m_enterResult = result;
    }
    void OnLobbyLeft(Identity lobby, lobbyLeftReason_t reason) override {
        std::printf("callback 3 %" PRIu64 " %d\n", lobby, reason);
        // Only the current lobby is forgotten: after leaving 5 and creating 6, a late callback
        // about 5 must not clear 6.
        if (lobby == m_lobby) m_lobby = 0;
    }
    void OnLobbyDataUpdated(Identity lobby, Identity member) override {
        std::printf("callback 4 %" PRIu64 " %" PRIu64 "\n", lobby, member);
    }
    void OnLobbyMemberStateChanged(Identity lobby, Identity member, memberChange_t change) override {
        std::printf("callback 5 %" PRIu64 " %" PRIu64 " %d\n", lobby, member, change);
    }
    void OnAuthSuccess() override {
        std::printf("callback 7 success\n");
        m_authAnswered = m_signedIn = true;
    }
    void OnAuthFailure(authFailure_t reason) override {
        std::printf("callback 7 failure %d\n", reason);
        m_authAnswered = true;
    }
    void OnAuthLost() override {
        std::printf("callback 7 lost\n");
        // A loss also counts as an answer, so a sign-in still waiting ends at once and fails
        // instead of using up its time.
        m_authAnswered = true;
        m_signedIn = false;
    }
    void OnStatsRetrieved(Identity user) override { std::printf("callback 12 success %" PRIu64 "\n", user); }
    void OnStatsRetrieveFailure(Identity user, uint32 reason) override {
        std::printf("callback 12 failure %" PRIu64 " %u\n", user, reason);
    }
    void OnStatsStored() override { std::printf("callback 13 success\n"); }
    void OnStatsStoreFailure(uint32 reason) override { std::printf("callback 13 failure %u\n", reason); }
    void OnAchievementUnlocked(const char* name) override { std::printf("callback 14 %s\n", name); }
    void OnPersonaDataChanged(Identity user, uint32 changeBits) override {
        std::printf("callback 18 %" PRIu64 " %u\n", user, changeBits);
    }
    void OnGameJoinRequested(Identity user, const char* connectionString) override {
        std::printf("callback 20 %" PRIu64 " %s\n", user, connectionString);
    }
    void OnGameInvitationReceived(Identity user, const char* connectionString) override {
        std::printf("callback 30 %" PRIu64 " %s\n", user, connectionString);
    }

private:
    static const char* Arg(const qelScriptStep& step, size_t index) { return step.args[index].c_str(); }

    IMatchmaking& Lobbies() { return *m_service.Matchmaking(); }

    // Returns false so that a caller can print the reason and give up in one statement. It writes
    // to stderr, which keeps the stdout lines to results.
    static bool Fail(const std::string& message) {
        std::fprintf(stderr, "qelonline: %s\n", message.c_str());
        return false;
    }

    static bool Check(bool done, const char* step) { return done || Fail(std::string(step) + " was refused"); }

    // The flag is cleared before the request, or the answer to an earlier "create" would end this
    // wait. m_lobby changes only on success, so a failed creation leaves the current lobby as it
    // was.
    bool Create(int32 type) {
        m_created = false;
        Lobbies().LobbyCreate(static_cast<lobbyType_t>(type), SCRIPT_LOBBY_MEMBERS, true, TOPOLOGY_STAR);
        if (!PumpUntil([&] { return m_created; }, "the lobby")) return false;
        if (m_createdLobby == 0) return Fail("the lobby was not created");
        m_lobby = m_createdLobby;
        std::printf("lobby %" PRIu64 "\n", m_lobby);
        return true;
    }

    bool Join(const std::string& text) {
        Identity lobby = 0;
        if (!ReadIdentity(text, lobby)) return Fail("not a lobby identity: " + text);
        m_entered = false;
        Lobbies().LobbyJoin(lobby);
        if (!PumpUntil([&] { return m_entered; }, "the join")) return false;
        if (m_enterResult != LOBBY_ENTER_OK) return Fail("joining " + text + " failed");
        // Set from the identity asked for, and only after the result is known to be good; until
        // then the previous lobby stays current.
        m_lobby = lobby;
        return true;
    }

    bool List() {
        m_listAnswered = false;
        Lobbies().ListRequest(false);
        if (!PumpUntil([&] { return m_listAnswered; }, "the lobby list")) return false;
        // The indexes run below the count that the callback reported for this request.
        for (uint32 i = 0; i < m_listCount; i++) std::printf("found %" PRIu64 "\n", Lobbies().ListLobbyAt(i));
        return true;
    }

    bool Send(const std::string& to, const std::string& text) {
        Identity user = 0;
        if (!ReadIdentity(to, user)) return Fail("not a user identity: " + to);
        // The text goes out as its bytes without a terminating zero, so "hello" is a packet of 5.
        // A true result means that the call was accepted, not that the packet arrived.
        return Check(m_service.Networking()->PeerSend(user, text.data(), static_cast<uint32>(text.size()),
                                                       SEND_UNRELIABLE_IMMEDIATE, 0),
                     "send");
    }

    // Empties the queue each time, so several packets that came between two rounds are all
    // reported in one. Just the sender and the size are printed, not the content.
    void ReadPackets() {
        static uint8 buffer[MAX_PACKET_SIZE];
        uint32 size = 0;
        Identity from = 0;
        while (m_service.Networking()->PeerWaitingSize(size, 0) &&
               m_service.Networking()->PeerRead(buffer, sizeof(buffer), size, from, 0)) {
            std::printf("p2p %" PRIu64 " %u\n", from, size);
        }
    }

    // Callbacks and packets for up to the given time, or until done.
    bool Pump(double seconds, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // The order matters: callbacks run first, then the condition that they may have met,
            // then the clock. An answer in the last round still counts, and "wait 0" still does
            // one full round.
            m_service.ProcessData();
            ReadPackets();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(PUMP_PAUSE);
        }
    }

    bool PumpUntil(const std::function<bool()>& done, const char* what) {
        // The message is printed only when the time ran out, as Fail is reached only if Pump
        // returned false.
        return Pump(ANSWER_LIMIT_SECONDS, done) || Fail(std::string("no answer about ") + what);
    }

    IService& m_service;
    // Zero while in no lobby.
    Identity m_lobby = 0;
    bool m_authAnswered = false;
    bool m_signedIn = false;
    bool m_created = false;
    Identity m_createdLobby = 0;
    bool m_entered = false;
    int32 m_enterResult = 0;
    bool m_listAnswered = false;
    uint32 m_listCount = 0;
};

}  // namespace

// Cuts the words by position alone, so an argument may look like a step: "send 7 leave" sends the
// text "leave". For "create 1 wait 2" the index goes 0, 2, 4 and ends. No words at all gives an
// empty list and succeeds. On failure, the steps read so far stay in the list.
bool ParseScriptSteps(int argc, char** argv, std::vector<qelScriptStep>& steps, std::string& error) {
    for (int i = 0; i < argc;) {
        const StepShape* shape = nullptr;
        for (const StepShape& candidate : STEP_SHAPES) {
            // The std::string makes this compare the characters; two plain char pointers would
            // compare addresses.
            if (candidate.name == std::string(argv[i])) shape = &candidate;
        }
        if (!shape) {
            error = std::string("unknown step: ") + argv[i];
            return false;
        }
        // The last argument must still lie inside argv: "set K" alone needs 0 + 1 + 2 = 3 words
        // and has 2, so it is refused before the copy below would read past the end.
        if (i + 1 + static_cast<int>(shape->args) > argc) {
            error = std::string("step ") + shape->name + " takes " + std::to_string(shape->args) + " arguments";
            return false;
        }
        qelScriptStep step{shape->name, std::vector<std::string>(argv + i + 1, argv + i + 1 + shape->args)};
        steps.push_back(std::move(step));
        i += 1 + static_cast<int>(shape->args);
    }
    return true;
}

// Returns the process's exit status: 0 when all steps succeeded, 1 at the first failure or service
// error.
int RunScriptedUser(const std::string& personaName, const std::vector<qelScriptStep>& steps) {
    std::unique_ptr<IService> service = CreateBrokerClient(personaName.c_str());
    try {
        service->Init(nullptr, nullptr, true);
        // Declared inside the try block, so it is destroyed before the service that it refers to,
        // also when an Error is thrown.
        ScriptedUser user(*service);
        if (!user.SignIn()) return 1;
        for (const qelScriptStep& step : steps) {
            if (!user.Run(step)) return 1;
        }
        service->Shutdown();
    } catch (const Error& error) {
        std::fprintf(stderr, "qelonline: %s\n", error.GetMessage());
        return 1;
    }
    return 0;
}
