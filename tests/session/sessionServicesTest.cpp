// The session's services against a real GL context: screenshots read back
// with libpng, bug reports and their hostile titles, the session state in a
// block archive, the statrhi overlay and the cursor.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/sessionLocal.h"
#include "game/gameLoop.h"
#include "support/standInGame.h"
#include "renderer/image.h"
#include "renderer/render.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/statsLine.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/rhi.h"
#include "rhi/rhiContext.h"
#include "support/glContext.h"
#include "support/glHook.h"

namespace sessionServicesTest {

constexpr int W = TestGLWindow::WIDTH;
constexpr int H = TestGLWindow::HEIGHT;

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8> rows;  // top row first, as stored in the file

    std::vector<uint8> At(int x, int y) const {
        const size_t at = static_cast<size_t>((y * width + x) * channels);
        return std::vector<uint8>(rows.begin() + static_cast<long>(at),
                                  rows.begin() + static_cast<long>(at) + channels);
    }
};

// Reads a PNG file with libpng itself, in its own channel layout.
bool ReadPicture(const std::string& path, Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    picture.channels = PNG_IMAGE_PIXEL_CHANNELS(image.format);
    image.format = picture.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rows.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rows.data(), 0, nullptr) != 0;
}

// A game whose frame is a green clear and whose status is one line.
class ReportingGame : public StandInGame {
public:
    void Init() override {}
    void Start() override {}
    void Stop() override {}
    void Draw() override {
        draws++;
        qelRHI::cState->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        qelRHI::cState->Clear(RBB_COLOR);
    }
    void Tick() override {}
    void PrintInfo(FILE* file) override { std::fputs("status of the game\n", file); }
    bool ProcessInput(const qelInputEvent&) override { return false; }

    int draws = 0;
};

class SessionServicesTest : public GLContextTest {
protected:
    SessionServicesTest() : m_pSavedGame(qelGame::cLocal) { qelGame::cLocal = &m_game; }
    ~SessionServicesTest() override {
        // Textures are cached by name: the next test's files are others.
        qelRender::Shutdown();
        if (qelTexture* cursor = g_renderResourcesLocal.FindTexture("gfx/cursor.png")) delete cursor;
        qelGame::cLocal = m_pSavedGame;
        cl_bugreportsavebackbuffer.Set("0");
        Session().m_bShowRHIStats = false;
    }

    // The renderer comes up as in the program: its blocks after the
    // rendering interface, then its services (the matrix stack).
    void SetUp() override {
        GLContextTest::SetUp();
        qelRender::InitUniformBlocks();
        qelRender::Init();
    }

    static qelSessionLocal& Session() { return *static_cast<qelSessionLocal*>(g_pSession); }
    static qelRHIStateGL& State() { return g_rhiStateGL; }

    bool Exists(const std::string& name) const { return std::filesystem::exists(m_baseDir.File(name)); }

    // The window: blue, with its top ten rows red.
    static void DrawFrame() {
        State().SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        State().Clear(RBB_COLOR);
        State().SetScissor(true);
        State().SetScissorRect(0, H - 10, W, 10);
        State().SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        qglClear(GL_COLOR_BUFFER_BIT);
        State().SetScissor(false);
    }

    ReportingGame m_game;
    qelGameLocal* m_pSavedGame;
};

const std::vector<uint8> RGB_RED = {255, 0, 0};
const std::vector<uint8> RGB_BLUE = {0, 0, 255};

TEST_F(SessionServicesTest, ScreenshotTakesTheNextFreeNumber) {
    for (int i = 0; i < 5; i++) m_baseDir.Write("shot00" + std::to_string(i) + ".png", "taken");
    std::filesystem::create_directory(m_baseDir.File("shot005.png"));
    m_system.Forget();
    Cmd_ExecuteString("screenshot", 0);
    EXPECT_EQ(m_system.All(), "Saved Screenshot " + m_baseDir.File("shot006.png") + "\n");
    EXPECT_EQ(m_baseDir.Read("shot004.png"), "taken");
    Picture picture;
    ASSERT_TRUE(ReadPicture(m_baseDir.File("shot006.png"), picture));

    Cmd_ExecuteString("screenshot", 0);
    EXPECT_TRUE(Exists("shot007.png"));
}

