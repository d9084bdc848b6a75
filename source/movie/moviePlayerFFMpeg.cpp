/*
 * Plays one movie per blocking call on the calling thread. Play loads the file, waits until the
 * reader thread has split it into video packets and decoded sound, starts the music stream and
 * then loops over input, timing and drawing until both streams are done or a skip stops it. The
 * sound leads: chunks taken by the stream move the audio clock, and DecodeVideoFrame decodes only
 * when the video clock has not passed it. LoadVideo and Close bracket each movie, and Close also
 * clears up after a load that failed halfway.
 */
#include "movie/moviePlayerFFMpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "framework/kstring.h"
#include "renderer/batchedVertices.h"
#include "renderer/debugText.h"
#include "renderer/draw2D.h"
#include "renderer/statsLine.h"
#include "rhi/rhi.h"
#include "social/socialManager.h"
#include "system/input.h"
#include "system/sound.h"
#include "system/system.h"
#include "system/thread.h"
#include "system/timer.h"
#include "movie/movieFrame.h"

namespace {

constexpr uint32 READ_SETTLE_MS = 500;
constexpr uint32 STREAM_SETTLE_MS = 100;
constexpr uint32 CLOSE_SETTLE_MS = 500;
// With less than this left before a frame is due, WaitForNextFrame returns without sleeping,
// because even a 1 ms sleep can last longer than asked.
constexpr double WAIT_SLEEP_MARGIN_MS = 3.0;
constexpr float DEBUG_LINE_TOP = 32.0f;
constexpr uint32 MOVIE_TEXTURE_ATTRIBUTES = RTA_SHADERRESOURCE | 0x4;
// The picture buffer and the texture are sized by the file's header, which
// a broken or hostile file sets to anything: 4096 on a side (64 MiB of RGBA)
// covers every movie a game ships.
constexpr int32 MAX_FRAME_SIDE = 4096;

qelMoviePlayerFFMpeg s_moviePlayer;

// The texture of a movie open at the process's exit: releasing it would
// reach into the rendering interface, which is gone by then.
qelRHITexture* s_pTextureLeftAtExit = nullptr;

// Handed to the stream thread; valid until its next call.
uint8 s_audioChunk[MOVIE_AUDIO_CHUNK_SIZE];
// How far frame timing has fallen behind, carried from one movie to the next.
double s_lagMs = 0.0;

bool IsSkipKey(int32 code) { return code == KEY_ENTER || code == KEY_ESCAPE || code == KEY_SPACE; }

bool IsSkipPress(const qelInputEvent& event) {
    return (event.type == IEV_KEYDOWN && IsSkipKey(event.code)) || event.type == IEV_GAMEPADDOWN;
}

}  // namespace

qelMoviePlayer* g_pMoviePlayer = &s_moviePlayer;

// The extra reference keeps the count above zero when m_pTexture gives up its own reference as the
// members are destroyed.
qelMoviePlayerFFMpeg::~qelMoviePlayerFFMpeg() {
    s_pTextureLeftAtExit = m_pTexture.Get();
    if (s_pTextureLeftAtExit) s_pTextureLeftAtExit->AddRef();
}

