// Where a cinema's camera stands and looks, its field of view, fade colour
// and letterbox, and the console commands.

#include "cinemaPlayerSupport.h"

#include <cmath>
#include <limits>

#include "core/cmd.h"
#include "math/quaternion.h"
#include "renderer/renderView.h"
#include "support/gameRecorders.h"

namespace cinemaCameraTest {

constexpr float PI = 3.14159265358979f;

qelArray<cinemaPathPoint_s> Points(std::initializer_list<std::pair<qelVec3, float>> list) {
    qelArray<cinemaPathPoint_s> points;
    for (const auto& [position, time] : list) {
        cinemaPathPoint_s* point = points.PushNew();
        *point = cinemaPathPoint_s();
        point->position = position;
        point->time = time;
    }
    qelCinemaPlayerLocal::SetupPath(points);
    return points;
}

TEST(CinemaEvalPath, EasesInAndOutAndKeepsSpeedThroughInnerPoints) {
    const auto two = Points({{qelVec3(0, 0, 0), 0.0f}, {qelVec3(100, 0, 0), 4.0f}});
    EXPECT_NEAR(Cinema_EvalPath(two, 1.0f).x, 100.0f * 5.0f / 32.0f, 1e-3f) << "5/32 of the way at a quarter";
    EXPECT_EQ(Cinema_EvalPath(two, -1.0f), qelVec3(0, 0, 0));
    EXPECT_EQ(Cinema_EvalPath(two, 9.0f), qelVec3(100, 0, 0));

    const auto three = Points({{qelVec3(0, 0, 0), 0.0f}, {qelVec3(100, 0, 0), 1.0f}, {qelVec3(200, 0, 0), 2.0f}});
    const float across = Cinema_EvalPath(three, 1.001f).x - Cinema_EvalPath(three, 0.999f).x;
    EXPECT_NEAR(across, 0.2f, 0.002f) << "full speed (100 a second) through the middle point";

    const auto still = Points({{qelVec3(5, 5, 5), 0.0f}, {qelVec3(5, 5, 5), 2.0f}});
    EXPECT_EQ(Cinema_EvalPath(still, 1.0f), qelVec3(5, 5, 5));

    const auto backwards = Points({{qelVec3(0, 0, 0), 0.0f}, {qelVec3(10, 0, 0), 3.0f}, {qelVec3(20, 0, 0), 1.0f}});
    EXPECT_EQ(Cinema_EvalPath(backwards, 2.0f), qelVec3(20, 0, 0)) << "keys out of order: no segment, the last point";
    EXPECT_EQ(Cinema_EvalPath(qelArray<cinemaPathPoint_s>(), 1.0f), qelVec3(0, 0, 0));
}

class CinemaCamera : public CinemaPlayerTest {
protected:
    void Start(const std::string& text) {
        Mount({{"cinemas/c.txt", text}});
        m_player.StopCinema();
        m_player.StartCinema("cinemas/c.txt");
    }
    qelRenderView Viewed(int32 width, int32 height) {
        m_messages.windowWidth = width;
        m_messages.windowHeight = height;
        qelRenderView view;
        view.m_origin = qelVec3(1, 2, 3);
        view.m_yaw = 0.25f;
        view.m_pitch = 0.5f;
        m_player.UpdateCamera(view);
        return view;
    }
};

TEST_F(CinemaCamera, LooksFromTheCameraPointAtTheTarget) {
    Start("data = { paths = { { pathPoints : 1 = { { 0 0 0 } 2 } targetPoints : 1 = { { 100 100 141.42136 } 0 } } } }");
    const qelRenderView view = Viewed(1680, 1050);
    EXPECT_EQ(view.m_origin, qelVec3(0, 0, 0));
    EXPECT_NEAR(view.m_yaw, PI / 4, 1e-5f);
    EXPECT_NEAR(view.m_pitch, -PI / 4, 1e-5f);
    EXPECT_EQ(view.m_roll, 0.0f);
    // Hamilton Qx(pi/4) . Qz(-3pi/4) (yaw + pi wrapped), worked out by hand.
    const float sx = std::sin(PI / 8), cx = std::cos(PI / 8);
    const float sz = std::sin(-3 * PI / 8), cz = std::cos(-3 * PI / 8);
    // Normalised by the fast inverse square root: unit to within its error.
    const qelQuat& q = view.m_orientation;
    const float length = std::sqrt(q.UnitSq());
    EXPECT_NEAR(length, 1.0f, 0.002f);
    EXPECT_NEAR(q.x / length, cz * sx, 1e-5f);
    EXPECT_NEAR(q.y / length, -sx * sz, 1e-5f);
    EXPECT_NEAR(q.z / length, cx * sz, 1e-5f);
    EXPECT_NEAR(q.w / length, cx * cz, 1e-5f);
    EXPECT_EQ(view.m_width, 1680.0f);
    EXPECT_FLOAT_EQ(view.m_fov, 47.5f) << "no keys, a 16:10 window";
    EXPECT_NEAR(Viewed(1920, 1080).m_fov, 42.75f, 1e-4f) << "narrower on 16:9";
}

TEST_F(CinemaCamera, ACameraWithinOneUnitOfItsTargetLeavesTheView) {
    Start("bPlayerCentered = 1 data = { paths = {"
          " { pathPoints : 1 = { { 0 0 0 } 2 } targetPoints : 1 = { { 0 0.5 0 } 0 } } } }");
    const qelRenderView view = Viewed(1280, 720);
    EXPECT_EQ(view.m_origin, qelVec3(1, 2, 3));
    EXPECT_EQ(view.m_yaw, 0.25f);
    EXPECT_EQ(view.m_pitch, 0.5f);
}

TEST_F(CinemaCamera, APlayerCentredCinemaWithoutAPuppetKeepsTheCameraPoint) {
    Start("bPlayerCentered = 1 data = { paths = {"
          " { pathPoints : 1 = { { 10 0 0 } 2 } targetPoints : 1 = { { 10 100 0 } 0 } } } }");
    const qelRenderView view = Viewed(1280, 720);
    EXPECT_EQ(view.m_origin, qelVec3(10, 0, 0));
    EXPECT_NEAR(view.m_yaw, 0.0f, 1e-6f);
}

TEST_F(CinemaCamera, NothingMovesOnceThePathHasEnded) {
    Start("data = { paths = { { pathPoints : 1 = { { 0 0 0 } 0.1 } targetPoints : 1 = { { 0 100 0 } 0 } } } }");
    TicksUntil([&] { return !m_player.Playing() && m_player.StayInCinemaModeTime() == 0.0f; });
    EXPECT_EQ(Viewed(1280, 720).m_origin, qelVec3(1, 2, 3));
}

TEST_F(CinemaCamera, FieldOfViewEasesBetweenKeys) {
    Start("data = { fov = { { 60 } 0 { 40 } 4 } }");
    EXPECT_EQ(m_player.FovAt(-1.0f), 60.0f);
    EXPECT_NEAR(m_player.FovAt(1.0f), 60.0f - 20.0f * 0.15625f, 1e-4f) << "smoothstep at a quarter";
    EXPECT_EQ(m_player.FovAt(5.0f), 40.0f);
    m_player.StopCinema();
    EXPECT_EQ(m_player.FovAt(5.0f), 47.5f);
}

TEST_F(CinemaCamera, FadeColoursAreClampedBytes) {
    Start("data = { fades = { { 0 0 0 0 } 0 { 1 1 1 1 } 2 } }");
    const qelColor4b mid = m_player.FadeColorAt(1.0f);
    EXPECT_EQ(mid.r, 127);
    EXPECT_EQ(mid.a, 255) << "between keys the colour is opaque";
    EXPECT_FLOAT_EQ(m_player.FadeAlphaAt(1.0f), 0.5f);
    m_player.StopCinema();
    EXPECT_EQ(m_player.FadeColorAt(1.0f).a, 255) << "no keys: opaque black";
    EXPECT_EQ(m_player.FadeAlphaAt(1.0f), 0.0f) << "but invisible";

    struct Row {
        const char* value;
        uint8 byte;
        float alpha;
    };
    const Row rows[] = {{"2", 255, 1.0f}, {"-1", 0, 0.0f}, {"100", 255, 1.0f}, {"-100", 0, 0.0f}, {"0.5", 127, 0.5f}};
    for (const Row& row : rows) {
        Start(std::string("data = { fades = { { ") + row.value + " 0 0 " + row.value + " } 0 } }");
        EXPECT_EQ(m_player.FadeColorAt(0.0f).r, row.byte) << row.value;
        EXPECT_EQ(m_player.FadeColorAt(0.0f).a, row.byte) << row.value;
        EXPECT_EQ(m_player.FadeAlphaAt(0.0f), row.alpha) << row.value;
    }
}

TEST_F(CinemaCamera, LetterboxBarsByRatioAndSlide) {
    struct Row {
        const char* ratio;
        float expected;
    };
    const Row rows[] = {{"2.0", 40.0f}, {"1.7777778", 0.0f}, {"1", -280.0f},
                        {"0", 0.0f},    {"-2", 0.0f}};
    for (const Row& row : rows) {
        Start(std::string("letterboxRatio = ") + row.ratio + " data = { fades = { { 0 0 0 0 } 5 } }");
        EXPECT_NEAR(m_player.LetterboxHeight(1280.0f, 720.0f), row.expected, 1e-3f) << row.ratio;
    }
    Start("letterboxRatio = 2 data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 1 0 0 } 1 } } }"
          " fades = { { 0 0 0 0 } -2 { 0 0 0 0 } 3 } }");
    TicksUntil([&] { return m_player.CurrentTime() >= -0.15f; });
    EXPECT_NEAR(m_player.LetterboxHeight(1280.0f, 720.0f), 40.0f * (1.0f - (0.0f - m_player.CurrentTime()) / 0.3f),
                1e-3f)
        << "sliding in";
    EXPECT_LT(m_player.LetterboxHeight(1280.0f, 720.0f), 40.0f);
    TicksUntil([&] { return m_player.CurrentTime() >= 1.15f; });
    EXPECT_NEAR(m_player.LetterboxHeight(1280.0f, 720.0f), 40.0f * (1.0f - (m_player.CurrentTime() - 1.0f) / 0.3f),
                1e-3f)
        << "sliding out after the path end";
    EXPECT_GT(m_player.LetterboxHeight(1280.0f, 720.0f), 10.0f);
    TicksUntil([&] { return m_player.CurrentTime() >= 1.4f; });
    EXPECT_EQ(m_player.LetterboxHeight(1280.0f, 720.0f), 0.0f);
}

TEST_F(CinemaCamera, ConsoleCommands) {
    recorders::Log log;
    recorders::CinemaRecorder recorder(log);
    Cmd_ExecuteString("testcinematic", 0);
    EXPECT_NE(m_messages.All().find("testcinematic <file>\n"), std::string::npos);
    Cmd_ExecuteString("testcinematic a b", 0);
    Cmd_ExecuteString("testcinematic cinemas/x.txt", 0);
    Cmd_ExecuteString("testsavehub", 0);
    EXPECT_EQ(log, (recorders::Log{"StartCinema cinemas/x.txt", "StartCinema cinemas/save-sorvan.txt"}));
    const bool before = qelCinemaPlayerLocal::s_bDebugCinemas;
    Cmd_ExecuteString("debugcinemas", 0);
    EXPECT_NE(qelCinemaPlayerLocal::s_bDebugCinemas, before);
    Cmd_ExecuteString("debugcinemas", 0);
    EXPECT_EQ(qelCinemaPlayerLocal::s_bDebugCinemas, before);
}

}  // namespace cinemaCameraTest