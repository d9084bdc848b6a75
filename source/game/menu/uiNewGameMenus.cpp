/*
 * Builds three menu pages and carries out the choices made on them. Two of them, for difficulty
 * and language, are lists made from constant item tables whose callbacks carry a number into
 * MenuItem_Difficulty or MenuItem_Language. A difficulty leads to UIMenu_StartNewGame, either
 * directly or through a yes/no prompt when cheats have been used, and a language is written to
 * g_language before the page goes back. The third page reads a text file, splits it into lines,
 * wraps each to the panel's width and adds the pieces as labels to a scroll box.
 */
#include "game/menu/uiNewGameMenus.h"

#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/version.h"
#include "framework/kstring.h"
#include "game/cheats/cheatManager.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiPromptMenus.h"
#include "game/sorvanGame.h"
#include "renderer/renderFont.h"
#include "social/socialManager.h"
#include "system/system.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetScrollBox.h"

extern qelCvar g_language;

QEL_DEFINE_CLASS(qelUIDifficultyMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUILanguageMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIChangeLogMenuInstance, qelUIMenuInstance);

namespace {

constexpr float TITLE_SCALE = 1.3f;
constexpr float WIDTH_FRACTION = 0.5f;
constexpr float CHANGELOG_WIDTH = 0.8f;
constexpr float CHANGELOG_HEIGHT = 0.8533f;
// The text's share of the panel's width: the rest is the panel's border and
// the scroll box's bar.
constexpr float CHANGELOG_TEXT_WIDTH = 0.9f;
constexpr int32 LANGUAGE_COUNT = 5;
constexpr const char* CHANGELOG_TITLE = "What's New";

// An item's callback receives only the menu, so the level is fixed in the function itself: each
// table row names its own instance of the template.
template <int32 Level>
void Difficulty(qelUIMenuInstance*) {
    MenuItem_Difficulty(Level);
}

template <int32 Number>
void Language(qelUIMenuInstance*) {
    MenuItem_Language(Number);
}

// The fourth value is the row in the list and matches the level in the callback, so row 2 starts
// the game at level 2. Keep the two in step when adding a row, along with the count passed by
// Build.
const qelUIMenuItem DIFFICULTY_ITEMS[] = {
    {"$difficulty_easy", nullptr, 0, 0, Difficulty<0>},
    {"$difficulty_normal", nullptr, 0, 1, Difficulty<1>},
    {"$difficulty_hard", nullptr, 0, 2, Difficulty<2>},
    {"$difficulty_hardcore", nullptr, 0, 3, Difficulty<3>},
};

// The row doubles as the value stored in g_language, and the page's Build relies on that to focus
// the current language. A reordered table would change what a saved number means.
const qelUIMenuItem LANGUAGE_ITEMS[] = {
    {"$language_english", nullptr, 0, 0, Language<0>},
    {"$language_french", nullptr, 0, 1, Language<1>},
    {"$language_german", nullptr, 0, 2, Language<2>},
    {"$language_italian", nullptr, 0, 3, Language<3>},
    {"$language_spanish", nullptr, 0, 4, Language<4>},
};

const char* const BACK_HINTS[][2] = {{"menu_activate", "$word_back"}, {"*menu_select", "$word_select"}};

// The two answers of the cheats prompt: both start at the chosen level.
class qelStartNewGameFunctor : public qelUIConfirmFunctorBase {
public:
    // The level is kept in a byte, which is ample for the 0 to 3 that the difficulty table passes.
    explicit qelStartNewGameFunctor(int32 level) : m_yesLevel(uint8(level)), m_noLevel(uint8(level)) {}
    void OnYes() override { UIMenu_StartNewGame(m_yesLevel, true); }
    void OnNo() override { UIMenu_StartNewGame(m_noLevel, false); }

private:
    uint8 m_yesLevel;
    uint8 m_noLevel;
};

void BuildList(qelUIMenuInstance* menu, const char* titleKey, const qelUIMenuItem* items, int32 count) {
    // The title is held in a local because UIList_Build is given a bare pointer to its text, which
    // has to stay valid for the whole call.
    const qelStr title = UI_Localized(titleKey);
    UIList_Build(menu, {title.c_str(), TITLE_SCALE, items, count, BACK_HINTS, 2, WIDTH_FRACTION, 0});
}

// Adapter with the signature the wrapping function expects: the font travels through it as an
// untyped pointer and gets its type back here.
int32 LabelAdvance(const void* font, uint8 code) {
    return static_cast<int32>(qelFont::CharAdvance(static_cast<const qelFont*>(font), code));
}

// A line of the file as one label, or as several where it is wider than
// the panel, broken between words.
void AddChangeLogLine(QelScrollBox* box, qelStr line, int32 width) {
    // A leading asterisk marks a line for the smaller font and the grey colour. The asterisk
    // itself is not removed, so it shows on the page.
    const bool starred = line.Length() > 0 && line.c_str()[0] == '*';
    // Files with Windows line ends keep a carriage return after the split at newlines; it becomes
    // a blank here.
    line.ReplaceChars("\r", ' ');
    const qelUIFontSpec font = UI_MenuFontSpec(starred ? qelUIChangeLogMenuInstance::STARRED_SCALE : 1.0f);
    // The first label is made before its text is known, because wrapping needs the font that the
    // label has loaded.
    QelLabel* first = QelLabelNewFont(box, 0, "", font);
    if (!first) return;
    // Every character may start a line of its own: twice the line's bytes.
    char wrapped[2 * (qelUIChangeLogMenuInstance::MAX_LINE_BYTES + 1)];
    // Character widths can be measured only from a loaded font; otherwise the wrapping is done
    // without a measuring function.
    if (first->m_pFont && first->m_pFont->m_bLoaded) {
        qelTkWrapTextBy(line.c_str(), width, wrapped, sizeof(wrapped), LabelAdvance, first->m_pFont);
    } else {
        qelTkWrapTextBy(line.c_str(), width, wrapped, sizeof(wrapped), nullptr, nullptr);
    }
    QelLabel* label = first;
    // Each newline in the wrapped text ends one label. "one\ntwo" fills the first label with
    // "one", makes a second for "two", and stops there as no newline follows. An empty line still
    // leaves one label, which keeps the gap between paragraphs.
    for (const char* piece = wrapped; label; label = QelLabelNewFont(box, 0, "", font)) {
        const char* end = std::strchr(piece, '\n');
        QelLabelSetText(label, qelStr(piece, static_cast<int32>(end ? end - piece : std::strlen(piece))).c_str());
        if (starred) label->m_color = qelColor4b{0xe0, 0xe0, 0xe0, 0xff};
        if (!end) break;
        piece = end + 1;
    }
}

// A loose file under the base path overrides the package's, so a run folder
// without one still shows the page of the version it runs.
void* ReadChangeLog() {
    // On success the caller owns the buffer and must release it with QEL_FREE. Null means that
    // neither place has the file.
    void* data = nullptr;
    if (g_pPakFile->OpenFileFromDisk(qelUIChangeLogMenuInstance::FILE_NAME, &data) >= 0 && data) return data;
    if (g_pPakFile->OpenFile(qelUIChangeLogMenuInstance::FILE_NAME, &data, g_tagFile) >= 0 && data) return data;
    return nullptr;
}

// The version line comes from the program, which always knows what it is;
// the file's lines follow it.
void FillChangeLog(QelScrollBox* box, int32 width) {
    AddChangeLogLine(box, qelStr::Format("Version %d.%d.%d", qelVersion::GAME_MAJOR, qelVersion::GAME_MINOR,
                                         qelVersion::GAME_REVISION), width);
    void* data = ReadChangeLog();
    // With no file the page still shows the version line added above.
    if (!data) return;
    qelArray<qelStr> lines{64};
    qelStr::Split(static_cast<const char*>(data), lines, '\n');
    QEL_FREE(data);
    bool dropped = false;
    const int32 count = static_cast<int32>(lines.Length());
    for (int32 i = 0; i < count; i++) {
        qelStr line = lines[i];
        if (i >= qelUIChangeLogMenuInstance::MAX_LINES) {
            dropped = true;
            break;
        }
        // The cut keeps the line within what the wrap buffer in AddChangeLogLine is sized for:
        // 1023 bytes and a terminator, doubled, make 2048.
        if (line.Length() > qelUIChangeLogMenuInstance::MAX_LINE_BYTES) {
            line.Truncate(qelUIChangeLogMenuInstance::MAX_LINE_BYTES);
            dropped = true;
        }
        AddChangeLogLine(box, line, width);
    }
    // Both limits set the same flag, so a file that breaks them many times gives one warning.
    if (dropped) {
        g_pSystem->Warning("%s: only the first %d lines of at most %d bytes are shown\n",
                           qelUIChangeLogMenuInstance::FILE_NAME, qelUIChangeLogMenuInstance::MAX_LINES,
                           qelUIChangeLogMenuInstance::MAX_LINE_BYTES);
    }
}

}  // namespace