void qelMoviePlayerFFMpeg::Play(const char* name) {
    if (TakeSkipBeforeLoad()) return;
    // Cleared so that no frame of this movie can carry a pts left over from the previous one.
    m_currentPacketPts = AV_NOPTS_VALUE;
    if (!LoadVideo(name)) return;

    m_pReaderThread = g_pThread->CreateThread("ffmpeg_thread", this, ReaderThread);
    if (!m_pReaderThread) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::Play: Couldn't start the reader thread\n");
        Close();
        return;
    }
    // The wait makes the threads take turns: after it only this thread uses the format context and
    // the video decoder, and m_bSoundChangedForm can be read without being atomic.
    g_pThread->WaitThread(m_pReaderThread, nullptr);
    if (m_bSoundChangedForm) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::Play: %s: the sound changes its channels, rate or sample format "
                           "mid-file\n",
                           m_path.c_str());
        Close();
        return;
    }

    g_pTimer->Sleep(READ_SETTLE_MS);
    // From here the sound object's thread may call GetAudioChunk, so the sound is already decoded
    // by the time it is asked for.
    g_pSound->PlayMusic(m_pAudioContext->sample_rate, m_audio.OutputChannels());
    // Nothing would ever take the sound: the movie then runs on the wall clock.
    m_bNoSoundStream = !g_pSound->IsStreaming();
    g_pTimer->Sleep(STREAM_SETTLE_MS);

    // Close stops the music only when this is set, so it is set after PlayMusic and not by
    // LoadVideo.
    m_bLoaded = true;
    m_playStartTime = av_gettime();
    // The stream plays its last chunks after the player has handed them out.
    while ((!m_bVideoDone || !m_bAudioDone || SoundStillPlays()) && !m_bStop) {
        g_pInput->PollInput();
        g_pSocialManager->Update();
        ReadSkipEvents();
        if (m_bNoSoundStream) RunWithoutSoundStream();
        // A frame that is not due yet skips only the drawing; input is still polled on each pass,
        // so a skip works during the wait.
        if (WaitForNextFrame()) continue;
        DrawFrame();
    }
    Close();
    if (qelRHI::cState) qelRHI::cState->ResetTextureUnits();
    g_pTimer->Sleep(CLOSE_SETTLE_MS);
}

// A skip key already waiting leaves the movie out; the events behind it stay.
bool qelMoviePlayerFFMpeg::TakeSkipBeforeLoad() {
    qelInputEvent event;
    // Events in front of the skip press are taken out and dropped on the way to it.
    while (g_pInput->m_events.Pop(event)) {
        if (IsSkipPress(event)) return true;
    }
    return false;
}

// The press that skips latches until any key is released, so a key held
// through the end of one movie does not skip the next one too.
void qelMoviePlayerFFMpeg::ReadSkipEvents() {
    qelInputEvent event;
    while (g_pInput->m_events.Pop(event)) {
        if (IsSkipPress(event)) {
            // LoadVideo resets m_bStop but not the latch, which is how the latch reaches the next
            // movie.
            if (!m_bSkipLatch) {
                m_bStop = true;
                m_bSkipLatch = true;
            }
        } else if (event.type == IEV_KEYUP) {
            m_bSkipLatch = false;
        }
    }
}

bool qelMoviePlayerFFMpeg::SoundStillPlays() const { return !m_bNoSoundStream && g_pSound->IsStreaming(); }

void qelMoviePlayerFFMpeg::RunWithoutSoundStream() {
    const double seconds = static_cast<double>(av_gettime() - m_playStartTime) / 1e6;
    // Kept above zero because DecodeVideoFrame takes an audio clock of zero to mean that nothing
    // has started, and would never decode.
    m_audioClock = seconds > 0.0 ? seconds : 1e-6;
    // No stream will empty the chunks, so the sound counts as done and the loop in Play ends on
    // the video alone.
    m_bAudioDone = true;
}

