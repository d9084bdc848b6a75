// The HUD drawn into a real window and read back: the message lines inside
// each local view, the bars and the message log once over the window, and
// the cases that draw nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/pakFile.h"
#include "game/hud/sorvanHud.h"
#include "game/gameDefs.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hudObjectiveWidget.h"
#include "game/hud/hudWidgets.h"
#include "game/mpAnnouncer/mpAnnouncer.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/player/playerWeapon.h"
#include "game/components/worldComponent.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "network/netGameText.h"
#include "network/network.h"
#include "renderer/draw2D.h"
#include "renderer/renderView.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "support/craftedPNG.h"
#include "support/gameRecorders.h"
#include "support/idleCinemaPlayer.h"
#include "support/neededTools.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

#ifdef QEL_GAME_PACKAGE

using namespace gltest;
using namespace rendertest;

namespace hudDrawTest {

constexpr const char* TRUETYPE_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";


struct pixels_t {
    int width = 0;
    int height = 0;
    std::vector<uint8> rgba;  // bottom row first
    // Row counted from the top.
    const uint8* At(int x, int y) const { return &rgba[static_cast<size_t>(((height - 1 - y) * width + x) * 4)]; }
};

// Near the line from (86, 71, 47) to (200, 200, 138): the inside of a
// message line's glyph.
bool GradientLike(const uint8* p) {
    const float top[3] = {86.0f, 71.0f, 47.0f};
    const float span[3] = {114.0f, 129.0f, 91.0f};
    float along = 0.0f;
    float length = 0.0f;
    for (int c = 0; c < 3; c++) {
        along += (float(p[c]) - top[c]) * span[c];
        length += span[c] * span[c];
    }
    const float t = std::clamp(along / length, 0.0f, 1.0f);
    for (int c = 0; c < 3; c++) {
        if (std::fabs(float(p[c]) - (top[c] + t * span[c])) > 16.0f) return false;
    }
    return p[0] > 20;
}

bool Reddish(const uint8* p) { return p[0] > 100 && p[1] < 60 && p[2] < 60; }
bool Orangeish(const uint8* p) { return p[0] > 120 && p[1] > 50 && p[1] < 140 && p[2] < 40; }
bool Lit(const uint8* p) { return p[0] + p[1] + p[2] > 30; }

template <typename Test>
int Count(const pixels_t& pixels, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) n += test(pixels.At(x, y)) ? 1 : 0;
    }
    return n;
}

// The lit box of a picture's pixels that pass the test; empty (right <
// left) when none does. Rows counted from the top.
struct box_t {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
    bool Meets(const box_t& other) const {
        return !Empty() && !other.Empty() && left <= other.right && other.left <= right && top <= other.bottom &&
               other.top <= bottom;
    }
    void Take(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

std::ostream& operator<<(std::ostream& out, const box_t& b) {
    return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

class HudDrawGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        std::string face = ReadWholeFile(TRUETYPE_FACE);
        REQUIRE_OR_SKIP(face.empty() ? "fonts-dejavu-core" : "");
        m_baseDir.Write("ui/zerothre.ttf", face);
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->SetLocalPlayer(1, 1);
        m_game->SetLocalPlayerActive(1, false);
        // Two views: the top half and the bottom half (y from the bottom).
        const int w = TestGLWindow::WIDTH;
        const int h = TestGLWindow::HEIGHT;
        m_game->GetPlayer(0)->m_viewport = {0, h / 2, w, h / 2};
        m_game->GetPlayer(1)->m_viewport = {0, 0, w, h / 2};
        m_hud.Init();
        m_hud.Reset();
    }
    void TearDown() override {
        m_hud.ReleasePictures();
        qelFont::Clear();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }

    pixels_t DrawAndRead() {
        Clear(0.0f, 0.0f, 0.0f);
        m_hud.Draw();
        pixels_t pixels;
        pixels.width = TestGLWindow::WIDTH;
        pixels.height = TestGLWindow::HEIGHT;
        pixels.rgba = ReadViewport();
        return pixels;
    }

    // The HUD drawn (or what the case draws) into a picture of a video
    // mode's size by one view over all of it, after a reset and what the
    // case puts in; with the match clock at the top centre, where the timed
    // modes put it, when asked.
    pixels_t Picture(int w, int h, bool withClock, const std::function<void()>& fill,
                     const std::function<void()>& draw = nullptr) {
        m_hud.Reset();
        if (withClock) {
            m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudTimerWidget(&m_clock, 600, 320.0f, 20.0f)));
        }
        if (fill) fill();
        m_system.windowWidth = w;
        m_system.windowHeight = h;
        m_game->GetPlayer(0)->m_viewport = {0, 0, w, h};
        qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(w, h, RBB_COLOR | RBB_DEPTH, 1);
        qelRefCountPtr<qelRHITexture> texture =
            State().Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, RTA_RENDERTARGET, w, h, 1);
        target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
        EXPECT_TRUE(target->m_bComplete);
        State().BindRenderTarget(target.Get());
        State().SetViewport(0, 0, w, h);
        Clear(0.0f, 0.0f, 0.0f);
        if (draw) {
            draw();
        } else {
            m_hud.Draw();
        }
        pixels_t pixels;
        pixels.width = w;
        pixels.height = h;
        pixels.rgba.resize(static_cast<size_t>(w * h * 4));
        void* data = pixels.rgba.data();
        target->ReadPixels(0, &data);
        State().UnbindRenderTarget();
        State().SetViewport(0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT);
        m_system.windowWidth = -1;
        m_system.windowHeight = -1;
        return pixels;
    }
    // The box of the pixels that differ between two pictures.
    static box_t Changed(const pixels_t& after, const pixels_t& before) {
        box_t box;
        for (int y = 0; y < after.height; y++) {
            for (int x = 0; x < after.width; x++) {
                const uint8* a = after.At(x, y);
                const uint8* b = before.At(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24) box.Take(x, y);
            }
        }
        return box;
    }
    static inline const std::vector<std::pair<int, int>> VIDEO_MODES = {{640, 480}, {1280, 720}, {1920, 1080}};

    // Rows of a view's message band: canvas rows 312 to 360 of its half.
    int BandTop(int view) const { return view * TestGLWindow::HEIGHT / 2 + TestGLWindow::HEIGHT / 2 * 312 / 480; }
    int BandBottom(int view) const { return view * TestGLWindow::HEIGHT / 2 + TestGLWindow::HEIGHT / 2 * 360 / 480; }

    recorders::Log m_log;
    SessionInRole m_network{m_log};
    IdleCinemaPlayer m_cinema;
    qelCinemaPlayer* m_pSavedCinema = std::exchange(g_pCinemaPlayer, &m_cinema);
    ScopedGame<> m_game;
    qelSorvanHud m_hud;
    int32 m_clock = 0;

public:
    ~HudDrawGL() override { g_pCinemaPlayer = m_pSavedCinema; }
};
INSTANTIATE_TEST_SUITE_P(Emulated, HudDrawGL, testing::Values(false), ModeName);