TEST_F(SessionServicesTest, ScreenshotHoldsTheFrameTopRowFirst) {
    DrawFrame();
    // A viewport smaller than the window does not shrink the picture.
    State().SetViewport(0, 0, 16, 16);
    Session().Screenshot();
    EXPECT_EQ(State().GetViewport()->width, 16);
    State().SetViewport2();

    Picture picture;
    ASSERT_TRUE(ReadPicture(m_baseDir.File("shot000.png"), picture));
    EXPECT_EQ(picture.width, W);
    EXPECT_EQ(picture.height, H);
    EXPECT_EQ(picture.channels, 3);
    EXPECT_EQ(picture.At(0, 0), RGB_RED);
    EXPECT_EQ(picture.At(W - 1, 9), RGB_RED);
    EXPECT_EQ(picture.At(0, 10), RGB_BLUE);
    EXPECT_EQ(picture.At(W - 1, H - 1), RGB_BLUE);
}

TEST_F(SessionServicesTest, ScreenshotWithEveryNameTakenWritesNothing) {
    for (int i = 0; i < 1000; i++) {
        char name[16];
        std::snprintf(name, sizeof(name), "shot%03d.png", i);
        m_baseDir.Write(name, "");
    }
    m_system.Forget();
    Session().Screenshot();
    EXPECT_TRUE(m_system.messages.empty());
    EXPECT_EQ(m_baseDir.Read("shot999.png"), "");
}

TEST_F(SessionServicesTest, BugReportWritesTheStatusAndTheFrame) {
    // The test window is hidden: only its back buffer keeps what was drawn.
    cl_bugreportsavebackbuffer.Set("1");
    m_system.Forget();
    Cmd_ExecuteString("bugit door_stuck", 0);
    EXPECT_EQ(m_system.All(), "Wrote " + m_baseDir.File("door_stuck.txt") + "\n");
    EXPECT_EQ(m_baseDir.Read("door_stuck.txt"), "status of the game\n");
    EXPECT_EQ(m_game.draws, 1);
    EXPECT_EQ(State().m_readBuffer, RTB_BACK);

    Picture picture;
    ASSERT_TRUE(ReadPicture(m_baseDir.File("door_stuck.png"), picture));
    EXPECT_EQ(picture.width, W);
    EXPECT_EQ(picture.height, H);
    EXPECT_EQ(picture.channels, 4);
    EXPECT_EQ(picture.At(W / 2, H / 2), (std::vector<uint8>{0, 255, 0, 255}));

    // By default the front buffer is read, and the back buffer is the read
    // buffer again afterwards.
    cl_bugreportsavebackbuffer.Set("0");
    static std::vector<GLenum> s_readBuffers;
    s_readBuffers.clear();
    {
        ScopedGLHook<qglReadBuffer> hook([](GLenum buffer) {
            s_readBuffers.push_back(buffer);
            ScopedGLHook<qglReadBuffer>::Real()(buffer);
        });
        Session().BugReport("second");
    }
    EXPECT_EQ(s_readBuffers, (std::vector<GLenum>{GL_FRONT, GL_BACK}));
    Picture second;
    EXPECT_TRUE(ReadPicture(m_baseDir.File("second.png"), second));
    EXPECT_EQ(State().m_readBuffer, RTB_BACK);
}

