// Directory helpers and listings on real folders.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "support/tempDir.h"
#include "system/dirIterator.h"
#include "system/dirStream.h"
#include "system/fileSystem.h"

namespace dirListTest {

// Reads from the stream's current position to its end. Names are copied at once, so no entry
// pointer is kept across the next Sys_ReadDir.
std::vector<std::string> ReadAll(qelDirStream* stream) {
    std::vector<std::string> names;
    while (qelDirEntry* entry = Sys_ReadDir(stream)) {
        EXPECT_EQ(entry->nameLength, std::strlen(entry->name));
        names.push_back(entry->name);
    }
    return names;
}

TEST(DirList, DirectoryExistsWithOrWithoutOneTrailingSeparator) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "saves");
    dir.Write("file.txt", "x");
    const std::string saves = dir.File("saves");
    // One trailing slash or backslash is tolerated and "/" alone is still the root, while a file,
    // a missing path and an empty one all answer false.
    const std::pair<std::string, bool> cases[] = {
        {saves, true},          {saves + "/", true},          {saves + "\\", true},
        {dir.File("file.txt"), false}, {dir.File("absent"), false},
        {"", false},            {"/", true},
    };
    for (const auto& [path, exists] : cases) EXPECT_EQ(Sys_DirectoryExists(path.c_str()), exists) << path;
    // Kept out of the table because a std::string cannot be built from null.
    EXPECT_FALSE(Sys_DirectoryExists(nullptr));
}

