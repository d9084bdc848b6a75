#pragma once
// An X server of its own for each game a test starts: Xvfb on a free display
// number that it reports through a pipe. No other program's window can cover
// the game's there nor take its keyboard focus, so a picture of the window
// shows what the game drew and keys sent to it arrive. The server ends with
// the object, and with the test program should that end first.

#include <sys/types.h>

#include <string>

class PrivateDisplay {
public:
    // Whether the X server is installed.
    static bool CanStart();

    // Starts the server, writing its messages to logFile.
    explicit PrivateDisplay(const std::string& logFile);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool Started() const { return !m_name.empty(); }
    // ":n", the DISPLAY that reaches this server.
    const std::string& Name() const { return m_name; }
    // "DISPLAY=:n " to put before a shell command that must reach it.
    std::string ShellPrefix() const { return "DISPLAY=" + m_name + " "; }

private:
    void Start(const std::string& server, const std::string& logFile);
    void Stop();

    pid_t m_pid = 0;
    std::string m_name;
};
