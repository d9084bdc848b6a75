// The scoreboard of the network modes: a line per player in play or
// spectating, sorted, with frags, points or deaths and the ping, coloured
// by who is looking and by team.

#include <algorithm>
#include <cstring>

#include "game/gameModes/gameMode.h"
#include "game/hud/hudDrawSupport.h"
#include "game/hud/sorvanHud.h"
#include "game/player/player.h"
#include "game/translation/translation.h"
#include "network/network.h"

namespace {

constexpr int32 LAST_STANDING_MODE = 4;
constexpr float HEADER_Y = 18.0f;
constexpr float FIRST_ROW_Y = 44.0f;
constexpr float ROW_SPACING = 18.0f;
constexpr float NAME_X = 90.0f;
constexpr float COLUMN_SPACING = 90.0f;
constexpr float FIRST_COLUMN_X = 360.0f;
// A name ends this far before the first number column, cut if need be.
constexpr float NAME_GAP = 8.0f;
// 360 - 8 - 90 = 262 units for the name.
constexpr float NAME_ROOM = FIRST_COLUMN_X - NAME_GAP - NAME_X;
const char* const CUT_MARK = "...";

const qelColor4b OWN_COLOR{128, 255, 128, 255};
const qelColor4b SPECTATOR_COLOR{128, 128, 128, 255};
const qelColor4b RED_TEAM_COLOR{255, 40, 40, 255};
const qelColor4b BLUE_TEAM_COLOR{40, 40, 255, 255};
const qelColor4b WHITE{255, 255, 255, 255};

// Returns null outside the network modes, which makes ScoreRows return no rows and DrawScoreboard
// draw nothing. The kind check is what permits the static_cast.
qelGameModeNetwork* NetworkMode() {
    qelGameMode* mode = qelGame::cLocal->m_pGameModeObject.Get();
    if (!mode || !mode->IsKindOf(qelGameModeNetwork::s_runtimeClass)) return nullptr;
    return static_cast<qelGameModeNetwork*>(mode);
}

// The tests run in order of priority: the viewer's own row is green even when spectating or on a
// team, and a spectator is grey whatever team is stored. A team other than 0 or 1 falls back to
// white.
qelColor4b RowColor(const qelHudScoreRow& row, const qelPlayer* viewPlayer, bool teamGame) {
    if (row.player == viewPlayer) return OWN_COLOR;
    if (row.spectator) return SPECTATOR_COLOR;
    if (!teamGame) return WHITE;
    if (row.team == 0) return RED_TEAM_COLOR;
    if (row.team == 1) return BLUE_TEAM_COLOR;
    return WHITE;
}

void DrawText(qelFont* font, const char* text, float x, float y, const qelColor4b& color) {
    qelFont::DrawString(font, text, x, y, 1.0f, false, color, color);
}

void DrawNumber(qelFont* font, int32 value, float x, float y, const qelColor4b& color) {
    DrawText(font, qelStr::Format("%d", value), x, y, color);
}

void DrawHeader(qelFont* font, const char* key, float x) {
    qelStr text;
    g_pTranslation->TranslateToStr(key, text);
    DrawText(font, text.c_str(), x, HEADER_Y, WHITE);
}

}  // namespace

// The shadow's share grows with the character count: 10 characters at scale 0.75, font scale 1 and
// shadow 0.5 add 10 * 0.5 * 0.75 = 3.75 to the string's width. A limit past the end counts the
// text's real length.
float hudDraw::DrawnWidth(const qelFont* font, const char* text, float scale, float shadow, int32 limit) {
    const float drawn = scale * font->m_scale;
    int32 characters = static_cast<int32>(std::strlen(text));
    if (limit > 0 && limit < characters) characters = limit;
    return qelFont::StringWidth(font, text, drawn, limit) + static_cast<float>(characters) * shadow * drawn;
}

// Measured with the font's own widths, as drawn: a name that would run into
// what stands beside it is cut, and the cut marked.
qelStr hudDraw::FittedName(const qelFont* font, const char* name, float scale, float shadow, float room) {
    if (DrawnWidth(font, name, scale, shadow) <= room) return qelStr(name);
    const float roomBeforeMark = room - DrawnWidth(font, CUT_MARK, scale, shadow);
    // Drops characters from the end until the rest and the mark fit. The loop ends at length 0
    // without measuring it, because DrawnWidth takes a limit of 0 as the whole text. If the mark
    // alone is wider than the room, the result is just the mark.
    int32 length = static_cast<int32>(std::strlen(name));
    while (length > 0 && DrawnWidth(font, name, scale, shadow, length) > roomBeforeMark) length--;
    qelStr fitted;
    for (int32 i = 0; i < length; i++) fitted += name[i];
    fitted += CUT_MARK;
    return fitted;
}

