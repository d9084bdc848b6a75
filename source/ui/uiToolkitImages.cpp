// The toolkit reads BMP pictures through the renderer's image reader, so
// that one decoder serves the whole engine. The toolkit may not see the
// renderer; this file, in the layer that sees both, installs the hook.

#include <cstring>

#include "renderer/image.h"
#include "ui/toolkit/tkSurface.h"

namespace {

constexpr size_t BMP_HEADER = 54;

uint32 Little(const uint8* at, int32 bytes) {
    uint32 value = 0;
    for (int32 i = 0; i < bytes; i++) value |= static_cast<uint32>(at[i]) << (8 * i);
    return value;
}

// The renderer's reader ends the program on the header faults below, as the
// game's own textures must never have them; a picture the toolkit is handed
// is refused instead.
bool HeaderReadable(const uint8* data, size_t size) {
    if (size < BMP_HEADER || data[0] != 'B' || data[1] != 'M' || Little(data + 30, 4) != 0) return false;
    const uint32 bits = Little(data + 28, 2);
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The reader is chosen by the name: one that would choose another reads as
// a BMP of no name of its own.
const char* BMPName(const char* name) {
    if (!name || qelImage::FileKindOfName(name) != qelImage::fileKind_t::BMP) return "surface.bmp";
    return name;
}

qelTkSurface* DecodeWithRenderer(const char* name, const uint8* data, size_t size) {
    if (!HeaderReadable(data, size)) return nullptr;
    qelImage image;
    image.Decode(BMPName(name), data, size);
    if (image.IsEmpty()) return nullptr;
    qelTkSurface* surface = qelTkSurface::NewStandard(image.m_pictureWidth, image.m_pictureHeight);
    if (!surface) return nullptr;
    const bool alpha = image.BytesPerPixel() == 4;
    for (int32 y = 0; y < surface->h; y++) {
        for (int32 x = 0; x < surface->w; x++) {
            const uint8* pixel = image.Pixel(x, y);
            surface->PutPixel(x, y, {pixel[0], pixel[1], pixel[2], alpha ? pixel[3] : static_cast<uint8>(255)});
        }
    }
    return surface;
}

struct DecoderInstaller {
    DecoderInstaller() { qelTkSetImageDecoder(DecodeWithRenderer); }
};
const DecoderInstaller g_decoderInstaller;

}  // namespace
