// The toolkit reads picture files through the renderer's image readers, so
// that one decoder serves the whole engine. The toolkit may not see the
// renderer; this file, in the layer that sees both, installs the hook.

#include <cstring>

#include "renderer/image.h"
#include "ui/toolkit/tkSurface.h"

namespace {

qelTkSurface* DecodeWithRenderer(const char* name, const uint8* data, size_t size) {
    qelImage image;
    image.Decode(name, data, size);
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
