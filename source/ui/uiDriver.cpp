/*
 * Draws the toolkit's GUI through the engine's renderer: rectangles, lines, glyphs and widget
 * surfaces become vertices in the shared g_batchedVertices, submitted under the current render
 * state. A pass runs from BeginRendering to EndRendering; between them clip rectangles and blend
 * modes sit on two stacks whose pushes and pops must balance. Surfaces reach the GPU through
 * NewTexture, which files each texture in m_textures under its numeric id; toolkit objects keep
 * only that id, and BindHandle turns it back into a texture. Cursors use the same table and are
 * shown through the session.
 */
#include "ui/uiDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "core/session.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/renderResources.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

// Every texture NewTexture makes is created under this one name; what tells them apart is the id
// they are filed under in m_textures.
constexpr const char* TEXTURE_NAME = "_agarTexture";

// The default pointer: a black arrow with a white outline.
const char* const CURSOR_XPM[] = {
    "32 32 3 1",
    " \tc None",
    ".\tc #FFFFFF",
    "+\tc #000000",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "           .                    ",
    "           ..                   ",
    "           .+.                  ",
    "           .++.                 ",
    "           .+++.                ",
    "           .++++.               ",
    "           .+++++.              ",
    "           .++++++.             ",
    "           .+++++++.            ",
    "           .++++++++.           ",
    "           .+++++++++.          ",
    "           .++++++.....         ",
    "           .+++.++.             ",
    "           .++. .++.            ",
    "           .+.  .++.            ",
    "           ..    .++.           ",
    "           .     .++.           ",
    "                  .++.          ",
    "                  .++.          ",
    "                   ..           ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr int32 CURSOR_SIDE = 32;
// The XPM strings before the picture: one with the sizes and one for each of the three colours.
// Adding a colour moves the first pixel row, so this count must follow.
constexpr int32 CURSOR_HEADER_ROWS = 4;

qelColor4b Engine(qelTkColor c) { return {c.r, c.g, c.b, c.a}; }

void BindTextureOf(qelTexture* texture) { qelRHI::cState->BindTexture(texture->m_pTexture.Get()); }

// The least power of two at least the value (and at least 1).
float PowerOfTwoAbove(int32 value) {
    // The cap at 1 << 30 keeps the shift from overflowing int32, so a larger value still gets 1 <<
    // 30. 5 gives 8, 8 gives 8, and 0 or a negative value gives 1.
    int32 power = 1;
    while (power < value && power < (1 << 30)) power <<= 1;
    return static_cast<float>(power);
}

// The surface's pixels in the standard format: the surface itself when it
// is flagged as such, else a converted copy the caller frees.
qelTkSurface* StandardPixels(qelTkSurface* surface, bool* copied) {
    *copied = !(surface->flags & QEL_TK_SURFACE_GL_TEXTURE) || !(surface->format == QEL_TK_FORMAT_RGBA32) ||
              surface->pitch != surface->w * 4;
    // The pitch counts too, because an upload takes rows packed without gaps: a surface 10 pixels
    // wide passes with a pitch of 40 bytes, but with 64 it is converted.
    if (!*copied) return surface;
    qelTkSurface* copy = surface->ConvertTo(QEL_TK_FORMAT_RGBA32);
    if (!copy) qelTkFatal("Cannot convert a surface for upload: %s", qelTkGetError());
    return copy;
}

// The XPM picture as the two cursor bit planes, most significant bit first.
void CursorPlanesFromXPM(uint8* data, uint8* mask) {
    for (int32 y = 0; y < CURSOR_SIDE; y++) {
        const char* row = CURSOR_XPM[CURSOR_HEADER_ROWS + y];
        for (int32 x = 0; x < CURSOR_SIDE; x++) {
            // Worked example: the arrow's tip at x 11, y 4 is bit 139, so byte 17 and bit 0x80 >>
            // 3 = 0x10. Using x % 8 for the bit is right only because the side is a multiple of 8.
            const int32 byte = (y * CURSOR_SIDE + x) / 8;
            const uint8 bit = static_cast<uint8>(0x80 >> (x % 8));
            if (row[x] == ' ') continue;
            mask[byte] |= bit;
            // The mask says where the cursor is opaque and data which of those pixels are black:
            // '+' sets both bits, '.' the mask alone, and a blank neither.
            if (row[x] == '+') data[byte] |= bit;
        }
    }
}

// Frees the memory only. The texture field is a heap cell holding a handle, so the GPU texture
// behind it must be dropped from m_textures by the caller, as FreeCursor does.
void FreeCursorRecord(qelTkCursor* cursor) {
    if (!cursor) return;
    QEL_TK_FREE(cursor->texture);
    QEL_TK_FREE(cursor->data);
    QEL_TK_FREE(cursor->mask);
    QEL_TK_FREE(cursor);
}

}  // namespace

qelTkClass g_uiDriverRHIClass = {"AG_Driver:AG_DriverSw:AG_DriverQelRHI", sizeof(qelUIDriverRHI), nullptr, nullptr,
                                 nullptr, nullptr, nullptr, {}, {}, nullptr};

// A toolkit mode without a case of its own falls to the default and becomes RBF_ONE, so a mode
// added to the toolkit needs a case here.
rhiBlendFactor_t UI_BlendFactor(qelTkBlendFn fn) {
    switch (fn) {
        case qelTkBlendFn::ZERO: return RBF_ZERO;
        case qelTkBlendFn::SRC_ALPHA: return RBF_SRC_ALPHA;
        case qelTkBlendFn::DST_ALPHA: return RBF_DST_ALPHA;
        case qelTkBlendFn::ONE_MINUS_DST_ALPHA: return RBF_ONE_MINUS_DST_ALPHA;
        case qelTkBlendFn::ONE_MINUS_SRC_ALPHA: return RBF_ONE_MINUS_SRC_ALPHA;
        default: return RBF_ONE;
    }
}

