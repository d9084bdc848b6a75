// A deathmatch of N real programs on one machine (one host, N - 1 clients
// over 127.0.0.1), each under its own X server with the smallest window, 30
// frames a second and no sound, inside a network namespace of the run's own
// (the host's port is fixed). Once every client plays the demo level, each
// holds a move and a strafe key for 60 seconds; "statnetwork", pressed on
// every program at the start and at the end of that time, prints the
// session's counters, whose differences give:
//   client_Bps     bytes per second per client, sent plus received, averaged
//                  over the clients
//   host_Bps       the host's bytes per second, sent plus received
//   host_net_us    the host's network time per tic (receive, execute, apply
//                  deltas, send), microseconds
//   host_tick_us   the host's whole game tick, microseconds
// Four real programs per client are heavy: the benchmark runs only when
// QEL_MATCH_BENCH is set (QEL_MATCH_SECONDS shortens the walk), and a size
// that cannot start on the machine is skipped with the reason.
//   QEL_MATCH_BENCH=1 build/release/bench/bench_matchBandwidth

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/childProcess.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/privateDisplay.h"
#include "support/tempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* STATS_KEY = "F1";
constexpr const char* PLAY_KEY = "F2";
constexpr const char* BEGUN = "demo map script 1: begun";
constexpr const char* STATS_LINE = "statnetwork: ";
constexpr auto POLL = std::chrono::milliseconds(100);
constexpr auto START_TIME = std::chrono::minutes(6);
constexpr const char* SESSION_ERRORS[] = {"incomplete framework", "Server timed out", "Disconnected from Server"};

