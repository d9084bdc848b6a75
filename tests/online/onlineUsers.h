/*
 * Turns the callbacks of an online service into lines of text, so that a test can compare what
 * happened as a list of strings. A HubUser connects to a hub under a name, builds a recorder on
 * that service's registrar and then initialises the service. Its Pump raises a flag on the
 * recorder, runs ProcessData, lowers the flag and hands over the lines gathered so far. SignedIn
 * and CreateLobby both go through Pump, so they also use up older lines that a test has not taken
 * yet.
 */
#pragma once
// Users of the online service for the tests: a recorder that writes every
// callback as a line ("1 <lobby> 0", the type number first, as qelonline
// prints them), and a signed-in user of a hub with its recorder.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "social/online/qelOnline.h"
#include "social/online/qelOnlineHub.h"

inline const char* const TEST_CLIENT_ID = "12345678901234567";
inline const std::string TEST_CLIENT_SECRET = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Users count up from 2^56 + 1, lobbies from 2^57 + 1.
constexpr qelOnline::Identity EXPECTED_FIRST_USER = 72057594037927937ull;
constexpr qelOnline::Identity EXPECTED_FIRST_LOBBY = 144115188075855873ull;

// Decimal text: the recorder writes identities in this form and CreateLobby reads one back from
// it.
inline std::string Id(qelOnline::Identity id) { return std::to_string(id); }

// All thirteen listener kinds end in one vector, so the order between callbacks of different kinds
// is kept as well.
class CallbackRecorder final : public qelOnline::LobbyListListener,
                               public qelOnline::LobbyCreatedListener,
                               public qelOnline::LobbyEnteredListener,
                               public qelOnline::LobbyLeftListener,
                               public qelOnline::LobbyDataListener,
                               public qelOnline::LobbyMemberStateListener,
                               public qelOnline::AuthListener,
                               public qelOnline::StatsRetrieveListener,
                               public qelOnline::StatsStoreListener,
                               public qelOnline::AchievementChangeListener,
                               public qelOnline::PersonaDataChangedListener,
                               public qelOnline::GameJoinRequestedListener,
                               public qelOnline::GameInvitationReceivedListener {
public:
    explicit CallbackRecorder(qelOnline::Registrar* r)
        : LobbyListListener(r), LobbyCreatedListener(r), LobbyEnteredListener(r), LobbyLeftListener(r),
          LobbyDataListener(r), LobbyMemberStateListener(r), AuthListener(r), StatsRetrieveListener(r),
          StatsStoreListener(r), AchievementChangeListener(r), PersonaDataChangedListener(r),
          GameJoinRequestedListener(r), GameInvitationReceivedListener(r) {}

    // The lines recorded since the last call.
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }

    // The flag is written as 1 or 0: three lobbies with the flag set give "0 3 1".
    void OnLobbyList(uint32 count, bool io) override { Add("0 " + std::to_string(count) + (io ? " 1" : " 0")); }
    void OnLobbyCreated(qelOnline::Identity lobby, qelOnline::lobbyCreateResult_t result) override {
        Add("1 " + Id(lobby) + " " + std::to_string(result));
    }
    void OnLobbyEntered(qelOnline::Identity lobby, qelOnline::lobbyEnterResult_t result) override {
        Add("2 " + Id(lobby) + " " + std::to_string(result));
    }
    void OnLobbyLeft(qelOnline::Identity lobby, qelOnline::lobbyLeftReason_t reason) override {
        Add("3 " + Id(lobby) + " " + std::to_string(reason));
    }
    void OnLobbyDataUpdated(qelOnline::Identity lobby, qelOnline::Identity member) override {
        Add("4 " + Id(lobby) + " " + Id(member));
    }
    void OnLobbyMemberStateChanged(qelOnline::Identity lobby, qelOnline::Identity member,
                                   qelOnline::memberChange_t change) override {
        Add("5 " + Id(lobby) + " " + Id(member) + " " + std::to_string(change));
    }
    // The three sign-in outcomes share type 7, so a word tells them apart; a failure for reason 2
    // reads "7 failure 2".
    void OnAuthSuccess() override { Add("7 success"); }
    void OnAuthFailure(qelOnline::authFailure_t reason) override { Add("7 failure " + std::to_string(reason)); }
    void OnAuthLost() override { Add("7 lost"); }
    void OnStatsRetrieved(qelOnline::Identity user) override { Add("12 success " + Id(user)); }
    void OnStatsRetrieveFailure(qelOnline::Identity user, uint32 reason) override {
        Add("12 failure " + Id(user) + " " + std::to_string(reason));
    }
    void OnStatsStored() override { Add("13 success"); }
    void OnStatsStoreFailure(uint32 reason) override { Add("13 failure " + std::to_string(reason)); }
    void OnAchievementUnlocked(const char* name) override { Add(std::string("14 ") + name); }
    void OnPersonaDataChanged(qelOnline::Identity user, uint32 bits) override {
        Add("18 " + Id(user) + " " + std::to_string(bits));
    }
    // The text comes last and is not quoted: whatever follows the second space belongs to it,
    // spaces included. It must not be null, since it is appended to a std::string.
    void OnGameJoinRequested(qelOnline::Identity user, const char* text) override {
        Add("20 " + Id(user) + " " + text);
    }
    void OnGameInvitationReceived(qelOnline::Identity user, const char* text) override {
        Add("30 " + Id(user) + " " + text);
    }

    bool insideProcessData = false;  // set by the user around ProcessData
    // Take does not reset this, so it counts over the recorder's whole life.
    int32 callsOutside = 0;

