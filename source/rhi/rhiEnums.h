#pragma once
// The enumerations and limits that the rendering interface's operations and
// resources carry. Values are part of the interface: material files, saved
// settings and both back ends rely on them, so they never change.

#include "core/types.h"

constexpr int32 MAX_TEXTURE_UNITS = 4;
constexpr int32 MAX_CLIP_PLANES = 4;
constexpr int32 RBM_MAXCOLORATTACHMENTS = 4;
constexpr int32 MAX_VERTEX_ATTRIBS = 16;

enum rhiPixelFormat_t : int32 {
    RTPF_RGB8 = 0,
    RTPF_RGBA8 = 1,
    RTPF_R8 = 2,
    RTPF_RG8 = 3,
    RTPF_RGBA16F = 4,
    RTPF_R16F = 5,
    RTPF_RG16F = 6,
    RTPF_RGBA32F = 7,
    RTPF_R32F = 8,
    RTPF_RG32F = 9,
    RTPF_DEPTH = 10,
};

// Layout of client pixel data handed to uploads and read-backs.
enum rhiDataFormat_t : int32 {
    RTDF_RGB = 0,
    RTDF_RGBA = 1,
    RTDF_BGR = 2,
    RTDF_BGRA = 3,
    RTDF_RED = 4,
    RTDF_RG = 5,
    RTDF_DEPTH = 6,
};

enum rhiTextureFilter_t : int32 {
    RTF_DEFAULT = 0,  // acts as linear
    RTF_LINEAR = 1,
    RTF_NEAREST = 2,
    RTF_NEAREST_MIPMAP = 3,      // nearest, with a full mip chain allocated
    RTF_LINEAR_ANISOTROPIC = 4,  // linear with the device's maximum anisotropy
};

enum rhiTextureWrap_t : int32 {
    RTW_DEFAULT = 0,  // acts as repeat
    RTW_CLAMP = 1,    // clamp to edge
    RTW_REPEAT = 2,
    RTW_MIRRORED = 3,
};

enum rhiBufferUsage_t : int32 {
    RBU_STATIC = 0,
    RBU_DYNAMIC = 1,
    RBU_STREAM = 2,
};

enum rhiBufferAccess_t : int32 {
    RBA_READ = 0,
    RBA_WRITE = 1,
    RBA_READWRITE = 2,
};

// Buffer bits of clears, blits and render-target buffers.
enum : uint32 {
    RBB_COLOR = 0x1,
    RBB_DEPTH = 0x2,
    RBB_STENCIL = 0x4,
};

// Texture attribute bits (qelRHITexture::m_dwAttributes).
enum : uint32 {
    RTA_RENDERTARGET = 0x1,      // may be a colour or depth attachment
    RTA_SHADERRESOURCE = 0x2,    // sampled by shaders
    RTA_BACKBUFFERTARGET = 0x10, // stands for the window's back buffer
};

// Depth and stencil comparisons; any other value acts as RCF_ALWAYS.
enum rhiCompareFunc_t : int32 {
    RCF_LEQUAL = 0,
    RCF_GEQUAL = 1,
    RCF_EQUAL = 2,
    RCF_NOTEQUAL = 3,
    RCF_GREATER = 4,
    RCF_LESS = 5,
    RCF_ALWAYS = 6,
    RCF_NEVER = 7,
};

// Any other value acts as RSO_KEEP.
enum rhiStencilOp_t : int32 {
    RSO_REPLACE = 0,
    RSO_KEEP = 1,
    RSO_INCR = 2,
    RSO_DECR = 3,
    RSO_ZERO = 4,
};

// RBF_COLOR and RBF_ONE_MINUS_COLOR name the other side's colour: as a source
// factor the destination colour, as a destination factor the source colour.
// Any other value acts as RBF_ZERO.
enum rhiBlendFactor_t : int32 {
    RBF_ZERO = 0,
    RBF_ONE = 1,
    RBF_COLOR = 2,
    RBF_ONE_MINUS_COLOR = 3,
    RBF_SRC_ALPHA = 4,
    RBF_ONE_MINUS_SRC_ALPHA = 5,
    RBF_DST_ALPHA = 6,
    RBF_ONE_MINUS_DST_ALPHA = 7,
};

enum rhiCullFace_t : int32 {
    RCM_FRONT = 1,
    RCM_BACK = 2,
    RCM_FRONT_AND_BACK = 3,
};

enum rhiPolygonMode_t : int32 {
    RPM_FILL = 0,
    RPM_LINE = 1,
    RPM_POINT = 2,
};

enum rhiPrimitive_t : int32 {
    RPT_TRIANGLES = 0,
    RPT_LINES = 1,
};

// Draw and read buffers.
enum rhiRenderBuffer_t : int32 {
    RTB_NONE = 0,
    RTB_FRONT = 1,
    RTB_BACK = 2,
    RTB_COLOR0 = 3,
    RTB_COLOR1 = 4,
    RTB_COLOR2 = 5,
    RTB_COLOR3 = 6,
    RTB_DEPTH = 7,
    RTB_STENCIL = 8,
    RTB_DEPTHSTENCIL = 9,
};
