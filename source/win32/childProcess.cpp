#include "win32/childProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "framework/array.h"
#include "framework/kstring.h"
#include "system/system.h"

extern char** environ;

namespace {

constexpr int CHUNK_SIZE = 4096;
constexpr qelColor4b COLOR_CHILD_OUTPUT = {192, 192, 192, 255};
constexpr qelColor4b COLOR_CHILD_ERROR = {255, 0, 0, 255};

void CloseHandle(int& handle) {
    if (handle >= 0) close(handle);
    handle = -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks separate arguments; double quotes group blanks into one and are
// themselves dropped.
void SplitCommandLine(const char* commandLine, qelArray<qelStr>& args) {
    qelStr current;
    bool inArgument = false;
    bool quoted = false;
    for (const char* c = commandLine; *c; c++) {
        if (*c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (IsBlank(*c) && !quoted) {
            if (inArgument) args.Push(current);
            current = "";
            inArgument = false;
        } else {
            current += *c;
            inArgument = true;
        }
    }
    if (inArgument) args.Push(current);
}

}  // namespace

qelChildProcess::qelChildProcess() {
    // Every end is closed on exec: the child gets its copies only as its
    // standard handles, so no stray copy keeps a pipe open.
    int output[2];
    int input[2];
    if (pipe2(output, O_CLOEXEC) != 0) return;
    m_outputRead = output[0];
    m_outputWrite = output[1];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    m_inputRead = input[0];
    m_inputWrite = input[1];
    m_bValid = true;
}

qelChildProcess::~qelChildProcess() { Close(); }

void qelChildProcess::Close() {
    CloseHandle(m_outputRead);
    CloseHandle(m_outputWrite);
    CloseHandle(m_inputRead);
    CloseHandle(m_inputWrite);
    m_bValid = false;
}

int32 qelChildProcess::Run(const char* commandLine) {
    if (!m_bValid || !commandLine || m_outputWrite < 0) return 0;
    qelArray<qelStr> args;
    SplitCommandLine(commandLine, args);
    if (args.Length() == 0) return 0;
    qelArray<char*> argv;
    for (uint32 i = 0; i < args.Length(); i++) argv.Push(const_cast<char*>(args[i].c_str()));
    argv.Push(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, m_inputRead, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, m_outputWrite, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, m_outputWrite, STDERR_FILENO);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, &argv[0], environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return 0;

    // Reading ends when the child ends, and a child reading its input sees
    // the end of it instead of waiting for a writer that never writes.
    CloseHandle(m_outputWrite);
    CloseHandle(m_inputWrite);

    // The error pass reads the same pipe after the first has drained it.
    Echo(STDOUT_FILENO, COLOR_CHILD_OUTPUT);
    Echo(STDERR_FILENO, COLOR_CHILD_ERROR);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 1;
}

void qelChildProcess::Echo(int ownHandle, const qelColor4b& color) {
    FILE* own = ownHandle == STDOUT_FILENO ? stdout : stderr;
    qelStr text;
    char chunk[CHUNK_SIZE];
    for (;;) {
        ssize_t count = read(m_outputRead, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; i++) {
            if (chunk[i] == '\r') chunk[i] = ' ';
        }
        text.Append(chunk, static_cast<int32>(count));
        std::fwrite(chunk, 1, static_cast<size_t>(count), own);
    }
    std::fflush(own);

    qelArray<qelStr> lines;
    text.Split('\n', lines);
    for (uint32 i = 0; i < lines.Length(); i++) g_pSystem->CPrintf(color, "%s\n", lines[i].c_str());
}
