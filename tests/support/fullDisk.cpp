/*
 * Runs the current gtest case again as a child process and gives it a folder whose writes can be
 * made to fail. The parent starts the child with INSIDE set to "tmpfs" under unshare, or to
 * "limit" when that is refused; finding the variable set, the child goes on with the case body,
 * and fullFolder_t reads its value to decide on a mount. Old files must be written before Fill,
 * since writes fail from then until the folder object goes.
 */
#include "support/fullDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/neededTools.h"

namespace fulldisk {

namespace {

// Set in the case's run again: "tmpfs" in the namespace, "limit" without.
constexpr const char* INSIDE = "QEL_FULL_DISK_INSIDE";


// Through a pipe, not a file: under the limit the run could write no file.
std::string OutputOf(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        // A wait status of -1 does not count as exited, so Judged reports neither passed nor
        // skipped.
        status = -1;
        return std::string("popen: ") + std::strerror(errno);
    }
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, n);
    status = pclose(pipe);
    return output;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

rerun_t Judged(int status, const std::string& output) {
    rerun_t rerun;
    rerun.output = output;
    // Exit code 0 alone proves little: gtest also returns it for a skipped case or a filter
    // matching nothing, hence the summary text.
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    rerun.skipped = clean && output.find("[  SKIPPED ] 1 test") != std::string::npos;
    rerun.passed = clean && output.find("[  PASSED  ] 1 test") != std::string::npos;
    return rerun;
}

}  // namespace

std::string ThisProgram() {
    std::vector<char> path(4096, '\0');
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
}

bool NamespaceRefused(int status, const std::string& output) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0) return false;
    // The shell exits with 127 for a missing command; the prefix must open the output, so an
    // ordinary test failure is not taken for a refusal.
    return WEXITSTATUS(status) == 127 || output.rfind("unshare: ", 0) == 0;
}

bool Inside() { return std::getenv(INSIDE) != nullptr; }

rerun_t RunCaseInside() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    // The run's results folder is the outer case's: the inner one adds no line.
    const std::string run = ThisProgram() + " '--gtest_filter=" + filter + "'";
    const std::string env = "env -u QEL_TEST_RESULTS_DIR " + std::string(INSIDE);
    int status = 0;
    const std::string output = OutputOf(env + "=tmpfs unshare -rm " + run, status);
    if (!NamespaceRefused(status, output)) return Judged(status, output);
    const std::string refusal = FirstLine(output);
    rerun_t rerun = Judged(status, OutputOf(env + "=limit " + run, status));
    rerun.way = way_t::fileSizeLimit;
    rerun.refusal = refusal;
    return rerun;
}

std::string LimitNote(const std::string& refusal) {
    return std::string("full disk as a file-size limit: ") + neededtools::NO_USER_NAMESPACES + " (" + refusal + ")";
}

fullFolder_t::fullFolder_t(const std::filesystem::path& folder, int bytes) : m_folder(folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        m_refusal = folder.string() + ": " + error.message();
        return;
    }
    m_ready = true;
    const char* way = std::getenv(INSIDE);
    if (!way || std::strcmp(way, "tmpfs") != 0) return;
    // A namespace that refuses the mount leaves the limit.
    const std::string options = "size=" + std::to_string(bytes);
    m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

fullFolder_t::~fullFolder_t() {
    // Detaching works even while a file in the folder is still open.
    if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
    if (m_limited) {
        // The limit is lifted before the signal's old handling returns, so no write between can
        // end the process.
        setrlimit(RLIMIT_FSIZE, &m_savedLimit);
        std::signal(SIGXFSZ, m_savedSignal);
    }
}

void fullFolder_t::Fill() {
    const int fd = open((m_folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (m_mounted) {
        const std::vector<char> zeros(65536, '\0');
        // A short write still counts as progress; only an error or zero ends the loop.
        while (write(fd, zeros.data(), zeros.size()) > 0) {
        }
    }
    close(fd);
    // A second Fill must not save the zero limit as the one to restore.
    if (m_mounted || m_limited || getrlimit(RLIMIT_FSIZE, &m_savedLimit) != 0) return;
    // The write that passes the limit fails with EFBIG instead of ending the process.
    m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit nothing = m_savedLimit;
    // Only the soft limit drops; the untouched hard limit lets the destructor raise it again
    // without privileges.
    nothing.rlim_cur = 0;
    m_limited = setrlimit(RLIMIT_FSIZE, &nothing) == 0;
}

std::string fullFolder_t::Reason() const { return std::strerror(m_limited ? EFBIG : ENOSPC); }

}  // namespace fulldisk
