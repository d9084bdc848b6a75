// Localisation: the string files of the languages, references by number and
// by identifier, the chosen language, the code-page conversion and
// "dumplocalizedtext".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/translation/translationLocal.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "text/textTestUtil.h"

namespace translationTest {

// Each case writes small string files into a mounted package, loads them into the fixture's own
// translation object and looks texts up by number or by identifier. The language comes from the
// g_language cvar, which starts at 0 for English and is changed between lookups without loading
// again. The object is separate from the global translation, so the console command case has to
// load the global one as well.
class TranslationTest : public testing::Test {
protected:
    // Mounts the English file (and a French one when given) and loads them.
    void Load(const std::string& english, const std::string& french = "") {
        // An empty French text means that there is no French file at all, not a file without
        // strings.
        MountedPackage::FileList files = {{"localization/loc_english.txt", english}};
        if (!french.empty()) files.push_back({"localization/loc_french.txt", french});
        m_package = std::make_unique<MountedPackage>(files);
        m_translation.Load();
    }

    // Copies the result, so comparisons are by content and do not depend on the returned pointer
    // staying valid.
    std::string T(const char* text) { return m_translation.Translate(text); }

    ScopedCvar m_language{g_language, "0"};
    PrintingErrors m_messages;
    std::unique_ptr<MountedPackage> m_package;
    qelTranslationLocal m_translation;
};

TEST_F(TranslationTest, StringsAreNumberedInFileOrderAndIdentifiersNameThem) {
    // Numbers count strings, not identifiers: "y" is number 1 although it has no name, which makes
    // the string named b number 2. An identifier stands for the first string after it.
    Load("a = \"x\" \"y\" b = \"z\"");
    const qelArray<qelStr>& strings = m_translation.Strings(0);
    ASSERT_EQ(strings.Length(), 3u);
    EXPECT_STREQ(m_translation.GetString(0), "x");
    EXPECT_STREQ(m_translation.GetString(1), "y");
    EXPECT_STREQ(m_translation.GetString(2), "z");
    EXPECT_EQ(T("$a"), "x");
    EXPECT_EQ(T("$b"), "z");
    EXPECT_EQ(T("$str_2"), "z");
}

TEST_F(TranslationTest, ReferencesThatFindNothingComeBackUnchanged) {
    // Commas, semicolons and a bare number between strings are skipped and take no number: "odd"
    // is 0, "first" 1 and "second" 2.
    Load("strange = \"odd\", \"first\"; 12 \"second\"");
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"$str_0", "odd"},
        {"$str_2", "second"},
        {"$str_1x", "first"},  // the number ends at the first non-digit
        {"$str_-1", "$str_-1"},
        {"$str_3", "$str_3"},
        {"$str_99999999999", "$str_99999999999"},  // does not fit an int
        {"$str_4294967296", "$str_4294967296"},    // would wrap to 0
        {"$", "$"},
        {"$strange", "odd"},  // not "$str_": an identifier
        {"$missing", "$missing"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(T(c.text), c.result) << c.text;
    // Null comes back as an empty string, not as null.
    EXPECT_STREQ(m_translation.Translate(nullptr), "");
}

TEST_F(TranslationTest, ARepeatedIdentifierFindsTheLaterString) {
    // Both strings keep their numbers; only the name moves on to the later one.
    Load("a = \"old\" a = \"new\"");
    EXPECT_EQ(T("$a"), "new");
    EXPECT_EQ(T("$str_0"), "old");
}

// A language shows its own strings; what it lacks (its whole file, or one
// string) is shown in English, never as the reference.
TEST_F(TranslationTest, TheLanguageIsReadOnEveryLookupAndFallsBackToEnglish) {
    // The literal is split after \xA7 because a hex escape takes every hex digit that follows, and
    // the "a" of "ais" is one.
    Load("a = \"English\" b = \"Exit\" \"third\"", "a = \"Fran\xC3\xA7" "ais\"");
    EXPECT_EQ(T("$a"), "English");
    g_language.Set("1");
    EXPECT_EQ(T("$a"), "Fran\xC3\xA7" "ais");
    EXPECT_EQ(T("$b"), "Exit") << "French lacks it";
    EXPECT_EQ(T("$str_0"), "Fran\xC3\xA7" "ais");
    EXPECT_EQ(T("$str_2"), "third") << "French lacks it";
    EXPECT_EQ(T("$nowhere"), "$nowhere") << "English lacks it too";
    EXPECT_EQ(m_translation.CurrentLanguage(), 1);
    g_language.Set("2");  // no German file
    EXPECT_EQ(T("$a"), "English");
    EXPECT_EQ(T("$str_1"), "Exit");
    // Numbers outside the known languages show English but are not remembered, so CurrentLanguage
    // still answers 2 from the setting before.
    for (const char* invalid : {"5", "-1"}) {
        g_language.Set(invalid);
        EXPECT_EQ(T("$a"), "English") << invalid;
        EXPECT_EQ(T("$str_0"), "English") << invalid;
    }
    EXPECT_EQ(m_translation.CurrentLanguage(), 2) << "the last valid language seen";
}

TEST_F(TranslationTest, EscapesAreResolved) {
    // A raw literal, so the file really contains the backslashes. The known escapes turn into
    // their characters, and an unknown one such as \q loses its backslash and keeps the letter.
    Load(R"("a\\b\nc\rd\te\qf")");
    EXPECT_EQ(T("$str_0"), "a\\b\nc\rd\teqf");
}

TEST_F(TranslationTest, TranslateToStrGivesTheSingleByteCodePage) {
    Load("e = \"caf\xC3\xA9\"");
    qelStr out;
    m_translation.TranslateToStr("$e", out);
    // Four characters from five bytes: the two UTF-8 bytes C3 A9 become the single byte E9. The
    // cast below is needed because char may be signed.
    ASSERT_EQ(out.Length(), 4u);
    EXPECT_EQ(static_cast<uint8>(out.c_str()[3]), 0xE9);
}

TEST_F(TranslationTest, AnIdentifierWithoutAssignmentIsFatal) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a x", "localization/loc_english\\.txt : Malformed string identifier assignment\n\\(line = 1"},
        {"\"s\"\na = b", "Malformed string identifier assignment\n\\(line = 2"},
    };
    for (const auto& c : cases) EXPECT_DEATH(Load(c.text), c.message) << c.text;
}