private:
    // A call outside ProcessData is counted and its line is still kept. Nothing here is locked, so
    // callbacks have to arrive on the thread that reads the lines.
    void Add(std::string line) {
        if (!insideProcessData) callsOutside++;
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> m_lines;
};

// A user of a hub, initialised with the test credentials.
struct HubUser {
    // The recorder listens before Init runs. A callback from within Init would be recorded, and
    // counted in callsOutside because the flag is still down.
    HubUser(qelOnline::Hub& hub, const char* name)
        : service(hub.Connect(name)), recorder(std::make_unique<CallbackRecorder>(service->ListenerRegistrar())) {
        service->Init(TEST_CLIENT_ID, TEST_CLIENT_SECRET.c_str(), true);
        id = service->User()->GetUserID();
    }

    // Signs in and takes the sign-in's callbacks.
    HubUser& SignedIn() {
        // The lines of this Pump are dropped unread; a test that wants to see them calls SignIn
        // and Pump itself.
        service->User()->SignIn(false);
        Pump();
        return *this;
    }
    std::vector<std::string> Pump() {
        recorder->insideProcessData = true;
        service->ProcessData();
        recorder->insideProcessData = false;
        return recorder->Take();
    }
    qelOnline::IMatchmaking& Lobbies() { return *service->Matchmaking(); }
    qelOnline::INetworking& Net() { return *service->Networking(); }

    // Creates a lobby of the given size; its created and entered callbacks
    // are the last two of the next ProcessData.
    qelOnline::Identity CreateLobby(uint32 maxMembers, qelOnline::lobbyType_t type = qelOnline::LOBBY_PUBLIC) {
        Lobbies().LobbyCreate(type, maxMembers, true, qelOnline::TOPOLOGY_STAR);
        const std::vector<std::string> lines = Pump();
        // The size is tested first because size() - 2 would wrap round with fewer than two lines.
        // rfind at position 0 is a test for the prefix.
        if (lines.size() < 2 || lines[lines.size() - 2].rfind("1 ", 0) != 0) {
            ADD_FAILURE() << "no lobby was created";
            return 0;
        }
        // substr(2) removes "1 " and stoull stops at the space before the result: "1
        // 144115188075855873 0" gives 144115188075855873.
        const qelOnline::Identity lobby = std::stoull(lines[lines.size() - 2].substr(2));
        EXPECT_EQ(lines.back(), "2 " + Id(lobby) + " 0");
        return lobby;
    }

    // Must stay declared before recorder, which is built from this service's registrar and, as
    // members go in reverse order, is destroyed while the service still exists.
    std::unique_ptr<qelOnline::IService> service;
    std::unique_ptr<CallbackRecorder> recorder;
    qelOnline::Identity id = 0;
};
