// Both motion blurs over the scene stand-in with the shipped programs: the
// per-bone blur smears the moving square along its velocity and, with
// dilation, past its silhouette; the presets, the override and the reset of
// an unknown level; uDeltaTime from the frame time; the dilation's stride and
// steps sent once; the screen blur's thresholds and its smear of a fast
// turn; every switch off leaving the scene byte-identical; two local players
// skipping the screen blur in the scene's chain; and pools that settle.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "postProcessPassScene.h"
#include "renderer/postprocess/motionBlurSamples.h"
#include "renderer/postprocess/perBoneMotionBlur.h"
#include "renderer/postprocess/screenMotionBlur.h"
#include "renderer/scene/renderSceneCvars.h"
#include "support/idleCinemaPlayer.h"
#include "support/scopedCvar.h"

using namespace passtest;

namespace postProcessMotionBlurTest {

constexpr double FRAME_60 = 1.0 / 60.0;
constexpr int MID_Y = (SQUARE_Y0 + SQUARE_Y1) / 2;

// A turn about the view's vertical axis whose quaternion is cos(angle / 2)
// away from the identity's, so that the rotation change d is 1 - cos(angle / 2).
qelMatrix TurnWithChange(double d) {
    const double angle = 2.0 * std::acos(1.0 - d);
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    qelMatrix m;
    m.SetRow(0, qelVec3(c, 0.0f, -s));
    m.SetRow(2, qelVec3(s, 0.0f, c));
    return m;
}

// Stands between a pass and its program and notes every uniform it sets.
class RecordingShader : public qelRHIShader {
public:
    struct Call {
        std::string name;
        std::vector<float> values;
    };

    explicit RecordingShader(qelRHIShader* inner) : qelRHIShader(Head(), inner->GetName()), m_inner(inner) {}

    bool Bind() override { return m_inner->Bind(); }
    void SetFloat(const char* name, float value) override {
        m_calls.push_back({name, {value}});
        m_inner->SetFloat(name, value);
    }
    void SetInt(const char* name, int32 value) override {
        m_calls.push_back({name, {static_cast<float>(value)}});
        m_inner->SetInt(name, value);
    }
    void SetVec2(const char* name, const float* v) override {
        m_calls.push_back({name, {v[0], v[1]}});
        m_inner->SetVec2(name, v);
    }

    std::vector<std::vector<float>> ValuesOf(const std::string& name) const {
        std::vector<std::vector<float>> values;
        for (const Call& call : m_calls) {
            if (call.name == name) values.push_back(call.values);
        }
        return values;
    }
    // Position of the first call with the name, or the number of calls.
    size_t FirstIndexOf(const std::string& name) const {
        for (size_t i = 0; i < m_calls.size(); i++) {
            if (m_calls[i].name == name) return i;
        }
        return m_calls.size();
    }

private:
    static qelResourceNode& Head() {
        static qelResourceNode head;
        return head;
    }
    qelRHIShader* m_inner;
    std::vector<Call> m_calls;
};

class ScopedPathTrack : public IdleCinemaPlayer {
public:
    ScopedPathTrack() : m_saved(g_pCinemaPlayer) { g_pCinemaPlayer = this; }
    ~ScopedPathTrack() override { g_pCinemaPlayer = m_saved; }
    bool PathTrackPlaying() const override { return true; }

private:
    qelCinemaPlayer* m_saved;
};

class MotionBlurGL : public PassSceneTest {
protected:
    void TearDown() override {
        qelPostProcessScreenMotionBlur::s_previousRotation.Identity();
        PassSceneTest::TearDown();
    }

    // Applies the screen blur to a turn of change d from the identity.
    void ApplyScreenTurn(double d) {
        qelPostProcessScreenMotionBlur::s_previousRotation.Identity();
        m_view.m_current.rotation = TurnWithChange(d);
        g_postProcessScreenMotionBlur.Apply(m_view);
    }

