// The difficulty, language and change-log pages: the difficulty starting a
// game (asking first about cheats once one was used), the language page's
// focus and choice, and the change log's lines as written in the file.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "menuFixture.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/cheats/cheatManager.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMainMenus.h"
#include "game/menu/uiNewGameMenus.h"
#include "game/sorvanGame.h"
#include "game/translation/translation.h"
#include "social/socialManager.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "ui/uiWidgetLabel.h"
#include "ui/uiWidgetScrollBox.h"
#include "support/buildPaths.h"
#include "zipWriter.h"

extern qelCvar g_language;

using namespace gltest;

namespace newGameMenusTest {

// Records the start of a game and what the menus were doing at that moment.
class StartRecordingGame : public StandInGame {
public:
    void SetupLocalPlayers() override { log.push_back("players"); }
    // The entry is put together inside the call, so it holds the menu state and the difficulty as
    // the game sees them when it starts. Without a single-player mode the difficulty reads -1.
    void NewGame() override {
        qelGameModeSP* mode = SinglePlayerMode();
        log.push_back(std::string("new game, menus ") + (g_pMenuManager->IsActive() ? "open" : "closed") +
                      ", difficulty " + std::to_string(mode ? mode->m_pendingDifficulty : -1));
    }
    std::vector<std::string> log;
};

class NewGameMenus : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The flag sits in a global object and decides whether the difficulty page asks first, so
        // it is cleared before and after each test.
        g_pSocialManager->m_flags &= ~static_cast<uint32>(SOCIALF_CHEATSUSED);
    }
    void TearDown() override {
        MenuTest::TearDown();
        g_pSocialManager->m_flags &= ~static_cast<uint32>(SOCIALF_CHEATSUSED);
    }
    // Needs an open page and a row that exists in column 0, since the index is not checked. The
    // key may close or replace the page, so call Current() again afterwards instead of keeping an
    // older pointer.
    void Select(int32 row) {
        Current()->m_pNavigator->Focus(0, row);
        Key(Rows(Current())[static_cast<size_t>(row)], SELECT_KEY);
    }
    // Collects the labels in the order of the walk, which the tests rely on when they index them.
    // The pointers lead into the open page and are not to be used after it closes.
    std::vector<const QelLabel*> Labels() {
        std::vector<const QelLabel*> labels;
        Current()->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            if (auto* label = dynamic_cast<QelLabel*>(&widget)) labels.push_back(label);
            return true;
        });
        return labels;
    }
    void WriteChangeLog(const std::string& text) {
        // Binary mode keeps each "\r\n" as written, and opening the stream replaces an earlier
        // file. The temporary closes at the end of the statement, so the page opened next finds
        // the whole text.
        std::ofstream(m_baseDir.Path() / "changelog.txt", std::ios::binary) << text;
    }

    ScopedGame<StartRecordingGame> m_starter;
};
INSTANTIATE_TEST_SUITE_P(Emulated, NewGameMenus, testing::Values(false), ModeName);

TEST_P(NewGameMenus, WithoutCheatsADifficultyStartsTheGameAtOnce) {
    g_pMenuManager->Open("qelUIMainMenuInstance");
    g_pMenuManager->Open("qelUIDifficultyMenuInstance");
    EXPECT_EQ(Rows(Current()).size(), 4u);
    // The page opens on its second row, not its first.
    EXPECT_EQ(HighlightedRow(Current()), 1);
    Select(2);
    // The row number is the difficulty: row 2 starts with 2. The order of the entries matters as
    // well, with the players set up before the new game and the menus closed by then.
    EXPECT_EQ(m_starter->log, (std::vector<std::string>{"players", "new game, menus closed, difficulty 2"}));
    // Depth 0 means that the main menu underneath has gone too, not just the difficulty page.
    EXPECT_EQ(g_pMenuManager->StackDepth(), 0);
}

