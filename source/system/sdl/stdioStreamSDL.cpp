/*
 * Wraps a C file in an SDL stream that reads through its own buffer. The seek, size, read and
 * close callbacks share one record, which hangs on the stream and tracks how much of the buffer is
 * filled and consumed. The C file's position is therefore usually ahead of the reader's, and
 * seeking has to correct for that. The stream is read-only.
 */
#include <SDL2/SDL.h>

#include <cstring>

#include "system/stdioStream.h"

namespace {

static_assert(RW_SEEK_SET == SEEK_SET && RW_SEEK_CUR == SEEK_CUR && RW_SEEK_END == SEEK_END,
              "SDL's whence values are handed to fseek unchanged");

// The read position never passes the valid byte count; when the two are equal the buffer is used
// up.
struct qelStdioStreamData {
    FILE* m_pFile;
    byte* m_pBuffer;
    int64 m_validBytes;  // bytes of the buffer filled from the file
    int64 m_readPos;     // next byte of the buffer to hand out
    int32 m_autoClose;
};

qelStdioStreamData* DataOf(SDL_RWops* stream) {
    return static_cast<qelStdioStreamData*>(stream->hidden.unknown.data1);
}

// With 100 valid bytes of which 30 were read, the file stands 70 bytes ahead, so a relative seek
// of +10 is passed on as -60.
Sint64 SDLCALL Stream_Seek(SDL_RWops* stream, Sint64 offset, int whence) {
    qelStdioStreamData* data = DataOf(stream);
    // The file is ahead of the reader by whatever the buffer still holds.
    if (whence == RW_SEEK_CUR && data->m_validBytes > 0) offset -= data->m_validBytes - data->m_readPos;
    // An empty buffer makes the next read fetch from the new position instead of handing out old
    // bytes.
    data->m_validBytes = 0;
    data->m_readPos = 0;
    if (fseeko(data->m_pFile, offset, whence) != 0) return SDL_Error(SDL_EFSEEK);
    return ftello(data->m_pFile);
}

// Measures by going to the end and back, so the reader's position is kept but the buffered bytes
// are dropped.
Sint64 SDLCALL Stream_Size(SDL_RWops* stream) {
    Sint64 position = Stream_Seek(stream, 0, RW_SEEK_CUR);
    if (position < 0) return -1;
    Sint64 size = Stream_Seek(stream, 0, RW_SEEK_END);
    Stream_Seek(stream, position, RW_SEEK_SET);
    return size;
}

// Hands out whole objects; the end of the file may leave a part of one unread.
size_t SDLCALL Stream_Read(SDL_RWops* stream, void* destination, size_t objectSize, size_t count) {
    qelStdioStreamData* data = DataOf(stream);
    uint64 wanted = static_cast<uint64>(objectSize) * count;
    if (wanted == 0) return 0;

    byte* out = static_cast<byte*>(destination);
    uint64 copied = 0;
    // Each pass drains the buffer and refills it until it covers the rest. With 10 bytes left and
    // 25 wanted, 10 are copied, the buffer is refilled and the last 15 come from the copy after
    // the loop.
    while (static_cast<uint64>(data->m_validBytes - data->m_readPos) < wanted) {
        uint64 left = static_cast<uint64>(data->m_validBytes - data->m_readPos);
        std::memcpy(out + copied, data->m_pBuffer + data->m_readPos, left);
        copied += left;
        wanted -= left;
        data->m_readPos = data->m_validBytes;
        // Tested after draining and before refilling, so the bytes of a short final fread are
        // still handed out on the next pass. If 10 bytes were copied for objects of 4, the result
        // is 2.
        if (std::feof(data->m_pFile) || std::ferror(data->m_pFile)) return copied / objectSize;

        size_t got = std::fread(data->m_pBuffer, 1, STDIOSTREAM_BUFFER_SIZE, data->m_pFile);
        data->m_validBytes = static_cast<int64>(got);
        data->m_readPos = 0;
    }
    std::memcpy(out + copied, data->m_pBuffer + data->m_readPos, wanted);
    data->m_readPos += static_cast<int64>(wanted);
    copied += wanted;
    return copied / objectSize;
}

// Reports zero objects written, whatever is passed in.
size_t SDLCALL Stream_Write(SDL_RWops* stream, const void* source, size_t objectSize, size_t count) { return 0; }

int SDLCALL Stream_Close(SDL_RWops* stream) {
    qelStdioStreamData* data = DataOf(stream);
    int result = 0;
    // The record and the stream are freed even when closing the file fails; the failure only
    // changes the result.
    if (data->m_autoClose && std::fclose(data->m_pFile) != 0) result = SDL_Error(SDL_EFWRITE);
    SDL_free(data->m_pBuffer);
    SDL_free(data);
    SDL_FreeRW(stream);
    return result;
}

}  // namespace

// On success the stream takes over the file and closes it in Stream_Close. On failure the file
// stays open and still belongs to the caller.
SDL_RWops* qelStdioStream_FromFP(FILE* file) {
    SDL_RWops* stream = SDL_AllocRW();
    if (!stream) return nullptr;

    auto* data = static_cast<qelStdioStreamData*>(SDL_malloc(sizeof(qelStdioStreamData)));
    byte* buffer = static_cast<byte*>(SDL_malloc(STDIOSTREAM_BUFFER_SIZE));
    if (!data || !buffer) {
        // Either pointer may be null here, which SDL_free accepts.
        SDL_free(buffer);
        SDL_free(data);
        SDL_FreeRW(stream);
        SDL_OutOfMemory();
        return nullptr;
    }
    *data = {file, buffer, 0, 0, 1};

    stream->size = Stream_Size;
    stream->seek = Stream_Seek;
    stream->read = Stream_Read;
    stream->write = Stream_Write;
    stream->close = Stream_Close;
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->hidden.unknown.data1 = data;
    return stream;
}

SDL_RWops* qelStdioStream_FromFile(const char* path) {
    if (!path || !*path) {
        SDL_SetError("SDL_RWFromFile(): No file or no mode specified");
        return nullptr;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    SDL_RWops* stream = qelStdioStream_FromFP(file);
    // No stream took over the file, so it is closed here.
    if (!stream) std::fclose(file);
    return stream;
}