TEST_P(HudDrawGL, EachViewHasItsLinesWhileBarsAndTheLogShowOnce) {
    m_game->SetLocalPlayerActive(1, true);
    m_hud.Message(m_game->GetPlayer(0), "TOP LINE", 600);
    m_hud.Message(m_game->GetPlayer(1), "LOWER", 600);
    m_hud.ShowBar(0, qelColor4b{255, 0, 0, 255}, 100);
    m_hud.AddMessage(qelStr("LOGGED"), qelColor4b{255, 0, 0, 255});
    for (int i = 0; i < 61; i++) m_hud.Tick();
    const pixels_t pixels = DrawAndRead();
    const int w = pixels.width;
    const int half = pixels.height / 2;
    for (int view : {0, 1}) {
        const int inBand = Count(pixels, 0, BandTop(view), w, BandBottom(view), GradientLike);
        EXPECT_GE(inBand, 20) << "view " << view;
        // The gradient's top rows are the darker ones: the glyphs' upper half
        // against their lower half.
        int first = BandBottom(view), last = BandTop(view);
        for (int y = BandTop(view); y < BandBottom(view); y++) {
            if (Count(pixels, 0, y, w, y + 1, GradientLike) == 0) continue;
            first = std::min(first, y);
            last = std::max(last, y);
        }
        float upper = 0.0f, lower = 0.0f;
        int nu = 0, nl = 0;
        const int middle = (first + last + 1) / 2;
        for (int y = BandTop(view); y < BandBottom(view); y++) {
            for (int x = 0; x < w; x++) {
                const uint8* p = pixels.At(x, y);
                if (!GradientLike(p)) continue;
                (y < middle ? upper : lower) += float(p[0] + p[1] + p[2]);
                (y < middle ? nu : nl)++;
            }
        }
        ASSERT_GT(nu, 0);
        ASSERT_GT(nl, 0);
        EXPECT_LT(upper / float(nu), lower / float(nl)) << "view " << view;
    }
    // The bar and the log: at the top of the window only.
    EXPECT_GT(Count(pixels, 0, 0, w, half / 2, Reddish), 20);
    EXPECT_EQ(Count(pixels, 0, half, w, half + half / 2, Reddish), 0);
}

// A joiner named with 64 of the widest letter: the host's "Player ...
// connected" line cuts the name as the scoreboard's column does (262 canvas
// units, the cut marked), so the line stays clear of the window's right
// side instead of running off it.
TEST_P(HudDrawGL, AJoinersLongNameIsCutInTheLogAsOnTheScoreboard) {
    struct Installed {
        qelHud* saved;
        ~Installed() { g_pHud = saved; }
    } installed{std::exchange(g_pHud, &m_hud)};
    m_network.SetRole(NETROLE_HOST);
    qelNetwork& session = m_network.session;
    m_game->GetPlayer(2)->m_name = std::string(64, 'W').c_str();
    qelArray<int32> ids(1);
    ids.Push(2);
    session.SetupNode(1, ids, 0);
    session.AwaitProof(1);
    ASSERT_TRUE(session.TakeProof(1, session.NetNodes[1].proof));
    g_mpAnnouncer.Reset();
    const std::string line = m_hud.m_log[(m_hud.m_nextLogLine + qelSorvanHud::NUM_LOG_LINES - 1) %
                                         qelSorvanHud::NUM_LOG_LINES]
                                 .text.c_str();
    const std::string head = "Player ";
    const std::string tail = "... connected";
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    const size_t kept = line.size() - head.size() - tail.size();
    EXPECT_EQ(line.substr(head.size(), kept), std::string(kept, 'W'));
    // The most of the name that fits the column with the mark after it.
    const qelFont* font = m_hud.m_pTrueTypeFont;
    const auto width = [font](size_t ws) {
        return qelFont::StringWidth(font, (std::string(ws, 'W') + "...").c_str(), font->m_scale, 0);
    };
    EXPECT_LE(width(kept), 262.0f);
    EXPECT_GT(width(kept + 1), 262.0f);
    for (int i = 0; i < 20; i++) m_hud.Tick();
    const pixels_t pixels = DrawAndRead();
    const int w = pixels.width;
    const int h = pixels.height;
    EXPECT_GT(Count(pixels, 0, 0, w / 4, h / 8, Lit), 20) << "the line is drawn";
    EXPECT_EQ(Count(pixels, w * 520 / 640, 0, w, h / 8, Lit), 0) << "the line runs on to the right side";
    m_game->GetPlayer(2)->m_name = "";
    m_network.SetRole(NETROLE_LOCAL);
}

// A chat line from a player with a long name: the name is cut as on the
// scoreboard, so the text follows it on the line's first row.
TEST_P(HudDrawGL, AChatLineCutsItsSendersLongName) {
    struct Installed {
        qelHud* saved;
        ~Installed() { g_pHud = saved; }
    } installed{std::exchange(g_pHud, &m_hud)};
    const qelStr wide(std::string(64, 'W').c_str());
    NetGame_ShowChat(wide, qelStr("hello"));
    const std::string line =
        m_hud.m_log[(m_hud.m_nextLogLine + qelSorvanHud::NUM_LOG_LINES - 1) % qelSorvanHud::NUM_LOG_LINES].text.c_str();
    EXPECT_EQ(line, std::string(m_hud.ShownPlayerName(wide).c_str()) + ": hello");
    EXPECT_LT(line.size(), 64u) << line;
}

// The join and leave lines against the match clock of a network mode (at
// the top centre, where the modes put it) in the smallest video mode, the
// 1280 x 720 of the report and a large wide one: the HUD drawn into a
// picture of the mode's size without the clock, with the clock alone and
// with the line too. The clock's pixels and the line's are those each
// changed; their boxes do not meet, and the line is drawn.
TEST_P(HudDrawGL, TheJoinAndLeaveLinesStayClearOfTheMatchClock) {
    const qelStr cut = m_hud.ShownPlayerName(std::string(64, 'W').c_str());
    const std::vector<std::string> lines = {
        std::string("Player ") + cut.c_str() + " connected",
        std::string("Player ") + cut.c_str() +
            " disconnected: Node advanced way to quickly (sent advanced message far bigger than 1024 tics)",
        "Player Christopher disconnected: Ping timeout",
    };
    for (const auto& [w, h] : VIDEO_MODES) {
        const pixels_t alone = Picture(w, h, true, nullptr);
        const box_t clockBox = Changed(alone, Picture(w, h, false, nullptr));
        ASSERT_FALSE(clockBox.Empty()) << w << "x" << h << ": the clock is drawn";
        EXPECT_LT(clockBox.bottom, h / 8) << "the clock at the top " << clockBox;
        for (const std::string& line : lines) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ": " + line);
            const box_t lineBox =
                Changed(Picture(w, h, true, [&] { m_hud.AddMessage(qelStr(line.c_str()), qelColor4b{255, 255, 255, 255}); }),
                        alone);
            ASSERT_FALSE(lineBox.Empty()) << "the line is drawn";
            EXPECT_FALSE(lineBox.Meets(clockBox)) << "line " << lineBox << ", clock " << clockBox;
        }
    }
    m_hud.Reset();
}