TEST_P(NewGameMenus, AfterACheatThePromptAsksAndBothAnswersStart) {
    struct Case {
        int32 answerRow;  // 0 yes, 1 no
        uint32 cheatsBefore;
        uint32 cheatsAfter;
        bool printed;
    };
    // Yes clears the bits of 0x40020DFF and leaves the others: 0x40021DFF becomes 0x1000 and the
    // message is printed. 0x1200 shares no bit with that mask, so it stays and nothing is printed.
    // No keeps everything, even 0x8, which is in the mask.
    const Case cases[] = {
        {0, 0x40020DFF | 0x1000, 0x1000, true},
        {0, 0x1000 | 0x200, 0x1000 | 0x200, false},
        {1, 0x8 | 0x1000, 0x8 | 0x1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answerRow << " " << std::hex << c.cheatsBefore);
        m_starter->log.clear();
        m_system.Forget();
        // Set again for each case, because answering yes clears it; without it the page would
        // start the game with no prompt.
        g_pSocialManager->m_flags |= SOCIALF_CHEATSUSED;
        m_starter->m_cheatFlags = c.cheatsBefore;
        g_pMenuManager->Open("qelUIDifficultyMenuInstance");
        Select(3);
        ASSERT_NE(dynamic_cast<qelUIConfirmMenuInstance*>(Current()), nullptr);
        // Picking the difficulty has only opened the prompt; the game must not start before the
        // answer.
        EXPECT_TRUE(m_starter->log.empty());
        Select(c.answerRow);
        EXPECT_EQ(m_starter->log, (std::vector<std::string>{"players", "new game, menus closed, difficulty 3"}));
        EXPECT_EQ(m_starter->m_cheatFlags, c.cheatsAfter);
        // Only the answer no (row 1) leaves the session marked as having used cheats.
        EXPECT_EQ(g_pSocialManager->CheatsUsed(), c.answerRow == 1);
        int32 cyan = 0;
        // Text and colour must both match, so the message in another colour would count as not
        // printed.
        for (const auto& message : m_system.messages) {
            if (message.text == "Cheats turned off; achievements have been re-enabled.\n" && message.color.r == 0 &&
                message.color.g == 255 && message.color.b == 255) {
                cyan++;
            }
        }
        EXPECT_EQ(cyan, c.printed ? 1 : 0);
    }
}

TEST_P(NewGameMenus, TheLanguagePageFocusesTheCurrentLanguageAndSetsTheChosenOne) {
    // A value outside the list, below it as with -1 or above it as with 7, puts the focus on row
    // 0.
    const std::pair<const char*, int32> cases[] = {{"3", 3}, {"-1", 0}, {"7", 0}, {"0", 0}};
    for (const auto& [value, row] : cases) {
        ScopedCvar language(g_language, value);
        g_pMenuManager->Open("qelUILanguageMenuInstance");
        EXPECT_EQ(HighlightedRow(Current()), row) << value;
        g_pMenuManager->CloseAll();
    }
    ScopedCvar language(g_language, "0");
    g_pMenuManager->Open("qelUIMainMenuInstance");
    g_pMenuManager->Open("qelUILanguageMenuInstance");
    Select(2);
    EXPECT_STREQ(g_language.GetValue(), "2");
    ASSERT_NE(Current(), nullptr);
    // Choosing a language also leaves the page, so the main menu opened before it is current
    // again.
    EXPECT_STREQ(Current()->GetClassName(), "qelUIMainMenuInstance");
}