// Returns null when the allocation or Open fails; a driver whose Open failed is destroyed here, so
// the caller has nothing to release.
qelUIDriverRHI* qelUIDriverRHI::New() {
    qelUIDriverRHI* driver = QEL_TK_NEW(qelUIDriverRHI)();
    if (!driver) return nullptr;
    driver->InitClass(g_uiDriverRHIClass);
    driver->SetName("qelRHI");
    if (driver->Open(nullptr) != 0) {
        driver->Destroy();
        return nullptr;
    }
    return driver;
}

// Builds the default pointer and makes it the active one, which is the state UnsetCursor returns
// to. It succeeds even when CreateCursor gives null; both cursor pointers are then null.
int32 qelUIDriverRHI::Open(const char* target) {
    uint8 data[CURSOR_SIDE * CURSOR_SIDE / 8] = {};
    uint8 mask[CURSOR_SIDE * CURSOR_SIDE / 8] = {};
    CursorPlanesFromXPM(data, mask);
    m_pDefaultCursor = CreateCursor(CURSOR_SIDE, CURSOR_SIDE, data, mask, 0, 0);
    m_pActiveCursor = m_pDefaultCursor;
    return 0;
}

// Clearing the table drops the driver's references to its textures. Handles still kept by widgets
// or glyphs then match nothing, and BindHandle refuses them.
void qelUIDriverRHI::Close() {
    FreeCursor(m_pDefaultCursor);
    m_pDefaultCursor = nullptr;
    m_pActiveCursor = nullptr;
    m_textures.Clear();
}

// The display, as far as the toolkit knows, is the program window, so its size changes whenever
// that window is resized.
int32 qelUIDriverRHI::GetDisplaySize(uint32* w, uint32* h) {
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    *w = static_cast<uint32>(width);
    *h = static_cast<uint32>(height);
    return 0;
}

int32 qelUIDriverRHI::WindowHeight() const {
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    return height;
}

// A frame that ends with pushes not popped would leave the next one clipped
// or blended for good, and the stacks would grow every frame.
void qelUIDriverRHI::EmptyUnbalancedStacks() {
    if (m_clips.Count() == 0 && m_blends.Count() == 0) return;
    // The counter rises on each unbalanced frame but only its step from zero can warn, so a widget
    // that leaks a push every frame does not flood the console.
    if (m_unbalancedFrames++ == 0 && developer.GetInt() == 1) {
        g_pSystem->Warning("GUI frame left %u clip and %u blend entries pushed\n", m_clips.Count(), m_blends.Count());
    }
    m_clips.Clear();
    m_blends.Clear();
}

// Starts a pass with empty stacks. Anything pushed before the call is lost, so code in the middle
// of a pass that only needs the GUI state back must use ReenterRendering.
void qelUIDriverRHI::BeginRendering() {
    EmptyUnbalancedStacks();
    ReenterRendering();
}

// Sets the GUI's render state again without touching the stacks, and puts the innermost clip back
// in force. It can therefore be called in mid-pass after other drawing has changed the state.
void qelUIDriverRHI::ReenterRendering() {
    if (!qelRHI::cState) return;
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    // The shapes below are not wound one way: DrawArrowUp and DrawArrowLeft turn opposite to
    // DrawArrowDown and DrawArrowRight, so with culling on one pair would vanish.
    qelRHI::cState->SetCull(false);
    qelRHI::cState->SetDepthMask(1);
    qelRHI::cState->SetScissor(true);
    Draw_BindWhite();
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    // Maps one unit to one window pixel with the origin in a corner, so widget coordinates go into
    // vertices unchanged.
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    if (m_clips.Count() > 0) ApplyClip(m_clips.Top());
}

// Hands the renderer back with culling on, the scissor test off and the viewport over the whole
// window. The clip and blend stacks are not checked here; the next BeginRendering does that.
void qelUIDriverRHI::EndRendering() {
    if (!qelRHI::cState) return;
    if (qelRHI::cCtx && qelRHI::cCtx->IsATI()) qelRHI::cState->PipelineSync();
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    qelRHI::cState->SetViewport(0, 0, width, height);
    qelRHI::cState->BindFramebuffer();
    qelRHI::cState->ResetTextureUnits();
    // The last widget's clip would otherwise remain as the rectangle and take effect as soon as
    // other code turned the scissor test on.
    qelRHI::cState->SetScissorRect(0, 0, width, height);
    qelRHI::cState->SetCull(true);
    qelRHI::cState->SetScissor(false);
    qelRHI::cState->SetCullFace(RCM_BACK);
}

void qelUIDriverRHI::FillRect(const qelTkRect& r, qelTkColor color) {
    // Plain shapes use the textured path with a white texture, so the vertex colour comes out
    // unchanged. Without this the texture of the last blit would be sampled instead.
    Draw_BindWhite();
    const qelColor4b c = Engine(color);
    const float x1 = static_cast<float>(r.x);
    const float y1 = static_cast<float>(r.y);
    const float x2 = static_cast<float>(r.x + r.w - 1);
    const float y2 = static_cast<float>(r.y + r.h - 1);
    g_batchedVertices.AddVertex(x1, y1, 0.0f, 0.0f, 0.0f, c);
    g_batchedVertices.AddVertex(x2, y1, 0.0f, 0.0f, 0.0f, c);
    g_batchedVertices.AddVertex(x2, y2, 0.0f, 0.0f, 0.0f, c);
    g_batchedVertices.AddVertex(x1, y2, 0.0f, 0.0f, 0.0f, c);
    // Indices count from the start of the batch, so these are right only when the batch is empty
    // on entry. Each primitive here submits its vertices before another one starts.
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.AddTriangle(0, 2, 3);
    g_batchedVertices.DrawTriangles();
}