// Kill lines between long names in the three video modes: the two names
// share the room right of the match clock, each cut to its share, so the
// whole line (killer, weapon, victim) stays clear of the clock and on the
// screen, whichever side the long name is on.
TEST_P(HudDrawGL, KillLinesOfLongNamesStayClearOfTheMatchClock) {
    const std::string wide(64, 'W');
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Bartholomew Featherstone", "Maximilian Wolfenbuttel"},
        {wide, wide},
        {wide, "Joe"},
        {"Joe", wide},
    };
    for (const auto& [w, h] : VIDEO_MODES) {
        const pixels_t alone = Picture(w, h, true, nullptr);
        const box_t clockBox = Changed(alone, Picture(w, h, false, nullptr));
        ASSERT_FALSE(clockBox.Empty()) << w << "x" << h << ": the clock is drawn";
        for (const auto& [killer, victim] : lines) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ": " + killer + " / " + victim);
            const pixels_t line = Picture(w, h, true, [&] {
                m_hud.Notify(qelStr(killer.c_str()), qelStr(victim.c_str()), -1, qelColor4b{255, 0, 0, 255});
            });
            const box_t lineBox = Changed(line, alone);
            ASSERT_FALSE(lineBox.Empty()) << "the line is drawn";
            EXPECT_GT(lineBox.left, clockBox.right) << "line " << lineBox << ", clock " << clockBox;
            EXPECT_LT(lineBox.right, w - 1) << "line " << lineBox;
        }
    }
    m_hud.Reset();
}

// A name tag of 64 of the widest letter, drawn on the view's pixel canvas
// in each video mode: cut as the scoreboard cuts the name, it is no wider
// than the scoreboard's name column (262 units of the font's widths) and
// centred on its point, not stretched across the crosshair.
TEST_P(HudDrawGL, ALongNameTagIsCutAsOnTheScoreboard) {
    const qelStr wide(std::string(64, 'W').c_str());
    for (const auto& [w, h] : VIDEO_MODES) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const float x = static_cast<float>(w) / 2.0f;
        const float y = static_cast<float>(h) / 3.0f;
        const pixels_t blank = Picture(w, h, false, nullptr, [] {});
        const pixels_t tag = Picture(w, h, false, nullptr, [&] {
            Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
            m_hud.DrawNameTag(wide, x, y);
        });
        const box_t box = Changed(tag, blank);
        ASSERT_FALSE(box.Empty()) << "the tag is drawn";
        const int width = box.right - box.left + 1;
        EXPECT_LE(width, 263) << box;
        EXPECT_GT(width, 131) << "most of the column is filled " << box;
        EXPECT_NEAR((box.left + box.right) / 2.0, x, 12.0) << box;
    }
}

// The chat line being typed, 120 characters of words, in each video mode
// with the match clock drawn: it goes on in further rows (more than two of
// one word's height) before the clock, so that the end of what is typed
// stays on the screen.
TEST_P(HudDrawGL, TheTypedChatLineWrapsClearOfTheMatchClock) {
    std::string typed;
    while (typed.size() < 120) typed += "words ";
    typed.resize(120);
    // The cursor hidden: its blink is not what this case is about.
    const auto typing = [&](const std::string& text) {
        return [&, text] {
            m_hud.m_bChatActive = 1;
            m_hud.m_chatBlink = 0;
            std::strcpy(m_hud.m_chatText, text.c_str());
        };
    };
    for (const auto& [w, h] : VIDEO_MODES) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const pixels_t alone = Picture(w, h, true, nullptr);
        const box_t clockBox = Changed(alone, Picture(w, h, false, nullptr));
        ASSERT_FALSE(clockBox.Empty()) << "the clock is drawn";
        const box_t chatBox = Changed(Picture(w, h, true, typing(typed)), alone);
        const box_t oneRow = Changed(Picture(w, h, true, typing("words")), alone);
        ASSERT_FALSE(chatBox.Empty()) << "the line is drawn";
        ASSERT_FALSE(oneRow.Empty());
        EXPECT_LT(chatBox.right, clockBox.left) << "line " << chatBox << ", clock " << clockBox;
        EXPECT_GT(chatBox.bottom - chatBox.top, 2 * (oneRow.bottom - oneRow.top)) << chatBox << " against " << oneRow;
    }
    m_hud.Reset();
}

// Without a clock (an untimed mode, single player) the log's lines and the
// chat line take the width of the screen: a line wider than the room beside
// a clock, but narrower than the screen, stays one row reaching past the
// middle, as tall as a row of two words.
TEST_P(HudDrawGL, WithoutAClockALineWrapsOnlyAtTheScreensEdge) {
    const qelFont* font = m_hud.m_pTrueTypeFont;
    ASSERT_TRUE(font && font->m_bLoaded);
    const auto canvasWidth = [font](const std::string& text) {
        return qelFont::StringWidth(font, text.c_str(), 0.75f * font->m_scale, 0);
    };
    std::string line = "Obs720:";
    while (canvasWidth(line + " words") < 420.0f) line += " words";
    ASSERT_LT(canvasWidth(line) + 0.375f * static_cast<float>(line.size()), 600.0f);
    const std::string shortLine = "Obs720: words";
    for (const auto& [w, h] : VIDEO_MODES) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const pixels_t blank = Picture(w, h, false, nullptr);
        const auto drawn = [&](const std::string& text) {
            return Changed(Picture(w, h, false, [&] { m_hud.AddMessage(qelStr(text.c_str()), qelColor4b{255, 255, 255, 255}); }),
                           blank);
        };
        const box_t oneRow = drawn(shortLine);
        const box_t box = drawn(line);
        ASSERT_FALSE(box.Empty());
        EXPECT_GT(box.right, w / 2) << box;
        EXPECT_LE(box.bottom - box.top, oneRow.bottom - oneRow.top) << box << " against " << oneRow;
    }
    m_hud.Reset();
}

// Two messages at once stand 20 canvas units apart: the newer one's glyph
// rows and the older one's share none. The older line's rows are where the
// picture with both differs from the picture with the newer alone.
TEST_P(HudDrawGL, TwoMessagesAtOnceShareNoGlyphRows) {
    qelPlayer* player = m_game->GetPlayer(0);
    player->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
    auto show = [&](std::vector<const char*> texts) {
        m_hud.Reset();
        for (const char* text : texts) m_hud.Message(player, text, 600);
        for (int i = 0; i < 61; i++) m_hud.Tick();
        return DrawAndRead();
    };
    const pixels_t both = show({"All Weapons", "GOT ALL AMMO"});
    const pixels_t newer = show({"GOT ALL AMMO"});
    // From canvas row 300 down: the crosshair above stays out.
    std::vector<int> newerRows, olderRows;
    for (int y = both.height * 300 / 480; y < both.height; y++) {
        bool inNewer = false, inOlder = false;
        for (int x = 0; x < both.width; x++) {
            inNewer = inNewer || Lit(newer.At(x, y));
            const uint8* a = both.At(x, y);
            const uint8* b = newer.At(x, y);
            inOlder = inOlder || std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
        }
        if (inNewer) newerRows.push_back(y);
        if (inOlder) olderRows.push_back(y);
    }
    ASSERT_FALSE(newerRows.empty());
    ASSERT_FALSE(olderRows.empty());
    EXPECT_LT(newerRows.back(), olderRows.front()) << "the newer line above the older, no row shared: newer rows "
                                                   << newerRows.front() << ".." << newerRows.back() << ", older rows "
                                                   << olderRows.front() << ".." << olderRows.back();
}

