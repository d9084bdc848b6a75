#pragma once
// The toolkit's driver over the rendering interface: every rectangle, line,
// glyph and picture the toolkit draws goes through the renderer's vertex
// batch, one flush per primitive; textures the toolkit is handed are engine
// textures found by their native handle; clipping is the scissor rectangle;
// cursors become the session's pointer picture.

#include "framework/hashMap.h"
#include "framework/refCount.h"
#include "framework/stack.h"
#include "renderer/texture.h"
#include "rhi/rhiEnums.h"
#include "ui/toolkit/toolkit.h"

// A toolkit cursor: both bit planes and the texture the driver made of them.
struct qelTkCursor {
    uint32 w;
    uint32 h;
    uint8* data;
    uint8* mask;
    int32 hotX;
    int32 hotY;
    uint32* texture;  // the handle, in a block of its own
};

class qelUIDriverRHI : public qelTkDriverSw {
public:
    static constexpr uint32 STACK_GROWTH = 64;

    // The driver instance, opened; null when opening fails.
    static qelUIDriverRHI* New();

    int32 Open(const char* target) override;
    void Close() override;
    int32 GetDisplaySize(uint32* w, uint32* h) override;

    void BeginRendering() override;
    // The driver's rendering state again after a widget drew with its own
    // (a viewport, a projection): the clip on top of the stack stays.
    void ReenterRendering();
    void EndRendering() override;
    void FillRect(const qelTkRect& rect, qelTkColor color) override;
    void UploadTexture(uint32* handle, qelTkSurface* surface, qelTkTexCoord* coords) override;
    int32 UpdateTexture(uint32 handle, qelTkSurface* surface, qelTkTexCoord* coords) override;
    void DeleteTexture(uint32 handle) override { m_textures.Remove(handle); }

    void PushClipRect(const qelTkRect& rect) override;
    void PopClipRect() override;
    void PushBlendingMode(qelTkBlendFn source, qelTkBlendFn destination) override;
    void PopBlendingMode() override;

    qelTkCursor* CreateCursor(uint32 w, uint32 h, const uint8* data, const uint8* mask, int32 hotX,
                              int32 hotY) override;
    void FreeCursor(qelTkCursor* cursor) override;
    int32 SetCursor(qelTkCursor* cursor) override;
    void UnsetCursor() override;
    int32 GetCursorVisibility() override { return m_bCursorVisible ? 1 : 0; }
    void SetCursorVisibility(int32 visible) override { m_bCursorVisible = visible != 0; }

    void BlitSurface(qelTkWidget* widget, qelTkSurface* surface, int32 x, int32 y) override;
    void BlitSurfaceFrom(qelTkWidget* widget, qelTkWidget* source, int32 index, const qelTkRect* rect, int32 x,
                         int32 y) override;
    void BlitSurfaceGL(qelTkWidget* widget, qelTkSurface* surface, float w, float h) override;
    void BlitSurfaceFromGL(qelTkWidget* widget, int32 index, float w, float h) override;
    void BlitSurfaceFlippedGL(qelTkWidget* widget, int32 index, float w, float h) override;
    void BackupSurfaces(qelTkWidget* widget) override;
    void RestoreSurfaces(qelTkWidget* widget) override;
    int32 RenderToSurface(qelTkWidget* widget, qelTkSurface** surface) override;

    void PutPixel(int32 x, int32 y, qelTkColor color) override;
    void PutPixel32(int32 x, int32 y, uint32 packed) override;
    void PutPixelRGB(int32 x, int32 y, uint8 r, uint8 g, uint8 b) override { PutPixel(x, y, {r, g, b, 255}); }
    void BlendPixel(int32 x, int32 y, qelTkColor color, qelTkBlendFn source, qelTkBlendFn destination) override;