    ScopedFrameTime m_frameTime{FRAME_60};
};

TEST_P(MotionBlurGL, ProgramsBuildFromTheirOwnSources) {
    ExpectOwnProgram(g_postProcessPerBoneMotionBlur.Program());
    ExpectOwnProgram(g_postProcessPerBoneMotionBlur.m_pVelocityMaskBlurProgram);
    ExpectOwnProgram(g_postProcessPerBoneMotionBlur.m_pDilationProgram);
    ExpectOwnProgram(g_postProcessScreenMotionBlur.Program());
}

TEST(MotionBlurSamples, PresetsOverrideAndUnknownLevels) {
    struct Case {
        const char* level;
        const char* overrideSettings;
        int expected;
        const char* levelAfter;
    } cases[] = {
        {"1", "0", 8, "1"},   {"2", "0", 12, "2"}, {"3", "0", 32, "3"},  {"4", "0", 64, "4"},
        {"5", "0", 128, "5"}, {"3", "1", 20, "3"}, {"9", "1", 20, "9"},  {"6", "0", 0, "0"},
        {"0", "0", 0, "0"},   {"-1", "0", 0, "0"},
    };
    for (qelCvar* level : {&r_perBoneMotionBlur, &r_screenspacemotionblur}) {
        qelCvar& samples = level == &r_perBoneMotionBlur ? r_perBoneMotionBlurSamples : r_screenmotionblursamples;
        qelCvar& overrideSettings =
            level == &r_perBoneMotionBlur ? r_perBoneMotionBlurOverrideSettings : r_screenmotionbluroverridesettings;
        ScopedCvar samplesCvar(samples, "20");
        for (const Case& c : cases) {
            ScopedCvar levelCvar(*level, c.level);
            ScopedCvar overrideCvar(overrideSettings, c.overrideSettings);
            EXPECT_EQ(MotionBlur_SampleCount(*level, samples, overrideSettings), c.expected)
                << level->name << " " << c.level << " override " << c.overrideSettings;
            EXPECT_STREQ(level->GetValue(), c.levelAfter) << level->name << " " << c.level;
        }
    }
}

TEST_P(MotionBlurGL, PerBoneBlurSmearsTheSquareAlongItsVelocity) {
    ScopedCvar level(r_perBoneMotionBlur, "3");
    const std::vector<uint8> before = SceneColor();
    g_postProcessPerBoneMotionBlur.Apply(m_view);
    const std::vector<uint8> after = SceneColor();
    Save(before, "perBoneMotionBlur_before");
    Save(after, "perBoneMotionBlur_after");

    // Near the left and right edges the square mixes with the background.
    for (int x : {SQUARE_X0 + 1, SQUARE_X1 - 2}) {
        const Pixel p = At(after, x, MID_Y);
        EXPECT_LT(p[0], 250) << x;
        EXPECT_GT(p[0], BACKGROUND[0]) << x;
    }
    // Along y nothing moves: the top row and the middle stay white.
    EXPECT_EQ(At(after, SQUARE_X0 + 20, SQUARE_Y1 - 1), SQUARE);
    EXPECT_EQ(At(after, SQUARE_X0 + 20, MID_Y), SQUARE);
    // Still pixels are left exactly as they were.
    for (int x : {SQUARE_X0 - 4, SQUARE_X1 + 3, BAR_X0 + 2, 5}) EXPECT_EQ(At(after, x, MID_Y), At(before, x, MID_Y)) << x;
    EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
}

TEST_P(MotionBlurGL, DilationCarriesTheBlurPastTheSilhouette) {
    ScopedCvar level(r_perBoneMotionBlur, "3");
    ScopedCvar dilate(r_perBoneMotionBlurDilatePixels, "1");
    const std::vector<uint8> before = SceneColor();
    g_postProcessPerBoneMotionBlur.Apply(m_view);
    const std::vector<uint8> after = SceneColor();
    Save(after, "perBoneMotionBlur_dilated_after");

    for (int x : {SQUARE_X0 - 4, SQUARE_X1 + 3}) {
        const Pixel p = At(after, x, MID_Y);
        EXPECT_GT(p[0], BACKGROUND[0] + 10) << x;
        EXPECT_LT(p[0], 255) << x;
    }
    // Too far from any movement to be reached.
    EXPECT_EQ(At(after, 5, 5), At(before, 5, 5));
    EXPECT_EQ(At(after, W - 5, H - 5), At(before, W - 5, H - 5));
}

TEST_P(MotionBlurGL, DilationSendsStrideAndStepsOnTheFirstDrawOnly) {
    ScopedCvar level(r_perBoneMotionBlur, "3");
    ScopedCvar dilate(r_perBoneMotionBlurDilatePixels, "1");
    ScopedCvar strides(r_perBoneMotionBlurDilationStrides, "64");
    ScopedCvar steps(r_perBoneMotionBlurDilationSteps, "5");
    qelRHIShader* const real = g_postProcessPerBoneMotionBlur.m_pDilationProgram;
    RecordingShader recorder(real);
    g_postProcessPerBoneMotionBlur.m_pDilationProgram = &recorder;
    g_postProcessPerBoneMotionBlur.Apply(m_view);
    g_postProcessPerBoneMotionBlur.m_pDilationProgram = real;

    using Values = std::vector<std::vector<float>>;
    EXPECT_EQ(recorder.ValuesOf("uStride"), (Values{{64.0f}}));
    EXPECT_EQ(recorder.ValuesOf("uSteps"), (Values{{5.0f}}));
    EXPECT_LT(recorder.FirstIndexOf("uStride"), recorder.FirstIndexOf("uDirection"));
    EXPECT_LT(recorder.FirstIndexOf("uSteps"), recorder.FirstIndexOf("uDirection"));
    EXPECT_EQ(recorder.ValuesOf("uDirection"), (Values{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}));
    EXPECT_EQ(recorder.ValuesOf("uSize"), (Values{{W}, {W}, {H}, {H}}));
    EXPECT_EQ(recorder.ValuesOf("uFlipSwizzle"), (Values{{0}, {1}, {1}, {1}}));
}

TEST_P(MotionBlurGL, PerBoneSendsSamplesAndTheFrameScale) {
    struct Case {
        double frameTime;
        const char* level;
        const char* overrideSettings;
        int samples;
        float deltaTime;
    } cases[] = {
        {1.0 / 60.0, "3", "0", 32, 1.0f},
        {1.0 / 30.0, "5", "0", 128, 0.5f},
        {1.0 / 120.0, "1", "0", 8, 1.0f},
        {1.0 / 60.0, "3", "1", 20, 1.0f},
    };
    ScopedCvar samples(r_perBoneMotionBlurSamples, "20");
    ScopedCvar maxVelocity(r_perBoneMotionBlurMaxVelocity, "0.125");
    const qelRHIShader* program = g_postProcessPerBoneMotionBlur.Program();
    for (const Case& c : cases) {
        ScopedFrameTime frameTime(c.frameTime);
        ScopedCvar level(r_perBoneMotionBlur, c.level);
        ScopedCvar overrideSettings(r_perBoneMotionBlurOverrideSettings, c.overrideSettings);
        g_postProcessPerBoneMotionBlur.Apply(m_view);
        EXPECT_EQ(UniformInt(program, "uSamples"), c.samples) << c.level;
        EXPECT_NEAR(UniformFloat(program, "uDeltaTime"), c.deltaTime, 1e-5f) << c.frameTime;
        EXPECT_EQ(UniformInt(program, "uFlipSwizzle"), 0);
        EXPECT_FLOAT_EQ(UniformFloat(program, "uMaxVelocity"), 0.125f);
    }
}

TEST_P(MotionBlurGL, SwitchedOffPassesLeaveTheSceneByteIdentical) {
    struct Case {
        const char* name;
        bool screen;
        const char* level;
        double frameTime;
        bool pathTrack;
        const char* levelAfter;
    } cases[] = {
        {"per-bone level 0", false, "0", FRAME_60, false, "0"},
        {"per-bone no frame time", false, "3", 0.0, false, "3"},
        {"per-bone unknown level", false, "6", FRAME_60, false, "0"},
        {"screen level 0", true, "0", FRAME_60, false, "0"},
        {"screen no frame time", true, "3", 0.0, false, "3"},
        {"screen unknown level", true, "9", FRAME_60, false, "0"},
        {"screen during a path track", true, "3", FRAME_60, true, "3"},
    };
    for (const Case& c : cases) {
        qelCvar& levelCvar = c.screen ? r_screenspacemotionblur : r_perBoneMotionBlur;
        ScopedCvar level(levelCvar, c.level);
        ScopedFrameTime frameTime(c.frameTime);
        std::optional<ScopedPathTrack> cinema;
        if (c.pathTrack) cinema.emplace();
        const std::vector<uint8> before = SceneColor();
        if (c.screen) {
            ApplyScreenTurn(0.01);
        } else {
            g_postProcessPerBoneMotionBlur.Apply(m_view);
        }
        EXPECT_TRUE(SceneColor() == before) << c.name;
        EXPECT_STREQ(levelCvar.GetValue(), c.levelAfter) << c.name;
    }
}

TEST_P(MotionBlurGL, ScreenBlurStrengthFollowsTheTurnRate) {
    ScopedCvar level(r_screenspacemotionblur, "3");
    ScopedCvar ramp(r_screenmotionblurrampcurve, "0.3");
    // At 60 frames a second v = 400 d, eased above the ramp; -1 marks no draw.
    const auto expected = [](double d) {
        const double f = std::clamp((std::min(1.0, 400.0 * d) - 0.3) / 0.7, 0.0, 1.0);
        return f * f * (3.0 - 2.0 * f);
    };
    struct Case {
        double d;
        float strength;
    } cases[] = {
        {0.0, -1.0f}, {0.0005, -1.0f}, {3.0 / 4000.0 - 1e-5, -1.0f},
        {0.0015, static_cast<float>(expected(0.0015))}, {1.0 / 400.0, 1.0f}, {0.01, 1.0f},
    };
    qelRHIShader* program = g_postProcessScreenMotionBlur.Program();
    for (const Case& c : cases) {
        program->Bind();
        program->SetFloat("uVelocity", -1.0f);
        const std::vector<uint8> before = SceneColor();
        ApplyScreenTurn(c.d);
        // The engine's quaternions come through the fast inverse square root,
        // which moves d by about 2e-5 here: 0.01 in the strength on the ramp.
        EXPECT_NEAR(UniformFloat(program, "uVelocity"), c.strength, 0.015f) << c.d;
        EXPECT_EQ(SceneColor() == before, c.strength < 0.0f) << c.d;
        // The turn is remembered whether or not it blurred.
        EXPECT_TRUE(qelPostProcessScreenMotionBlur::s_previousRotation == m_view.m_current.rotation) << c.d;
    }
    EXPECT_EQ(UniformInt(program, "uSamples"), 32);
    EXPECT_FLOAT_EQ(UniformFloat(program, "uDeltaTime"), 1.0f);
}

TEST_P(MotionBlurGL, ScreenBlurSmearsAFastTurnSideways) {
    ScopedCvar level(r_screenspacemotionblur, "3");
    const std::vector<uint8> before = SceneColor();
    ApplyScreenTurn(0.003);
    const std::vector<uint8> after = SceneColor();
    Save(before, "screenMotionBlur_before");
    Save(after, "screenMotionBlur_after");

    // The black bar smears into the background on both sides.
    EXPECT_GT(At(after, (BAR_X0 + BAR_X1) / 2, 20)[2], 20);
    EXPECT_LT(At(after, BAR_X0 - 2, 20)[2], BACKGROUND[2] - 10);
    EXPECT_LT(At(after, BAR_X1 + 1, 20)[2], BACKGROUND[2] - 10);
    // Far from any edge the background stays as it was.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(At(after, W - 30, 20)[c], BACKGROUND[c], 2) << c;
    EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
}

TEST_P(MotionBlurGL, TwoLocalPlayersSkipTheScreenBlurInTheSceneChain) {
    ScopedCvar level(r_screenspacemotionblur, "3");
    ScopedCvar antialias(r_antialiasmode, "0");
    for (int players : {1, 2}) {
        ScopedLocalPlayers local(players);
        FillScene();
        const std::vector<uint8> before = SceneColor();
        qelPostProcessScreenMotionBlur::s_previousRotation.Identity();
        m_view.m_current.rotation = TurnWithChange(0.01);
        g_pRenderScene->ApplyPostProcessChain(m_view);
        EXPECT_EQ(SceneColor() == before, players == 2) << players;
    }
}

TEST_P(MotionBlurGL, PoolsDoNotGrowOverAHundredFrames) {
    ScopedCvar perBone(r_perBoneMotionBlur, "3");
    ScopedCvar dilate(r_perBoneMotionBlurDilatePixels, "1");
    ScopedCvar screen(r_screenspacemotionblur, "3");
    int frame = 0;
    ExpectPoolsSteadyOverAHundredFrames(
        [&] {
            g_postProcessPerBoneMotionBlur.Apply(m_view);
            // Turning one way and back again blurs every frame.
            m_view.m_current.rotation = frame++ % 2 ? qelMatrix() : TurnWithChange(0.01);
            g_postProcessScreenMotionBlur.Apply(m_view);
        },
        2);
}

INSTANTIATE_TEST_SUITE_P(Emulated, MotionBlurGL, testing::Values(false), gltest::ModeName);

}  // namespace postProcessMotionBlurTest