qelTexture* qelUIDriverRHI::FindTexture(uint32 handle) const {
    auto* node = m_textures.Find(handle);
    return node ? node->value.Get() : nullptr;
}

// Uploads the surface into a new texture of exactly its size and returns the id, or 0 on failure.
// The table then holds a reference, so the texture lives at least until its handle is removed; the
// surface still belongs to the caller.
uint32 qelUIDriverRHI::NewTexture(qelTkSurface* surface, qelTkTexCoord* coords) {
    if (!g_pRenderResources || !qelRHI::cState || !surface) return 0;
    bool copied = false;
    qelTkSurface* pixels = StandardPixels(surface, &copied);
    qelTexture* texture = g_pRenderResources->CreateEmptyTexture(TEXTURE_NAME, surface->w, surface->h, RTDF_RGBA,
                                                                 RTPF_RGBA8, RTW_CLAMP, RTF_NEAREST);
    uint32 handle = 0;
    qelRHI2DTexture* gpu = texture && texture->m_pTexture.IsValid() ? texture->m_pTexture->Get2DTexture() : nullptr;
    if (gpu) {
        gpu->Upload(pixels->pixels, 0, 0, surface->w, surface->h);
        handle = gpu->m_texid;
        // The graphics API may give out an id again once its texture is gone, so an entry left
        // under the same number is dropped before the new one is filed.
        m_textures.Remove(handle);
        m_textures.Add(handle, qelRefCountPtr<qelTexture>(texture));
    }
    // The texture is not padded to a larger size, so the full 0 to 1 range covers the picture. The
    // w and h fields hold the far edge's coordinates, not an extent.
    if (coords) *coords = {0.0f, 0.0f, 1.0f, 1.0f};
    if (copied) qelTkSurface::Free(pixels);
    return handle;
}

void qelUIDriverRHI::UploadTexture(uint32* handle, qelTkSurface* surface, qelTkTexCoord* coords) {
    *handle = NewTexture(surface, coords);
}

// Refills an existing texture in place, so the handles others hold stay good. A smaller surface
// leaves the rest of the old picture, a larger one is cropped, and an unknown handle or null
// surface gives -1.
int32 qelUIDriverRHI::UpdateTexture(uint32 handle, qelTkSurface* surface, qelTkTexCoord* coords) {
    qelTexture* texture = FindTexture(handle);
    if (!texture || !surface) return -1;
    bool copied = false;
    qelTkSurface* pixels = StandardPixels(surface, &copied);
    if (qelRHI2DTexture* gpu = texture->m_pTexture->Get2DTexture()) {
        // The texture keeps the size it was made with.
        const int32 w = surface->w < gpu->m_width ? surface->w : gpu->m_width;
        const int32 h = surface->h < gpu->m_height ? surface->h : gpu->m_height;
        if (w == surface->w) {
            gpu->Upload(pixels->pixels, 0, 0, w, h);
        } else {
            // When the width is cropped the source rows are longer than the uploaded ones, so each
            // goes alone. A 100 by 50 surface for a 64 by 32 texture sends 32 rows of 64 pixels,
            // stepping 400 bytes between them.
            for (int32 row = 0; row < h; row++) gpu->Upload(pixels->pixels + row * pixels->pitch, 0, row, w, 1);
        }
    }
    if (coords) *coords = {0.0f, 0.0f, 1.0f, 1.0f};
    if (copied) qelTkSurface::Free(pixels);
    return 0;
}

// False means nothing was bound and the previous texture is still current, so callers must not
// draw after it. Handle 0, the result of a failed upload, ends here too.
bool qelUIDriverRHI::BindHandle(uint32 handle) {
    qelTexture* texture = FindTexture(handle);
    if (!texture || !texture->m_pTexture.IsValid()) return false;
    BindTextureOf(texture);
    return true;
}

// The scissor helper widens a rectangle by a pixel each way: an empty clip
// (a row wholly outside its list) must draw nothing at all.
void qelUIDriverRHI::ApplyClip(const qelTkRect& r) {
    if (!qelRHI::cState) return;
    if (r.w <= 0 || r.h <= 0) {
        qelRHI::cState->SetScissorRect(0, 0, 0, 0);
        return;
    }
    Draw_SetScissorRect(r.x, r.y, r.x + r.w, r.y + r.h);
}

// A widget's clip lies within its parent's: a row scrolled out of its list
// stays clipped to the list, not to its own rectangle.
void qelUIDriverRHI::PushClipRect(const qelTkRect& rect) {
    qelTkRect clip = rect;
    if (m_clips.Count() > 0) {
        // Only the top entry is needed, as it was itself cut to those below it. With {10, 10, 100,
        // 50} on top, pushing {90, 40, 50, 50} stores {90, 40, 20, 20}. The reference is not used
        // after Push, which may move the entries.
        const qelTkRect& outer = m_clips.Top();
        const int32 x1 = std::max(rect.x, outer.x);
        const int32 y1 = std::max(rect.y, outer.y);
        const int32 x2 = std::min(rect.x + rect.w, outer.x + outer.w);
        const int32 y2 = std::min(rect.y + rect.h, outer.y + outer.h);
        // Rectangles that do not meet give a negative difference; it is held at 0 so that
        // ApplyClip sees an empty clip.
        clip = {x1, y1, std::max(x2 - x1, 0), std::max(y2 - y1, 0)};
    }
    m_clips.Push(clip);
    ApplyClip(clip);
}

