#include "support/fullDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/tempDir.h"

namespace fulldisk {

namespace {

constexpr const char* INSIDE = "QEL_FULL_DISK_INSIDE";

std::string ThisProgram() {
    std::vector<char> path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
}

}  // namespace

bool Inside() { return std::getenv(INSIDE) != nullptr; }

rerun_t RunCaseInside() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    TempDir dir;
    // The run's results folder is the outer case's: the inner one adds no line.
    const std::string command = std::string("env -u QEL_TEST_RESULTS_DIR ") + INSIDE + "=1 unshare -rm " +
                                ThisProgram() + " '--gtest_filter=" + filter + "' >" + dir.File("output.txt") +
                                " 2>&1";
    const int status = std::system(command.c_str());
    rerun_t rerun;
    rerun.output = dir.Read("output.txt");
    const bool exited = WIFEXITED(status);
    const bool refused = rerun.output.rfind("unshare: ", 0) == 0;
    rerun.skipped = refused || (exited && WEXITSTATUS(status) == 0 &&
                                rerun.output.find("[  SKIPPED ] 1 test") != std::string::npos);
    rerun.passed = exited && WEXITSTATUS(status) == 0 && rerun.output.find("[  PASSED  ] 1 test") != std::string::npos;
    return rerun;
}

fullFolder_t::fullFolder_t(const std::filesystem::path& folder, int bytes) : m_folder(folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string options = "size=" + std::to_string(bytes);
    m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!m_mounted) m_refusal = std::string("mount: ") + std::strerror(errno);
}

fullFolder_t::~fullFolder_t() {
    if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
}

void fullFolder_t::Fill() const {
    const int fd = open((m_folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::vector<char> zeros(65536, '\0');
    while (write(fd, zeros.data(), zeros.size()) > 0) {
    }
    close(fd);
}

}  // namespace fulldisk