TEST_F(SessionServicesTest, BugitNeedsExactlyOneHarmlessTitle) {
    const char* refused[] = {"bugit",         "bugit two words",   "bugit ../escaped", "bugit ..",
                             "bugit sub/dir", "bugit back\\slash", "bugit \"\"",       "bugit \"a..b\""};
    for (const char* command : refused) {
        m_system.Forget();
        Cmd_ExecuteString(command, 0);
        EXPECT_EQ(m_system.All(), "bugit <title for the bug to report>\n") << command;
    }
    EXPECT_EQ(m_game.draws, 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_baseDir.Path())) {
        const std::string extension = entry.path().extension().string();
        EXPECT_TRUE(extension != ".txt" && extension != ".png") << entry.path();
    }
    EXPECT_FALSE(std::filesystem::exists(m_baseDir.Path().parent_path() / "escaped.txt"));

    EXPECT_TRUE(qelSessionLocal::IsValidBugTitle("crash near the gate"));
    EXPECT_TRUE(qelSessionLocal::IsValidBugTitle("v1.2"));
    EXPECT_FALSE(qelSessionLocal::IsValidBugTitle("tab\there"));
    EXPECT_FALSE(qelSessionLocal::IsValidBugTitle(nullptr));
}

TEST_F(SessionServicesTest, UnwritableReportWarnsAndDrawsNothing) {
    qf_basepath.Set(m_baseDir.File("no such folder").c_str());
    m_system.Forget();
    Session().BugReport("report");
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"Unable to open " + m_baseDir.File("no such folder") + "/report.txt\n"});
    EXPECT_EQ(m_game.draws, 0);
}

// Without a window (before the rendering interface starts) the picture is
// 0 x 0, which libpng refuses: the failure is reported and no file is left,
// so the name stays free for the next picture.
TEST_F(SessionServicesTest, PicturesThatCannotBeWrittenAreReportedAndRemoved) {
    {
        RecordingSystem noWindow;
        Session().Screenshot();
        // libpng's own complaint, then ours; no success.
        EXPECT_EQ(noWindow.All(), "libpng: Invalid IHDR data\nUnable to write " + m_baseDir.File("shot000.png") + "\n");

        // The text report is written all the same; the picture is reported.
        noWindow.Forget();
        Session().BugReport("no_window");
        EXPECT_EQ(noWindow.All(), "libpng: Invalid IHDR data\nUnable to write " + m_baseDir.File("no_window.png") +
                                      "\nWrote " + m_baseDir.File("no_window.txt") + "\n");
    }
    EXPECT_FALSE(Exists("shot000.png"));
    EXPECT_FALSE(Exists("no_window.png"));
    EXPECT_EQ(m_baseDir.Read("no_window.txt"), "status of the game\n");

    m_system.Forget();
    Session().Screenshot();
    EXPECT_EQ(m_system.All(), "Saved Screenshot " + m_baseDir.File("shot000.png") + "\n");
}

TEST_F(SessionServicesTest, SessionStateRoundTripsBitExact) {
    qelSessionLocal saved;
    saved.m_time = 123456;
    saved.m_reserved = -7;
    saved.m_frameTime = 0.016666666666666666;
    saved.m_tics = 7405;
    saved.m_frames = 3702;

    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.Write(int32{99});  // a block before the session's
    saved.SaveState(archive);
    ASSERT_EQ(archive.GetBlockCount(), 2);

    qelBlockArchive nested;
    ASSERT_TRUE(archive.GetArchive(1, nested));
    ASSERT_EQ(nested.GetBlockCount(), 5);
    int32 size = 0;
    const int32 expectedSizes[5] = {4, 4, 8, 4, 4};
    for (int32 i = 0; i < 5; i++) {
        const uint8* block = nested.GetBlock(i, &size);
        EXPECT_GE(size, expectedSizes[i]);
        if (i == 2) {
            EXPECT_EQ(std::memcmp(block, &saved.m_frameTime, 8), 0);
        }
    }
    int32 first = 0;
    std::memcpy(&first, nested.GetBlock(0), 4);
    EXPECT_EQ(first, 123456);

    qelBlockArchive reread;
    ASSERT_TRUE(archive.GetArchive(1, reread));
    qelSessionLocal loaded;
    EXPECT_TRUE(loaded.LoadState(reread));
    EXPECT_TRUE(reread.IsValid());
    EXPECT_EQ(loaded.m_time, 123456);
    EXPECT_EQ(loaded.m_reserved, -7);
    EXPECT_EQ(std::memcmp(&loaded.m_frameTime, &saved.m_frameTime, sizeof(double)), 0);
    EXPECT_EQ(loaded.m_tics, 7405);
    EXPECT_EQ(loaded.m_frames, 3702);
}

