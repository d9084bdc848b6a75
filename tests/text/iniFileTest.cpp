// Ini files under the base path: sections, keys, values, comments and the
// syntax errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/iniFile.h"
#include "text/textTestUtil.h"

namespace iniFileTest {

// Loads small ini texts from loose files and checks what can be looked up afterwards, or how
// loading ends when the text is wrong. Lookups go in two steps, section first and key second, and
// Value folds a failure of either into "<missing>". Malformed texts end the process, so those
// cases run in child processes.
std::string Value(const qelIniFile& ini, const char* section, const char* key) {
    const qelDict* dict = ini.FindSection(section);
    qelStr value;
    if (!dict || !dict->GetString(key, value)) return "<missing>";
    return value.c_str();
}

TEST(IniFile, SectionsKeysAndValues) {
    LooseFiles files;
    files.Write("settings/game.ini",
                "; the game's settings\r\n"
                "[video]\r\n"
                "width = 1280\r\n"
                "title =   A game of  words\r\n"
                "quoted = \"in quotes\" tail\r\n"
                "path = C:\\games\\x@1\r\n"
                "\n"
                "[audio]\n"
                "volume=0.5\n"
                "volume = 0.75\n"
                "empty =\n"
                "   ; indented comment = ignored\n");
    qelIniFile ini;
    EXPECT_FALSE(ini.IsLoaded());
    ASSERT_TRUE(ini.Load("settings/game.ini"));
    EXPECT_TRUE(ini.IsLoaded());
    EXPECT_EQ(Value(ini, "video", "width"), "1280");
    // Blanks before the value are dropped, but the double blank inside it survives, so a value is
    // not rebuilt from its words with single blanks.
    EXPECT_EQ(Value(ini, "video", "title"), "A game of  words");
    // The quotes vanish while the text around and inside them is joined: "in quotes" and " tail"
    // become one value.
    EXPECT_EQ(Value(ini, "video", "quoted"), "in quotes tail");
    // A backslash starts no escape here, and "@", which the lexer refuses as an unknown symbol by
    // default, is an ordinary character of a value.
    EXPECT_EQ(Value(ini, "video", "path"), "C:\\games\\x@1");
    // A repeated key is stored twice and the later one is found.
    EXPECT_EQ(Value(ini, "audio", "volume"), "0.75");
    // Two volume entries and the key without a value. The indented comment contains "=" and still
    // adds nothing.
    EXPECT_EQ(ini.FindSection("audio")->Count(), 3u);
    EXPECT_EQ(Value(ini, "audio", "empty"), "");
    EXPECT_EQ(ini.FindSection("missing"), nullptr);
    // Loading has to give back the lexer and the file name it took from the shared parser;
    // leftovers would use up the limited number of nested lexers.
    EXPECT_EQ(g_parser.LexerCount(), 0);
    EXPECT_EQ(g_parser.FileNameCount(), 0);

    ini.Clear();
    EXPECT_FALSE(ini.IsLoaded());
    EXPECT_EQ(ini.FindSection("video"), nullptr);
}

TEST(IniFile, MissingFileIsNotLoaded) {
    LooseFiles files;
    qelIniFile ini("none.ini");
    EXPECT_FALSE(ini.IsLoaded());
    // A folder under the requested name counts as a missing file.
    std::filesystem::create_directory(files.Dir().File("folder.ini"));
    EXPECT_FALSE(ini.Load("folder.ini"));
    EXPECT_FALSE(ini.IsLoaded());
}

TEST(IniFileDeathTest, KeyBeforeTheFirstSectionFailsTheAssertion) {
    LooseFiles files;
    files.Write("early.ini", "orphan = 1\n[s]\nkey = 2\n");
    // EXPECT_DEATH accepts any abnormal end, unlike the exit code 1 of syntax errors. The test
    // depends on assertions being compiled in.
    EXPECT_DEATH(qelIniFile("early.ini"), "pCurrentSection");
}

TEST(IniFileDeathTest, SyntaxErrorsAreFatal) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[5]\n", "bad\\.ini : Invalid token: 5"},
        {"[s\nkey = 1\n", "bad\\.ini : Expected \\], but found: key \\(18 : 16\\).\\(line = 2, pos = 4\\)"},
        {"[s]\nkey value\n", "bad\\.ini : Invalid token: value"},
    };
    for (const Case& c : cases) {
        // Each case gets its own child process, so the fatal exit of one does not keep the next
        // from running.
        EXPECT_EXIT(
            {
                LooseFiles files;
                files.Write("bad.ini", c.text);
                qelIniFile ini("bad.ini");
            },
            testing::ExitedWithCode(1), c.message)
            << c.text;
    }
}

}  // namespace iniFileTest