    void DrawLine(int32 x1, int32 y1, int32 x2, int32 y2, qelTkColor color) override;
    void DrawLineH(int32 x1, int32 x2, int32 y, qelTkColor color) override { DrawLine(x1, y, x2, y, color); }
    void DrawLineV(int32 x, int32 y1, int32 y2, qelTkColor color) override { DrawLine(x, y1, x, y2, color); }
    void DrawLineBlended(int32 x1, int32 y1, int32 x2, int32 y2, qelTkColor color, qelTkBlendFn source,
                         qelTkBlendFn destination) override;
    void DrawArrowUp(int32 x, int32 y, int32 h, const qelTkColor colors[2]) override;
    void DrawArrowDown(int32 x, int32 y, int32 h, const qelTkColor colors[2]) override;
    void DrawArrowLeft(int32 x, int32 y, int32 h, const qelTkColor colors[2]) override;
    void DrawArrowRight(int32 x, int32 y, int32 h, const qelTkColor colors[2]) override;
    void DrawBoxRounded(const qelTkRect& rect, int32 z, int32 radius, const qelTkColor colors[3]) override {
        FillRect(rect, colors[0]);
    }
    void DrawBoxRoundedTop(const qelTkRect& rect, int32 z, int32 radius, const qelTkColor colors[3]) override {
        FillRect(rect, colors[0]);
    }
    void DrawCircle(int32 x, int32 y, int32 radius, qelTkColor color) override;
    void DrawCircle2(int32 x, int32 y, int32 radius, qelTkColor color) override;
    void DrawRectBlended(const qelTkRect& rect, qelTkColor color, qelTkBlendFn source,
                         qelTkBlendFn destination) override;
    void UpdateGlyph(qelTkGlyph* glyph) override;
    void DrawGlyph(const qelTkGlyph* glyph, int32 x, int32 y) override;

    // What the tests and the frame service look at.
    int32 TextureCount() const { return static_cast<int32>(m_textures.Count()); }
    bool HasTexture(uint32 handle) const { return m_textures.Find(handle) != nullptr; }
    qelTexture* FindTexture(uint32 handle) const;
    uint32 ClipDepth() const { return m_clips.Count(); }
    uint32 BlendDepth() const { return m_blends.Count(); }
    // Frames that began with a clip or blend stack the last frame left
    // unbalanced.
    int32 UnbalancedFrames() const { return m_unbalancedFrames; }
    qelTkCursor* ActiveCursor() const { return m_pActiveCursor; }
    qelTkCursor* DefaultCursor() const { return m_pDefaultCursor; }

protected:
    qelUIDriverRHI() = default;

private:
    struct BlendPair {
        int32 source;
        int32 destination;
    };
    struct Corner {
        float x, y, s, t;
    };

    // A texture of the surface's size holding its pixels, entered in the
    // table; 0 when none could be made.
    uint32 NewTexture(qelTkSurface* surface, qelTkTexCoord* coords);
    bool BindHandle(uint32 handle);
    // The widget's texture of the surface, uploaded or refreshed as needed
    // and bound; false when there is none.
    bool SyncWidgetTexture(qelTkWidget* widget, int32 index);
    void DrawTexturedQuad(const Corner corners[4], qelTkColor color);
    void DrawTriangle(const float points[6], qelTkColor color);
    void ApplyClip(const qelTkRect& rect);
    void EmptyUnbalancedStacks();
    int32 WindowHeight() const;

    qelHashMap<uint32, qelRefCountPtr<qelTexture>> m_textures;
    qelStack<qelTkRect> m_clips{STACK_GROWTH};
    qelStack<BlendPair> m_blends{STACK_GROWTH};
    qelTkCursor* m_pDefaultCursor = nullptr;
    qelTkCursor* m_pActiveCursor = nullptr;
    bool m_bCursorVisible = true;
    int32 m_unbalancedFrames = 0;
};

// "AG_Driver:AG_DriverSw:AG_DriverQelRHI".
extern qelTkClass g_uiDriverRHIClass;

// The engine blend factor of a toolkit blend function.
rhiBlendFactor_t UI_BlendFactor(qelTkBlendFn fn);