// A state cut short, or bytes that are no archive at all, are reported and
// change nothing of the running session.
TEST_F(SessionServicesTest, DamagedSessionStateIsReportedAndLeavesTheClock) {
    qelBlockArchive cut(qelBlockArchive::NEW);
    cut.Write(int32{5});
    cut.Write(int32{6});
    cut.Write(1.5);
    int32 header[2] = {5, 8};  // five blocks claimed in 8 bytes
    qelBlockArchive malformed(header, sizeof(header));
    for (qelBlockArchive* state : {&cut, &malformed}) {
        qelSessionLocal session;
        session.m_time = 1000;
        session.m_frameTime = 0.25;
        session.m_tics = 60;
        RecordingSystem system;
        EXPECT_FALSE(session.LoadState(*state));
        ASSERT_EQ(system.Warnings().size(), 1u);
        EXPECT_EQ(system.Warnings()[0].rfind("qelSession::LoadState: the session state is damaged: ", 0), 0u)
            << system.Warnings()[0];
        EXPECT_EQ(session.m_time, 1000);
        EXPECT_EQ(session.m_frameTime, 0.25);
        EXPECT_EQ(session.m_tics, 60);
        EXPECT_EQ(session.m_frames, 0);
    }
}

// A device whose video memory the test knows; the interface reports the
// first and the third value in whole megabytes.
class KnownMemoryContext : public qelRHIContext {
public:
    void Init() override {}
    void NoOp() override {}
    void GetFreeVideoMemory(qelRHIVideoMemory& memory) override {
        memory.dedicated = 3ull << 30;
        memory.totalAvailable = 5ull << 30;
        memory.currentAvailable = (1536ull << 20) + (1ull << 20) - 1;
    }
};

std::vector<std::string> StatRHIText(qelRHIState& state, qelRHIContext& context) {
    qelArray<qelStatsLine> lines;
    qelSessionLocal::RHIStatsLines(state, context, lines);
    std::vector<std::string> text;
    for (const qelStatsLine& line : lines)
        text.push_back(std::string(line.label ? line.label : "") + "=" + line.value.c_str());
    return text;
}

int LineValue(const std::string& line) { return std::atoi(line.c_str() + line.find('=') + 1); }

TEST_F(SessionServicesTest, StatRHILines) {
    Cmd_ExecuteString("statrhi", 0);
    EXPECT_TRUE(Session().m_bShowRHIStats);

    KnownMemoryContext context;
    State().m_stateChanges = 11;
    State().m_textureBinds = 22;
    State().m_bufferBinds = 33;
    State().m_drawCalls = 44;
    const std::vector<std::string> before = StatRHIText(State(), context);
    ASSERT_EQ(before.size(), 14u);

    // A different number of live objects of each kind, and some of kinds no
    // line counts: every line must count its own list and no other.
    std::vector<std::unique_ptr<qelRefResource>> live;
    const std::pair<qelRefResourceList*, int> made[] = {
        {&State().m_textures, 1},      {&State().m_vertexBuffers, 2},  {&State().m_indexBuffers, 3},
        {&State().m_renderTargets, 4}, {&State().m_occlusionQueries, 5}, {&State().m_timerQueries, 6},
        {&State().m_pixelBuffers, 7},
    };
    for (const auto& [list, count] : made)
        for (int i = 0; i < count; i++) live.push_back(std::make_unique<qelRefResource>(*list));
    const std::vector<std::string> after = StatRHIText(State(), context);
    live.clear();

    auto grown = [&](size_t row, int by) { return std::to_string(LineValue(before[row]) + by); };
    const std::vector<std::string> expected = {
        "State Changes=11",
        "Texture Binds=22",
        "Buffer Binds=33",
        "Draw Calls=44",
        "=",
        "Alloc Textures=" + grown(5, 1),
        "Alloc Vertex Buffers=" + grown(6, 2),
        "Alloc Index Buffers=" + grown(7, 3),
        "Alloc Render Targets=" + grown(8, 4),
        "Alloc Queries=" + grown(9, 5),
        "=",
        "Dedicated Memory=3072mb",
        "Available Memory=1536mb",
        "=",
    };
    EXPECT_EQ(after, expected);

    // A viewport tall enough for every row: rows that would pass its bottom
    // would go on in a further column, and this case counts them in one.
    const qelRHIViewport window = *State().GetViewport();
    State().SetViewport(0, 0, window.width, 2048);
    const float top = g_statsLineY;
    Session().DrawRHIStats();
    EXPECT_FLOAT_EQ(g_statsLineY, top + 14 * STATS_LINE_STEP);
    Cmd_ExecuteString("statrhi", 0);
    EXPECT_FALSE(Session().m_bShowRHIStats);
    Session().DrawRHIStats();
    EXPECT_FLOAT_EQ(g_statsLineY, top + 14 * STATS_LINE_STEP);
    g_statsLineY = top;
    State().SetViewport(window.x, window.y, window.width, window.height);
}