TEST(DirList, MakeDirectoryAndStat) {
    TempDir dir;
    const std::string made = dir.File("made");
    EXPECT_EQ(Sys_MakeDirectory(made.c_str()), 0);
    // An existing folder is an error, not a success, and so is a missing parent: only the last
    // part of a path is created.
    EXPECT_EQ(Sys_MakeDirectory(made.c_str()), -1);
    EXPECT_EQ(Sys_MakeDirectory(dir.File("absent/deeper").c_str()), -1);
    struct stat info;
    ASSERT_EQ(Sys_Stat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(DirList, OpenReportsWhyThroughErrno) {
    TempDir dir;
    dir.Write("file.txt", "x");
    struct Case {
        const char* path;
        int error;
    };
    const std::string file = dir.File("file.txt");
    const std::string missing = dir.File("missing");
    // Null and empty paths are told apart: null gives EFAULT and an empty path ENOTDIR, where
    // POSIX opendir would report ENOENT.
    const Case cases[] = {{nullptr, EFAULT}, {"", ENOTDIR}, {file.c_str(), ENOTDIR}, {missing.c_str(), ENOENT}};
    for (const Case& c : cases) {
        // A value that no case expects, so a match proves that Sys_OpenDir set errno itself.
        errno = 12345;
        EXPECT_EQ(Sys_OpenDir(c.path), nullptr) << (c.path ? c.path : "null");
        EXPECT_EQ(errno, c.error) << (c.path ? c.path : "null");
    }
    EXPECT_EQ(Sys_ReadDir(nullptr), nullptr);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(Sys_CloseDir(nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(Sys_TellDir(nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
}

// The end of a listing is a null entry with errno 0, which is how a caller tells it from a
// failure. After that Sys_TellDir gives -1 and further reads keep returning null.
TEST(DirList, EmptyFolderListsTheDotsThenEndsForGood) {
    TempDir dir;
    qelDirStream* stream = Sys_OpenDir(dir.Path().c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(Sys_TellDir(stream), -1);
    EXPECT_EQ(Sys_ReadDir(stream), nullptr);
    EXPECT_EQ(Sys_ReadDir(stream), nullptr);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(Sys_CloseDir(stream), 0);
}

TEST(DirList, EntriesComeInNameOrderAndTellCountsThem) {
    TempDir dir;
    // Written out of order and with mixed case. The expected listing puts "Mod_B.qpf" before
    // "mod_a.qpf", so names are compared by byte value, upper case first, and not with case
    // ignored.
    for (const char* name : {"mod_c.qpf", "Mod_B.qpf", "mod_a.qpf", "zz"}) dir.Write(name, "x");
    qelDirStream* stream = Sys_OpenDir(dir.Path().c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Sys_TellDir(stream), 0);
    EXPECT_EQ(ReadAll(stream), (std::vector<std::string>{".", "..", "Mod_B.qpf", "mod_a.qpf", "mod_c.qpf", "zz"}));

    Sys_RewindDir(stream);
    // Passes ".", ".." and "Mod_B.qpf", so the position is 3; seeking to 2 makes "Mod_B.qpf" the
    // next entry again.
    for (int i = 0; i < 3; i++) ASSERT_NE(Sys_ReadDir(stream), nullptr);
    EXPECT_EQ(Sys_TellDir(stream), 3);
    Sys_SeekDir(stream, 2);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(Sys_TellDir(stream), 2);
    qelDirEntry* third = Sys_ReadDir(stream);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->name, "Mod_B.qpf");

    // -2 is refused with EINVAL and the position stays at 3. By contrast -1, the value Sys_TellDir
    // gives at the end, is accepted further down and puts the stream at its end.
    Sys_SeekDir(stream, -2);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(Sys_TellDir(stream), 3);
    Sys_SeekDir(stream, 100);  // past the end: the listing has ended
    EXPECT_EQ(Sys_TellDir(stream), -1);
    // A stream that has ended can be used again by seeking back.
    Sys_SeekDir(stream, 0);
    EXPECT_EQ(Sys_TellDir(stream), 0);
    Sys_SeekDir(stream, -1);
    EXPECT_EQ(Sys_ReadDir(stream), nullptr);
    EXPECT_EQ(Sys_CloseDir(stream), 0);
}

TEST(DirList, IteratorWrapsTheStream) {
    TempDir dir;
    dir.Write("b.txt", "b");
    dir.Write("a.txt", "a");
    qelDirIterator it;
    // A failed Open leaves the iterator usable: the name is empty and the next Open succeeds.
    EXPECT_FALSE(it.Open(dir.File("missing").c_str()));
    EXPECT_TRUE(it.FileName().IsEmpty());
    ASSERT_TRUE(it.Open(dir.Path().c_str()));
    std::vector<std::string> names;
    while (it.Next()) names.push_back(it.FileName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "b.txt"}));
    // When Next returns false the last name is cleared, so FileName is only meaningful after a
    // true result.
    EXPECT_TRUE(it.FileName().IsEmpty());

    // After the rewind three steps pass ".", ".." and "a.txt". Tell gives 3, and seeking to that
    // same value changes nothing, so "b.txt" follows.
    EXPECT_TRUE(it.Rewind());
    ASSERT_TRUE(it.Next());
    ASSERT_TRUE(it.Next());
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.Tell(), 3);
    EXPECT_TRUE(it.Seek(3));
    ASSERT_TRUE(it.Next());
    EXPECT_STREQ(it.FileName().c_str(), "b.txt");
    EXPECT_FALSE(it.Seek(-5));
    it.Close();
    EXPECT_FALSE(it.IsOpen());
    // Next on a closed iterator simply answers false.
    EXPECT_FALSE(it.Next());
}

TEST(DirList, DeleteFolderFilesLeavesFoldersInPlace) {
    TempDir dir;
    const std::filesystem::path saves = dir.Path() / "saves";
    dir.Write("saves/slot1.sav", "1");
    dir.Write("saves/slot2.sav", "2");
    dir.Write("saves/old/slot0.sav", "0");
    std::filesystem::create_directory(saves / "empty");
    // Two trailing separators are accepted here. Only files directly in the folder are deleted:
    // "old" keeps its content, and "empty" and the folder itself remain.
    Sys_DeleteFolderFiles((saves.string() + "//").c_str());
    EXPECT_FALSE(std::filesystem::exists(saves / "slot1.sav"));
    EXPECT_FALSE(std::filesystem::exists(saves / "slot2.sav"));
    EXPECT_TRUE(std::filesystem::exists(saves / "old" / "slot0.sav"));
    EXPECT_TRUE(std::filesystem::is_directory(saves / "empty"));
    EXPECT_TRUE(std::filesystem::is_directory(saves));
    Sys_DeleteFolderFiles(dir.File("absent").c_str());  // nothing to do, nothing breaks
}

TEST(DirList, MapRotationsListTheFolderUnderTheBasePath) {
    TempDir dir;
    // Copied into a std::string so that the old value outlives the Set below and can be put back
    // at the end, as the setting is shared with the rest of the program.
    const std::string savedBase = qf_basepath.GetValue();
    qf_basepath.Set(dir.Path().c_str());
    // Put in so that the length of 0 proves that the list is cleared even when there is no
    // "mprotation" folder to read.
    g_lobbyMapRotations.Push("stale");
    Lobby_ListMapRotations();
    EXPECT_EQ(g_lobbyMapRotations.Length(), 0u);

    dir.Write("mprotation/ctf.txt", "x");
    dir.Write("mprotation/dm.txt", "y");
    // Lists file names without their folder and without the dot entries that the directory stream
    // reports.
    Lobby_ListMapRotations();
    ASSERT_EQ(g_lobbyMapRotations.Length(), 2u);
    EXPECT_STREQ(g_lobbyMapRotations[0].c_str(), "ctf.txt");
    EXPECT_STREQ(g_lobbyMapRotations[1].c_str(), "dm.txt");
    g_lobbyMapRotations.Empty();
    qf_basepath.Set(savedBase.c_str());
}

}  // namespace dirListTest