TEST_P(HudDrawGL, NothingIsDrawnWhileHiddenOffOrDuringACinema) {
    m_hud.Message(m_game->GetPlayer(0), "SHOWN", 600);
    m_hud.ShowBar(0, qelColor4b{255, 0, 0, 255}, 100);
    for (int i = 0; i < 61; i++) m_hud.Tick();
    const pixels_t shown = DrawAndRead();
    ASSERT_GT(Count(shown, 0, 0, shown.width, shown.height, Lit), 50);
    {
        ScopedCvar off(hud_show, "0");
        const pixels_t pixels = DrawAndRead();
        EXPECT_EQ(Count(pixels, 0, 0, pixels.width, pixels.height, Lit), 0) << "hud_show 0";
    }
    m_hud.SetHidden(true);
    const pixels_t hidden = DrawAndRead();
    EXPECT_EQ(Count(hidden, 0, 0, hidden.width, hidden.height, Lit), 0) << "hidden";
    m_hud.SetHidden(false);
    m_cinema.SetPlaying(true);
    const pixels_t cinema = DrawAndRead();
    EXPECT_EQ(Count(cinema, 0, 0, cinema.width, cinema.height, Lit), 0) << "cinema";
    m_cinema.SetPlaying(false);
}

TEST_P(HudDrawGL, ZeroOpacityKeepsTheMessageLines) {
    ScopedCvar clear(hud_opacity, "0");
    m_hud.Message(m_game->GetPlayer(0), "STILL HERE", 600);
    for (int i = 0; i < 20; i++) m_hud.Tick();
    const pixels_t pixels = DrawAndRead();
    EXPECT_GE(Count(pixels, 0, BandTop(0), pixels.width, BandBottom(0), GradientLike), 20);
    EXPECT_EQ(m_hud.Opacity(), 0);
}

// An obituary whose means of death names no weapon (a peer's number past
// the weapon list) reads as a kill by none, "--", never a missing picture.
TEST_P(HudDrawGL, AnObituaryPastTheWeaponListShowsAsNone) {
    const auto drawObituary = [&](int32 means) {
        m_hud.Reset();
        m_hud.Notify(qelStr("KILLER"), qelStr("VICTIM"), means, qelColor4b{255, 0, 0, 255});
        return DrawAndRead();
    };
    const pixels_t none = drawObituary(-1);
    const pixels_t beyond = drawObituary(200);
    EXPECT_GT(Count(none, 0, 0, none.width, none.height / 4, Reddish), 20) << "the line is drawn";
    EXPECT_TRUE(none.rgba == beyond.rgba);
}

TEST_P(HudDrawGL, TheConnectionWarningOnlyWhileTheHostDoesNotAnswer) {
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    const pixels_t answering = DrawAndRead();
    EXPECT_EQ(Count(answering, 0, 0, w, h, Orangeish), 0);
    m_network.SetRole(NETROLE_CLIENT);
    m_network.SetHostSilent(true);
    const pixels_t silent = DrawAndRead();
    EXPECT_GT(Count(silent, w / 4, h / 2 - h / 8, w * 3 / 4, h / 2 + h / 8, Orangeish), 20);
}

TEST_P(HudDrawGL, OutOfPlayHidesTheIconAndAmmoWidgets) {
    qelPlayer* player = m_game->GetPlayer(0);
    player->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    player->AttachPuppet(puppet, 0);
    player->m_health = 100.0f;
    ammoInfo_t bullets;
    bullets.icon = "gfx/hud/h_ammo_bullets.png";
    bullets.icon_width = 32.0f;
    bullets.icon_height = 32.0f;
    playerAmmo_t ammo;
    ammo.amount = 25;
    ammo.info = &bullets;
    playerWeaponEntry_t weapon;
    weapon.pAmmo = &ammo;
    player->m_weapons.Push(weapon);
    player->m_currentWeapon = 0;
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudIconWidget(&player->m_health, 48.0f, 452.0f, 32.0f, 32.0f)));
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudAmmoWidget(player, 136.0f, 452.0f)));

    // Canvas x 0..110 holds the health icon and its number, 110..240 the ammo.
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    const int top = h * 420 / 480;
    const int split = w * 110 / 640;
    const int right = w * 240 / 640;
    const pixels_t playing = DrawAndRead();
    EXPECT_GT(Count(playing, 0, top, split, h, Lit), 20) << "health";
    EXPECT_GT(Count(playing, split, top, right, h, Lit), 20) << "ammo";

    puppet->PlayerFlags |= PF_RESPAWNWAIT;
    // The spectating line at the bottom would cross the widgets' corner.
    ScopedCvar noSpectateText(hud_spectatetext, "0");
    const pixels_t out = DrawAndRead();
    EXPECT_EQ(Count(out, 0, top, right, h, Lit), 0);

    m_hud.Reset();
    player->m_weapons.Clear();
    player->AttachPuppet(nullptr, 0);
    m_game->RemoveAllGameObjects();
}

TEST_P(HudDrawGL, RestartingACounterDuringItsHoldKeepsItShownForAnotherHold) {
    const uint8 value = 7;
    auto* counter = new qelHudSlideIconWidget<uint8>("gfx/hud/h_health.png", &value, 800.0f, 32.0f, 560.0f, 32.0f,
                                                     1.0f, 120.0f, 0.0f, 16.0f, 1.0f);
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(counter));
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    // The counter's corner of the canvas once it is in: x 500..640, y 24..96.
    auto shown = [&] {
        const pixels_t pixels = DrawAndRead();
        return Count(pixels, w * 500 / 640, h * 24 / 480, w, h * 96 / 480, Lit);
    };
    EXPECT_EQ(shown(), 0) << "idle";
    counter->Restart();
    m_hud.Tick();  // one slide tick: in
    ASSERT_EQ(counter->m_slide.state, qelHudSlide::HOLDING);
    for (int i = 0; i < 100; i++) m_hud.Tick();
    EXPECT_GT(shown(), 20);
    counter->Restart();
    // Without the restart the hold would end 21 ticks later and the slide
    // out take one more: 100 more ticks are still inside the new hold.
    for (int i = 0; i < 100; i++) m_hud.Tick();
    EXPECT_EQ(counter->m_slide.state, qelHudSlide::HOLDING);
    EXPECT_GT(shown(), 20);
    for (int i = 0; i < 23; i++) m_hud.Tick();
    EXPECT_EQ(counter->m_slide.state, qelHudSlide::IDLE);
    EXPECT_EQ(shown(), 0);
}

