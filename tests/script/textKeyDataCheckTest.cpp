// Text references as the data check reads them: a "$key" that the English
// strings lack, quoted in a data file or in a C++ source, fails the check,
// and so does a pickup message that names an English string without its
// "$"; references in comments do not count.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "script/dataCheckRun.h"
#include "support/tempDir.h"

namespace textKeyDataCheckTest {

constexpr const char* PICKUPS = "defs/actors/pickups.txt";

// The game's pickup definitions with the health pack's and the ammo box's
// messages replaced.
std::string PickupsWithMessages(const std::string& health, const std::string& ammo) {
    std::string text = ReadWholeFile(std::string(QEL_DATA_DIR) + "/" + PICKUPS);
    const std::pair<std::string, std::string> replacements[] = {{"\"$pickup_health\"", health},
                                                                {"\"$pickup_ammo\"", ammo}};
    for (const auto& [written, message] : replacements) {
        const size_t at = text.find(written);
        EXPECT_NE(at, std::string::npos) << written;
        if (at != std::string::npos) text.replace(at, written.size(), "\"" + message + "\"");
    }
    return text;
}

int32 Count(const std::string& text, const std::string& part) {
    int32 n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// An unknown key and a string number past the last in the data, and in a
// source one unknown key in code among a known one, commented ones and a
// character literal that opens no string: three messages, each naming its
// file and line.
TEST(TextKeyDataCheck, UnknownKeysInTheDataOrTheSourcesFailTheCheck) {
    TempDir dir;
    const std::string package = RepackedGame(dir, PICKUPS, PickupsWithMessages("$pickup_nowhere", "$str_100000"));
    dir.Write("sources/menu/menus.cpp",
              "// \"$comment_only\" is never shown\n"
              "const char* TITLE = \"$options_title\";\n"
              "/* \"$block_comment\"\n"
              "   \"$still_comment\" */\n"
              "const char QUOTE = '\"';\n"
              "const char* PAGE = \"$menu_nowhere\"; // \"$after_code\"\n"
              "const char* PLAIN = \"$ and more\";\n");
    EXPECT_EQ(RunDataCheck(dir, package, dir.File("sources")), 1) << dir.Read("check.txt");
    const std::string output = dir.Read("check.txt");
    for (const char* expected : {"defs/actors/pickups.txt:12: \"$pickup_nowhere\" has no English string",
                                 "defs/actors/pickups.txt:55: \"$str_100000\" has no English string",
                                 "menus.cpp:6: \"$menu_nowhere\" has no English string"}) {
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    }
    EXPECT_EQ(Count(output, "has no English string"), 3) << output;
}

TEST(TextKeyDataCheck, APickupMessageWithoutItsDollarFailsTheCheck) {
    TempDir dir;
    const std::string package = RepackedGame(dir, PICKUPS, PickupsWithMessages("pickup_health", "$pickup_ammo"));
    EXPECT_EQ(RunDataCheck(dir, package), 1) << dir.Read("check.txt");
    EXPECT_NE(dir.Read("check.txt").find("pickup message \"pickup_health\" names an English string without its '$'"),
              std::string::npos)
        << dir.Read("check.txt");
}

}  // namespace textKeyDataCheckTest