// Textures of the OpenGL back end and the state operations that create them
// and bind them to the four texture units.

#include "rhi/opengl/rhiTextureGL.h"

#include <cassert>

#include "core/assert.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/pixelAlignmentGL.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"
#include "rhi/opengl/rhiRenderTargetGL.h"
#include "rhi/opengl/rhiStateGL.h"

namespace qelGLTranslate {

namespace {

// How one pixel format is stored and fed: the sized format GL keeps the texels in, and the
// component type in which client memory supplies or receives them.
struct pixelFormat_t {
    GLenum internalFormat;
    GLenum type;
};

// Indexed directly by the pixel format's numeric value, so the rows must stay in the order of that
// enumeration. Value 4, for instance, gives GL_RGBA16F with GL_HALF_FLOAT: the caller's data must
// then already be half floats, since the type passed to GL describes client memory as it is.
constexpr pixelFormat_t PIXEL_FORMATS[] = {
    {GL_RGB8, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_UNSIGNED_BYTE},
    {GL_R8, GL_UNSIGNED_BYTE},
    {GL_RG8, GL_UNSIGNED_BYTE},
    {GL_RGBA16F, GL_HALF_FLOAT},
    {GL_R16F, GL_HALF_FLOAT},
    {GL_RG16F, GL_HALF_FLOAT},
    {GL_RGBA32F, GL_FLOAT},
    {GL_R32F, GL_FLOAT},
    {GL_RG32F, GL_FLOAT},
    {GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE},
};
// Derived from the table, so a new row widens the range check in PixelFormat by itself.
constexpr int32 PIXEL_FORMAT_COUNT = sizeof(PIXEL_FORMATS) / sizeof(PIXEL_FORMATS[0]);

// Channel order of client memory, indexed by the data format's numeric value; the order of entries
// must follow that enumeration. It is chosen separately from the storage format, so BGRA data can
// fill an RGBA8 texture and GL reorders the channels.
constexpr GLenum DATA_FORMATS[] = {GL_RGB, GL_RGBA, GL_BGR, GL_BGRA, GL_RED, GL_RG, GL_DEPTH_COMPONENT};
constexpr int32 DATA_FORMAT_COUNT = sizeof(DATA_FORMATS) / sizeof(DATA_FORMATS[0]);

// Values outside the table fall back to the RGBA8 row instead of reading past it: with 11 rows, -1
// and 11 both end there. The reference points into the constant table and stays valid for the
// whole run.
const pixelFormat_t& PixelFormat(int32 pixelFormat) {
    return pixelFormat >= 0 && pixelFormat < PIXEL_FORMAT_COUNT ? PIXEL_FORMATS[pixelFormat]
                                                                : PIXEL_FORMATS[RTPF_RGBA8];
}

}  // namespace

uint32 InternalFormat(int32 pixelFormat) { return PixelFormat(pixelFormat).internalFormat; }

uint32 PixelType(int32 pixelFormat) { return PixelFormat(pixelFormat).type; }

// With 7 entries, index 6 gives GL_DEPTH_COMPONENT, while 7 or a negative value falls back to
// GL_RGBA.
uint32 DataFormat(int32 dataFormat) {
    return dataFormat >= 0 && dataFormat < DATA_FORMAT_COUNT ? DATA_FORMATS[dataFormat] : GL_RGBA;
}

// Values other than clamp and mirrored, unknown ones included, end up as GL_REPEAT.
uint32 Wrap(int32 wrap) {
    if (wrap == RTW_CLAMP) return GL_CLAMP_TO_EDGE;
    if (wrap == RTW_MIRRORED) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

// The result is one of the two values that GL accepts for magnification as well as minification,
// which lets SetFilters use it for both. Unknown filters become GL_LINEAR.
uint32 Filter(int32 filter) { return filter == RTF_NEAREST || filter == RTF_NEAREST_MIPMAP ? GL_NEAREST : GL_LINEAR; }

// Gives the target a texture must be bound to. GL ties a name to the target of its first bind, so
// the answer here has to agree with the target its constructor passed to GenerateAndBind. Null
// yields GL_TEXTURE_2D.
uint32 TextureTarget(const qelRHITexture* texture) {
    if (!texture) return GL_TEXTURE_2D;
    if (texture->Get1DTexture()) return GL_TEXTURE_1D;
    if (texture->Get3DTexture()) return GL_TEXTURE_3D;
    if (texture->GetCubeMapTexture()) return GL_TEXTURE_CUBE_MAP;
    // Multisampled textures share the 2D class but have a GL target of their own, so the sample
    // count decides: 4 samples select GL_TEXTURE_2D_MULTISAMPLE, 1 or fewer GL_TEXTURE_2D.
    const qelRHI2DTexture* texture2D = texture->Get2DTexture();
    if (texture2D && texture2D->m_samples > 1) return GL_TEXTURE_2D_MULTISAMPLE;
    return GL_TEXTURE_2D;
}

}  // namespace qelGLTranslate

namespace {

using namespace qelGLTranslate;

// Every creation binds its texture directly and then binds 0, behind the
// unit cache's back: the cache forgets what it held for the active unit.
uint32 GenerateAndBind(GLenum target) {
    uint32 texture = 0;
    qglGenTextures(1, &texture);
    assert(texture != 0 && "m_texid != 0");
    // The first bind fixes the kind of the new name for its lifetime. It also makes this the
    // texture that the constructor's following image and parameter calls act on, until
    // FinishCreation unbinds it.
    qglBindTexture(target, texture);
    return texture;
}

// Must close every GenerateAndBind. Without the forgetting, BindTexture could find the texture it
// wants still recorded for this unit and skip the GL call, although the target now holds 0. Code
// that creates a texture between binding another and drawing has to bind that other one again.
void FinishCreation(GLenum target) {
    qglBindTexture(target, 0);
    g_rhiStateGL.ForgetActiveUnit();
}

// Acts on whatever is bound to the target on the active unit, so the caller has to bind its
// texture first.
void SetFilters(GLenum target, int32 filter) {
    qglTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(Filter(filter)));
    qglTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(Filter(filter)));
}