// The single-player mode's level start fills view 0 of the game's HUD.
class SecretListener : public qelBindable {
public:
    void Heard(void*) { heard++; }
    int heard = 0;
};

TEST_P(HudDrawGL, TheSinglePlayerLevelStartAddsItsWidgetsInOrder) {
    m_game->CreateSinglePlayerMode();
    qelGameModeSP* mode = m_game->SinglePlayerMode();
    ASSERT_NE(mode, nullptr);
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    m_game->GetPlayer(0)->AttachPuppet(puppet, 0);
    SecretListener earlier;
    puppet->m_events.Add(qelMakeDelegate("UpdateSecret", &earlier, &SecretListener::Heard));
    g_sorvanHud.Reset();
    g_sorvanHud.m_views[0].player = nullptr;

    mode->BeginLevel();
    EXPECT_EQ(g_sorvanHud.m_views[0].player, m_game->GetLocalPlayer(0)) << "view 0 bound";
    const auto& widgets = g_sorvanHud.m_views[0].widgets;
    ASSERT_EQ(widgets.Length(), 5u);
    EXPECT_EQ(widgets[0].Get(), mode->m_pLifeForceWidget.Get());
    EXPECT_EQ(widgets[1].Get(), mode->m_pLivesWidget.Get());
    EXPECT_EQ(widgets[2].Get(), static_cast<qelHudWidget*>(mode->m_pObjectiveWidget.Get()));
    EXPECT_NE(widgets[2].Get(), nullptr);
    EXPECT_NE(dynamic_cast<qelHudIconWidget*>(widgets[3].Get()), nullptr);
    EXPECT_NE(dynamic_cast<qelHudAmmoWidget*>(widgets[4].Get()), nullptr);
    struct slide_t {
        const qelHudSlideIconWidget<uint8>* widget;
        const uint8* value;
        float startX, endX, numberX, numberY;
    };
    const slide_t slides[] = {{mode->m_pLifeForceWidget.Get(), &mode->m_lifeForce, 800.0f, 560.0f, 0.0f, 16.0f},
                              {mode->m_pLivesWidget.Get(), &mode->m_lives, -200.0f, 32.0f, 64.0f, 48.0f}};
    for (const slide_t& slide : slides) {
        EXPECT_EQ(slide.widget->m_pValue, slide.value);
        EXPECT_EQ(slide.widget->m_slide.startX, slide.startX);
        EXPECT_EQ(slide.widget->m_slide.endX, slide.endX);
        EXPECT_EQ(slide.widget->m_slide.startY, 32.0f);
        EXPECT_EQ(slide.widget->m_slide.endY, 32.0f);
        EXPECT_EQ(slide.widget->m_slide.slideTicks, 20.0f);
        EXPECT_EQ(slide.widget->m_slide.holdTicks, 120.0f);
        EXPECT_EQ(slide.widget->m_numberX, slide.numberX);
        EXPECT_EQ(slide.widget->m_numberY, slide.numberY);
        EXPECT_EQ(slide.widget->m_scale, 0.5f);
        EXPECT_EQ(slide.widget->m_slide.state, qelHudSlide::SLIDING_IN) << "both counters show themselves";
    }
    // The secret event joins the puppet's existing chain.
    puppet->m_events.InvokePointer("UpdateSecret", nullptr);
    EXPECT_EQ(earlier.heard, 1);
    const qelDelegateCallbackBase* chain = puppet->m_events.Find("UpdateSecret");
    ASSERT_NE(chain, nullptr);
    EXPECT_NE(chain->next.Get(), nullptr);

    g_sorvanHud.Reset();
    mode->m_pLifeForceWidget = {};
    mode->m_pLivesWidget = {};
    mode->m_pObjectiveWidget = {};
    m_game->GetPlayer(0)->AttachPuppet(nullptr, 0);
    m_game->RemoveAllGameObjects();
}

TEST_P(HudDrawGL, TheMessageLinesStillShowOverTheWidgets) {
    qelPlayer* player = m_game->GetPlayer(0);
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudIconWidget(&player->m_health, 48.0f, 452.0f, 32.0f, 32.0f)));
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudAmmoWidget(player, 136.0f, 452.0f)));
    m_hud.Message(player, "OVER WIDGETS", 600);
    for (int i = 0; i < 20; i++) m_hud.Tick();
    const pixels_t pixels = DrawAndRead();
    EXPECT_GE(Count(pixels, 0, BandTop(0), pixels.width, BandBottom(0), GradientLike), 20);
    m_hud.Reset();
}

// The view's own drawing: a player over the whole window whose puppet
// stands in a region, and a camera at the origin looking along +y.
class HudViewDrawGL : public HudDrawGL {
protected:
    void SetUp() override {
        HudDrawGL::SetUp();
        if (IsSkipped()) return;
        m_player = m_game->GetPlayer(0);
        m_player->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        m_player->AttachPuppet(m_puppet, 0);
        m_regionSet.waterFogColor[2] = 255;
        m_region.m_pRegionSet = &m_regionSet;
        World()->m_pRegion = &m_region;
        m_view.SetViewSize();
        m_view.SetFov(90.0f);
        m_view.Setup();
        m_view.BuildFrustum();
        m_player->m_pView = &m_view;
    }
    void TearDown() override {
        if (m_player) {
            World()->m_pRegion = nullptr;
            m_player->m_pView = nullptr;
            m_player->ReleaseWeaponActors();
            m_player->m_weapons.Empty();
            m_player->AttachPuppet(nullptr, 0);
            m_game->RemoveAllGameObjects();
        }
        m_game->m_gameMode = 0;
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>();
        HudDrawGL::TearDown();
    }
    qelWorldComponent* World() { return static_cast<qelWorldComponent*>(m_puppet->m_pWorldComponent); }
    hudViewState_t& View(int32 i) { return m_hud.m_viewStates[i]; }
    // The view's player alone in play under the mode (numbered as the game
    // numbers it), with the scoreboard key held.
    void ShowScoreboard(qelGameModeNetwork* mode, uint8 number) {
        mode->Init();
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
        m_game->m_gameMode = number;
        m_player->m_state = PLAYER_INLEVEL;
        View(0).scoreboardKey = 1;
    }
    // Lit pixels of the scoreboard's first row, canvas y 44 to 62, from
    // canvas x0 to x1.
    static int FirstRowLit(const pixels_t& pixels, int x0, int x1) {
        const int w = TestGLWindow::WIDTH;
        const int h = TestGLWindow::HEIGHT;
        return Count(pixels, w * x0 / 640, h * 44 / 480, w * x1 / 640, h * 62 / 480, Lit);
    }

