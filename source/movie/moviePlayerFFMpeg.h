#pragma once
// The movie player over FFmpeg. Before the picture starts, the reader thread
// "ffmpeg_thread" demultiplexes the whole file: video packets wait in a
// queue, sound is decoded at once into 4096-byte chunks. While the movie
// plays, the sound object's stream thread takes those chunks (each one moves
// the audio clock) and the main thread decodes video only while the video
// clock is not ahead of the audio clock, dropping frames while it lags.

#include <atomic>

#include "framework/kstring.h"
#include "framework/refCount.h"
#include "movie/movieAudio.h"
#include "movie/moviePlayer.h"
#include "movie/packetQueue.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SDL_Thread;
struct SwsContext;
class qelRHITexture;

class qelMoviePlayerFFMpeg : public qelMoviePlayer {
public:
    qelMoviePlayerFFMpeg() = default;
    // Closes nothing: a movie still open here is being torn down by the
    // process's exit from inside Play (a quit request while it plays), after
    // the sound, the renderer and the GL context have shut down.
    ~qelMoviePlayerFFMpeg() override;

    void Play(const char* name) override;
    const uint8* GetAudioChunk(bool& end) override;
    bool IsFinished() override { return m_audioClock.load() <= 0.0; }

    bool LoadVideo(const char* name);
    bool SetupCodecContext(AVCodecContext*& context, const AVCodec*& codec, int32 streamIndex);
    void Close();
    bool WaitForNextFrame();
    void DrawFrame();
    void DecodeVideoFrame();
    void ConvertFrameToRGBA(const AVFrame* frame);

    bool IsLoaded() const { return m_bLoaded; }
    bool SkipLatched() const { return m_bSkipLatch; }
    double DecodedSoundDuration() const { return m_audio.DecodedDuration(); }
    double VideoTime() const { return m_videoTime; }
    double AudioTime() const { return m_audioTime; }
    int32 Width() const { return m_width; }
    int32 Height() const { return m_height; }
    const uint8* Picture() const { return m_pPicture; }

private:
    static int ReaderThread(void* data);
    static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);

    bool TakeSkipBeforeLoad();
    void ReadSkipEvents();
    void ReadAllPackets();
    void DecodeAudioPacket(AVPacket* packet);
    bool DecodeNextVideoPacket(AVFrame* frame, bool& gotFrame, bool& catchUp);
    void TimeFrame(const AVFrame* frame, int64 timestamp, bool& catchUp);
    const AVFrame* AsYUV420(const AVFrame* frame);
    void RunWithoutSoundStream();
    bool SoundStillPlays() const;
    void EndWithoutPicture();
    void DrawDeveloperLines(int32 windowWidth, int32 windowHeight);

    qelStr m_path;  // the file, for the warnings that name it
    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pVideoContext = nullptr;
    AVCodecContext* m_pAudioContext = nullptr;
    const AVCodec* m_pVideoCodec = nullptr;
    const AVCodec* m_pAudioCodec = nullptr;
    uint8* m_pPicture = nullptr;
    int64 m_lastFrameTime = 0;
    int64 m_currentPacketPts = 0;
    int32 m_width = 0;
    int32 m_height = 0;
    int32 m_videoStream = -1;
    int32 m_audioStream = -1;
    SDL_Thread* m_pReaderThread = nullptr;
    qelRefCountPtr<qelRHITexture> m_pTexture;
    std::atomic<bool> m_bStop{false};
    bool m_bVideoDone = false;
    std::atomic<bool> m_bAudioDone{false};
    bool m_bSkipLatch = false;
    // Set by the reader thread, read once it has ended.
    bool m_bSoundChangedForm = false;
    bool m_bFrameDecoded = false;
    qelPacketQueue* m_pVideoQueue = nullptr;
    // Its presence tells the stream thread that a movie is open.
    std::atomic<qelPacketQueue*> m_pAudioQueue{nullptr};
    qelMovieAudio m_audio;
    std::atomic<double> m_videoClock{0.0};
    std::atomic<double> m_audioClock{0.0};
    double m_frameDelay = 0.0;
    double m_previousFrameTime = 0.0;
    double m_videoTime = 0.0;
    double m_audioTime = 0.0;
    bool m_bLoaded = false;
    // Without a sound stream the wall clock stands in for the audio clock.
    bool m_bNoSoundStream = false;
    int64 m_playStartTime = 0;
    SwsContext* m_pScaler = nullptr;
    AVFrame* m_pScaledFrame = nullptr;
};