// Shared by the destructors of all four kinds. The name must stay in m_texid until the end,
// because both the unbinding and the forgetting find their cache entries by comparing with it.
void DeleteTexture(qelRHITexture& texture) {
    // This clears the active unit alone, and only if the cache says the texture is bound there;
    // entries of other units are left to ForgetTexture.
    g_rhiStateGL.UnbindTexture(&texture);
    // GL unbinds a deleted texture from every unit; so does the cache.
    g_rhiStateGL.ForgetTexture(texture.m_texid);
    qglDeleteTextures(1, &texture.m_texid);
    texture.m_texid = 0;
}

// Rows of any width come back tightly packed.
void ReadLevel0(GLenum target, int32 dataFormat, int32 pixelFormat, void** ppData) {
    // GL's default row alignment of 4 would pad a row of 3 RGB byte texels from 9 to 12 bytes and
    // so write more than a tightly sized buffer holds.
    qelPixelAlignmentScope alignment(GL_PACK_ALIGNMENT);
    // The destination must have room for the whole of level 0 in the given format and type. A null
    // ppData hands GL a null pointer, which it takes as offset 0 when a pixel-pack buffer is
    // bound.
    qglGetTexImage(target, 0, DataFormat(dataFormat), PixelType(pixelFormat), ppData ? *ppData : nullptr);
}

// Reads one recorded GL error and drops it, so that it does not surface at some later, unrelated
// error check.
void ClearGLError() { qglGetError(); }

}  // namespace

// ---------------------------------------------------------------------------
// 1D

qelRHI1DTextureGL::qelRHI1DTextureGL(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap,
                                     rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                     rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width)
    : qelRHI1DTexture(list, wrap, filter, dataFormat, pixelFormat, attributes, width) {
    // The 1D constructor has no path without image data as the 2D and 3D ones do, so the depth
    // format is ruled out up front.
    assert(pixelFormat != RTPF_DEPTH);
    m_texid = GenerateAndBind(GL_TEXTURE_1D);
    qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
    // Defines level 0 with its full width. Null data with no unpack buffer bound still reserves
    // the storage, leaving the texels undefined until Upload fills them.
    qglTexImage1D(GL_TEXTURE_1D, 0, static_cast<GLint>(InternalFormat(pixelFormat)), width, 0, DataFormat(dataFormat),
                  PixelType(pixelFormat), data);
    qglTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(wrap)));
    SetFilters(GL_TEXTURE_1D, filter);
    // No anisotropy: the driver's default (1) is the only sound value for a line of texels.
    FinishCreation(GL_TEXTURE_1D);
}

qelRHI1DTextureGL::~qelRHI1DTextureGL() { DeleteTexture(*this); }