    // Columns holding a lit pixel, and the brightest red, in the box.
    static int LitColumns(const pixels_t& pixels) {
        int columns = 0;
        for (int x = 0; x < pixels.width; x++) {
            bool lit = false;
            for (int y = 0; y < pixels.height && !lit; y++) lit = Lit(pixels.At(x, y));
            columns += lit ? 1 : 0;
        }
        return columns;
    }
    static int MaxChannel(const pixels_t& pixels, int channel, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
        int best = 0;
        for (int y = y0; y < (y1 < 0 ? pixels.height : y1); y++) {
            for (int x = x0; x < (x1 < 0 ? pixels.width : x1); x++) best = std::max(best, int(pixels.At(x, y)[channel]));
        }
        return best;
    }

    qelPlayer* m_player = nullptr;
    qelPuppet* m_puppet = nullptr;
    qelRegionSet m_regionSet;
    qelRegion m_region;
    qelRenderView m_view;
};
INSTANTIATE_TEST_SUITE_P(Emulated, HudViewDrawGL, testing::Values(false), ModeName);

TEST_P(HudViewDrawGL, TheFlashFadesFromTheEdgesAndTheWaterTintsTheView) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    m_hud.Flash(m_player, qelColor4b{255, 0, 0, 200}, 0, 10, 0);
    m_hud.Tick();
    ASSERT_EQ(View(0).flashColor.a, 200);
    const pixels_t flash = DrawAndRead();
    // Outer corners at the flash's opacity, the inner ring at 0, halfway
    // between the top edge and vertex 4 (0.5, 0.4) half of it.
    EXPECT_NEAR(flash.At(1, 1)[0], 200, 6);
    EXPECT_NEAR(flash.At(w - 2, h - 2)[0], 200, 6);
    EXPECT_LE(flash.At(w / 2, h / 2)[0], 4);
    EXPECT_NEAR(flash.At(w / 2, h / 5)[0], 100, 10);
    // Without a region nothing is drawn.
    World()->m_pRegion = nullptr;
    EXPECT_EQ(MaxChannel(DrawAndRead(), 0), 0);
    World()->m_pRegion = &m_region;
    // Under water: the region's colour at alpha 160 over the whole view.
    m_hud.Reset();
    m_puppet->state = PS_UNDERWATER;
    const pixels_t water = DrawAndRead();
    for (const auto& [x, y] : {std::pair{1, 1}, {w / 2, h / 2}, {w - 2, h - 2}}) {
        EXPECT_NEAR(water.At(x, y)[2], 160, 3) << x << "," << y;
        EXPECT_LE(water.At(x, y)[0], 2);
    }
}

TEST_P(HudViewDrawGL, MarkersFadeWithDistanceAndShowInFrontOnly) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    // The camera with yaw 0 looks along -y.
    const qelVec3 nearby(0.0f, -0.5f, 0.0f);
    const qelVec3 farAway(0.0f, -9000.0f, 0.0f);
    ASSERT_GT(m_view.PlaneDistance(VP_NEAR, nearby), 0.0f);
    // Before the HUD's first tick nothing shows.
    m_hud.AddObjectiveMarker(nearby);
    EXPECT_EQ(LitColumns(DrawAndRead()), 0) << "not ticked";
    m_hud.Tick();
    m_hud.AddObjectiveMarker(nearby);
    const pixels_t close = DrawAndRead();
    // The amber ring spans 0.9 of its 64 pixels, at alpha 0.8.
    EXPECT_GE(LitColumns(close), 50);
    EXPECT_LE(LitColumns(close), 64);
    EXPECT_NEAR(MaxChannel(close, 0), 204, 6);
    // Drawn once: the list is the frame's.
    EXPECT_EQ(LitColumns(DrawAndRead()), 0) << "list emptied";
    for (const qelVec3& behind : {qelVec3(0.0f, 5.0f, 0.0f), qelVec3(0.0f, 0.0f, 0.0f), farAway}) {
        m_hud.AddObjectiveMarker(behind);
        EXPECT_EQ(LitColumns(DrawAndRead()), 0) << behind.y;
    }
    // In frag tag every marker in front is 32 wide at full alpha.
    m_game->m_gameMode = 3;
    m_hud.AddObjectiveMarker(farAway);
    const pixels_t tagged = DrawAndRead();
    EXPECT_GE(LitColumns(tagged), 25);
    EXPECT_LE(LitColumns(tagged), 32);
    EXPECT_GE(MaxChannel(tagged, 0), 250);
    m_hud.AddObjectiveMarker(qelVec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(LitColumns(DrawAndRead()), 0) << "behind, frag tag";
}

TEST_P(HudViewDrawGL, TheSelectedWeaponPulsesOnTheWheel) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    m_player->m_weapons.PushNew()->owned = true;
    m_player->m_weapons.PushNew()->owned = true;
    m_hud.m_weaponWheel.Init(2);
    qelTexture* white = g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST);
    m_hud.m_weaponWheel.images[0] = white;
    m_hud.m_weaponWheel.images[1] = white;
    qelHudSlide& slide = m_hud.m_views[0].wheelSlide;
    slide.active = 1;
    slide.x = 64.0f;
    slide.y = 224.0f;
    // Two positions: the front one (angle 2 pi) is position 0, whose icon's
    // corner is at canvas (80, 224) of the 32..512 x 64..424 canvas.
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    const int x0 = (80 - 32) * w / 480;
    const int y0 = (224 - 64) * h / 360;
    auto frontGrey = [&](int32 tick) {
        m_hud.m_tickCount = tick;
        return MaxChannel(DrawAndRead(), 1, x0 - 1, y0 - 1, x0 + 6, y0 + 6);
    };
    // cos(1420 x 0.25) is -1 in single precision: 129; cos(0): 255.
    m_player->m_currentWeapon = 0;
    EXPECT_NEAR(frontGrey(1420), 129, 1);
    EXPECT_NEAR(frontGrey(0), 255, 1);
    // Not selected: the depth halved, 255 / 2.
    m_player->m_currentWeapon = 1;
    EXPECT_NEAR(frontGrey(1420), 127, 1);
    EXPECT_EQ(m_hud.m_weaponWheel.selectedPosition, 1);
    EXPECT_EQ(m_hud.m_weaponWheel.count, 2);
    // Hidden with the weapon or while the slide is out.
    m_puppet->PlayerFlags |= PF_HIDEWEAPON;
    EXPECT_EQ(frontGrey(0), 0);
    m_puppet->PlayerFlags &= ~PF_HIDEWEAPON;
    slide.active = 0;
    EXPECT_EQ(frontGrey(0), 0);
}