void qelUIDifficultyMenuInstance::Build() {
    BuildList(this, "$difficulty_title", DIFFICULTY_ITEMS, 4);
    // The page opens on row 1, the normal difficulty, instead of the first row.
    m_pNavigator->Focus(0, 1);
}

void qelUILanguageMenuInstance::Build() {
    BuildList(this, "$mainmenu_language", LANGUAGE_ITEMS, LANGUAGE_COUNT);
    const int32 language = g_language.GetInt();
    // A stored number outside the table falls back to the first row: 3 focuses Italian, while -1
    // or 5 focuses English.
    m_pNavigator->Focus(0, language < 0 || language >= LANGUAGE_COUNT ? 0 : language);
}

void qelUIChangeLogMenuInstance::Build() {
    // Without a window there is nothing to fill, but the base class's Build still runs.
    if (m_pWindow) {
        const qelUIRect r = UI_CenteredRectScaled(CHANGELOG_WIDTH, CHANGELOG_HEIGHT);
        m_pWindow->SetGeometry(r.x, r.y, r.w, r.h);
        QelMenuBox* panel = QelMenuBoxNew(m_pWindow);
        qelTkBox* outer = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        qelTkBox* content = qelTkBox::New(outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        content->SetHorizAlign(1);
        QelLabelNewFont(content, 0, UI_Localized(CHANGELOG_TITLE).c_str(), UI_MenuFontSpec(TITLE_SCALE));
        qelTkBox* column = qelTkBox::New(content, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        column->SetSpacing(0);
        column->SetVertAlign(1);
        // The wrap width is worked out from the window, not from the laid-out column: a window
        // 1000 pixels wide gives lines of at most 900.
        FillChangeLog(QelScrollBoxNew(column, 0, QEL_SCROLLBOX_HFILL),
                      static_cast<int32>(static_cast<float>(r.w) * CHANGELOG_TEXT_WIDTH));
        m_pNavigator->Focus(0, 0);
    }
    qelUIMenuInstance::Build();
}

void MenuItem_Difficulty(int32 level) {
    // Only a player who has used cheats is asked. Either answer starts the game at the chosen
    // level; they differ in whether the cheats are switched off first.
    if (!g_pSocialManager->CheatsUsed()) {
        UIMenu_StartNewGame(level, false);
        return;
    }
    g_pMenuManager->Confirm("$cheats_active_prompt", new (g_tagUI) qelStartNewGameFunctor(level));
}

void UIMenu_StartNewGame(int32 level, bool turnCheatsOff) {
    // The cast is unchecked, so a local game of this class must exist before this is called.
    auto* game = static_cast<qelSorvanGame*>(qelGame::cLocal);
    if (turnCheatsOff) g_pCheatManager->DisableCheats();
    game->m_gameMode = GM_SINGLEPLAYER;
    game->CreateSinglePlayerMode();
    // The difficulty is left on the mode object for the new game to pick up, so it has to be set
    // after CreateSinglePlayerMode and before NewGame.
    if (qelGameModeSP* mode = game->SinglePlayerMode()) mode->m_pendingDifficulty = static_cast<int8>(level);
    game->SetupLocalPlayers();
    g_pMenuManager->CloseAll();
    game->NewGame();
}

void MenuItem_Language(int32 language) {
    // Stored as decimal text, which the language page reads back with GetInt to find its row.
    g_language.Set(qelStr::Format("%d", language));
    g_pMenuManager->Back();
}