void qelUIDriverRHI::PopClipRect() {
    m_clips.Pop();
    if (m_clips.Count() > 0) {
        ApplyClip(m_clips.Top());
        return;
    }
    // With the last clip gone the scissor test stays on, so the rectangle is opened to the whole
    // window.
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    if (qelRHI::cState) qelRHI::cState->SetScissorRect(0, 0, width, height);
}

void qelUIDriverRHI::PushBlendingMode(qelTkBlendFn source, qelTkBlendFn destination) {
    const rhiBlendFactor_t src = UI_BlendFactor(source);
    const rhiBlendFactor_t dst = UI_BlendFactor(destination);
    if (qelRHI::cState) {
        qelRHI::cState->SetBlend(true);
        qelRHI::cState->SetBlendFunc(src, dst, RBF_ZERO, RBF_ZERO);
    }
    // The pair is pushed even when there is no render state to set, so the matching pop still
    // finds its entry.
    m_blends.Push({src, dst});
}

// The pair on top is applied before it is removed: blending stays on after
// the last pop, and only a pop on the empty stack turns it off.
void qelUIDriverRHI::PopBlendingMode() {
    if (m_blends.Count() == 0) {
        if (qelRHI::cState) qelRHI::cState->SetBlend(false);
        return;
    }
    const BlendPair top = m_blends.Top();
    if (qelRHI::cState) {
        qelRHI::cState->SetBlend(true);
        qelRHI::cState->SetBlendFunc(static_cast<rhiBlendFactor_t>(top.source),
                                     static_cast<rhiBlendFactor_t>(top.destination), RBF_ZERO, RBF_ZERO);
    }
    m_blends.Pop();
}

// Makes a cursor from two bit planes: a set mask bit is an opaque pixel, black where the data bit
// is set too and white where it is not. The planes are copied, so the caller keeps its own. Sides
// of 0 or above 256 give null.
qelTkCursor* qelUIDriverRHI::CreateCursor(uint32 w, uint32 h, const uint8* data, const uint8* mask, int32 hotX,
                                          int32 hotY) {
    if (w == 0 || h == 0 || w > 256 || h > 256) return nullptr;
    // Bits run on from one row to the next without padding, and only the total is rounded up: 32
    // by 32 needs 128 bytes, 10 by 10 needs 13.
    const size_t planeBytes = (static_cast<size_t>(w) * h + 7) / 8;
    auto* cursor = static_cast<qelTkCursor*>(QEL_TK_MALLOC(sizeof(qelTkCursor)));
    if (!cursor) return nullptr;
    *cursor = {w, h, static_cast<uint8*>(QEL_TK_MALLOC(planeBytes)), static_cast<uint8*>(QEL_TK_MALLOC(planeBytes)),
               hotX, hotY, static_cast<uint32*>(QEL_TK_MALLOC(sizeof(uint32)))};
    qelTkSurface* image = qelTkSurface::NewStandard(static_cast<int32>(w), static_cast<int32>(h));
    // The allocations are checked together after all were tried, so one exit releases whatever was
    // obtained.
    if (!cursor->data || !cursor->mask || !cursor->texture || !image) {
        qelTkSurface::Free(image);
        FreeCursorRecord(cursor);
        return nullptr;
    }
    memcpy(cursor->data, data, planeBytes);
    memcpy(cursor->mask, mask, planeBytes);
    for (uint32 i = 0; i < w * h; i++) {
        const uint8 bit = static_cast<uint8>(0x80 >> (i % 8));
        qelTkColor color = {0, 0, 0, 0};
        if (mask[i / 8] & bit) color = (data[i / 8] & bit) ? qelTkColor{0, 0, 0, 255} : qelTkColor{255, 255, 255, 255};
        image->PutPixel(static_cast<int32>(i % w), static_cast<int32>(i / w), color);
    }
    // The image already has the standard layout; the flag tells StandardPixels so and spares a
    // converted copy.
    image->flags |= QEL_TK_SURFACE_GL_TEXTURE;
    *cursor->texture = NewTexture(image, nullptr);
    qelTkSurface::Free(image);
    return cursor;
}

// Releases the cursor's texture and its record; the pointer is invalid afterwards.
void qelUIDriverRHI::FreeCursor(qelTkCursor* cursor) {
    if (!cursor) return;
    if (cursor == m_pActiveCursor) {
        // The session may be showing this cursor's texture, so it goes back to its own pointer
        // before the texture is dropped. The active cursor becomes null, not the default, so a
        // later UnsetCursor still does its work.
        if (g_pSession) g_pSession->RestoreCursor();
        m_pActiveCursor = nullptr;
    }
    m_textures.Remove(*cursor->texture);
    FreeCursorRecord(cursor);
}

// Setting the cursor already active does nothing, which keeps repeated calls during pointer motion
// cheap.
int32 qelUIDriverRHI::SetCursor(qelTkCursor* cursor) {
    if (cursor == m_pActiveCursor) return 0;
    if (g_pSession) {
        qelTexture* texture = cursor ? FindTexture(*cursor->texture) : nullptr;
        // The default cursor is shown by restoring the session's own pointer, not by its texture.
        // A null cursor, or one whose upload failed, falls back the same way but is still recorded
        // as active.
        if (cursor == m_pDefaultCursor || !texture) {
            g_pSession->RestoreCursor();
        } else {
            g_pSession->SetCursor(texture->m_pTexture.Get(), cursor->hotX, cursor->hotY);
        }
    }
    m_pActiveCursor = cursor;
    return 0;
}