// The language page's choice on a package that holds an English and a
// German text file: the main menu that Back rebuilds reads German, and with
// French, whose file is missing, English.
TEST_P(NewGameMenus, BackAfterChoosingALanguageRebuildsTheMainMenuInItOrInEnglish) {
    // Declared first and so destroyed last; the package is shut down at the end of the test,
    // before the directory that holds its file goes away.
    TempDir packageDir;
    ZipWriter zip;
    zip.Add("localization/loc_english.txt", "mainmenu_newgame = \"New Game\"\nmainmenu_quit = \"Quit\"\n",
            ZipEntrySpec::DEFLATED);
    zip.Add("localization/loc_german.txt", "mainmenu_newgame = \"Neues Spiel\"\nmainmenu_quit = \"Beenden\"\n",
            ZipEntrySpec::DEFLATED);
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(zip.WriteTo(packageDir.File("languages.qpf")).c_str(), false);
    // Loading the texts comes after loading the package, since the package is where they are.
    g_pTranslation->Load();
    auto texts = [this] {
        std::vector<std::string> shown;
        // The text is copied into a string of its own, so the list stays valid when the menu that
        // owned the labels is rebuilt.
        for (const QelLabel* label : Labels()) shown.push_back(label->m_text.c_str());
        return shown;
    };
    auto shows = [](const std::vector<std::string>& shown, const char* text) {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };

    ScopedCvar language(g_language, "0");
    g_pMenuManager->Open("qelUIMainMenuInstance");
    std::vector<std::string> shown = texts();
    EXPECT_TRUE(shows(shown, "New Game") && shows(shown, "Quit"));
    g_pMenuManager->Open("qelUILanguageMenuInstance");
    // Row 2 is German, and the cvar stores the row number as text.
    Select(2);
    EXPECT_STREQ(g_language.GetValue(), "2");
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->GetClassName(), "qelUIMainMenuInstance");
    shown = texts();
    EXPECT_TRUE(shows(shown, "Neues Spiel") && shows(shown, "Beenden"));
    EXPECT_FALSE(shows(shown, "New Game"));

    // The package holds no French file: French shows English, never a key.
    g_pMenuManager->Open("qelUILanguageMenuInstance");
    // German was showing until now, so English below also proves that the texts of the previous
    // language do not stay behind.
    Select(1);
    EXPECT_STREQ(g_language.GetValue(), "1");
    shown = texts();
    EXPECT_TRUE(shows(shown, "New Game") && shows(shown, "Quit"));
    EXPECT_FALSE(shows(shown, "$mainmenu_newgame") || shows(shown, "$mainmenu_quit"));

    g_pMenuManager->CloseAll();
    g_pPakFile->Shutdown();
    // Loaded once more after the shutdown, so that the texts of this package are not what later
    // tests read.
    g_pTranslation->Load();
}

TEST_P(NewGameMenus, TheChangeLogShowsItsLinesAsWritten) {
    // The sample mixes line ends with and without a carriage return, percent signs that a format
    // call would take as its own, and a star in the middle of a line.
    WriteChangeLog("Version 1\r\n* small %s %n line\r\nplain * not starred\n");
    g_pMenuManager->Open("qelUIChangeLogMenuInstance");
    const std::vector<const QelLabel*> labels = Labels();
    // The title, the program's version and the three lines of the file; the newline at the end
    // adds no empty label.
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_STREQ(labels[0]->m_text.c_str(), "What's New");
    EXPECT_STREQ(labels[1]->m_text.c_str(), "Version 1.5.2") << "the version the program runs";
    // The carriage return before the newline shows as a blank, hence the trailing space here and
    // in the next label. The last line has none and so ends without it.
    EXPECT_STREQ(labels[2]->m_text.c_str(), "Version 1 ");
    EXPECT_STREQ(labels[3]->m_text.c_str(), "* small %s %n line ");
    EXPECT_STREQ(labels[4]->m_text.c_str(), "plain * not starred");
    const qelColor4b plain = labels[4]->m_color;
    // The three channels are packed into one number, so a single comparison checks them all.
    EXPECT_EQ((labels[3]->m_color.r << 16) | (labels[3]->m_color.g << 8) | labels[3]->m_color.b, 0xe0e0e0);
    EXPECT_EQ(labels[3]->m_color.a, 0xff);
    EXPECT_EQ(labels[2]->m_color.r, plain.r);
    // A line that begins with a star gets the smaller font and its own grey. A star further on
    // changes nothing, so the last line matches the first in font.
    EXPECT_LT(labels[3]->m_pFont->m_size, labels[4]->m_pFont->m_size);
    EXPECT_EQ(labels[2]->m_pFont, labels[4]->m_pFont);
    // -1 stands for no highlighted row.
    EXPECT_EQ(HighlightedRow(Current()), -1);
}