void qelRHI1DTextureGL::SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) {
    // Nothing changed means no bind and no driver call, so callers can repeat the same settings
    // freely.
    if (wrap == m_wrap && filter == m_filter) return;
    // GL sets parameters on the bound texture, not on a named one, so the bind comes first. This
    // texture then stays on the active unit in place of the one before; ReadBack and Upload have
    // the same side effect.
    g_rhiStateGL.BindTexture(this);
    m_wrap = wrap;
    m_filter = filter;
    qglTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(wrap)));
    SetFilters(GL_TEXTURE_1D, filter);
    g_rhiStateGL.m_stateChanges++;
}

void qelRHI1DTextureGL::ReadBack(void** ppData) {
    g_rhiStateGL.BindTexture(this);
    ReadLevel0(GL_TEXTURE_1D, m_dataFormat, m_pixelFormat, ppData);
}

// Replaces texels x to x + width - 1 of level 0. The data must be in the texture's own data format
// and component type, and the range must lie inside the texture, or GL rejects the call.
void qelRHI1DTextureGL::Upload(const void* data, int32 x, int32 width) {
    g_rhiStateGL.BindTexture(this);
    qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
    qglTexSubImage1D(GL_TEXTURE_1D, 0, x, width, DataFormat(m_dataFormat), PixelType(m_pixelFormat), data);
}

// ---------------------------------------------------------------------------
// 2D

int32 qelRHI2DTextureGL::MipChainLength(int32 width, int32 height) {
    // Counts level 0 and then one level per halving until both sides are down to 1. The longer
    // side decides: 256 x 64 gives 9 levels, 1 x 1 gives 1.
    int32 levels = 1;
    for (int32 w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1) levels++;
    return levels;
}

qelRHI2DTextureGL::qelRHI2DTextureGL(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap,
                                     rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                     rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width, int32 height,
                                     int32 samples)
    : qelRHI2DTexture(list, wrap, filter, dataFormat, pixelFormat, attributes, width, height, samples) {
    if (IsMultisampled()) {
        m_texid = GenerateAndBind(GL_TEXTURE_2D_MULTISAMPLE);
        // No client data can be given to a multisampled image; its texels come from rendering.
        // GL_TRUE asks for fixed sample locations, the same for every texel, which GL requires
        // when such a texture is attached to a framebuffer together with renderbuffers.
        qglTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, m_samples, InternalFormat(pixelFormat), width, height,
                                 GL_TRUE);
        FinishCreation(GL_TEXTURE_2D_MULTISAMPLE);
        // Leaves before any wrap or filter is set: multisampled textures have no sampler state and
        // GL reports an error for such calls.
        return;
    }
    m_texid = GenerateAndBind(GL_TEXTURE_2D);
    CreateSingleSampled(data);
    FinishCreation(GL_TEXTURE_2D);
}

// Expects the new texture to be bound to GL_TEXTURE_2D, and reads format, filter and size from the
// members, which the base class must have set by now.
void qelRHI2DTextureGL::CreateSingleSampled(const void* data) {
    const bool depth = m_pixelFormat == RTPF_DEPTH;
    // The filter given at creation settles the number of levels for good; SetParameters can change
    // the filter later but does not add or remove levels.
    m_mipLevels = !depth && m_filter == RTF_NEAREST_MIPMAP ? MipChainLength(m_width, m_height) : 1;
    // A depth texture gets its storage from a framebuffer copy or a render target.
    if (!depth) {
        qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
        for (int32 level = 0; level < m_mipLevels; level++) {
            // The shorter side reaches 0 before the chain ends, and GL needs at least 1 there. For
            // 8 x 2 the levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1; without the clamp the third
            // would be 2 x 0.
            const int32 w = m_width >> level > 0 ? m_width >> level : 1;
            const int32 h = m_height >> level > 0 ? m_height >> level : 1;
            qglTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(InternalFormat(m_pixelFormat)), w, h, 0,
                          DataFormat(m_dataFormat), PixelType(m_pixelFormat), data);
        }
    }
    // GL's default maximum level is 1000. Lowering it to the last defined level, 0 for a single
    // image or 8 for a chain of 9, keeps GL from expecting levels that do not exist.
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, m_mipLevels - 1);
    ApplyParameters();
}

// Works from m_wrap and m_filter on the texture bound to GL_TEXTURE_2D, so callers store new
// values and bind before calling.
void qelRHI2DTextureGL::ApplyParameters() {
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(m_wrap)));
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(m_wrap)));
    SetFilters(GL_TEXTURE_2D, m_filter);
    // Anisotropy once set stays: another filter does not reset it.
    if (m_filter == RTF_LINEAR_ANISOTROPIC && g_rhiContextGL.SupportsAnisotropy()) {
        qglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, g_rhiContextGL.MaxAnisotropy());
    }
}