void qelUIDriverRHI::UnsetCursor() {
    if (m_pActiveCursor == m_pDefaultCursor) return;
    m_pActiveCursor = m_pDefaultCursor;
    if (g_pSession) g_pSession->RestoreCursor();
}

// Queues one quad without drawing it, with corners in order around the edge. Its indices are fixed
// at 0 to 3, so it suits only the first quad of a batch; the caller binds the texture before and
// submits after.
void qelUIDriverRHI::DrawTexturedQuad(const Corner corners[4], qelTkColor color) {
    const qelColor4b c = Engine(color);
    for (int32 i = 0; i < 4; i++) g_batchedVertices.AddVertex(corners[i].x, corners[i].y, 0.0f, corners[i].s, corners[i].t, c);
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.AddTriangle(0, 2, 3);
}

// Draws a surface that belongs to no widget entry. The texture is made for this one call and
// thrown away, so frequent drawing is cheaper through BlitSurfaceFrom, which keeps it.
void qelUIDriverRHI::BlitSurface(qelTkWidget* widget, qelTkSurface* surface, int32 x, int32 y) {
    qelTkTexCoord tc = {};
    const uint32 handle = NewTexture(surface, &tc);
    // A null surface yields handle 0 and leaves here, so the reads of its size below are reached
    // only with a real one.
    if (!BindHandle(handle)) return;
    const float x1 = static_cast<float>(x);
    const float y1 = static_cast<float>(y);
    const float x2 = x1 + static_cast<float>(surface->w);
    const float y2 = y1 + static_cast<float>(surface->h);
    const Corner corners[4] = {{x1, y1, tc.x, tc.y}, {x2, y1, tc.w, tc.y}, {x2, y2, tc.w, tc.h}, {x1, y2, tc.x, tc.h}};
    PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    DrawTexturedQuad(corners, {255, 255, 255, 255});
    g_batchedVertices.DrawTriangles();
    PopBlendingMode();
    // Dropped only after DrawTriangles has submitted the quad that samples it.
    m_textures.Remove(handle);
}

// Brings a widget's mapped surface up to date on the GPU and binds it. A true result proves that
// the widget and the entry exist, which the callers rely on when they read the entry again.
bool qelUIDriverRHI::SyncWidgetTexture(qelTkWidget* widget, int32 index) {
    qelTkMappedSurface* entry = widget ? widget->Surfaces().At(index) : nullptr;
    // An entry may have a texture but no surface; it has nothing to upload and is bound as it
    // stands.
    if (!entry || !entry->surface) return entry && BindHandle(entry->texture);
    if (entry->texture == 0) {
        entry->texture = NewTexture(entry->surface, &entry->coords);
    } else if (entry->surface->flags & QEL_TK_SURFACE_REGENERATE) {
        // The flag is a request for one refresh. If it were left set, each later draw would upload
        // the surface again.
        entry->surface->flags &= ~QEL_TK_SURFACE_REGENERATE;
        UpdateTexture(entry->texture, entry->surface, &entry->coords);
    }
    return BindHandle(entry->texture);
}

// Draws an entry of source at x, y. The optional tint and shadow are read from widget, the one
// being drawn on, which may be null; the picture is then plain.
void qelUIDriverRHI::BlitSurfaceFrom(qelTkWidget* widget, qelTkWidget* source, int32 index, const qelTkRect* rect,
                                     int32 x, int32 y) {
    if (!SyncWidgetTexture(source, index)) return;
    const qelTkMappedSurface* entry = source->Surfaces().At(index);
    qelTkTexCoord tc = entry->coords;
    if (rect) {
        tc = {rect->x / PowerOfTwoAbove(rect->x), rect->y / PowerOfTwoAbove(rect->y),
              rect->w / PowerOfTwoAbove(rect->w), rect->h / PowerOfTwoAbove(rect->h)};
    }
    const int32 w = entry->surface ? entry->surface->w : 0;
    const int32 h = entry->surface ? entry->surface->h : 0;
    const uint32 shade = widget ? widget->Vars().GetUint("qelRHISurfaceShade") : 0;
    const bool shadowed = widget && widget->Vars().GetInt("qelRHISurfaceShadowed") != 0;
    // The shade is packed with red in the low byte, so 0xFF0000FF is opaque red. 0 stands for no
    // shade and gives white, which leaves the picture's colours alone.
    const qelTkColor tint = shade ? qelTkColor{static_cast<uint8>(shade), static_cast<uint8>(shade >> 8),
                                               static_cast<uint8>(shade >> 16), static_cast<uint8>(shade >> 24)}
                                  : qelTkColor{255, 255, 255, 255};
    auto quadAt = [&](float ox, float oy, Corner corners[4]) {
        const float x1 = static_cast<float>(x) + ox;
        const float y1 = static_cast<float>(y) + oy;
        corners[0] = {x1, y1, tc.x, tc.y};
        corners[1] = {x1 + static_cast<float>(w), y1, tc.w, tc.y};
        corners[2] = {x1 + static_cast<float>(w), y1 + static_cast<float>(h), tc.w, tc.h};
        corners[3] = {x1, y1 + static_cast<float>(h), tc.x, tc.h};
    };
    PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    Corner corners[4];
    if (shadowed) {
        // The shadow is the same picture in black, two pixels right and down. It is queued first
        // so that the picture covers it.
        quadAt(2.0f, 2.0f, corners);
        DrawTexturedQuad(corners, {0, 0, 0, 255});
        quadAt(0.0f, 0.0f, corners);
        const qelColor4b c = Engine(tint);
        for (const Corner& k : corners) g_batchedVertices.AddVertex(k.x, k.y, 0.0f, k.s, k.t, c);
        // The shadow already took vertices 0 to 3 of this batch, so the second quad is added by
        // hand with 4 to 7. DrawTexturedQuad would have pointed its triangles at the shadow again.
        g_batchedVertices.AddTriangle(4, 5, 6);
        g_batchedVertices.AddTriangle(4, 6, 7);
    } else {
        quadAt(0.0f, 0.0f, corners);
        DrawTexturedQuad(corners, tint);
    }
    g_batchedVertices.DrawTriangles();
    PopBlendingMode();
}

