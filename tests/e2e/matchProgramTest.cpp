// A whole deathmatch of four real programs on one machine: a host and three
// clients over 127.0.0.1, each under its own X server with a 320 x 240
// window, 30 frames a second and no sound, inside a network namespace of the
// test's own (the host's port is fixed; each client's socket takes a free
// port). The host, started with -mptest and a frag limit of 3, hosts the
// demo level; the clients join one after another and each reads its player
// id from its own log; they walk (a move and a strafe key held down) while
// the host frags the second client's player by the first's, four seconds
// apart, until the host names the winner. The next match then loads on all
// four, and every log holds the same four score lines.
//
// The walkers may die on the level's hazards (the burning floor, the pool),
// which the rules count as suicides: a frag less and a death more. The score
// lines are therefore checked by what every kill and suicide leaves
// unchanged, a row's frags plus its deaths against the frags the test dealt
// and took, which without a hazard death is the plain table of 3 frags for
// the first client's player, 3 deaths for the second's and 0 elsewhere.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"

namespace matchProgramTest {

using Clock = std::chrono::steady_clock;

constexpr int CLIENTS = 3;
constexpr int FRAG_LIMIT = 3;
// Hazard suicides of the killer may ask for a few frags more than the limit.
constexpr int MOST_FRAGS = FRAG_LIMIT + 5;
// A victim respawns 180 ticks after its death.
constexpr auto BETWEEN_FRAGS = std::chrono::seconds(4);
// Start-up and a level's first frames for four sanitizer builds drawing with
// llvmpipe on a machine whose every core is busy; each phase has one
// deadline for all its programs.
constexpr auto LOAD_TIME = std::chrono::minutes(4);
constexpr auto FRAG_TIME = std::chrono::minutes(2);
constexpr auto NEXT_MATCH_TIME = std::chrono::minutes(4);

constexpr const char* NETMAP = "netmap levels/demo.map";
constexpr const char* SPAWNED = "Server spawned on port 5029";
constexpr const char* BEGUN = "demo map script 1: begun";
constexpr const char* CALLED = "demo map script 2: called by map script 1";
constexpr const char* PLAYER_LINE = "I am player ";
constexpr const char* FRAGGED = " fragged player ";
// No online service names the players: every one has the login's name.
constexpr const char* PLAYER_NAME = "Walker";
constexpr const char* SESSION_ERRORS[] = {"incomplete framework", "Server timed out", "Disconnected from Server",
                                          "Server shutdown"};

std::string FragLine(int killer, int victim) {
    return "mp_testfrag " + std::to_string(killer) + " " + std::to_string(victim);
}

// Every frag a client pair may need: ids follow the order in which the host
// accepts the clients, read from their logs rather than assumed.
std::vector<std::string> HostLines() {
    std::vector<std::string> lines = {"puke 1", NETMAP};
    for (int killer = 1; killer <= CLIENTS; killer++) {
        for (int victim = 1; victim <= CLIENTS; victim++) {
            if (killer != victim) lines.push_back(FragLine(killer, victim));
        }
    }
    return lines;
}

const BoundLines HOST_LINES(HostLines());
const BoundLines CLIENT_LINES({"puke 1"});

std::vector<std::string> CommonArgs(std::vector<std::string> settings) {
    std::vector<std::string> args = {"-skipintromovies", "-width", "320", "-height", "240", "-setvar", "developer",
                                     "0", "cl_maxfps", "30", "snd_volume", "0", "snd_musicvolume", "0"};
    args.insert(args.end(), settings.begin(), settings.end());
    return args;
}

struct Machine {
    std::string who;
    TempDir dir;
    std::unique_ptr<RunningGame> game;
    const BoundLines* lines = nullptr;
    int playerID = -1;

