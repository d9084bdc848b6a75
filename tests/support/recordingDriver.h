#pragma once
// A single-window toolkit driver that draws nothing and logs every drawing,
// clipping and cursor operation it is asked for, one line each
// ("fill 10 20 30 40 #282828ff", "clip 10 20 30 40", "unclip", ...).

#include <string>
#include <vector>

#include "ui/toolkit/toolkit.h"

class RecordingDriver : public qelTkDriverSw {
public:
    // A driver of the given display size, made the toolkit's driver; the
    // toolkit's GUI classes must be registered.
    static RecordingDriver* Open(int32 width, int32 height);

    std::vector<std::string> log;

    void BeginRendering() override { log.push_back("begin"); }
    void EndRendering() override { log.push_back("end"); }
    void RenderWindow(qelTkWindow* window) override;
    void FillRect(const qelTkRect& rect, qelTkColor color) override;
    void DrawLineH(int32 x1, int32 x2, int32 y, qelTkColor color) override;
    void DrawLineV(int32 x, int32 y1, int32 y2, qelTkColor color) override;
    void PushClipRect(const qelTkRect& rect) override;
    void PopClipRect() override { log.push_back("unclip"); }
    int32 SetCursor(qelTkCursor* cursor) override;
    void UnsetCursor() override { log.push_back("unset-cursor"); }
    int32 GetDisplaySize(uint32* w, uint32* h) override;
    void DeleteTexture(uint32 handle) override { log.push_back("delete-texture " + std::to_string(handle)); }
    // "blit-from <widget> <index> <x> <y> <w>x<h>" (the surface's size).
    void BlitSurfaceFrom(qelTkWidget* widget, qelTkWidget* source, int32 index, const qelTkRect* rect, int32 x,
                         int32 y) override;

    // The lines that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const;

protected:
    RecordingDriver() = default;
};