// The quad is centred on the origin and takes no position, so the current transform decides where
// it lands. With w 64 and h 32 it spans -32 to 32 by -16 to 16, and the texture's first corner
// goes to (32, 16).
void qelUIDriverRHI::BlitSurfaceGL(qelTkWidget* widget, qelTkSurface* surface, float w, float h) {
    qelTkTexCoord tc = {};
    const uint32 handle = NewTexture(surface, &tc);
    if (!BindHandle(handle)) return;
    const Corner corners[4] = {{w / 2, h / 2, tc.x, tc.y}, {-w / 2, h / 2, tc.w, tc.y},
                               {-w / 2, -h / 2, tc.w, tc.h}, {w / 2, -h / 2, tc.x, tc.h}};
    PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    DrawTexturedQuad(corners, {255, 255, 255, 255});
    g_batchedVertices.DrawTriangles();
    PopBlendingMode();
    m_textures.Remove(handle);
}

// Has the layout of BlitSurfaceGL, but the texture belongs to the widget's entry and is kept for
// the next draw.
void qelUIDriverRHI::BlitSurfaceFromGL(qelTkWidget* widget, int32 index, float w, float h) {
    if (!SyncWidgetTexture(widget, index)) return;
    const qelTkTexCoord tc = widget->Surfaces().At(index)->coords;
    const Corner corners[4] = {{w / 2, h / 2, tc.x, tc.y}, {-w / 2, h / 2, tc.w, tc.y},
                               {-w / 2, -h / 2, tc.w, tc.h}, {w / 2, -h / 2, tc.x, tc.h}};
    PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    DrawTexturedQuad(corners, {255, 255, 255, 255});
    g_batchedVertices.DrawTriangles();
    PopBlendingMode();
}

void qelUIDriverRHI::BlitSurfaceFlippedGL(qelTkWidget* widget, int32 index, float w, float h) {
    if (!SyncWidgetTexture(widget, index)) return;
    const qelTkTexCoord tc = widget->Surfaces().At(index)->coords;
    // The horizontal texture coordinates are swapped: x 0 takes the far edge and x w the near one,
    // which mirrors the picture left to right. The quad starts at the origin and is not centred on
    // it.
    const Corner corners[4] = {{0, 0, tc.w, tc.y}, {w, 0, tc.x, tc.y}, {w, h, tc.x, tc.h}, {0, h, tc.w, tc.h}};
    PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    DrawTexturedQuad(corners, {255, 255, 255, 255});
    g_batchedVertices.DrawTriangles();
    PopBlendingMode();
}

// Moves a widget's pictures off the GPU so that they outlive its textures. Afterwards no entry
// holds a handle, and RestoreSurfaces can upload them again.
void qelUIDriverRHI::BackupSurfaces(qelTkWidget* widget) {
    qelTkWidgetSurfaces& surfaces = widget->Surfaces();
    for (int32 i = 0; i < surfaces.Count(); i++) {
        qelTkMappedSurface* entry = surfaces.At(i);
        if (!entry->texture) continue;
        qelTexture* texture = FindTexture(entry->texture);
        // Only a texture without a surface needs reading back; otherwise the pixels are already in
        // memory. The copy is flagged as standard so that the later upload takes it directly.
        if (!entry->surface && texture && texture->m_pTexture.IsValid()) {
            qelTkSurface* copy = qelTkSurface::NewStandard(texture->m_width, texture->m_height);
            if (!copy) qelTkFatal("Backup texture: %s", qelTkGetError());
            void* pixels = copy->pixels;
            texture->m_pTexture->ReadBack(&pixels);
            copy->flags |= QEL_TK_SURFACE_GL_TEXTURE;
            entry->surface = copy;
        }
        m_textures.Remove(entry->texture);
        entry->texture = 0;
    }
}

// BackupSurfaces must come first: handles are overwritten here without being removed from
// m_textures. An entry with no surface ends with handle 0.
void qelUIDriverRHI::RestoreSurfaces(qelTkWidget* widget) {
    qelTkWidgetSurfaces& surfaces = widget->Surfaces();
    for (int32 i = 0; i < surfaces.Count(); i++) {
        qelTkMappedSurface* entry = surfaces.At(i);
        entry->texture = entry->surface ? NewTexture(entry->surface, &entry->coords) : 0;
    }
}