qelRHI2DTextureGL::~qelRHI2DTextureGL() { DeleteTexture(*this); }

void qelRHI2DTextureGL::SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) {
    // Ignored for multisampled textures, which have no wrap or filter in GL; the members keep
    // their old values too.
    if (IsMultisampled()) return;
    if (wrap == m_wrap && filter == m_filter) return;
    g_rhiStateGL.BindTexture(this);
    m_wrap = wrap;
    m_filter = filter;
    ApplyParameters();
    g_rhiStateGL.m_stateChanges++;
}

void qelRHI2DTextureGL::ReadBack(void** ppData) {
    if (IsMultisampled()) {
        // Samples cannot be read back this way, so the caller's pointer itself is set to null as
        // the sign of no data. A caller that owns the memory behind it needs a second copy of the
        // pointer to free it.
        if (ppData) *ppData = nullptr;
        return;
    }
    g_rhiStateGL.BindTexture(this);
    ReadLevel0(GL_TEXTURE_2D, m_dataFormat, m_pixelFormat, ppData);
}

// Replaces a rectangle of level 0, which must already have storage. For a depth texture that means
// after CopyFromFramebuffer or a render target has provided it.
void qelRHI2DTextureGL::Upload(const void* data, int32 x, int32 y, int32 width, int32 height) {
    if (IsMultisampled()) return;
    g_rhiStateGL.BindTexture(this);
    qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
    qglTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, DataFormat(m_dataFormat), PixelType(m_pixelFormat), data);
}

// Copies a rectangle the size of this texture, with x and y as its lower left corner in the
// framebuffer. The copy redefines level 0 rather than filling it, so it also works on a depth
// texture that has no storage yet.
void qelRHI2DTextureGL::CopyFromFramebuffer(qelRHIRenderTarget* target, int32 attachment, int32 x, int32 y) {
    if (IsMultisampled()) return;
    g_rhiStateGL.BindTexture(this);
    const GLint internalFormat = static_cast<GLint>(InternalFormat(m_pixelFormat));
    if (!target) {
        // No framebuffer is bound on this path, so the window's must already be current: the back
        // buffer is not a valid read source for a framebuffer object.
        g_rhiStateGL.SetReadBuffer(RTB_BACK);
        qglCopyTexImage2D(GL_TEXTURE_2D, 0, internalFormat, x, y, m_width, m_height, 0);
    } else {
        qglBindFramebuffer(GL_FRAMEBUFFER, static_cast<qelRHIRenderTargetGL*>(target)->m_frameBufferID);
        // A depth texture ignores the attachment number. For colour the number is added to
        // RTB_COLOR0, so attachment 2 reads the third colour buffer; this relies on the colour
        // values being consecutive.
        const rhiRenderBuffer_t buffer =
            m_pixelFormat == RTPF_DEPTH ? RTB_DEPTH : static_cast<rhiRenderBuffer_t>(RTB_COLOR0 + attachment);
        g_rhiStateGL.SetReadBuffer(buffer);
        qglCopyTexImage2D(GL_TEXTURE_2D, 0, internalFormat, x, y, m_width, m_height, 0);
        // Leaves the window's framebuffer bound whatever was bound before, with the recorded
        // target size reset to the window. A caller in the middle of drawing to a render target
        // has to bind it again.
        g_rhiStateGL.BindFramebuffer();
    }
    g_rhiStateGL.m_stateChanges++;
}

// ---------------------------------------------------------------------------
// 3D

qelRHI3DTextureGL::qelRHI3DTextureGL(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap,
                                     rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                     rhiPixelFormat_t pixelFormat, int32 width, int32 height, int32 depth)
    : qelRHI3DTexture(list, wrap, filter, dataFormat, pixelFormat, 0, width, height, depth) {
    m_texid = GenerateAndBind(GL_TEXTURE_3D);
    // A depth volume gets no storage here; just its name and parameters are set up.
    if (pixelFormat != RTPF_DEPTH) {
        qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
        qglTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(InternalFormat(pixelFormat)), width, height, depth, 0,
                      DataFormat(dataFormat), PixelType(pixelFormat), data);
    }
    const GLint glWrap = static_cast<GLint>(Wrap(wrap));
    qglTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, glWrap);
    qglTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, glWrap);
    // A volume has a third coordinate, and GL would leave it at its default of repeating if it
    // were not set with the other two.
    qglTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, glWrap);
    SetFilters(GL_TEXTURE_3D, filter);
    FinishCreation(GL_TEXTURE_3D);
}