TEST_P(HudViewDrawGL, TheCrosshairSitsInTheMiddleOfEachView) {
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    auto centre = [&](const pixels_t& p, int y) { return Count(p, w / 2 - 20, y - 20, w / 2 + 20, y + 20, Lit); };
    const pixels_t one = DrawAndRead();
    EXPECT_GT(centre(one, h / 2), 10);
    EXPECT_EQ(Count(one, 0, 0, w, h, Lit), centre(one, h / 2)) << "only in the middle";
    {
        ScopedCvar off(hud_crosshair, "0");
        EXPECT_EQ(Count(DrawAndRead(), 0, 0, w, h, Lit), 0);
    }
    m_puppet->PlayerFlags |= PF_RESPAWNWAIT;
    {
        ScopedCvar noText(hud_spectatetext, "0");
        EXPECT_EQ(Count(DrawAndRead(), 0, 0, w, h, Lit), 0) << "spectating";
    }
    m_puppet->PlayerFlags &= ~PF_RESPAWNWAIT;
    // Two local players: the top and the bottom half, each its own.
    m_game->SetLocalPlayerActive(1, true);
    m_player->m_viewport = {0, h / 2, w, h / 2};
    m_game->GetPlayer(1)->m_viewport = {0, 0, w, h / 2};
    const pixels_t two = DrawAndRead();
    EXPECT_GT(centre(two, h / 4), 5);
    EXPECT_GT(centre(two, h * 3 / 4), 5);
    EXPECT_EQ(centre(two, h / 2), 0);
}

TEST_P(HudViewDrawGL, TheScopeCrosshairReplacesTheOthersOnceTheScopeIsReady) {
    auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
    weapon->Spawn();
    weapon->m_weaponID = 0;
    weapon->m_weaponFlags = WEAPON_ALLOWLAND | WEAPON_HASSCOPE | WEAPON_SCOPEON;
    m_player->SetWeaponActor(weapon);
    auto picture = [](const char* path) {
        return qelRefCountPtr<qelTexture>(g_pRenderResources->LoadTextureFromFile(path, RTW_CLAMP, RTF_LINEAR));
    };
    m_hud.m_scopeCrosshairs.Empty();
    m_hud.m_lockOnCrosshairs.Empty();
    m_hud.m_trackingCrosshairs.Empty();
    m_hud.m_scopeCrosshairs.Push(picture("gfx/hud/h_health.png"));            // red plus
    m_hud.m_lockOnCrosshairs.Push(picture("gfx/hud/h_objective_marker.png"));  // amber ring
    m_hud.m_trackingCrosshairs.Push(qelRefCountPtr<qelTexture>());
    // The lock-on point straight ahead projects to the middle.
    View(0).lockOnPosition = qelVec3(0.0f, -100.0f, 0.0f);
    View(0).crosshairOpacity = 255;
    auto amber = [](const uint8* p) { return p[0] > 150 && p[1] > 90 && p[1] < 220 && p[2] < 80; };
    auto red = [](const uint8* p) { return p[0] > 150 && p[1] < 60 && p[2] < 60; };
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    weapon->m_zoomProgress = 0.5f;
    const pixels_t rising = DrawAndRead();
    EXPECT_GT(Count(rising, 0, 0, w, h, amber), 20) << "lock-on while the scope rises";
    EXPECT_EQ(Count(rising, 0, 0, w, h, red), 0);
    weapon->m_zoomProgress = 1.0f;
    ASSERT_TRUE(weapon->ScopeReady());
    const pixels_t ready = DrawAndRead();
    EXPECT_GT(Count(ready, w / 2 - 20, h / 2 - 20, w / 2 + 20, h / 2 + 20, red), 20) << "scope";
    EXPECT_EQ(Count(ready, 0, 0, w, h, amber), 0) << "no lock-on with the scope";
}

TEST_P(HudViewDrawGL, ZeroOpacityHidesTheStatusLines) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    auto* mode = new qelGameModeTDM;
    mode->Init();
    mode->m_redScore = 12;
    mode->m_blueScore = 7;
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    m_game->m_gameMode = 2;
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    const int bandBottom = h * 60 / 480;
    const pixels_t shown = DrawAndRead();
    // The scores are small digits in bigfont: any of their pixels shows them.
    EXPECT_GT(Count(shown, 0, 0, w / 2, bandBottom, Reddish), 0) << "red score left of the middle";
    EXPECT_GT(Count(shown, w / 2, 0, w, bandBottom, [](const uint8* p) { return p[2] > 100 && p[0] < 60; }), 0)
        << "blue score right of it";
    ScopedCvar clear(hud_opacity, "0");
    EXPECT_EQ(Count(DrawAndRead(), 0, 0, w, h, Lit), 0);
}

// A tracking picture of two frames, red on the left and green on the
// right: the green one while the weapon has a target and the game's flag
// 0x8 is clear.
TEST_P(HudViewDrawGL, TrackingShowsTheTargetFrameWhileTheWeaponHasATarget) {
    std::vector<uint8> raw;
    for (int y = 0; y < 8; y++) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < 16; x++) {
            raw.insert(raw.end(), {uint8(x < 8 ? 255 : 0), uint8(x < 8 ? 0 : 255), 0});
        }
    }
    const std::vector<uint8> png = CraftedPNG(16, 8, 8, 2, false, raw);
    m_baseDir.Write("gfx/hud/test_halves.png", std::string(png.begin(), png.end()));
    auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
    weapon->Spawn();
    weapon->m_weaponID = 0;
    m_player->SetWeaponActor(weapon);
    m_hud.m_scopeCrosshairs.Empty();
    m_hud.m_lockOnCrosshairs.Empty();
    m_hud.m_trackingCrosshairs.Empty();
    m_hud.m_scopeCrosshairs.Push(qelRefCountPtr<qelTexture>());
    m_hud.m_lockOnCrosshairs.Push(qelRefCountPtr<qelTexture>());
    m_hud.m_trackingCrosshairs.Push(qelRefCountPtr<qelTexture>(
        g_pRenderResources->LoadTextureFromFile("gfx/hud/test_halves.png", RTW_CLAMP, RTF_NEAREST)));
    ASSERT_NE(m_hud.m_trackingCrosshairs[0].Get(), nullptr);
    View(0).swayPosition = qelVec3(0.0f, -100.0f, 0.0f);
    View(0).crosshairOpacity = 255;
    auto green = [](const uint8* p) { return p[1] > 150 && p[0] < 60; };
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    struct row_t {
        const char* name;
        bool target;
        uint32 gameFlags;
        bool greenFrame;
    };
    const row_t rows[] = {{"no target", false, 0, false},
                          {"a target", true, 0, true},
                          {"a target, flag 0x8", true, 0x8, false}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        weapon->SetTarget(row.target ? m_puppet : nullptr);
        m_game->m_gameFlags = row.gameFlags;
        const pixels_t pixels = DrawAndRead();
        // Half the picture's width, centred on the projected sway point.
        const int reds = Count(pixels, w / 2 - 8, h / 2 - 8, w / 2 + 8, h / 2 + 8, Reddish);
        const int greens = Count(pixels, w / 2 - 8, h / 2 - 8, w / 2 + 8, h / 2 + 8, green);
        EXPECT_GT(row.greenFrame ? greens : reds, 20);
        EXPECT_EQ(row.greenFrame ? reds : greens, 0);
        EXPECT_EQ(Count(pixels, 0, 0, w, h, Lit), row.greenFrame ? greens : reds) << "8 x 8, nothing else";
    }
    m_game->m_gameFlags = 0;
}

