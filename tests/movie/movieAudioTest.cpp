// Decoded sound into 4096-byte chunks: planar 16-bit and planar float frames
// of the same samples, frames larger than the conversion buffer, and sound of
// more than two channels mixed down to stereo.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "movie/movieAudio.h"

namespace movieAudioTest {

// Feeds hand-built FFmpeg frames to qelMovieAudio and checks the bytes, time stamps and decoded
// duration that come back. The order is Open with the stream's form, AddFrame for each frame, then
// TakeChunk until it returns false. MakeFrame fills frames from the formula in Sample, so a test
// can recompute the value expected at a byte offset and read the actual one through ValueAt.
// Decode wraps the whole run for streams of equal frames, while the tests for clipping, downmixing
// and refused frames drive the object directly.
constexpr int RATE = 44100;

// Sample i of channel c: distinct per channel and position, both signs.
int16 Sample(int i, int c) { return static_cast<int16>(((i * 37 + c * 1000) % 20000) - 10000); }

// Passing the number of samples already sent as first makes successive frames continue one signal.
// The caller owns the result and releases it with av_frame_free. A failed allocation is reported
// by EXPECT, since ASSERT cannot return from a function that yields a value.
AVFrame* MakeFrame(AVSampleFormat format, int channels, int samples, int first) {
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->nb_samples = samples;
    frame->sample_rate = RATE;
    // The format, sample count and channel layout must be set before av_frame_get_buffer, which
    // sizes the planes from them.
    av_channel_layout_default(&frame->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int c = 0; c < channels; c++) {
        for (int i = 0; i < samples; i++) {
            const int16 value = Sample(first + i, c);
            if (format == AV_SAMPLE_FMT_S16P) {
                reinterpret_cast<int16*>(frame->extended_data[c])[i] = value;
            } else {
                // Formats other than S16P are written as float, so callers pass only planar 16-bit
                // or planar float. Dividing by 32767 mirrors the scale used when float sound is
                // converted back.
                reinterpret_cast<float*>(frame->extended_data[c])[i] = static_cast<float>(value) / 32767.0f;
            }
        }
    }
    return frame;
}

// The byte vector must already be MOVIE_AUDIO_CHUNK_SIZE long when TakeChunk writes into it; the
// timestamp is in seconds.
struct Chunk {
    std::vector<uint8> bytes;
    double timestamp;
};

// All frames go in before any chunk is taken, so the time stamps show when bytes arrived and not
// when they were read. One buffer is reused for the draining, and push_back copies it each time.
std::vector<Chunk> Decode(AVSampleFormat format, int channels, int frames, int samplesPerFrame,
                          double* duration = nullptr) {
    qelMovieAudio audio;
    audio.Open(channels, RATE, format);
    for (int f = 0; f < frames; f++) {
        AVFrame* frame = MakeFrame(format, channels, samplesPerFrame, f * samplesPerFrame);
        EXPECT_TRUE(audio.AddFrame(frame));
        av_frame_free(&frame);
    }
    if (duration) *duration = audio.DecodedDuration();
    std::vector<Chunk> chunks;
    Chunk chunk{std::vector<uint8>(MOVIE_AUDIO_CHUNK_SIZE), 0.0};
    while (audio.TakeChunk(chunk.bytes.data(), chunk.timestamp)) chunks.push_back(chunk);
    return chunks;
}

// Treats the chunks as one run of bytes: byte 4100 is offset 4 of chunk 1. Offsets must be even,
// so that a value never straddles two chunks, and must lie within the chunks taken, as the index
// is not checked.
int16 ValueAt(const std::vector<Chunk>& chunks, size_t byte) {
    int16 value = 0;
    std::memcpy(&value, chunks[byte / MOVIE_AUDIO_CHUNK_SIZE].bytes.data() + byte % MOVIE_AUDIO_CHUNK_SIZE, 2);
    return value;
}

TEST(MovieAudio, PlanarIntegerAndFloatGiveTheSameChunks) {
    constexpr int FRAMES = 5, SAMPLES = 1152, CHANNELS = 2;
    constexpr int FRAME_BYTES = SAMPLES * CHANNELS * 2;
    constexpr int TOTAL_BYTES = FRAMES * FRAME_BYTES;  // 23040: five full chunks and 2560 bytes
    double integerDuration = 0.0, floatDuration = 0.0;
    const std::vector<Chunk> integer = Decode(AV_SAMPLE_FMT_S16P, CHANNELS, FRAMES, SAMPLES, &integerDuration);
    const std::vector<Chunk> floating = Decode(AV_SAMPLE_FMT_FLTP, CHANNELS, FRAMES, SAMPLES, &floatDuration);

    EXPECT_DOUBLE_EQ(integerDuration, FRAMES * SAMPLES / double(RATE));
    EXPECT_DOUBLE_EQ(floatDuration, integerDuration);
    // These sizes are asserted because the loops below index both vectors up to six chunks.
    ASSERT_EQ(integer.size(), 6u);
    ASSERT_EQ(floating.size(), 6u);
    for (size_t k = 0; k < integer.size(); k++) {
        // A chunk is stamped with the decoded duration when its first byte
        // arrived, which already counts the frame that brought it.
        const int frame = static_cast<int>(k * MOVIE_AUDIO_CHUNK_SIZE / FRAME_BYTES);
        // Chunks 0 and 1 both begin within frame 0 (4096 / 4608 is 0) and share the stamp 1152 /
        // 44100. Chunk 5 begins at byte 20480, in frame 4, and gets 5760 / 44100.
        EXPECT_DOUBLE_EQ(integer[k].timestamp, (frame + 1) * SAMPLES / double(RATE)) << "chunk " << k;
        EXPECT_DOUBLE_EQ(floating[k].timestamp, integer[k].timestamp) << "chunk " << k;
    }
    for (size_t byte = 0; byte < TOTAL_BYTES; byte += 2) {
        // Output is interleaved stereo, four bytes a sample: byte 6 is sample 1, channel 1.
        const int sample = static_cast<int>(byte / 4), channel = static_cast<int>(byte / 2 % 2);
        ASSERT_EQ(ValueAt(integer, byte), Sample(sample, channel)) << "byte " << byte;
        // The trip through float and the truncation can lose one unit, so an exact match is not
        // required here.
        ASSERT_LE(std::abs(ValueAt(floating, byte) - ValueAt(integer, byte)), 1) << "byte " << byte;
    }
    // Six chunks hold 24576 bytes, which leaves 1536 bytes of padding after the 23040 of sound.
    for (size_t byte = TOTAL_BYTES; byte < 6 * MOVIE_AUDIO_CHUNK_SIZE; byte += 2) {
        ASSERT_EQ(ValueAt(integer, byte), 0) << "the last chunk is padded with silence, byte " << byte;
        ASSERT_EQ(ValueAt(floating, byte), 0) << "byte " << byte;
    }
}

// Float samples are scaled by 32767 and truncated toward zero; decoders may
// overshoot full scale, and such samples clip instead of wrapping round (a
// damaged stream's NaN is silence).
TEST(MovieAudio, FloatSamplesTruncateTowardZeroAndClip) {
    // Worked values: 0.5 gives 16383.5 and truncates to 16383, and 0.99999 gives about 32766.7 and
    // becomes 32766. Clipping is not symmetric: -1.0 scales to -32767, while -1.5 stops at -32768.
    struct Case {
        float sample;
        int16 expected;
    } cases[] = {
        {0.0f, 0},      {0.5f, 16383},   {-0.5f, -16383}, {0.99999f, 32766}, {1.0f, 32767},
        {-1.0f, -32767}, {1.5f, 32767},  {-1.5f, -32768}, {1e-5f, 0},        {-1e-5f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    constexpr int SAMPLES = static_cast<int>(std::size(cases));
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = SAMPLES;
    frame->sample_rate = RATE;
    av_channel_layout_default(&frame->ch_layout, 2);
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int i = 0; i < SAMPLES; i++) {
        reinterpret_cast<float*>(frame->extended_data[0])[i] = cases[i].sample;
        // A silent second channel exposes samples that land in the wrong interleaved slot.
        reinterpret_cast<float*>(frame->extended_data[1])[i] = 0.0f;
    }
    qelMovieAudio audio;
    audio.Open(2, RATE, AV_SAMPLE_FMT_FLTP);
    EXPECT_TRUE(audio.AddFrame(frame));
    av_frame_free(&frame);
    std::vector<Chunk> chunks(1, Chunk{std::vector<uint8>(MOVIE_AUDIO_CHUNK_SIZE), 0.0});
    // Eleven stereo samples are only 44 bytes, yet a chunk is due, because a short remainder is
    // handed out padded.
    ASSERT_TRUE(audio.TakeChunk(chunks[0].bytes.data(), chunks[0].timestamp));
    for (int i = 0; i < SAMPLES; i++) {
        EXPECT_EQ(ValueAt(chunks, i * 4), cases[i].expected) << cases[i].sample;
        EXPECT_EQ(ValueAt(chunks, i * 4 + 2), 0) << cases[i].sample;
    }
}

TEST(MovieAudio, AFrameLargerThanTheConversionBufferKeepsEverySample) {
    constexpr int SAMPLES = 60000;  // 240,000 bytes as stereo 16-bit
    // Keeps the test meaningful: if the buffer grew to 240,000 bytes or more, this frame would no
    // longer exceed it.
    static_assert(SAMPLES * 4 > qelMovieAudio::CONVERSION_BUFFER_SIZE);
    const std::vector<Chunk> chunks = Decode(AV_SAMPLE_FMT_S16P, 2, 1, SAMPLES);
    // Rounded up: 240,000 bytes fill 58 chunks and part of a 59th.
    ASSERT_EQ(chunks.size(), (SAMPLES * 4 + MOVIE_AUDIO_CHUNK_SIZE - 1) / MOVIE_AUDIO_CHUNK_SIZE);
    for (int i : {0, 48007, 48008, SAMPLES - 1}) {
        EXPECT_EQ(ValueAt(chunks, i * 4), Sample(i, 0)) << i;
        EXPECT_EQ(ValueAt(chunks, i * 4 + 2), Sample(i, 1)) << i;
    }
}

TEST(MovieAudio, SixChannelsAreMixedDownToStereo) {
    // 6144 samples at four bytes make 24576 bytes, exactly six chunks. Unmixed sound would give 18
    // and mono 3, so the count alone tells the cases apart; the mixed values are not compared.
    constexpr int FRAMES = 4, SAMPLES = 1536;
    qelMovieAudio audio;
    audio.Open(6, RATE, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(audio.OutputChannels(), 2);
    for (int f = 0; f < FRAMES; f++) {
        AVFrame* frame = MakeFrame(AV_SAMPLE_FMT_FLTP, 6, SAMPLES, f * SAMPLES);
        EXPECT_TRUE(audio.AddFrame(frame));
        av_frame_free(&frame);
    }
    EXPECT_DOUBLE_EQ(audio.DecodedDuration(), FRAMES * SAMPLES / double(RATE));
    size_t chunks = 0;
    std::vector<uint8> chunk(MOVIE_AUDIO_CHUNK_SIZE);
    double timestamp = 0.0;
    while (audio.TakeChunk(chunk.data(), timestamp)) chunks++;
    // Stereo 16-bit: four bytes a sample, not twelve, and not read as mono.
    EXPECT_EQ(chunks, (FRAMES * SAMPLES * 4 + MOVIE_AUDIO_CHUNK_SIZE - 1) / MOVIE_AUDIO_CHUNK_SIZE);
}

// A stream that changes its form mid-file (stereo to mono, another rate or
// sample format) would have its samples read through planes it does not
// have: such a frame is refused whole, and nothing of it is counted.
TEST(MovieAudio, AFrameOfAnotherFormIsRefused) {
    struct Case {
        const char* what;
        AVSampleFormat format;
        int channels;
        int rate;
    } cases[] = {
        {"mono after stereo", AV_SAMPLE_FMT_S16P, 1, RATE},
        {"six channels after stereo", AV_SAMPLE_FMT_S16P, 6, RATE},
        {"another rate", AV_SAMPLE_FMT_S16P, 2, 22050},
        {"float after integer", AV_SAMPLE_FMT_FLTP, 2, RATE},
    };
    // Each case opens its own object, so one refusal cannot influence the next.
    for (const Case& c : cases) {
        qelMovieAudio audio;
        audio.Open(2, RATE, AV_SAMPLE_FMT_S16P);
        AVFrame* first = MakeFrame(AV_SAMPLE_FMT_S16P, 2, 1152, 0);
        EXPECT_TRUE(audio.HasOpenedForm(first)) << c.what;
        EXPECT_TRUE(audio.AddFrame(first)) << c.what;
        av_frame_free(&first);
        AVFrame* changed = MakeFrame(c.format, c.channels, 1152, 1152);
        // MakeFrame stamps RATE on its frames, so the differing rate is set afterwards; the buffer
        // size does not depend on it.
        changed->sample_rate = c.rate;
        EXPECT_FALSE(audio.HasOpenedForm(changed)) << c.what;
        EXPECT_FALSE(audio.AddFrame(changed)) << c.what;
        av_frame_free(&changed);
        // The chunk count below could miss an accepted mono frame, whose 2304 bytes would still
        // fit in the second chunk; the duration would show it.
        EXPECT_DOUBLE_EQ(audio.DecodedDuration(), 1152 / double(RATE)) << c.what;
        std::vector<uint8> chunk(MOVIE_AUDIO_CHUNK_SIZE);
        double timestamp = 0.0;
        int chunks = 0;
        while (audio.TakeChunk(chunk.data(), timestamp)) chunks++;
        // 4608 bytes make one full chunk and a padded one holding the remaining 512.
        EXPECT_EQ(chunks, 2) << c.what << ": the first frame's 4608 bytes alone";
    }
}

}  // namespace movieAudioTest