// Renders a window and reads its pixels back into a new surface for the caller. On failure it
// returns -1 and leaves the output pointer untouched. It runs a whole pass of its own, so calling
// it inside another one empties that pass's stacks.
int32 qelUIDriverRHI::RenderToSurface(qelTkWidget* widget, qelTkSurface** surface) {
    auto* window = dynamic_cast<qelTkWindow*>(widget);
    if (!window || !qelRHI::cState) return -1;
    BeginRendering();
    const bool wasVisible = window->IsVisible();
    window->SetVisibleTree(true);
    RenderWindow(window);
    window->ClearDirty();
    // A window that was hidden is shown only for this one render.
    if (!wasVisible) window->SetVisibleTree(false);
    EndRendering();
    const qelTkRect r = window->DisplayRect();
    if (r.w <= 0 || r.h <= 0) return -1;
    const size_t bytes = static_cast<size_t>(r.w) * static_cast<size_t>(r.h) * 4;
    auto* pixels = static_cast<uint8*>(QEL_TK_MALLOC(bytes));
    if (!pixels) return -1;
    const int32 height = GetHeight() > 0 ? GetHeight() : WindowHeight();
    // The viewport marks the region to read, and its origin is at the bottom while the toolkit's
    // is at the top. In a window 600 high, a rectangle at y 100 and 200 high starts at 600 - 300 =
    // 300.
    qelRHI::cState->SetViewport(r.x, height - (r.y + r.h), r.w, r.h);
    void* target = pixels;
    qelRHI::cState->ReadPixels(&target, true);
    int32 width = 0;
    int32 windowHeight = 0;
    g_pSystem->GetWindowSize(width, windowHeight);
    qelRHI::cState->SetViewport(0, 0, width, windowHeight);
    // The alpha mask is 0, so whatever alpha the framebuffer held does not make the surface
    // transparent.
    const qelTkPixelFormat format = {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0};
    qelTkSurface* wrapped = nullptr;
    // The rows arrive bottom first and are flipped before wrapping. The surface uses this same
    // buffer, so it is freed here only when no surface was made.
    if (qelTkFlipPixelRows(pixels, r.h, r.w * 4)) wrapped = qelTkSurface::FromPixels(pixels, r.w, r.h, r.w * 4, format, true);
    if (!wrapped) {
        QEL_TK_FREE(pixels);
        return -1;
    }
    *surface = wrapped;
    return 0;
}

void qelUIDriverRHI::PutPixel(int32 x, int32 y, qelTkColor color) {
    Draw_BindWhite();
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // A line with equal ends has no length and may cover no pixel; the tiny offset gives it one.
    g_batchedVertices.AddLineColor(fx, fy, 0.0f, fx + 0.001f, fy + 0.001f, 0.0f, Engine(color));
    g_batchedVertices.DrawLines();
}

// The top byte is ignored and the pixel is opaque: 0x00FF8040 gives red 64, green 128 and blue
// 255.
void qelUIDriverRHI::PutPixel32(int32 x, int32 y, uint32 packed) {
    // The video format is the standard one: red in the low byte.
    PutPixel(x, y, {static_cast<uint8>(packed), static_cast<uint8>(packed >> 8), static_cast<uint8>(packed >> 16), 255});
}

void qelUIDriverRHI::BlendPixel(int32 x, int32 y, qelTkColor color, qelTkBlendFn source, qelTkBlendFn destination) {
    PushBlendingMode(source, destination);
    PutPixel(x, y, color);
    PopBlendingMode();
}

void qelUIDriverRHI::DrawLine(int32 x1, int32 y1, int32 x2, int32 y2, qelTkColor color) {
    Draw_BindWhite();
    g_batchedVertices.AddLineColor(static_cast<float>(x1), static_cast<float>(y1), 0.0f, static_cast<float>(x2),
                                   static_cast<float>(y2), 0.0f, Engine(color));
    g_batchedVertices.DrawLines();
}

void qelUIDriverRHI::DrawLineBlended(int32 x1, int32 y1, int32 x2, int32 y2, qelTkColor color, qelTkBlendFn source,
                                     qelTkBlendFn destination) {
    // An opaque colour needs no blending and skips the push, so it is drawn under whatever blend
    // state is current. The same test guards the pop, which keeps the stack balanced.
    const bool blend = color.a < 255;
    if (blend) PushBlendingMode(source, destination);
    DrawLine(x1, y1, x2, y2, color);
    if (blend) PopBlendingMode();
}

// Takes three x, y pairs in either winding, since culling is off during a pass.
void qelUIDriverRHI::DrawTriangle(const float p[6], qelTkColor color) {
    Draw_BindWhite();
    const qelColor4b c = Engine(color);
    for (int32 i = 0; i < 3; i++) g_batchedVertices.AddVertex(p[2 * i], p[2 * i + 1], 0.0f, 0.0f, 0.0f, c);
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.DrawTriangles();
}