// Leaves either a movie that is ready to play or nothing at all: the failure paths run Close,
// which releases whatever had been opened up to then.
bool qelMoviePlayerFFMpeg::LoadVideo(const char* name) {
    Close();
    m_pVideoQueue = new qelPacketQueue;
    m_pAudioQueue = new qelPacketQueue;
    m_bStop = false;
    m_bVideoDone = false;
    m_bAudioDone = false;
    m_bSoundChangedForm = false;
    m_bFrameDecoded = false;
    m_videoClock = 0.0;
    m_audioClock = 0.0;
    m_videoTime = 0.0;
    m_audioTime = 0.0;

    // Movies are read from disk below the base path, never from the packages.
    m_path = qelStr::MakeBasePath(name);
    // Close has left m_pFormat null, which tells FFmpeg to allocate the context itself. If opening
    // fails, FFmpeg leaves the pointer null again.
    if (avformat_open_input(&m_pFormat, m_path.c_str(), nullptr, nullptr) < 0) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::LoadVideo: Couldn't load %s\n", m_path.c_str());
        Close();
        return false;
    }
    // Some containers say too little in their header, so FFmpeg reads a few packets ahead to fill
    // in the codec parameters used below.
    if (avformat_find_stream_info(m_pFormat, nullptr) < 0) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::LoadVideo: Couldn't find stream info\n");
        Close();
        return false;
    }
    m_videoStream = -1;
    m_audioStream = -1;
    // The first stream of each kind wins: with audio, video, audio in the file, the audio stream
    // is 0 and the video stream is 1.
    for (uint32 i = 0; i < m_pFormat->nb_streams; i++) {
        const AVMediaType type = m_pFormat->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && m_videoStream < 0) m_videoStream = static_cast<int32>(i);
        if (type == AVMEDIA_TYPE_AUDIO && m_audioStream < 0) m_audioStream = static_cast<int32>(i);
    }
    if (m_videoStream < 0) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::LoadVideo: Couldn't find video stream\n");
        Close();
        return false;
    }
    // Both streams are required. A file without sound reaches the second call with index -1 and is
    // refused there.
    if (!SetupCodecContext(m_pVideoContext, m_pVideoCodec, m_videoStream) ||
        !SetupCodecContext(m_pAudioContext, m_pAudioCodec, m_audioStream)) {
        Close();
        return false;
    }

    const AVStream* video = m_pFormat->streams[m_videoStream];
    m_width = video->codecpar->width;
    m_height = video->codecpar->height;
    // Tested before the size is used for the picture buffer and the texture.
    if (m_width < 1 || m_height < 1 || m_width > MAX_FRAME_SIDE || m_height > MAX_FRAME_SIDE) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::LoadVideo: %s: frame size %i x %i is not between 1 x 1 and %i x %i\n",
                           m_path.c_str(), m_width, m_height, MAX_FRAME_SIDE, MAX_FRAME_SIDE);
        m_width = m_height = 0;
        Close();
        return false;
    }
    // GetBuffer is a static callback and finds its player through this pointer, so it has to be
    // set before the first packet is decoded.
    m_pVideoContext->opaque = this;
    m_pVideoContext->get_buffer2 = GetBuffer;
    // Four zeroed bytes per pixel, which are also the texture's first contents. Memory from
    // av_calloc has to go back through av_freep, as Close does.
    m_pPicture = static_cast<uint8*>(av_calloc(static_cast<size_t>(m_width) * m_height * 4, 1));
    // The form given here is the one HasOpenedForm holds each decoded frame against.
    m_audio.Open(m_pAudioContext->ch_layout.nb_channels, m_pAudioContext->sample_rate, m_pAudioContext->sample_fmt);
    if (qelRHI::cState) {
        m_pTexture = qelRHI::cState->Create2DTexture(m_pPicture, RTW_CLAMP, RTF_LINEAR, RTDF_RGBA, RTPF_RGBA8,
                                                     MOVIE_TEXTURE_ATTRIBUTES, m_width, m_height, 1);
    }
    m_lastFrameTime = av_gettime();
    const double rate = av_q2d(video->avg_frame_rate);
    // Both start at one frame's milliseconds: the first decoded frame then
    // yields a negative delay and shows at once.
    m_frameDelay = rate > 0.0 ? 1000.0 / rate : 0.0;
    // At 25 frames per second this is 40.0. A first frame at t = 0.04 then gives TimeFrame a delay
    // of (0.04 - 40.0) * 1000 = -39960.
    m_previousFrameTime = m_frameDelay;
    return true;
}

