#pragma once
// Textures the renderer loads by file name. Until the renderer's resource
// manager arrives this holds only what the engine core asks for: image files
// decoded into 2D textures, cached by name, and the default texture that
// stands in for a file that cannot be decoded.

#include "rhi/rhiEnums.h"

class qelRHITexture;

namespace qelRenderResources {

// The texture of the image file; the cache keeps one reference. A file that
// cannot be decoded gives the default texture (and a developer warning).
// Null while the rendering interface is down.
qelRHITexture* LoadTextureFromFile(const char* name, rhiTextureWrap_t wrap, rhiTextureFilter_t filter);
// A small white and grey check pattern.
qelRHITexture* DefaultTexture();
// Releases every cached texture (with the GL context still current).
void Shutdown();

}  // namespace qelRenderResources