int WalkSeconds() {
    const char* text = std::getenv("QEL_MATCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

constexpr int PACKET_TYPES = 16;
constexpr const char* BY_TYPE = "; to nodes by packet type: ";

struct counters_t {
    unsigned long long sent = 0, sentN = 0, received = 0, receivedN = 0, tics = 0;
    unsigned long long receiveUs = 0, executeUs = 0, deltaUs = 0, sendUs = 0, tickUs = 0;
    unsigned long long sentByType[PACKET_TYPES] = {};
};

// "<type> <bytes>, ..." up to the line's end.
void ParseByType(const std::string& line, counters_t& c) {
    const size_t at = line.find(BY_TYPE);
    if (at == std::string::npos) return;
    std::istringstream words(line.substr(at + std::string(BY_TYPE).size(), line.find('\n', at) - at));
    int type = 0;
    unsigned long long bytes = 0;
    char comma = 0;
    while (words >> type >> bytes) {
        if (type >= 0 && type < PACKET_TYPES) c.sentByType[type] = bytes;
        if (!(words >> comma)) break;
    }
}

bool ParseCounters(const std::string& line, counters_t& c) {
    ParseByType(line, c);
    return std::sscanf(line.c_str(),
                       "statnetwork: sent %llu bytes in %llu datagrams, received %llu bytes in %llu datagrams; %llu "
                       "tics: %llu us receiving, %llu us executing, %llu us applying deltas, %llu us sending, %llu "
                       "us ticking",
                       &c.sent, &c.sentN, &c.received, &c.receivedN, &c.tics, &c.receiveUs, &c.executeUs, &c.deltaUs,
                       &c.sendUs, &c.tickUs) == 10;
}

// One program and its X server.
class Program {
public:
    Program(std::vector<std::string> extraArgs) {
        std::filesystem::copy_file(QEL_GAME_PACKAGE, m_dir.Path() / "game.qpf");
        m_dir.Write("autoexec.cfg", std::string("bind ") + STATS_KEY + " statnetwork\nbind " + PLAY_KEY + " \"puke 1\"\n");
        m_display = std::make_unique<PrivateDisplay>(m_dir.File("xserver.txt"));
        if (!m_display->Started()) return;
        ChildProgram program;
        program.args = {QEL_GAME_EXE, "-basepath", m_dir.Path().string(), "-window", "-width", "320", "-height", "240",
                        "-skipintromovies", "-setvar", "developer", "0", "cl_maxfps", "30", "snd_volume", "0",
                        "snd_musicvolume", "0", "sv_maxplayers", "16"};
        program.args.insert(program.args.end(), extraArgs.begin(), extraArgs.end());
        program.folder = m_dir.Path().string();
        program.environment = {"QEL_MESSAGEBOX_ANSWER=none", "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
                               "DISPLAY=" + m_display->Name()};
        m_pid = StartChild(program);
    }
    ~Program() {
        if (m_pid != 0) StopChild(m_pid, 30000);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Running() {
        if (m_pid == 0 || m_ended) return false;
        int status = 0;
        m_ended = ChildEnded(m_pid, status);
        return !m_ended;
    }
    std::string Log() const { return m_dir.Read("stdout.txt"); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    bool Broken() const {
        for (const char* error : SESSION_ERRORS) {
            if (Logged(error)) return true;
        }
        return false;
    }
    bool WaitFor(const std::string& text, Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end && Running() && !Broken()) {
            if (Logged(text)) return true;
            std::this_thread::sleep_for(POLL);
        }
        return Logged(text);
    }
    // xdotool steps on the program's window, focused first.
    bool Keys(const std::string& steps) {
        if (m_window.empty()) m_window = FirstLine("xdotool search --onlyvisible --pid " + std::to_string(m_pid));
        if (m_window.empty()) return false;
        return Shell("xdotool windowfocus --sync " + m_window + " " + steps) == 0;
    }
    // Presses the key until the log holds the text once more than before.
    bool PressUntil(const char* key, const std::string& text, Clock::duration limit) {
        const size_t before = Count(text);
        const auto end = Clock::now() + limit;
        while (Clock::now() < end && Running() && !Broken()) {
            Keys(std::string("key ") + key);
            for (int i = 0; i < 20; i++) {
                if (Count(text) > before) return true;
                std::this_thread::sleep_for(POLL);
            }
        }
        return false;
    }
    // The console opened, its line emptied, the line typed and sent, until
    // the log holds the text. The console's state is not watched: a round
    // whose first press closed it opens it again in the next.
    bool TypeUntil(const std::string& line, const std::string& text, Clock::duration limit) {
        std::string erase = "key --delay 20 End";
        for (int i = 0; i < 40; i++) erase += " BackSpace";
        const auto end = Clock::now() + limit;
        while (Clock::now() < end && Running() && !Broken()) {
            Keys("key grave");
            std::this_thread::sleep_for(std::chrono::seconds(3));
            Keys(erase + " type --delay 40 '" + line + "'");
            Keys("key Return");
            for (int i = 0; i < 150; i++) {
                if (Logged(text)) {
                    Keys("key grave");
                    return true;
                }
                std::this_thread::sleep_for(POLL);
            }
        }
        return Logged(text);
    }
    size_t Count(const std::string& text) const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }
    // The last statnetwork line's counters.
    bool LastCounters(counters_t& c) const {
        const std::string log = Log();
        const size_t at = log.rfind(STATS_LINE);
        return at != std::string::npos && ParseCounters(log.substr(at), c);
    }
    std::string Tail() const {
        const std::string log = Log();
        return log.size() > 1500 ? log.substr(log.size() - 1500) : log;
    }

private:
    int Shell(const std::string& command) const {
        return std::system(("DISPLAY=" + m_display->Name() + " " + command + " >/dev/null 2>&1").c_str());
    }
    std::string FirstLine(const std::string& command) const {
        std::string line;
        FILE* pipe = popen(("DISPLAY=" + m_display->Name() + " " + command + " 2>/dev/null").c_str(), "r");
        if (!pipe) return line;
        char buffer[256];
        if (std::fgets(buffer, sizeof(buffer), pipe)) line = buffer;
        pclose(pipe);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    TempDir m_dir;
    std::unique_ptr<PrivateDisplay> m_display;
    pid_t m_pid = 0;
    bool m_ended = false;
    std::string m_window;
};

counters_t Difference(const counters_t& a, const counters_t& b) {
    counters_t d;
    d.sent = b.sent - a.sent;
    d.received = b.received - a.received;
    d.tics = b.tics - a.tics;
    d.receiveUs = b.receiveUs - a.receiveUs;
    d.executeUs = b.executeUs - a.executeUs;
    d.deltaUs = b.deltaUs - a.deltaUs;
    d.sendUs = b.sendUs - a.sendUs;
    d.tickUs = b.tickUs - a.tickUs;
    for (int t = 0; t < PACKET_TYPES; t++) d.sentByType[t] = b.sentByType[t] - a.sentByType[t];
    return d;
}

// The measured figures as "key value" words, or "error <why>".
std::string PlayAndMeasure(int players) {
    std::vector<std::unique_ptr<Program>> all;
    all.push_back(std::make_unique<Program>(std::vector<std::string>{"sv_fraglimit", "0", "sv_timelimit", "0"}));
    Program& host = *all[0];
    if (!host.WaitFor("Running game session", START_TIME)) return "error the host did not start\n" + host.Tail();
    if (!host.TypeUntil("netmap levels/demo.map", "Server spawned on port", START_TIME)) {
        return "error the host did not spawn its server\n" + host.Tail();
    }
    if (!host.PressUntil(PLAY_KEY, BEGUN, START_TIME)) return "error the host never played\n" + host.Tail();
    for (int i = 1; i < players; i++) {
        all.push_back(std::make_unique<Program>(std::vector<std::string>{"-connect", "127.0.0.1"}));
        Program& client = *all.back();
        if (!client.WaitFor("I am player ", START_TIME)) {
            return "error client " + std::to_string(i) + " was not accepted\n" + client.Tail();
        }
    }
    for (size_t i = 1; i < all.size(); i++) {
        if (!all[i]->PressUntil(PLAY_KEY, BEGUN, START_TIME)) {
            return "error client " + std::to_string(i) + " never played\n" + all[i]->Tail();
        }
        all[i]->Keys("keydown w keydown a");
    }
    std::vector<counters_t> first(all.size()), last(all.size());
    for (size_t i = 0; i < all.size(); i++) {
        if (!all[i]->PressUntil(STATS_KEY, STATS_LINE, START_TIME) || !all[i]->LastCounters(first[i])) {
            return "error no counters from program " + std::to_string(i);
        }
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(WalkSeconds()));
    for (size_t i = 0; i < all.size(); i++) {
        if (!all[i]->PressUntil(STATS_KEY, STATS_LINE, START_TIME) || !all[i]->LastCounters(last[i])) {
            return "error no counters from program " + std::to_string(i);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t i = 0; i < all.size(); i++) {
        if (!all[i]->Running() || all[i]->Broken()) return "error program " + std::to_string(i) + " failed\n" + all[i]->Tail();
    }
    double clientBytes = 0.0;
    for (size_t i = 1; i < all.size(); i++) {
        const counters_t d = Difference(first[i], last[i]);
        clientBytes += static_cast<double>(d.sent + d.received);
    }
    const counters_t h = Difference(first[0], last[0]);
    const double tics = h.tics > 0 ? static_cast<double>(h.tics) : 1.0;
    std::ostringstream out;
    out << "client_Bps " << clientBytes / static_cast<double>(players - 1) / seconds << " host_Bps "
        << static_cast<double>(h.sent + h.received) / seconds << " host_net_us "
        << static_cast<double>(h.receiveUs + h.executeUs + h.deltaUs + h.sendUs) / tics << " host_receive_us "
        << static_cast<double>(h.receiveUs) / tics << " host_execute_us " << static_cast<double>(h.executeUs) / tics
        << " host_delta_us " << static_cast<double>(h.deltaUs) / tics << " host_send_us "
        << static_cast<double>(h.sendUs) / tics << " host_tick_us " << static_cast<double>(h.tickUs) / tics
        << " host_tics_per_s " << static_cast<double>(h.tics) / seconds << " seconds " << seconds;
    // Which messages carry the bytes: what the host sends each client, and
    // what a client sends the host, by packet type (4 command block, 5 delta
    // acknowledgement, 6 delta frame, 7 player states, 9 command
    // acknowledgement), per client and second.
    for (int t = 0; t < PACKET_TYPES; t++) {
        double fromClients = 0.0;
        for (size_t i = 1; i < all.size(); i++) fromClients += static_cast<double>(Difference(first[i], last[i]).sentByType[t]);
        const double toClient = static_cast<double>(h.sentByType[t]) / static_cast<double>(players - 1) / seconds;
        const double fromClient = fromClients / static_cast<double>(players - 1) / seconds;
        if (toClient > 0.0) out << " to_client_type" << t << "_Bps " << toClient;
        if (fromClient > 0.0) out << " from_client_type" << t << "_Bps " << fromClient;
    }
    return out.str();
}

void BM_MatchBandwidth(benchmark::State& state) {
    if (!std::getenv("QEL_MATCH_BENCH")) return state.SkipWithError("set QEL_MATCH_BENCH=1 to run the match");
    const std::string missing = MissingToTypeIntoTheGame();
    if (!missing.empty()) return state.SkipWithError(("needs " + missing).c_str());
    const int players = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string answer = netnamespace::Run([players] { return PlayAndMeasure(players); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (netnamespace::Skipped(answer) || answer.rfind("error", 0) == 0) {
            std::fprintf(stderr, "%d players: %s\n", players, answer.c_str());
            return state.SkipWithError(answer.substr(0, answer.find('\n')).c_str());
        }
        std::istringstream words(answer);
        std::string key;
        double value = 0.0;
        while (words >> key >> value) state.counters[key] = value;
    }
}
BENCHMARK(BM_MatchBandwidth)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
