// Where the broker's socket lives, and the private folder it is kept in when
// no setting names a place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "online/onlineUsers.h"
#include "social/online/onlineSocket.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"

using namespace qelOnline;

namespace socketPathTest {

// Members are built in the order they are declared, so temp exists before tmpdir points TMPDIR at
// it, and the fallback folder lands inside the test's own directory.
class OnlineSocketPath : public testing::Test {
protected:
    TempDir temp;
    ScopedEnv socket{"QEL_ONLINE_SOCKET", ""};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", ""};
    ScopedEnv tmpdir{"TMPDIR", temp.Path().string()};

    // The user's number is part of the name: user 1000 gets "qelonline-1000".
    std::string Folder() const { return temp.File("qelonline-" + std::to_string(getuid())); }

    // The path, or the error when there is none.
    std::string Resolve() {
        std::string path;
        std::string error;
        return BrokerSocketPath(path, error) ? path : "error: " + error;
    }
};

// QEL_ONLINE_SOCKET is used as the whole path and wins over XDG_RUNTIME_DIR, which only names a
// folder to which the file name is added.
TEST_F(OnlineSocketPath, SettingsComeFirst) {
    {
        ScopedEnv named("QEL_ONLINE_SOCKET", temp.File("mine.sock"));
        ScopedEnv xdg("XDG_RUNTIME_DIR", temp.File("run"));
        EXPECT_EQ(Resolve(), temp.File("mine.sock"));
    }
    ScopedEnv xdg("XDG_RUNTIME_DIR", temp.File("run"));
    EXPECT_EQ(Resolve(), temp.File("run") + "/qelonline.sock");
}

TEST_F(OnlineSocketPath, TheFallbackFolderIsMadePrivate) {
    EXPECT_EQ(Resolve(), Folder() + "/broker.sock");
    struct stat info = {};
    // lstat does not follow links, so a link to a folder would fail the next check.
    ASSERT_EQ(lstat(Folder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(Resolve(), Folder() + "/broker.sock");  // found again as it is
}

TEST_F(OnlineSocketPath, AFolderOthersMayEnterIsRefused) {
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask; chmod sets 0755 exactly.
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    EXPECT_EQ(Resolve(), "error: refusing " + Folder() + ": its mode 0755 is wider than 0700");
}

TEST_F(OnlineSocketPath, ALinkInPlaceOfTheFolderIsRefused) {
    const std::string elsewhere = temp.File("elsewhere");
    // The target is itself private and owned by this user, which leaves the link as the only
    // reason to refuse.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(elsewhere, Folder());
    EXPECT_EQ(Resolve(), "error: refusing " + Folder() + ": not a folder");
}

TEST_F(OnlineSocketPath, AFolderOfAnotherUserIsRefused) {
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    // A group of -1 leaves the group unchanged.
    if (chown(Folder().c_str(), getuid() + 1, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "this user cannot give a folder away (not root), so the case cannot be made";
    }
    EXPECT_EQ(Resolve(), "error: refusing " + Folder() + ": owned by another user");
    // A client refuses it too, and says why.
    std::unique_ptr<IService> client = CreateBrokerClient("Ann");
    try {
        client->Init(TEST_CLIENT_ID, TEST_CLIENT_SECRET.c_str(), true);
        ADD_FAILURE() << "the client used another user's folder";
    } catch (const Error& error) {
        EXPECT_EQ(error.GetType(), ERROR_RUNTIME);
        EXPECT_NE(std::string(error.GetMessage()).find("owned by another user"), std::string::npos);
    }
}

TEST_F(OnlineSocketPath, APathTooLongForASocketIsRefused) {
    // 5 + 120 + 5 = 130 bytes, more than the 108 that a Unix socket address holds on Linux.
    ScopedEnv named("QEL_ONLINE_SOCKET", "/tmp/" + std::string(120, 'x') + ".sock");
    EXPECT_NE(Resolve().find("error: the socket path"), std::string::npos);
}

}  // namespace socketPathTest