// Released like every other kind, so the GL object does not outlive the texture.
qelRHI3DTextureGL::~qelRHI3DTextureGL() { DeleteTexture(*this); }

void qelRHI3DTextureGL::Upload(const void* data, int32 x, int32 y, int32 z, int32 width, int32 height, int32 depth) {
    g_rhiStateGL.BindTexture(this);
    qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
    qglTexSubImage3D(GL_TEXTURE_3D, 0, x, y, z, width, height, depth, DataFormat(m_dataFormat),
                     PixelType(m_pixelFormat), data);
}

// ---------------------------------------------------------------------------
// Cube maps

qelRHICubeMapTextureGL::qelRHICubeMapTextureGL(qelRefResourceList& list, const void* const* faces,
                                               rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                               rhiPixelFormat_t pixelFormat, int32 width, int32 height)
    : qelRHICubeMapTexture(list, RTW_CLAMP, filter, dataFormat, pixelFormat, 0, width, height) {
    // Drops an error left by earlier calls; the further calls below do the same after the bind and
    // after each face.
    ClearGLError();
    m_texid = GenerateAndBind(GL_TEXTURE_CUBE_MAP);
    ClearGLError();
    // Clamping on all three axes keeps filtering at a face's border from wrapping round to the
    // opposite edge of the same face.
    qglTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qglTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    qglTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    SetFilters(GL_TEXTURE_CUBE_MAP, filter);
    qglTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    // One level per face is uploaded, so the range is closed at 0.
    qglTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
    for (int32 face = 0; face < FACES; face++) {
        // The six face targets are consecutive GL values starting at positive X, so the face
        // number can be added. A null array or a null entry still defines the face, which cube
        // completeness needs, but without contents. GL also requires width and height to be equal.
        qglTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(InternalFormat(pixelFormat)), width,
                      height, 0, DataFormat(dataFormat), PixelType(pixelFormat), faces ? faces[face] : nullptr);
        ClearGLError();
    }
    FinishCreation(GL_TEXTURE_CUBE_MAP);
}

qelRHICubeMapTextureGL::~qelRHICubeMapTextureGL() { DeleteTexture(*this); }

// Turns an axis direction into a face number in GL's order of +X, -X, +Y, -Y, +Z, -Z: (1, 0, 0)
// gives 0, (0, -1, 0) gives 3 and (0, 0, 1) gives 4. The first component that is not zero decides
// and later ones are not looked at. All zeros give -1, and a deciding component other than 1 or -1
// gives -2.
int32 qelRHICubeMapTextureGL::FaceIndex(int32 x, int32 y, int32 z) {
    const int32 directions[3] = {x, y, z};
    for (int32 axis = 0; axis < 3; axis++) {
        if (directions[axis] == 0) continue;
        if (directions[axis] == 1) return axis * 2;
        if (directions[axis] == -1) return axis * 2 + 1;
        return -2;
    }
    return -1;
}

void qelRHICubeMapTextureGL::Upload(int32 x, int32 y, int32 z, const void* data) {
    const int32 face = FaceIndex(x, y, z);
    // A malformed direction is a caller's mistake and asserts, while the zero direction is passed
    // over quietly. Neither may reach the upload, where a negative face would form a wrong target.
    if (face == -2) qelAssert(0);
    if (face < 0) return;
    // Bound directly instead of through BindTexture, so the cache knows nothing of it;
    // FinishCreation at the end unbinds the cube map and brings the cache back in line.
    qglBindTexture(GL_TEXTURE_CUBE_MAP, m_texid);
    ClearGLError();
    qelPixelAlignmentScope alignment(GL_UNPACK_ALIGNMENT);
    qglTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, m_width, m_height, DataFormat(m_dataFormat),
                     PixelType(m_pixelFormat), data);
    ClearGLError();
    FinishCreation(GL_TEXTURE_CUBE_MAP);
}

// ---------------------------------------------------------------------------
// State operations

qelRHI1DTexture* qelRHIStateGL::Create1DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                                rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                                uint32 attributes, int32 width) {
    return new qelRHI1DTextureGL(m_textures, data, wrap, filter, dataFormat, pixelFormat, attributes, width);
}

