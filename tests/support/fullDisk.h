#pragma once
// A full filesystem for a test, as a user's full disk: the case runs again
// in a mount namespace of its own (`unshare -rm`), where a tmpfs is mounted
// over a folder, the old files written and the rest filled. Where the
// kernel refuses the namespace or the mount, the case is skipped with its
// reason.
//
//   TEST_F(Saves, OnAFullDisk) {
//       RUN_ON_A_FULL_DISK();
//       fulldisk::fullFolder_t full(folder, 4 << 20);
//       ASSERT_TRUE(full.Mounted()) ...
//       ... the old file written ...
//       full.Fill();
//       ... the write that must fail ...
//   }

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fulldisk {

// Whether this process is the case's run inside its namespace.
bool Inside();

struct rerun_t {
    bool passed = false;
    bool skipped = false;
    std::string output;
};

// From the test's own process: runs the current case again inside.
rerun_t RunCaseInside();

// Inside: a tmpfs of `bytes` over the folder (made when missing),
// unmounted when this goes.
class fullFolder_t {
public:
    fullFolder_t(const std::filesystem::path& folder, int bytes);
    ~fullFolder_t();
    fullFolder_t(const fullFolder_t&) = delete;
    fullFolder_t& operator=(const fullFolder_t&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Refusal() const { return m_refusal; }
    // Writes "filler" until the system takes no more.
    void Fill() const;

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_refusal;
};

}  // namespace fulldisk

// Outside the namespace the case runs again inside and reports its result;
// inside it goes on.
#define RUN_ON_A_FULL_DISK()                                                  \
    if (!fulldisk::Inside()) {                                                \
        const fulldisk::rerun_t rerun = fulldisk::RunCaseInside();            \
        if (rerun.skipped) GTEST_SKIP() << rerun.output;                      \
        EXPECT_TRUE(rerun.passed) << rerun.output;                            \
        return;                                                               \
    }

// Inside: the tmpfs over the folder, or the case skipped with the reason.
#define MOUNT_FULL_FOLDER(name, folder, bytes)                                \
    fulldisk::fullFolder_t name(folder, bytes);                               \
    if (!name.Mounted()) GTEST_SKIP() << "no tmpfs here: " << name.Refusal()