// The context is stored straight into the caller's member, so one whose decoder fails to open is
// still freed by Close.
bool qelMoviePlayerFFMpeg::SetupCodecContext(AVCodecContext*& context, const AVCodec*& codec, int32 streamIndex) {
    // LoadVideo leaves the index at -1 when the file has no stream of that kind.
    if (streamIndex < 0) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::SetupCodecContext: Couldn't find stream\n");
        return false;
    }
    const AVCodecParameters* parameters = m_pFormat->streams[streamIndex]->codecpar;
    codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::SetupCodecContext: Unsupported codec\n");
        return false;
    }
    context = avcodec_alloc_context3(codec);
    if (!context) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::SetupCodecContext: Could not allocate context\n");
        return false;
    }
    // The parameters go in before the decoder opens: several decoders (H.264,
    // AAC, PCM) cannot open without them.
    if (avcodec_parameters_to_context(context, parameters) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        g_pSystem->Warning("qelMoviePlayerFFMpeg::SetupCodecContext: Couldn't open codec\n");
        return false;
    }
    return true;
}

// The default allocation, with the pts of the packet being decoded attached
// as a buffer reference that is freed together with the frame.
int qelMoviePlayerFFMpeg::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    // Runs inside the decoder, when it needs memory for a new picture.
    const int result = avcodec_default_get_buffer2(context, frame, 0);
    const auto* player = static_cast<const qelMoviePlayerFFMpeg*>(context->opaque);
    // Drops any reference the frame already holds before the pointer is overwritten; a null one is
    // accepted.
    av_buffer_unref(&frame->opaque_ref);
    frame->opaque_ref = av_buffer_alloc(sizeof(int64));
    if (frame->opaque_ref) {
        // Decoders may hand frames out in another order than the packets went in, so the pts has
        // to travel with its frame. If the allocation failed, the frame has no attached pts and
        // DecodeNextVideoPacket falls back to 0.
        std::memcpy(frame->opaque_ref->data, &player->m_currentPacketPts, sizeof(int64));
        frame->opaque = frame->opaque_ref->data;
    }
    return result;
}

int qelMoviePlayerFFMpeg::ReaderThread(void* data) {
    static_cast<qelMoviePlayerFFMpeg*>(data)->ReadAllPackets();
    return 0;
}