TEST_P(NewGameMenus, WithoutAFileTheChangeLogShowsItsTitleAndVersionAlone) {
    g_pMenuManager->Open("qelUIChangeLogMenuInstance");
    ASSERT_NE(Current(), nullptr);
    ASSERT_EQ(Labels().size(), 2u);
    EXPECT_STREQ(Labels()[1]->m_text.c_str(), "Version 1.5.2");
}

// The package's page at every common display size: each line of it inside
// the panel's text column, broken between words, and nothing of the text
// lost or repeated.
TEST_P(NewGameMenus, TheChangeLogWrapsInsideItsPanelAtEveryResolution) {
    std::ifstream file(std::string(buildpaths::dataDir) + "/changelog.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Also stops the test when the file could not be read, as the text would then be empty.
    ASSERT_NE(text.find("or the lobbies of the online service"), std::string::npos) << "the line that was cut";
    WriteChangeLog(text);
    // Wrapping may drop or add blanks where a line breaks, so both sides are compared without
    // blanks and line ends. Any other character lost or repeated still shows.
    auto withoutBlanks = [](std::string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r'; }), s.end());
        return s;
    };
    const std::pair<int32, int32> sizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                                             {1280, 1024}, {1366, 768},  {1920, 1080}, {2560, 1440}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        m_system.windowWidth = width;
        m_system.windowHeight = height;
        // The window size and the GUI's display size are set together, before the page opens, so
        // that the page is laid out for the size under test.
        UI_GetDriver()->SetDisplaySize(width, height);
        g_pMenuManager->Open("qelUIChangeLogMenuInstance");
        ASSERT_NE(Current(), nullptr);
        Current()->m_pWindow->Update();
        const QelScrollBox* column = nullptr;
        Current()->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            if (auto* box = dynamic_cast<QelScrollBox*>(&widget)) column = box;
            // True asks for the next widget; once a scroll box is found, false ends the walk, so
            // the column is the first one met.
            return !column;
        });
        ASSERT_NE(column, nullptr);
        const std::vector<const QelLabel*> labels = Labels();
        std::string shown;
        int32 wrapped = 0;
        // Starts at 1 because the title is not part of the text compared below. The version label
        // is included, which is why the expected text begins with it.
        for (size_t i = 1; i < labels.size(); i++) {
            const QelLabel* label = labels[i];
            EXPECT_LE(label->X1() + QelLabelTextWidth(label), column->X2())
                << "\"" << label->m_text.c_str() << "\" runs past the panel";
            shown += label->m_text.c_str();
            // The rest of a wrapped item has no star in front, so labels after the version that
            // lack one are counted. An empty label counts as well, as its first character is the
            // terminator.
            if (label->m_text.c_str()[0] != '*' && i > 1) wrapped++;
        }
        EXPECT_EQ(withoutBlanks(shown), withoutBlanks("Version 1.5.2" + text));
        // Wider windows may have room for every line, so a wrapped one is demanded only up to
        // 1280.
        if (width <= 1280) EXPECT_GT(wrapped, 0) << "a long line goes on in a label of its own";
        g_pMenuManager->CloseAll();
    }
}

// A run folder without the loose file shows the package's; a loose one
// overrides it.
TEST_P(NewGameMenus, TheChangeLogComesFromThePackageUnlessALooseFileOverridesIt) {
    TempDir packageDir;
    ZipWriter zip;
    zip.Add("changelog.txt", "Version 9.9.9\n* packed line\n", ZipEntrySpec::DEFLATED);
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(zip.WriteTo(packageDir.File("changelog.qpf")).c_str(), false);
    auto texts = [this] {
        std::vector<std::string> shown;
        for (const QelLabel* label : Labels()) shown.push_back(label->m_text.c_str());
        return shown;
    };
    g_pMenuManager->Open("qelUIChangeLogMenuInstance");
    // The version line in the file is plain text to the page and appears below the program's own
    // version, not instead of it.
    EXPECT_EQ(texts(), (std::vector<std::string>{"What's New", "Version 1.5.2", "Version 9.9.9", "* packed line"}));
    g_pMenuManager->CloseAll();

    // The package is still loaded here, so both files exist and the loose one has to win. Its
    // single line stands alone below the version: the two texts are not merged.
    WriteChangeLog("Version loose\n");
    g_pMenuManager->Open("qelUIChangeLogMenuInstance");
    EXPECT_EQ(texts(), (std::vector<std::string>{"What's New", "Version 1.5.2", "Version loose"}));
    g_pMenuManager->CloseAll();
    g_pPakFile->Shutdown();
}

