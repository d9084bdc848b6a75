// The stream of a movie's sound: a stand-in movie player hands out tone
// chunks; the stream thread queues them four buffers deep on the first
// source until the player reports the end, or until StopMusic.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "movie/moviePlayer.h"
#include "soundFixture.h"
#include "support/waveOutput.h"

namespace streamTest {

class ToneMoviePlayer : public qelMoviePlayer {
public:
    explicit ToneMoviePlayer(int chunks) : m_chunks(chunks) {
        const WavFormat stereo = {44100, 2, 16};
        m_chunk = WavTonePCM(stereo, 440.0, 1.0, 0.5);
        m_chunk.resize(MOVIE_AUDIO_CHUNK_SIZE);
    }

    const uint8* GetAudioChunk(bool& end) override {
        requests++;
        end = handed.load() >= m_chunks;
        if (end) return nullptr;
        handed++;
        return m_chunk.data();
    }

    std::atomic<int> handed{0};
    std::atomic<int> requests{0};

private:
    int m_chunks;
    std::vector<uint8_t> m_chunk;
};

class ScopedMoviePlayer {
public:
    explicit ScopedMoviePlayer(qelMoviePlayer* player) : m_previous(g_pMoviePlayer) { g_pMoviePlayer = player; }
    ~ScopedMoviePlayer() { g_pMoviePlayer = m_previous; }

private:
    qelMoviePlayer* m_previous;
};

class StreamTest : public SoundTest {
protected:
    template <typename Done>
    static bool WaitFor(Done done) {
        for (int i = 0; i < 500 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    bool BuffersExist() {
        for (int32 i = 0; i < qelSoundOAL::STREAM_BUFFERS; i++) {
            if (!alIsBuffer(m_sound.StreamBuffer(i))) return false;
        }
        return true;
    }
};

TEST_F(StreamTest, PlaysEveryChunkThenFreesTheRecord) {
    Start();
    struct Case {
        int32 rate;
        int32 channels;
    };
    for (const Case c : {Case{44100, 2}, Case{22050, 1}}) {
        ToneMoviePlayer player(12);
        ScopedMoviePlayer scoped(&player);
        m_sound.PlayMusic(c.rate, c.channels);
        ASSERT_TRUE(BuffersExist());
        ASSERT_TRUE(WaitFor([&] { return !m_sound.IsStreaming(); })) << "the stream never ended";
        // Chunks past the first four are asked for only once a buffer has played.
        EXPECT_EQ(player.handed, 12);
        EXPECT_EQ(player.requests, 13) << "the end is asked for once";
        for (int32 i = 0; i < qelSoundOAL::STREAM_BUFFERS; i++) {
            ALint channels = 0, bits = 0, frequency = 0, size = 0;
            alGetBufferi(m_sound.StreamBuffer(i), AL_CHANNELS, &channels);
            alGetBufferi(m_sound.StreamBuffer(i), AL_BITS, &bits);
            alGetBufferi(m_sound.StreamBuffer(i), AL_FREQUENCY, &frequency);
            alGetBufferi(m_sound.StreamBuffer(i), AL_SIZE, &size);
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(bits, 16);
            EXPECT_EQ(frequency, c.rate);
            EXPECT_EQ(size, MOVIE_AUDIO_CHUNK_SIZE);
        }
        m_sound.StopMusic();
        const qelSoundSource& record = m_sound.Source(0);
        EXPECT_FALSE(record.inUse);
        EXPECT_EQ(record.serial, 0u);
        EXPECT_EQ(record.streamLock, nullptr);
        EXPECT_EQ(m_sound.StreamBuffer(0), 0u);
    }
}

TEST_F(StreamTest, StopMusicMidStreamEndsTheThread) {
    Start();
    ToneMoviePlayer player(1 << 30);
    ScopedMoviePlayer scoped(&player);
    m_sound.PlayMusic(44100, 2);
    ASSERT_TRUE(WaitFor([&] { return player.handed >= 8; }));
    const uint32 buffers[] = {m_sound.StreamBuffer(0), m_sound.StreamBuffer(1), m_sound.StreamBuffer(2),
                              m_sound.StreamBuffer(3)};
    m_sound.StopMusic();
    const int handed = player.handed;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player.handed, handed) << "nothing feeds the stream after StopMusic";
    EXPECT_FALSE(m_sound.IsStreaming());
    EXPECT_FALSE(m_sound.Source(0).inUse);
    EXPECT_EQ(m_sound.GetSerial(0), 0u);
    for (uint32 buffer : buffers) EXPECT_FALSE(alIsBuffer(buffer));
}

TEST_F(StreamTest, StreamTakesTheFirstSourceAndOthersStillPlay) {
    Start();
    WriteTone("hum.wav", 0.25);
    const int32 cut = Play("hum.wav", SOUNDFLAG_LOOPING);
    const int32 kept = Play("hum.wav", SOUNDFLAG_LOOPING);
    ToneMoviePlayer player(1 << 30);
    ScopedMoviePlayer scoped(&player);
    m_sound.PlayMusic(44100, 2);
    ASSERT_TRUE(WaitFor([&] { return player.handed >= 8; }));
    m_sound.StopMusic();
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(m_sound.GetSerial(cut), 0u) << "the movie's sound takes the first source";
    EXPECT_EQ(State(kept), AL_PLAYING);
    EXPECT_EQ(Play("hum.wav", SOUNDFLAG_LOOPING), 0) << "the first source is free again";
}

// A stopped source reports every buffer queued on it as processed: a stream
// started on it again must still play its chunks at the mix's pace (one
// 4096-byte stereo chunk at 44100 Hz lasts 1024 / 44100 s, 23.2 ms) instead
// of draining them unplayed. The pace is judged against the time that really
// passed, which a busy machine can stretch well past the sleep asked for.
TEST_F(StreamTest, AStreamAfterAStoppedOneKeepsPace) {
    constexpr double CHUNK_MS = 1024.0 * 1000.0 / 44100.0;
    Start();
    for (int round = 0; round < 2; round++) {
        ToneMoviePlayer player(100000);
        ScopedMoviePlayer scoped(&player);
        const auto start = std::chrono::steady_clock::now();
        m_sound.PlayMusic(44100, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_sound.StopMusic();
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Four buffers queued ahead, one more per chunk played, and a few
        // for the mixer's own period.
        EXPECT_LE(player.handed, 4 + static_cast<int>(elapsedMs / CHUNK_MS) + 8)
            << "round " << round << " after " << elapsedMs << " ms";
        EXPECT_GT(player.handed, 4) << "round " << round << ": the stream played on";
    }
}

// Hands out one continuous tone chunk by chunk. Before the chosen chunks it
// holds the stream thread that asks for them until the stream's source shows
// the state the hold waits for, so a stall lasts exactly as long as it must.
class HoldingTonePlayer : public qelMoviePlayer {
public:
    enum hold_t {
        UNTIL_STOPPED,     // the source has played every queued buffer and stopped
        UNTIL_TWO_PLAYED,  // two buffers ahead of the playing one have played
    };
    struct Hold {
        int chunk;
        hold_t until;
    };

    HoldingTonePlayer(const std::vector<uint8_t>& pcm, uint32 source, std::vector<Hold> holds)
        : m_pcm(pcm), m_source(source), m_holds(std::move(holds)) {}

    const uint8* GetAudioChunk(bool& end) override {
        const size_t at = size_t(m_handed) * MOVIE_AUDIO_CHUNK_SIZE;
        end = at >= m_pcm.size();
        if (end) return nullptr;
        for (const Hold& hold : m_holds) {
            if (hold.chunk == m_handed) Wait(hold.until);
        }
        const size_t length = std::min<size_t>(MOVIE_AUDIO_CHUNK_SIZE, m_pcm.size() - at);
        std::memset(m_chunk, 0, sizeof(m_chunk));
        std::memcpy(m_chunk, &m_pcm[at], length);
        m_handed++;
        return m_chunk;
    }

private:
    bool Reached(hold_t until) const {
        ALint value = 0;
        if (until == UNTIL_STOPPED) {
            alGetSourcei(m_source, AL_SOURCE_STATE, &value);
            return value == AL_STOPPED;
        }
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &value);
        return value >= 2;
    }

    // Bounded, so that a stream that never gets there fails the measure
    // instead of hanging the test.
    void Wait(hold_t until) const {
        for (int i = 0; i < 5000 && !Reached(until); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const std::vector<uint8_t>& m_pcm;
    uint32 m_source;
    std::vector<Hold> m_holds;
    int m_handed = 0;
    uint8 m_chunk[MOVIE_AUDIO_CHUNK_SIZE] = {};
};

// The left channel of 16-bit stereo samples, in -1..1.
std::vector<float> LeftOf(const std::vector<uint8_t>& pcm) {
    std::vector<float> left;
    for (size_t at = 0; at + 4 <= pcm.size(); at += 4) {
        int16_t sample = 0;
        std::memcpy(&sample, &pcm[at], 2);
        left.push_back(sample / 32768.0f);
    }
    return left;
}

// A stream whose feeding thread stalls longer than its buffers last plays on
// afterwards, and its last buffers play out before it ends, however short
// the sound. A stall in the middle of a step that refills two buffers lets
// the source run dry with the first of them queued or not: either way each
// chunk plays once. Every cycle of both tones reaches OpenAL's wave writer
// (it runs in a child, as OpenAL reads its configuration once per process).
TEST_F(StreamTest, AStallOfTheFeedingThreadLosesNoSound) {
    using Hold = HoldingTonePlayer::Hold;
    constexpr const char* CONFIG_VARIABLE = "QEL_TEST_STREAM_WAVE_CONFIG";
    const char* parentConfig = getenv(CONFIG_VARIABLE);
    const std::string output = m_dir.File("mix.wav");
    if (!parentConfig) setenv(CONFIG_VARIABLE, WriteWaveConfig(m_dir, output).c_str(), 1);
    const WavFormat stereo = {44100, 2, 16};
    const std::vector<uint8_t> tone = WavTonePCM(stereo, 440.0, 2.0, 0.5);
    // Two chunks: fewer than the four buffers of the stream.
    const std::vector<uint8_t> blip = WavTonePCM(stereo, 440.0, 2048 / 44100.0, 0.5);
    struct Stream {
        const std::vector<uint8_t>& pcm;
        std::vector<Hold> holds;
    } const streams[] = {{tone,
                          {{20, HoldingTonePlayer::UNTIL_STOPPED},
                           {40, HoldingTonePlayer::UNTIL_TWO_PLAYED},
                           {42, HoldingTonePlayer::UNTIL_STOPPED},
                           {60, HoldingTonePlayer::UNTIL_STOPPED}}},
                         {blip, {}}};
    EXPECT_EXIT(
        {
            unsetenv("ALSOFT_DRIVERS");
            setenv("ALSOFT_CONF", getenv(CONFIG_VARIABLE), 1);
            Start();
            for (const Stream& stream : streams) {
                HoldingTonePlayer player(stream.pcm, m_sound.Source(0).source, stream.holds);
                ScopedMoviePlayer scoped(&player);
                m_sound.PlayMusic(44100, 2);
                // The stream ends by itself once the tone and its stalls have played.
                for (int i = 0; i < 3000 && m_sound.IsStreaming(); i++) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                m_sound.StopMusic();
            }
            m_sound.Shutdown();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    unsetenv(CONFIG_VARIABLE);

    int rate = 0;
    const std::vector<float> mix = WaveLeftChannel(output, rate);
    const ToneMeasure mixed = MeasureTone(mix, rate);
    const ToneMeasure played = MeasureTone(LeftOf(tone), 44100);
    const ToneMeasure blipped = MeasureTone(LeftOf(blip), 44100);
    ASSERT_NEAR(played.cycles, 880, 1);
    ASSERT_NEAR(blipped.cycles, 20, 1);
    ASSERT_NEAR(played.toneSeconds, 2.0, 0.001);
    EXPECT_NEAR(mixed.cycles, played.cycles + blipped.cycles, 2) << mixed.toneSeconds << " s of tone written";
    // The tone's length, unlike its audible windows, does not grow with the
    // gaps a busy machine adds by starving the stream thread; a chunk lost or
    // played twice moves it by 1024 / 44100 s (23 ms).
    EXPECT_NEAR(mixed.toneSeconds, played.toneSeconds + blipped.toneSeconds, 0.005);
}

}  // namespace streamTest