#pragma once
// A full filesystem for a test, as a user's full disk: the case runs again
// in a mount namespace of its own (`unshare -rm`), where a tmpfs is mounted
// over a folder, the old files written and the rest filled. Where the
// kernel refuses the namespace or the mount (a container, a chroot), the
// same case runs again with no namespace and the fill is a file-size limit
// of nothing (RLIMIT_FSIZE, SIGXFSZ ignored): every later write to a file,
// at write() or at the flush or the close, fails as on a full disk, with
// the system's reason "File too large" instead of "No space left on device".
//
//   TEST_F(Saves, OnAFullDisk) {
//       RUN_ON_A_FULL_DISK();
//       MOUNT_FULL_FOLDER(full, folder, 4 << 20);
//       ... the old file written ...
//       full.Fill();
//       ... the write that must fail, with full.Reason() in its message ...
//   }

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace fulldisk {

// The test program's own path, to run some of its cases again.
std::string ThisProgram();

// Whether this process is the case's run again, full disk ready.
bool Inside();

// The case runs again in a namespace with a tmpfs, or with a file-size
// limit where the namespace is refused.
enum class way_t { tmpfs, fileSizeLimit };

struct rerun_t {
    bool passed = false;
    bool skipped = false;
    way_t way = way_t::tmpfs;
    // Why the namespace could not be used, when the limit stood in for it.
    std::string refusal;
    std::string output;
};

// From the test's own process: runs the current case again inside.
rerun_t RunCaseInside();

// Whether a command run through `unshare` failed for want of the
// namespace: unshare's own complaint (a container's "unshare failed:
// Operation not permitted"), or the shell's when there is no unshare.
bool NamespaceRefused(int status, const std::string& output);

// What a case's output says of a run under the limit, with unshare's words.
std::string LimitNote(const std::string& refusal);

// Inside: a tmpfs of `bytes` over the folder (made when missing),
// unmounted when this goes; under the limit, the folder alone.
class fullFolder_t {
public:
    fullFolder_t(const std::filesystem::path& folder, int bytes);
    ~fullFolder_t();
    fullFolder_t(const fullFolder_t&) = delete;
    fullFolder_t& operator=(const fullFolder_t&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Refusal() const { return m_refusal; }
    // Writes "filler" until the system takes no more; under the limit, an
    // empty "filler" and the limit set until this goes.
    void Fill();
    // The system's reason a write fails once filled.
    std::string Reason() const;

private:
    std::filesystem::path m_folder;
    bool m_ready = false;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_savedLimit{};
    void (*m_savedSignal)(int) = nullptr;
    std::string m_refusal;
};

}  // namespace fulldisk

// Outside, the case runs again inside and reports its result; inside it
// goes on.
#define RUN_ON_A_FULL_DISK()                                                  \
    if (!fulldisk::Inside()) {                                                \
        const fulldisk::rerun_t rerun = fulldisk::RunCaseInside();            \
        if (rerun.way == fulldisk::way_t::fileSizeLimit) {                    \
            std::printf("%s\n", fulldisk::LimitNote(rerun.refusal).c_str());          \
        }                                                                     \
        if (rerun.skipped) GTEST_SKIP() << rerun.output;                      \
        EXPECT_TRUE(rerun.passed) << rerun.output;                            \
        return;                                                               \
    }

// Inside: the full folder, or the case failed with why it could not be made.
#define MOUNT_FULL_FOLDER(name, folder, bytes)                                \
    fulldisk::fullFolder_t name(folder, bytes);                               \
    if (!name.Ready()) FAIL() << "no full folder: " << name.Refusal()