// Lines that name a player (one joined or left) use the scoreboard's cut,
// so that a long name stays clear of what is drawn beside the log.
qelStr qelSorvanHud::ShownPlayerName(const qelStr& name) const {
    const qelFont* font = m_pTrueTypeFont;
    if (!hudDraw::Loaded(font)) return name;
    // Scale 1 and no shadow match how DrawText draws the rows, so the measured width is the drawn
    // one.
    return hudDraw::FittedName(font, name.c_str(), 1.0f, 0.0f, NAME_ROOM);
}

// The node is range-checked to 0..15 before the lookup; a player outside it shows a ping of 0.
int32 qelSorvanHud::Ping(const qelPlayer& player) {
    const int32 node = player.m_netNode;
    return node >= 0 && node < 16 ? g_pNetwork->GetNodeLatency(node) : 0;
}

// Ranks players before spectators, then in team games the higher team number first, then by points
// and by frags. Equal rows give false in both directions, as the sort's ordering requires. With 5
// points apiece, 7 frags go above 2.
bool qelSorvanHud::CompareScoreRows(const qelHudScoreRow& a, const qelHudScoreRow& b, bool teamGame) {
    if (a.spectator != b.spectator) return !a.spectator;
    if (teamGame && !a.spectator && a.team != b.team) return a.team > b.team;
    if (a.points != b.points) return a.points > b.points;
    return a.frags > b.frags;
}

qelArray<qelHudScoreRow> qelSorvanHud::ScoreRows(const qelPlayer* viewPlayer) const {
    qelArray<qelHudScoreRow> rows{64};
    qelGameModeNetwork* mode = NetworkMode();
    if (!mode) return rows;
    const bool teamGame = mode->IsTeamGame();
    // The id indexes both the player and the score table, so a row's numbers stay with its player.
    for (int32 id = 0; id < qelGameModeNetwork::SCORE_ROWS; id++) {
        qelPlayer* player = qelGame::cLocal->GetPlayer(id);
        if (player->m_state != PLAYER_INLEVEL && player->m_state != PLAYER_OUTOFPLAY) continue;
        qelHudScoreRow row;
        row.player = player;
        row.frags = mode->m_scores[id][qelGameModeNetwork::SCORE_FRAGS];
        row.deaths = mode->m_scores[id][qelGameModeNetwork::SCORE_DEATHS];
        row.points = mode->m_scores[id][qelGameModeNetwork::SCORE_POINTS];
        row.team = player->m_team;
        row.spectator = player->m_state == PLAYER_OUTOFPLAY ? 1 : 0;
        // Comes last because RowColor reads the player, team and spectator fields set above.
        row.color = RowColor(row, viewPlayer, teamGame);
        rows.Push(row);
    }
    // Stable, so rows that tie on everything keep player id order and do not swap places between
    // draws.
    std::stable_sort(rows.begin(), rows.end(), [teamGame](const qelHudScoreRow& a, const qelHudScoreRow& b) {
        return CompareScoreRows(a, b, teamGame);
    });
    return rows;
}

void qelSorvanHud::DrawScoreboard(const qelPlayer& viewPlayer) {
    qelFont* font = m_pTrueTypeFont;
    if (!hudDraw::Loaded(font) || !NetworkMode()) return;
    const bool lastStanding = qelGame::cLocal->GameMode() == LAST_STANDING_MODE;
    // Last standing shows points at 360, frags at 450 and ping at 540; other modes show frags at
    // 360, deaths at 450 and ping at 540.
    const float fragsX = lastStanding ? FIRST_COLUMN_X + COLUMN_SPACING : FIRST_COLUMN_X;
    const float secondX = FIRST_COLUMN_X + COLUMN_SPACING;
    const float pingX = secondX + COLUMN_SPACING;
    DrawHeader(font, "$sb_player", NAME_X);
    if (lastStanding) DrawHeader(font, "$sb_points", FIRST_COLUMN_X);
    DrawHeader(font, "$sb_frags", fragsX);
    if (!lastStanding) DrawHeader(font, "$sb_deaths", secondX);
    DrawHeader(font, "$sb_ping", pingX);
    const qelArray<qelHudScoreRow> rows = ScoreRows(&viewPlayer);
    float y = FIRST_ROW_Y;
    for (const qelHudScoreRow& row : rows) {
        const qelStr name = ShownPlayerName(row.player->m_name);
        DrawText(font, name.c_str(), NAME_X, y, row.color);
        if (lastStanding) DrawNumber(font, row.points, FIRST_COLUMN_X, y, row.color);
        DrawNumber(font, row.frags, fragsX, y, row.color);
        if (!lastStanding) DrawNumber(font, row.deaths, secondX, y, row.color);
        DrawNumber(font, Ping(*row.player), pingX, y, row.color);
        y += ROW_SPACING;
    }
}