TEST_F(TranslationTest, DumpLocalizedTextListsALanguage) {
    const qelColor4b white = {255, 255, 255, 255}, red = {255, 0, 0, 255}, green = {0, 255, 0, 255},
                     cyan = {0, 255, 255, 255};
    // The command dumps the game's own tables: load the test file into them.
    Load("a = \"one\" \"caf\xC3\xA9\"");
    static_cast<qelTranslationLocal*>(g_pTranslation)->Load();
    // Created only after both loads, so the messages it counts come from the three commands alone.
    RecordingSystem system;
    Cmd_ExecuteString("dumplocalizedtext", 0);
    Cmd_ExecuteString("dumplocalizedtext 5", 0);
    Cmd_ExecuteString("dumplocalizedtext 0", 0);
    // No argument gives the usage and 5 is out of range; language 0 gives a heading, one numbered
    // line per string and a blank line. The text arrives in the single-byte code page, so the
    // accented letter is E9 here and not the two bytes of the file.
    const std::vector<std::pair<std::string, qelColor4b>> expected = {
        {"dumplocalizedtext <language>\n", white}, {"Invalid language number\n", red},
        {"--- loc_english.txt ---\n", green},      {"0: one\n", cyan},
        {"1: caf\xE9\n", cyan},                    {"\n", cyan},
    };
    ASSERT_EQ(system.messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(system.messages[i].text, expected[i].first) << i;
        EXPECT_TRUE(SameColor(system.messages[i].color, expected[i].second)) << i;
    }
}

}  // namespace translationTest
