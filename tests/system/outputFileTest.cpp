// The rule every writer keeps, on real files: what is not a regular file is
// never replaced, the close check says the write's own reason, and fresh
// names and keys come even when the kernel's random source fails.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/binFile.h"
#include "support/refusedSystemCalls.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"
#include "system/outputFile.h"
#include "system/randomWord.h"

namespace outputFileTest {

namespace fs = std::filesystem;

// A Unix socket bound at the path, as a program that listens there leaves it.
bool MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) close(fd);
    return bound;
}

TEST(OutputFile, WhatIsNotARegularFileIsRefusedAndStays) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    ASSERT_TRUE(MakeSocket(dir.File("socket")));
    fs::create_symlink(dir.File("fifo"), dir.File("link to fifo"));
    const struct {
        const char* name;
        bool (*kind)(const fs::path&);
    } cases[] = {
        {"fifo", [](const fs::path& p) { return fs::is_fifo(p); }},
        {"socket", [](const fs::path& p) { return fs::is_socket(p); }},
        {"link to fifo", [](const fs::path& p) { return fs::is_symlink(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool written = false;
        EXPECT_EQ(Sys_ReplaceFile(dir.File(c.name).c_str(), [&written](const char* temporary) {
            written = true;
            return Sys_WriteBytes(temporary, "new", 3);
        }), SYS_NOT_A_REGULAR_FILE);
        EXPECT_FALSE(written) << "refused before anything is written";
        EXPECT_TRUE(c.kind(dir.File(c.name)));
    }
    EXPECT_STREQ(Sys_FailureText(SYS_NOT_A_REGULAR_FILE), "Not a regular file");
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
    // A device as well, where this user may make one (root may).
    if (mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(Sys_OutputRefusal(dir.File("null").c_str()), SYS_NOT_A_REGULAR_FILE);
    }
}

// Between a failed write and the close an unrelated call leaves another
// errno (ENOENT here): the close says the write's own reason, or EIO where
// the system left none, never the unrelated one.
TEST(OutputFile, TheCloseNeverSaysALaterCallsReason) {
    TempDir dir;
    // A write larger than the stream's buffer goes to the system at once
    // and is lost with its reason; the flush at the close then succeeds,
    // and the reason is read from the file: at the size limit.
    const std::vector<char> block(1 << 16, 'x');
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    FILE* limited = std::fopen(dir.File("limited").c_str(), "w");
    ASSERT_NE(limited, nullptr);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::fwrite(block.data(), 1, block.size(), limited);
    const bool failed = std::ferror(limited) != 0;
    errno = ENOENT;
    const bool closed = Sys_CloseWrittenFile(limited);
    const int reason = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(closed);
    EXPECT_EQ(reason, EFBIG);

    // The binary writer's write refused before it reached the stream (one
    // adrift after a seek it could not make) leaves no mark there at all.
    qelBinFile binary;
    ASSERT_TRUE(binary.Create(dir.File("adrift").c_str()));
    EXPECT_TRUE(binary.Write32(1));
    binary.Seek(-1);
    EXPECT_FALSE(binary.Write32(2));
    errno = ENOENT;
    EXPECT_FALSE(binary.CloseWritten());
    EXPECT_EQ(errno, EIO);

    // The binary writer takes the reason when its write fails.
    ASSERT_TRUE(binary.Create("/dev/full"));
    for (int i = 0; i < 8192 && !binary.HasError(); i++) binary.Write32(uint32(i));
    ASSERT_TRUE(binary.HasError());
    errno = ENOENT;
    EXPECT_FALSE(binary.CloseWritten());
    EXPECT_EQ(errno, ENOSPC);
}

constexpr int NO_FILTER = 2;

// Without the kernel's random source the words still differ from one
// another, and a writer still makes its temporary and places its file.
TEST(OutputFile, WordsAndNamesComeWithoutTheRandomSource) {
    TempDir dir;
    const std::string output = dir.File("out.txt");
    const pid_t child = fork();
    if (child == 0) {
        if (!RefuseSystemCalls({__NR_getrandom}, ENOSYS)) _exit(NO_FILTER);
        uint64 probe = 0;
        if (syscall(SYS_getrandom, &probe, sizeof(probe), 0) != -1) _exit(NO_FILTER);
        const uint64 words[3] = {Sys_RandomWord(), Sys_RandomWord(), Sys_RandomWord()};
        const bool distinct = words[0] != words[1] && words[1] != words[2] && words[0] != words[2];
        const int32 failure = Sys_ReplaceFile(output.c_str(), [](const char* temporary) {
            return Sys_WriteBytes(temporary, "made", 4);
        });
        _exit(distinct && failure == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == NO_FILTER) GTEST_SKIP() << "the kernel takes no system call filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.Read("out.txt"), "made");
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

}  // namespace outputFileTest