void qelMoviePlayerFFMpeg::ReadAllPackets() {
    AVPacket* packet = av_packet_alloc();
    // Sound in a sample format that cannot be decoded is dropped packet by packet while the video
    // is still queued.
    const bool decodeSound = qelMovieAudio::IsDecodable(m_pAudioContext->sample_fmt);
    // av_read_frame returns a negative value at the end of the file and on a read error alike, so
    // a damaged file plays up to the damage.
    while (!m_bStop && !m_bSoundChangedForm && av_read_frame(m_pFormat, packet) >= 0) {
        if (packet->stream_index == m_videoStream) {
            // Append moves the data out and leaves the packet blank, so this path needs no unref
            // before the next read.
            m_pVideoQueue->Append(packet);
            continue;
        }
        if (packet->stream_index == m_audioStream && decodeSound) DecodeAudioPacket(packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The end items are added however the loop ended. Without one, Take would go on answering
    // TAKE_EMPTY and the video would never count as done.
    m_pVideoQueue->AppendEnd();
    m_pAudioQueue.load()->AppendEnd();
}

void qelMoviePlayerFFMpeg::DecodeAudioPacket(AVPacket* packet) {
    AVFrame* frame = av_frame_alloc();
    if (avcodec_send_packet(m_pAudioContext, packet) == 0 && avcodec_receive_frame(m_pAudioContext, frame) == 0 &&
        frame->nb_samples > 0) {
        // Tested before AddFrame, so samples of another form never get in among those of the
        // opened one.
        if (!m_audio.HasOpenedForm(frame)) {
            m_bSoundChangedForm = true;
            av_frame_free(&frame);
            return;
        }
        // A pts of 96000 in a time base of 1/48000 gives 2.0 seconds. A clock above zero is also
        // what lets DecodeVideoFrame start on the first picture.
        if (packet->pts != AV_NOPTS_VALUE) {
            m_audioClock = static_cast<double>(packet->pts) * av_q2d(m_pFormat->streams[m_audioStream]->time_base);
        }
        m_audio.AddFrame(frame);
    }
    av_frame_free(&frame);
}

// Runs on the sound object's stream thread. A null with end false asks the stream to come back
// later, which covers a picture that has not started, a closed movie and a stopped one.
const uint8* qelMoviePlayerFFMpeg::GetAudioChunk(bool& end) {
    end = false;
    // Until the picture starts the reader's last pts holds the audio clock.
    if ((m_audioClock.load() > 0.0 && m_videoClock.load() <= 0.0) || !m_pAudioQueue || m_bStop) return nullptr;
    double timestamp = 0.0;
    if (m_audio.TakeChunk(s_audioChunk, timestamp)) {
        // Being done is not final: a chunk found after an empty take withdraws it.
        m_bAudioDone = false;
        // The clock follows the chunks the stream really takes, so the picture keeps to the pace
        // of the sound.
        m_audioClock = timestamp;
        return s_audioChunk;
    }
    m_bAudioDone = true;
    end = true;
    return nullptr;
}

// Returns true while the frame is not due. With a delay of 40, a lag of 5 and 20 ms elapsed, 35 >
// 20 holds and 15 ms remain, which is above the margin, so it sleeps for 1 ms.
bool qelMoviePlayerFFMpeg::WaitForNextFrame() {
    const double elapsedMs = static_cast<double>(av_gettime() - m_lastFrameTime) / 1000.0;
    if (m_frameDelay - s_lagMs > elapsedMs) {
        if (m_frameDelay - s_lagMs - elapsedMs > WAIT_SLEEP_MARGIN_MS) g_pTimer->Sleep(1);
        return true;
    }
    // A frame reached after 43 ms with a delay of 40 leaves a lag of 3, so a following delay of 40
    // is up after 37 ms. An early frame leaves no credit: negative values become 0.
    s_lagMs = elapsedMs - m_frameDelay;
    if (s_lagMs < 0.0) s_lagMs = 0.0;
    // Seconds of decoded sound that lie beyond each clock; zero or less means the clock has
    // reached the end of the sound.
    m_audioTime = m_audio.DecodedDuration() - m_audioClock.load();
    m_videoTime = m_audio.DecodedDuration() - m_videoClock.load();
    return false;
}

void qelMoviePlayerFFMpeg::DecodeVideoFrame() {
    // Once both clocks have reached the end of the sound the video counts as done, even if packets
    // are still queued.
    if (m_videoTime <= 0.0 && m_audioTime <= 0.0) m_bVideoDone = true;
    // Returning here leaves the texture alone, and DrawFrame shows the previous picture again.
    if (m_videoClock.load() > m_audioClock.load() || m_audioClock.load() <= 0.0) return;

    AVFrame* frame = av_frame_alloc();
    bool gotFrame = false;
    bool catchUp = false;
    // Frames decoded while catching up are dropped; only the last is shown.
    while (DecodeNextVideoPacket(frame, gotFrame, catchUp) && (!gotFrame || catchUp)) {
    }
    // When the queue runs dry during catch-up, gotFrame still tells of the last decode, so the
    // newest frame is shown even though it is late.
    if (gotFrame) {
        ConvertFrameToRGBA(frame);
        qelRHI2DTexture* texture = m_pTexture.Get() ? m_pTexture.Get()->Get2DTexture() : nullptr;
        if (texture) texture->Upload(m_pPicture, 0, 0, m_width, m_height);
    }
    av_frame_free(&frame);
}

// One packet through the decoder; false when the queue had none to give.
bool qelMoviePlayerFFMpeg::DecodeNextVideoPacket(AVFrame* frame, bool& gotFrame, bool& catchUp) {
    AVPacket* packet = nullptr;
    const qelPacketQueue::takeResult_t taken = m_pVideoQueue->Take(packet);
    if (taken == qelPacketQueue::TAKE_END) {
        m_bVideoDone = true;
        EndWithoutPicture();
    }
    if (taken != qelPacketQueue::TAKE_PACKET) return false;

    // Set before the packet is sent, because GetBuffer copies it from inside the decoder.
    m_currentPacketPts = packet->pts;
    // A decoder may hold back pictures for reordering, so a packet without a frame is normal, and
    // the caller's loop goes on to the next one.
    gotFrame = avcodec_send_packet(m_pVideoContext, packet) == 0 &&
               avcodec_receive_frame(m_pVideoContext, frame) == 0;
    if (gotFrame) {
        m_bFrameDecoded = true;
        int64 timestamp = frame->best_effort_timestamp;
        // Without a dts the pts attached by GetBuffer is used instead. If that is missing too, the
        // timestamp stays 0, which TimeFrame takes as unknown.
        if (packet->dts == AV_NOPTS_VALUE) {
            timestamp = 0;
            if (frame->opaque_ref) {
                int64 attached = AV_NOPTS_VALUE;
                std::memcpy(&attached, frame->opaque_ref->data, sizeof(int64));
                if (attached != AV_NOPTS_VALUE) timestamp = attached;
            }
        }
        TimeFrame(frame, timestamp, catchUp);
    }
    av_packet_free(&packet);
    return true;
}

// The sound waits for the picture to start: a video stream that reaches its
// end without a single frame would keep it, and start-up, waiting for ever.
void qelMoviePlayerFFMpeg::EndWithoutPicture() {
    if (m_bFrameDecoded || m_bStop) return;
    g_pSystem->Warning("qelMoviePlayerFFMpeg::Play: %s: no video frame could be decoded\n", m_path.c_str());
    m_bStop = true;
}

void qelMoviePlayerFFMpeg::TimeFrame(const AVFrame* frame, int64 timestamp, bool& catchUp) {
    const double timeBase = av_q2d(m_pFormat->streams[m_videoStream]->time_base);
    double t = static_cast<double>(timestamp) * timeBase;
    // A time of zero is replaced by the clock that the previous frame left behind.
    if (t != 0.0) {
        m_videoClock = t;
    } else {
        t = m_videoClock.load();
    }
    // The delay is the gap between neighbouring frames: 2.00 after 1.96 gives 40 ms.
    m_frameDelay = (t - m_previousFrameTime) * 1000.0;
    m_previousFrameTime = t;
    // Moves the clock past this frame: with a time base of 1/25 and a repeat_pict of 1, 2.00
    // becomes 2.06. It also lifts the clock above zero for a first frame at time 0, which
    // GetAudioChunk waits for.
    m_videoClock = m_videoClock.load() + timeBase + frame->repeat_pict * timeBase * 0.5;
    m_lastFrameTime = av_gettime();
    const double video = m_videoClock.load();
    const double audio = m_audioClock.load();
    // A frame counts as late only when both clocks run: 2.00 against 2.10 is dropped, 2.10 against
    // 2.10 is shown.
    catchUp = video > 0.0 && audio > 0.0 && video < audio;
}

void qelMoviePlayerFFMpeg::ConvertFrameToRGBA(const AVFrame* frame) {
    const AVFrame* yuv = AsYUV420(frame);
    // The picture buffer keeps its old contents, so the earlier picture is uploaded once more.
    if (!yuv) return;
    const uint8* const planes[3] = {yuv->data[0], yuv->data[1], yuv->data[2]};
    const int32 lineSizes[3] = {yuv->linesize[0], yuv->linesize[1], yuv->linesize[2]};
    Movie_ConvertYUV420ToRGBA(planes, lineSizes, m_width, m_height, m_pPicture);
}

// Frames of any other layout or size are brought to planar 4:2:0 of the
// movie's size first, so the conversion never reads a plane that is not there.
const AVFrame* qelMoviePlayerFFMpeg::AsYUV420(const AVFrame* frame) {
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    // A larger frame passes as it is, since the conversion reads only m_width x m_height pixels
    // from its top left corner.
    if (planar420 && frame->width >= m_width && frame->height >= m_height) return frame;
    // Hands back the same scaler while the sizes and the format stay the same, and replaces it
    // when a frame differs.
    m_pScaler = sws_getCachedContext(m_pScaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     m_width, m_height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_pScaler) return nullptr;
    // Allocated once per movie, as its size does not change before Close. Format and size have to
    // be set before av_frame_get_buffer, which works out the planes from them.
    if (!m_pScaledFrame) {
        m_pScaledFrame = av_frame_alloc();
        m_pScaledFrame->format = AV_PIX_FMT_YUV420P;
        m_pScaledFrame->width = m_width;
        m_pScaledFrame->height = m_height;
        if (av_frame_get_buffer(m_pScaledFrame, 0) < 0) {
            av_frame_free(&m_pScaledFrame);
            return nullptr;
        }
    }
    sws_scale(m_pScaler, frame->data, frame->linesize, 0, frame->height, m_pScaledFrame->data,
              m_pScaledFrame->linesize);
    // The player still owns this frame, and the next call overwrites it.
    return m_pScaledFrame;
}

void qelMoviePlayerFFMpeg::DrawFrame() {
    qelRHI::cState->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    qelRHI::cState->Clear(RBB_COLOR);
    // Decoding comes before the quad is drawn, so a new picture is already in the texture.
    DecodeVideoFrame();

    int32 windowWidth = 0, windowHeight = 0;
    g_pSystem->GetWindowSize(windowWidth, windowHeight);
    const float width = static_cast<float>(windowWidth);
    const float height = static_cast<float>(windowHeight);
    // One unit is one window pixel, so the letterbox rectangle can be used as it is; the black
    // clear shows in the bars around it.
    Draw_SetOrtho2D(0.0f, 0.0f, width, height);
    const qelMovieRect rect = Movie_Letterbox(width, height, static_cast<float>(m_width), static_cast<float>(m_height));
    qelRHI::cState->BindTexture(m_pTexture.Get());
    qelRHI::cShaderManager->BindDefaultShader();
    g_batchedVertices.AddQuad(rect.x, rect.y, 0.0f, rect.width, rect.height, 0.0f, 0.0f, 1.0f, 1.0f,
                              qelColor4b{255, 255, 255, 255});
    g_batchedVertices.DrawTriangles();
    if (developer.GetInt() > 0) DrawDeveloperLines(windowWidth, windowHeight);
    qelRHI::cState->PipelineSync();
    g_pSystem->SwapBuffers();
}

void qelMoviePlayerFFMpeg::DrawDeveloperLines(int32 windowWidth, int32 windowHeight) {
    g_console.Draw(windowWidth, windowHeight);
    g_statsLineY = DEBUG_LINE_TOP;
    Draw_DebugText("video time", "%f", m_videoTime);
    Draw_DebugText("audio time", "%f", m_audioTime);
}

// Can be called at any time, also twice in a row: the pointers are null afterwards, and the
// release calls accept null.
void qelMoviePlayerFFMpeg::Close() {
    if (m_bLoaded) g_pSound->StopMusic();
    // The pointer is cleared before the queue is deleted, so from then on GetAudioChunk finds null
    // and returns at its first test.
    qelPacketQueue* audioQueue = m_pAudioQueue.exchange(nullptr);
    delete audioQueue;
    delete m_pVideoQueue;
    m_pVideoQueue = nullptr;
    m_audio.Close();
    av_freep(&m_pPicture);
    avcodec_free_context(&m_pVideoContext);
    avcodec_free_context(&m_pAudioContext);
    avformat_close_input(&m_pFormat);
    sws_freeContext(m_pScaler);
    // sws_freeContext gets a copy of the pointer and cannot clear it, unlike the FFmpeg calls
    // above that take its address.
    m_pScaler = nullptr;
    av_frame_free(&m_pScaledFrame);
    m_pTexture.Release();
    // Only the handle is forgotten here; Play has already waited for the thread to end.
    m_pReaderThread = nullptr;
    m_bLoaded = false;
}