TEST_P(NewGameMenus, AnOversizedChangeLogIsCutWithOneWarning) {
    std::string text(2000, 'x');
    text += "\n";
    // The loop adds 4099 short lines to the long one, 4100 in all. With 4096 kept, the long line
    // and 4095 short ones remain and the last four are dropped.
    for (int32 i = 1; i < 4100; i++) text += "line\n";
    WriteChangeLog(text);
    // Drops messages from before the page opens, so that the warning count covers this page alone.
    m_system.Forget();
    g_pMenuManager->Open("qelUIChangeLogMenuInstance");
    int32 kept = 0;
    int32 lines = 0;
    for (const QelLabel* label : Labels()) {
        const std::string shown = label->m_text.c_str();
        // The cut line is spread over several labels, so its characters are added up across all of
        // them.
        kept += static_cast<int32>(std::count(shown.begin(), shown.end(), 'x'));
        lines += shown == "line";
    }
    EXPECT_EQ(kept, 1023) << "the long line cut to 1023 bytes (and wrapped)";
    EXPECT_EQ(lines, 4095) << "4096 lines in all";
    // Both limits are passed here, the length of a line and the number of lines, yet they share
    // one warning.
    EXPECT_EQ(m_system.Warnings().size(), 1u);
}

#ifdef QEL_GAME_PACKAGE
// The file as the game's package holds it; empty when it holds none.
std::string PackagedText(const char* name) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    void* data = nullptr;
    const int32 length = g_pPakFile->OpenFile(name, &data, g_tagFile);
    // The copy takes exactly the returned length, so the data needs no terminator. A length of
    // zero or less gives an empty string.
    const std::string text = length > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(length)) : "";
    // The block belongs to the caller and is freed after the copy, whatever the length was.
    if (data) QEL_FREE(data);
    g_pPakFile->Shutdown();
    return text;
}

// What's New in the package: this version's items, without a version line
// of its own (the page writes the program's above them).
TEST(MenuData, TheGamePackageHoldsTheChangeLogOfThisVersion) {
    const std::string text = PackagedText("changelog.txt");
    EXPECT_EQ(text.find("Version"), std::string::npos) << text;
    EXPECT_GT(std::count(text.begin(), text.end(), '*'), 5) << text;
}

TEST(MenuData, TheGamePackageHoldsTheMainMenusTexts) {
    const std::string text = PackagedText("localization/loc_english.txt");
    ASSERT_FALSE(text.empty());
    for (const char* key :
         {"mainmenu_title", "mainmenu_newgame", "mainmenu_multiplayer", "mainmenu_loadgame", "mainmenu_options",
          "mainmenu_language", "mainmenu_extras", "mainmenu_credits", "mainmenu_quit", "maingame_title",
          "maingame_mptitle",
          "maingame_resume", "maingame_save", "maingame_mission", "maingame_inventory", "maingame_exit",
          "maingame_mpsettings", "maingame_mpkick", "maingame_mpchangeteam", "maingame_mpinvite", "maingame_promptq",
          "maingame_promptsp", "maingame_promptmp", "difficulty_title", "difficulty_easy", "difficulty_normal",
          "difficulty_hard", "difficulty_hardcore", "language_english", "language_french", "language_german",
          "language_italian", "language_spanish", "cheats_active_prompt", "word_back"}) {
        // The newline in front and the " = \"" behind pin the whole key, so a longer key that
        // merely contains this one does not match.
        EXPECT_NE(text.find(std::string("\n") + key + " = \""), std::string::npos) << key;
    }
}
#endif

}  // namespace newGameMenusTest
