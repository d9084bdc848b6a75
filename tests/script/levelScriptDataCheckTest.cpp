// The build's data check builds every map's level script as the play loop
// builds it: the game's own package passes, and the same package with a
// level script that does not build, or without the file its map names,
// fails naming the script.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "support/tempDir.h"
#include "zipWriter.h"

namespace {

constexpr const char* DEMO_SCRIPT = "scripts/levels/demo.txt";

// The built package's entries, the named one replaced (or left out when the
// replacement is null), written as a package of the test's own.
std::string RepackedGame(const TempDir& dir, const std::string& name, const char* replacement) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, "", 0);
    ZipWriter zip;
    for (const qelStr& file : files) {
        if (name == file.c_str()) {
            if (replacement) zip.Add(name, replacement, ZipEntrySpec::DEFLATED);
            continue;
        }
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(file.c_str(), &data, g_tagFile);
        EXPECT_GE(size, 0) << file.c_str();
        zip.Add(file.c_str(), std::string(static_cast<const char*>(data), size < 0 ? 0 : size),
                ZipEntrySpec::DEFLATED);
        if (data) QEL_FREE(data);
    }
    g_pPakFile->Shutdown();
    return zip.WriteTo(dir.File("game.qpf"));
}

// The checker's exit status; its output in "check.txt".
int RunDataCheck(const TempDir& dir, const std::string& package) {
    const std::string command = std::string("QEL_MESSAGEBOX_ANSWER=none ") + QEL_DATACHECK_TOOL + " " + package +
                                " > " + dir.File("check.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LevelScriptDataCheck, TheGamesPackagePasses) {
    TempDir dir;
    EXPECT_EQ(RunDataCheck(dir, QEL_GAME_PACKAGE), 0) << dir.Read("check.txt");
}

TEST(LevelScriptDataCheck, ALevelScriptThatDoesNotBuildOrIsMissingFailsTheCheck) {
    TempDir dir;
    const std::string broken = RepackedGame(dir, DEMO_SCRIPT, "$script 1\n{\n    noSuchFunction();\n}\n");
    EXPECT_EQ(RunDataCheck(dir, broken), 1);
    EXPECT_NE(dir.Read("check.txt").find("scripts/levels/demo.txt: the level script does not build"),
              std::string::npos)
        << dir.Read("check.txt");

    const std::string missing = RepackedGame(dir, DEMO_SCRIPT, nullptr);
    EXPECT_EQ(RunDataCheck(dir, missing), 1);
    EXPECT_NE(dir.Read("check.txt").find("scripts/levels/demo.txt: the level script of levels/demo.map is missing"),
              std::string::npos)
        << dir.Read("check.txt");
}

}  // namespace

// The weapons the game's start walks must run from 0 without gaps and name
// ammo types and player-weapon actors that exist.
TEST(WeaponDataCheck, WeaponsOutOfOrderOrNamingWhatDoesNotExistFailTheCheck) {
    struct row_t {
        const char* weapons;
        const char* message;
    };
    const row_t rows[] = {
        {"a 0 { actor 3000 }\nb 2 { actor 3001 }\n", "weapon 1 is missing"},
        {"a 0 { actor 3000 ammo \"ammo_missiles\" }\n", "weapon 0 names the undefined ammo \"ammo_missiles\""},
        {"a 0 { actor 3000 altAmmo \"ammo_gel\" }\n", "weapon 0 names the undefined altAmmo \"ammo_gel\""},
        {"a 0 { actor 20000 }\n", "weapon 0: actor type 20000 is no qelPlayerWeapon"},
    };
    for (const row_t& row : rows) {
        TempDir dir;
        const std::string package = RepackedGame(dir, "defs/weaponInfo.txt", row.weapons);
        EXPECT_EQ(RunDataCheck(dir, package), 1) << row.weapons << dir.Read("check.txt");
        EXPECT_NE(dir.Read("check.txt").find(row.message), std::string::npos) << dir.Read("check.txt");
    }
}