// Points fill the first number column in last player standing only,
// deaths the second one in the other modes: wide numbers show which.
TEST_P(HudViewDrawGL, TheScoreboardsColumnsFollowTheMode) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    ScopedCvar noStatus(hud_opacity, "0");
    struct row_t {
        uint8 number;
        bool widePoints;  // "88888" at x 360
        bool wideDeaths;  // "77777" at x 450
    };
    const row_t rows[] = {{1, false, true}, {2, false, true}, {4, true, false}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(int(row.number));
        qelGameModeNetwork* mode = nullptr;
        if (row.number == 2) mode = new qelGameModeTDM;
        if (row.number == 4) mode = new qelGameModeLMS;
        if (!mode) mode = new qelGameModeDM;
        ShowScoreboard(mode, row.number);
        mode->m_scores[0][0] = 1;      // frags
        mode->m_scores[0][1] = 77777;  // deaths
        mode->m_scores[0][2] = 88888;  // points
        const pixels_t pixels = DrawAndRead();
        // The columns 360 and 450 each 80 wide, of which a single digit
        // fills the first 12.
        auto wide = [&](int x) { return FirstRowLit(pixels, x + 20, x + 80) > 5; };
        EXPECT_EQ(wide(360), row.widePoints);
        EXPECT_EQ(wide(450), row.wideDeaths);
    }
    m_player->m_state = PLAYER_FREE;
}

// The longest name a request carries, of the widest letter: cut short of
// the first number column, it leaves the gaps between the numbers dark and
// still fills its own column to near its end.
TEST_P(HudViewDrawGL, ALongNameIsCutToItsColumn) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    ScopedCvar noStatus(hud_opacity, "0");
    auto* mode = new qelGameModeDM;
    ShowScoreboard(mode, 1);
    mode->m_scores[0][0] = 1;  // frags
    mode->m_scores[0][1] = 2;  // deaths
    m_player->m_name = std::string(64, 'W').c_str();
    const pixels_t pixels = DrawAndRead();
    // Frags at x 360, deaths at 450 and the ping at 540, each one digit 12 wide.
    EXPECT_GT(FirstRowLit(pixels, 300, 350), 20) << "the name reaches toward its column's end";
    EXPECT_EQ(FirstRowLit(pixels, 354, 359), 0) << "the name runs into the frags";
    for (const auto& [x0, x1] : {std::pair{380, 448}, std::pair{470, 538}, std::pair{560, 640}}) {
        EXPECT_EQ(FirstRowLit(pixels, x0, x1), 0) << "lit between " << x0 << " and " << x1;
    }
    EXPECT_GT(FirstRowLit(pixels, 360, 374), 5) << "the frags";
    m_player->m_state = PLAYER_FREE;
}

// Two local players: the top and the bottom half, each with its markers
// and only the first with its wheel out.
TEST_P(HudViewDrawGL, TwoViewsEachDrawTheirOwnMarkersAndWheel) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    m_game->SetLocalPlayerActive(1, true);
    qelPlayer* lower = m_game->GetPlayer(1);
    m_player->m_viewport = {0, h / 2, w, h / 2};
    lower->m_viewport = {0, 0, w, h / 2};
    qelRenderView lowerView;
    for (qelRenderView* view : {&m_view, &lowerView}) {
        view->m_width = float(w);
        view->m_height = float(h / 2);
        view->m_aspect = view->m_width / view->m_height;
        view->SetFov(90.0f);
        view->Setup();
        view->BuildFrustum();
    }
    lower->m_pView = &lowerView;
    m_hud.Tick();
    m_hud.AddObjectiveMarker(qelVec3(0.0f, -0.5f, 0.0f));
    const pixels_t markers = DrawAndRead();
    const int top = Count(markers, w / 2 - 40, 0, w / 2 + 40, h / 2, Lit);
    const int bottom = Count(markers, w / 2 - 40, h / 2, w / 2 + 40, h, Lit);
    EXPECT_GT(top, 50);
    EXPECT_GT(bottom, 50);
    EXPECT_NEAR(top, bottom, top / 5) << "the same marker in each view";

    m_player->m_weapons.PushNew()->owned = true;
    m_player->m_weapons.PushNew()->owned = true;
    m_hud.m_weaponWheel.Init(2);
    // A 32 x 32 picture: about 16 x 8 pixels at the front of the ring.
    qelTexture* icon = g_pRenderResources->LoadTextureFromFile("gfx/hud/h_health.png", RTW_CLAMP, RTF_LINEAR);
    m_hud.m_weaponWheel.images[0] = icon;
    m_hud.m_weaponWheel.images[1] = icon;
    qelHudSlide& slide = m_hud.m_views[0].wheelSlide;
    slide.active = 1;
    slide.x = 64.0f;
    slide.y = 224.0f;
    const pixels_t wheel = DrawAndRead();
    EXPECT_GT(Count(wheel, 0, 0, w / 4, h / 2, Lit), 20) << "the wheel in the top view";
    EXPECT_EQ(Count(wheel, 0, h / 2, w / 4, h, Lit), 0) << "none in the lower one";
    lower->m_pView = nullptr;
}

// A mode number naming another class's object: no status line reads it.
TEST_P(HudViewDrawGL, StatusLinesNeedTheirModesObject) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    auto* mode = new qelGameModeDM;
    mode->Init();
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    for (uint8 number : {2, 3, 4}) {
        m_game->m_gameMode = number;
        EXPECT_EQ(Count(DrawAndRead(), 0, 0, w, h, Lit), 0) << int(number);
    }
}

// A network mode of 16 players with the scoreboard key held: the last row
// at canvas y 44 + 18 x 15 = 314.
TEST_P(HudViewDrawGL, SixteenPlayersEndTheScoreboardAt314) {
    ScopedCvar noCrosshair(hud_crosshair, "0");
    auto* mode = new qelGameModeDM;
    mode->Init();
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    m_game->m_gameMode = 1;
    View(0).scoreboardKey = 1;
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    auto rowsLit = [&](int32 players) {
        for (int32 id = 0; id < MAX_PLAYERS; id++) {
            qelPlayer* player = m_game->GetPlayer(id);
            player->m_state = id < players ? PLAYER_INLEVEL : PLAYER_FREE;
            player->m_name = "Sorvan";
        }
        const pixels_t pixels = DrawAndRead();
        // The band of the 16th row, and below it.
        // Row 15's glyphs (from y 296) reach a few units past 314.
        return std::pair{Count(pixels, 0, h * 320 / 480, w, h * 330 / 480, Lit),
                         Count(pixels, 0, h * 340 / 480, w, h, Lit)};
    };
    const auto sixteen = rowsLit(16);
    EXPECT_GT(sixteen.first, 20);
    EXPECT_EQ(sixteen.second, 0);
    EXPECT_EQ(rowsLit(15).first, 0);
    // Without the key, alive, outside the intermission: no board.
    View(0).scoreboardKey = 0;
    const pixels_t none = DrawAndRead();
    EXPECT_EQ(Count(none, 0, 0, w, h, Lit), 0);
    for (int32 id = 0; id < MAX_PLAYERS; id++) m_game->GetPlayer(id)->m_state = PLAYER_FREE;
}

}  // namespace hudDrawTest
#endif