qelRHI2DTexture* qelRHIStateGL::Create2DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                                rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                                uint32 attributes, int32 width, int32 height, int32 samples) {
    return new qelRHI2DTextureGL(m_textures, data, wrap, filter, dataFormat, pixelFormat, attributes, width, height,
                                 samples);
}

qelRHI3DTexture* qelRHIStateGL::Create3DTexture(const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                                                rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                                                uint32 attributes, int32 width, int32 height, int32 depth) {
    return new qelRHI3DTextureGL(m_textures, data, wrap, filter, dataFormat, pixelFormat, width, height, depth);
}

// A cube map is recorded with RTW_CLAMP whatever wrap is requested, matching the clamping its
// constructor sets in GL.
qelRHICubeMapTexture* qelRHIStateGL::CreateCubeMapTexture(const void* const* faces, rhiTextureWrap_t wrap,
                                                          rhiTextureFilter_t filter, rhiDataFormat_t dataFormat,
                                                          rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                                                          int32 height) {
    return new qelRHICubeMapTextureGL(m_textures, faces, filter, dataFormat, pixelFormat, width, height);
}

// Binds to the unit last chosen with SetActiveTextureUnit. After ResetRecord that unit is -1 until
// ResetTextureUnits selects 0, so nothing can be bound in between.
void qelRHIStateGL::BindTexture(qelRHITexture* texture) {
    assert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    assert(texture && "pTexture");
    // Repeats the asserted conditions because asserts vanish in builds with NDEBUG, where a bad
    // call is then ignored.
    if (!texture || m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS) return;
    textureUnit_t& unit = m_textureUnits[m_currentUnit];
    // Comparing names is enough without the target, since GL texture names are shared by all
    // targets.
    if (unit.texture == texture->m_texid) return;
    qglBindTexture(TextureTarget(texture), texture->m_texid);
    unit.texture = texture->m_texid;
    m_textureBinds++;
}

void qelRHIStateGL::UnbindTexture(qelRHITexture* texture) {
    assert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    if (!texture || m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS) return;
    textureUnit_t& unit = m_textureUnits[m_currentUnit];
    // Leaves the unit alone if another texture has taken it since, so a late unbind cannot remove
    // the newer one.
    if (unit.texture == 0 || unit.texture != texture->m_texid) return;
    qglBindTexture(TextureTarget(texture), 0);
    unit.texture = 0;
    m_stateChanges++;
}

void qelRHIStateGL::BindTextureBuffer(qelRHIBuffer* buffer) {
    assert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    // The cast gives null for a null buffer as well as for one of another kind, so both are
    // ignored.
    auto* textureBuffer = dynamic_cast<qelOpenGLTextureBufferBase*>(buffer);
    if (!textureBuffer || m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS) return;
    textureUnit_t& unit = m_textureUnits[m_currentUnit];
    // A texture buffer is reached through a GL texture name, so it shares the unit's single cache
    // entry with ordinary textures.
    if (unit.texture == textureBuffer->m_texture) return;
    qglBindTexture(GL_TEXTURE_BUFFER, textureBuffer->m_texture);
    unit.texture = textureBuffer->m_texture;
    m_textureBinds++;
}

void qelRHIStateGL::UnbindTextureBuffer(qelRHIBuffer* buffer) {
    auto* textureBuffer = dynamic_cast<qelOpenGLTextureBufferBase*>(buffer);
    if (!textureBuffer || m_currentUnit < 0 || m_currentUnit >= MAX_TEXTURE_UNITS) return;
    textureUnit_t& unit = m_textureUnits[m_currentUnit];
    if (unit.texture == 0 || unit.texture != textureBuffer->m_texture) return;
    qglBindTexture(GL_TEXTURE_BUFFER, 0);
    unit.texture = 0;
    m_stateChanges++;
}

void qelRHIStateGL::ForgetActiveUnit() {
    // 0 stands for nothing known to be bound, which makes the next BindTexture of any real texture
    // reach GL.
    if (m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS) m_textureUnits[m_currentUnit].texture = 0;
}

// GL may hand a deleted name out again. If unit 2 still recorded name 7, binding a new texture
// that was also given 7 would be skipped there and the unit would sample nothing.
void qelRHIStateGL::ForgetTexture(uint32 texture) {
    if (texture == 0) return;
    for (textureUnit_t& unit : m_textureUnits) {
        if (unit.texture == texture) unit.texture = 0;
    }
}
