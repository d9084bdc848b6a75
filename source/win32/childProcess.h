#pragma once
// Runs a child process with its standard output and error on one pipe and its
// standard input on another, and echoes what it printed to the console.

#include "core/types.h"

class qelChildProcess {
public:
    // Makes the two pipes; IsValid says whether all four ends exist.
    qelChildProcess();
    ~qelChildProcess();
    qelChildProcess(const qelChildProcess&) = delete;
    qelChildProcess& operator=(const qelChildProcess&) = delete;

    // The command line is split at blanks, double quotes grouping; no shell
    // sees it. Returns 0 when the program cannot be started, 1 after its
    // output was echoed.
    int32 Run(const char* commandLine);
    void Close();
    bool IsValid() const { return m_bValid; }

private:
    void Echo(int ownHandle, const qelColor4b& color);

    int m_outputRead = -1;
    int m_outputWrite = -1;
    int m_inputRead = -1;
    int m_inputWrite = -1;
    bool m_bValid = false;
};