// The half size is a whole number, so an odd h loses a pixel and h below 2 collapses to a point.
// With h 10 at (50, 20) the tip is (50, 15) and the base runs from (45, 25) to (55, 25). Only the
// first colour is used.
void qelUIDriverRHI::DrawArrowUp(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {
    const float f = static_cast<float>(h / 2);
    const float X = static_cast<float>(x);
    const float Y = static_cast<float>(y);
    const float p[6] = {X, Y - f, X - f, Y + f, X + f, Y + f};
    DrawTriangle(p, colors[0]);
}

// With h 10 at (50, 20) the base runs from (45, 15) to (55, 15) and the tip is (50, 25).
void qelUIDriverRHI::DrawArrowDown(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {
    const float f = static_cast<float>(h / 2);
    const float X = static_cast<float>(x);
    const float Y = static_cast<float>(y);
    const float p[6] = {X - f, Y - f, X + f, Y - f, X, Y + f};
    DrawTriangle(p, colors[0]);
}

// With h 9 at (50, 20) the half size is 4: the tip is (46, 20) and the base stands at x 54 from 16
// to 24.
void qelUIDriverRHI::DrawArrowLeft(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {
    const float f = static_cast<float>(h / 2);
    const float X = static_cast<float>(x);
    const float Y = static_cast<float>(y);
    const float p[6] = {X - f, Y, X + f, Y + f, X + f, Y - f};
    DrawTriangle(p, colors[0]);
}

// Mirrors DrawArrowLeft: h 9 at (50, 20) puts the tip at (54, 20) and the base at x 46.
void qelUIDriverRHI::DrawArrowRight(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {
    const float f = static_cast<float>(h / 2);
    const float X = static_cast<float>(x);
    const float Y = static_cast<float>(y);
    const float p[6] = {X + f, Y, X - f, Y + f, X - f, Y - f};
    DrawTriangle(p, colors[0]);
}

void qelUIDriverRHI::DrawCircle(int32 x, int32 y, int32 radius, qelTkColor color) {
    if (radius <= 0) return;
    Draw_BindWhite();
    // The outline is always opaque; the alpha passed in is dropped, unlike in DrawCircle2.
    const qelColor4b c = {color.r, color.g, color.b, 255};
    // The segment count grows with the radius to keep the edge smooth: radius 10 gives 20 segments
    // of 18 degrees.
    const int32 points = 2 * radius;
    const float step = 2.0f * static_cast<float>(M_PI) / static_cast<float>(points);
    auto at = [&](int32 i, float* px, float* py) {
        *px = static_cast<float>(x) + static_cast<float>(radius) * std::cos(step * static_cast<float>(i));
        *py = static_cast<float>(y) + static_cast<float>(radius) * std::sin(step * static_cast<float>(i));
    };
    for (int32 i = 0; i < points; i++) {
        float x1, y1, x2, y2;
        at(i, &x1, &y1);
        // The modulo joins the last point to the first and closes the ring.
        at((i + 1) % points, &x2, &y2);
        g_batchedVertices.AddLineColor(x1, y1, 0.0f, x2, y2, 0.0f, c);
    }
    g_batchedVertices.DrawLines();
}

// The disc of the radius around the centre, as a fan of triangles.
void qelUIDriverRHI::DrawCircle2(int32 x, int32 y, int32 radius, qelTkColor color) {
    if (radius <= 0) return;
    Draw_BindWhite();
    const qelColor4b c = Engine(color);
    // Small discs get at least 16 points so that they still look round. The two rules meet at
    // radius 8, which also gives 16; radius 9 gives 18.
    const int32 points = radius < 8 ? 16 : 2 * radius;
    const float step = 2.0f * static_cast<float>(M_PI) / static_cast<float>(points);
    g_batchedVertices.AddVertex(static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f, 0.0f, c);
    for (int32 i = 0; i < points; i++) {
        const float a = step * static_cast<float>(i);
        g_batchedVertices.AddVertex(static_cast<float>(x) + static_cast<float>(radius) * std::cos(a),
                                    static_cast<float>(y) + static_cast<float>(radius) * std::sin(a), 0.0f, 0.0f, 0.0f,
                                    c);
    }
    for (int32 i = 0; i < points; i++) {
        g_batchedVertices.AddIndex(0);
        g_batchedVertices.AddIndex(static_cast<uint16>(1 + i));
        // The centre is vertex 0 and the rim 1 to points, so with 16 points the last triangle is
        // 0, 16, 1. The highest index is twice the radius and must fit in 16 bits, which limits
        // the radius to 32767.
        g_batchedVertices.AddIndex(static_cast<uint16>(1 + (i + 1) % points));
    }
    g_batchedVertices.DrawTriangles();
}

void qelUIDriverRHI::DrawRectBlended(const qelTkRect& rect, qelTkColor color, qelTkBlendFn source,
                                     qelTkBlendFn destination) {
    // As with lines, only a colour that is not fully opaque pays for a blend change.
    const bool blend = color.a != 255;
    if (blend) PushBlendingMode(source, destination);
    FillRect(rect, color);
    if (blend) PopBlendingMode();
}

// Uploads a glyph the first time it is needed. A failed upload leaves handle 0, so the next call
// tries again.
void qelUIDriverRHI::UpdateGlyph(qelTkGlyph* glyph) {
    if (glyph && glyph->surface && glyph->texture == 0) glyph->texture = NewTexture(glyph->surface, &glyph->coords);
}

// The glyph is const here and is not uploaded, so UpdateGlyph must have run; without a texture
// nothing is drawn. No blend mode is pushed either: the caller sets one around its text.
void qelUIDriverRHI::DrawGlyph(const qelTkGlyph* glyph, int32 x, int32 y) {
    if (!glyph || !glyph->surface || !BindHandle(glyph->texture)) return;
    const qelTkTexCoord tc = glyph->coords;
    const float x1 = static_cast<float>(x);
    const float y1 = static_cast<float>(y);
    const float x2 = x1 + static_cast<float>(glyph->surface->w);
    const float y2 = y1 + static_cast<float>(glyph->surface->h);
    const Corner corners[4] = {{x1, y1, tc.x, tc.y}, {x2, y1, tc.w, tc.y}, {x2, y2, tc.w, tc.h}, {x1, y2, tc.x, tc.h}};
    // White leaves the colours of the glyph's own surface unchanged, so text colour has to be in
    // those pixels already.
    DrawTexturedQuad(corners, {255, 255, 255, 255});
    g_batchedVertices.DrawTriangles();
}