    std::string Log() const { return dir.Read("stdout.txt"); }
    std::string Output() const {
        return "\n--- " + who + " (" + (game ? game->HowItEnded() : "never started") + ")\n" + Log() +
               "\n--- " + who + "'s stderr\n" + dir.Read("stderr.txt");
    }
    bool Alive() { return game && game->Spawned() && !game->Ended(); }
    bool Broken() const {
        for (const char* error : SESSION_ERRORS) {
            if (consoletyping::Logged(dir, error)) return true;
        }
        return std::filesystem::exists(dir.Path() / "assert_0000.txt");
    }
};

// Waits until the deadline for the text past the log's `from` offset, while
// the program runs and its session holds.
bool WaitFor(Machine& m, const std::string& text, Clock::time_point deadline, size_t from = 0) {
    while (Clock::now() < deadline) {
        const bool ended = !m.Alive();
        if (m.Log().find(text, from) != std::string::npos) return true;
        if (ended || m.Broken()) return false;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

// Map scripts run only in play: the key is pressed until the first call
// begins after the log's `from` offset, each press answered before the next.
bool WaitForPlay(Machine& m, Clock::time_point deadline, size_t from = 0) {
    while (Clock::now() < deadline && m.Alive() && !m.Broken()) {
        if (!m.lines->Send(*m.game, "puke 1")) return false;
        if (m.Log().find(BEGUN, from) != std::string::npos) return true;
    }
    return false;
}

// A later frag waits for the victim to respawn: the host says why a press
// was refused, and the key is pressed again until the frag is logged.
bool Frag(Machine& host, int killer, int victim, int done, Clock::time_point deadline) {
    while (Clock::now() < deadline && host.Alive() && !host.Broken()) {
        if (!host.lines->Send(*host.game, FragLine(killer, victim))) return false;
        if (consoletyping::CountLogged(host.dir, FRAGGED) > done) return true;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

int PlayerIDOf(const std::string& log) {
    const size_t at = log.find(PLAYER_LINE);
    if (at == std::string::npos) return -1;
    return std::atoi(log.c_str() + at + std::string(PLAYER_LINE).size());
}

// The log's "Score:" lines, in order, without their time stamps.
std::vector<std::string> ScoreLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("Score: ");
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

// The rows once a row for every player is printed, or what there is at the
// deadline.
std::vector<std::string> WaitForRows(Machine& m, Clock::time_point deadline) {
    std::vector<std::string> rows = ScoreLines(m.Log());
    while (rows.size() < CLIENTS + 1 && Clock::now() < deadline && m.Alive() && !m.Broken()) {
        std::this_thread::sleep_for(consoletyping::POLL);
        rows = ScoreLines(m.Log());
    }
    return rows;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

struct scoreRow_t {
    int frags = 0;
    int deaths = 0;
};

bool ParseRow(const std::string& line, scoreRow_t& row) {
    const std::string prefix = "Score: " + std::string(PLAYER_NAME) + " ";
    if (line.rfind(prefix, 0) != 0) return false;
    char rest[16] = {};
    return std::sscanf(line.c_str() + prefix.size(), "%d frags %d deaths%15s", &row.frags, &row.deaths, rest) == 2;
}

// The finished match's rows, by player id: the killer at the frag limit,
// and in every row frags plus deaths equal to the frags dealt plus taken (a
// suicide moves one from frags to deaths).
std::string CheckScores(const std::vector<std::string>& lines, int killer, int victim, int frags) {
    if (lines.size() != CLIENTS + 1) return "not one row per player";
    for (int id = 0; id <= CLIENTS; id++) {
        scoreRow_t row;
        if (!ParseRow(lines[static_cast<size_t>(id)], row)) return "row " + std::to_string(id) + " unreadable";
        const int dealt = id == killer ? frags : 0;
        const int taken = id == victim ? frags : 0;
        if (row.frags + row.deaths != dealt + taken || row.deaths < taken) {
            return "row " + std::to_string(id) + " does not hold " + std::to_string(dealt) + " frags dealt and " +
                   std::to_string(taken) + " taken";
        }
        if (id == killer && row.frags != FRAG_LIMIT) return "the winner's row is not at the frag limit";
    }
    return "";
}

// The keys each client holds from the match's start to its end.
bool HoldKeys(Machine& m, bool down) {
    const std::string verb = down ? "keydown" : "keyup";
    return consoletyping::SendKeys(*m.game, verb + " w " + verb + " a");
}

std::string PlayAMatch() {
    ScopedEnv userName("USERNAME", PLAYER_NAME);
    Findings found;
    Machine host{"host"};
    Machine clients[CLIENTS] = {{"client 1"}, {"client 2"}, {"client 3"}};
    std::vector<Machine*> all = {&host};
    for (Machine& client : clients) all.push_back(&client);
    const auto report = [&all] {
        std::string text;
        for (const Machine* m : all) text += m->Output();
        return text;
    };

    auto deadline = Clock::now() + LOAD_TIME;
    host.lines = &HOST_LINES;
    // Four games at once and no picture read: each draws a quarter of the scene.
    host.dir.Write("autoexec.cfg", HOST_LINES.Binds() + QUARTER_SCENE_LINE);
    std::vector<std::string> hostArgs =
        CommonArgs({"sv_fraglimit", std::to_string(FRAG_LIMIT), "sv_timelimit", "0", "-mptest"});
    host.game = std::make_unique<RunningGame>(host.dir, hostArgs);
    if (!found.Check(host.game->Spawned() && WaitFor(host, "Running game session", deadline), "no start" + report())) {
        return found.Text();
    }
    if (!found.Check(HOST_LINES.Send(*host.game, NETMAP) && WaitFor(host, SPAWNED, deadline), "netmap" + report())) {
        return found.Text();
    }
    if (!found.Check(WaitForPlay(host, deadline), "the host never played the level" + report())) return found.Text();

    // One client at a time, so that the order of the accepts is known.
    for (Machine& client : clients) {
        client.lines = &CLIENT_LINES;
        client.dir.Write("autoexec.cfg", CLIENT_LINES.Binds() + QUARTER_SCENE_LINE);
        client.game = std::make_unique<RunningGame>(client.dir, CommonArgs({"-connect", "127.0.0.1"}));
        if (!found.Check(client.game->Spawned() && WaitFor(client, PLAYER_LINE, deadline),
                         client.who + " was not accepted" + report())) {
            return found.Text();
        }
        client.playerID = PlayerIDOf(client.Log());
        if (!found.Check(WaitForPlay(client, deadline), client.who + " never played the level" + report())) {
            return found.Text();
        }
    }
    found.Check(clients[0].playerID == 1 && clients[1].playerID == 2 && clients[2].playerID == 3,
                "players not in the order of the accepts: " + std::to_string(clients[0].playerID) + " " +
                    std::to_string(clients[1].playerID) + " " + std::to_string(clients[2].playerID));

    for (Machine& client : clients) found.Check(HoldKeys(client, true), client.who + " took no keys");
    const int killer = clients[0].playerID;
    const int victim = clients[1].playerID;
    const std::string victory = std::string(PLAYER_NAME) + " claims victory";
    deadline = Clock::now() + FRAG_TIME;
    int frags = 0;
    while (frags < MOST_FRAGS && !consoletyping::Logged(host.dir, victory)) {
        if (frags > 0) std::this_thread::sleep_for(BETWEEN_FRAGS);
        if (!found.Check(Frag(host, killer, victim, frags, deadline), "frag " + std::to_string(frags + 1) + report())) {
            return found.Text();
        }
        frags++;
    }
    found.Check(WaitFor(host, victory, deadline), "no winner after " + std::to_string(frags) + " frags" + report());

    // Every machine prints the finished match's rows as it leaves for the
    // next match, then plays that: its map script begins and its game time
    // runs.
    deadline = Clock::now() + NEXT_MATCH_TIME;
    const std::vector<std::string> hostRows = WaitForRows(host, deadline);
    for (Machine* m : all) {
        const std::vector<std::string> rows = m == &host ? hostRows : WaitForRows(*m, deadline);
        found.Check(rows.size() == CLIENTS + 1 && rows == hostRows,
                    m->who + "'s scores:\n" + Joined(rows) + "the host's:\n" + Joined(hostRows));
        const size_t from = m->Log().rfind("Score: ");
        const bool plays =
            from != std::string::npos && WaitForPlay(*m, deadline, from) && WaitFor(*m, CALLED, deadline, from);
        found.Check(plays, m->who + " never played the next match");
    }
    const std::string wrong = CheckScores(hostRows, killer, victim, frags);
    found.Check(wrong.empty(), "the scores after " + std::to_string(frags) + " frags: " + wrong + "\n" +
                                   Joined(hostRows));
    for (Machine& client : clients) HoldKeys(client, false);

    for (Machine* m : all) {
        found.Check(m->Alive(), m->who + " ended during the match");
        found.Check(!m->Broken(), m->who + " lost its session or failed an assertion");
    }
    for (Machine* m : all) m->game->Terminate();
    for (Machine* m : all) found.Check(m->game->WaitForExit() == 0, m->who + " after SIGTERM");
    if (!found.Text().empty()) return found.Text() + report();
    return "ok";
}

TEST(MatchProgram, FourProgramsPlayADeathmatchToTheFragLimit) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(PlayAMatch);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace matchProgramTest