TEST_F(SessionServicesTest, CursorTexturesAndHotSpot) {
    // The cursor image as the game's data would hold it: a 4 x 2 PNG.
    qelImage image(4, 2);
    std::memset(image.m_pData, 200, image.SizeInBytes());
    std::filesystem::create_directories(m_baseDir.Path() / "gfx");
    ASSERT_TRUE(image.WritePNGFile(m_baseDir.File("gfx/cursor.png").c_str()));

    qelSessionLocal session;
    session.LoadCursor();
    ASSERT_TRUE(session.m_pCursor.IsValid());
    EXPECT_EQ(session.m_pCursor.Get(), session.m_pDefaultCursor.Get());
    EXPECT_TRUE(session.m_bUIActive);
    const qelRHI2DTexture* cursor = session.m_pCursor->Get2DTexture();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->m_width, 4);
    EXPECT_EQ(cursor->m_height, 2);
    EXPECT_EQ(cursor->m_wrap, RTW_CLAMP);
    EXPECT_EQ(cursor->m_filter, RTF_NEAREST);
    // The texture object keeps one reference, each cursor field one more.
    EXPECT_EQ(session.m_pCursor->RefCount(), 3);

    qelRefCountPtr<qelRHITexture> hand =
        State().Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, 0, 8, 8, 1);
    session.SetCursor(hand.Get(), 3, 5);
    EXPECT_EQ(session.m_pCursor.Get(), hand.Get());
    EXPECT_EQ(hand->RefCount(), 2);
    EXPECT_EQ(session.m_cursorHotX, 3);
    EXPECT_EQ(session.m_cursorHotY, 5);
    session.SetCursor(hand.Get(), 3, 5);
    EXPECT_EQ(hand->RefCount(), 2);
    session.RestoreCursor();
    EXPECT_EQ(session.m_pCursor.Get(), session.m_pDefaultCursor.Get());
    EXPECT_EQ(hand->RefCount(), 1);
    EXPECT_EQ(session.m_cursorHotX, 0);
    EXPECT_EQ(session.m_cursorHotY, 0);

    // The cursor is one draw while the user interface is active, none otherwise.
    const int32 draws = State().m_drawCalls;
    session.DrawCursor();
    EXPECT_EQ(State().m_drawCalls, draws + 1);
    EXPECT_TRUE(State().m_bBlend);
    session.m_bUIActive = false;
    session.DrawCursor();
    EXPECT_EQ(State().m_drawCalls, draws + 1);
}

TEST_F(SessionServicesTest, MissingCursorImageGivesTheDefaultTexture) {
    qelSessionLocal session;
    session.LoadCursor();
    EXPECT_EQ(session.m_pCursor.Get(), g_pRenderResources->LoadTextureFromFile("_default", 0, 0)->m_pTexture.Get());
    EXPECT_NE(session.m_pCursor.Get(), nullptr);
}

}  // namespace sessionServicesTest
