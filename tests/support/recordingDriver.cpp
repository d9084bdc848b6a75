/*
 * Turns toolkit drawing calls into text lines that a test can compare. Open installs the driver;
 * rendering a window then runs the software driver's own RenderWindow, and any overridden call it
 * makes appends to the shared log in call order. Lines picks entries out by prefix afterwards.
 */
#include "support/recordingDriver.h"

#include <cstdio>

namespace {

std::string Format(const char* format, auto... values) {
    // Text past 159 characters is cut, since snprintf keeps the last byte for the terminator.
    char line[160];
    std::snprintf(line, sizeof(line), format, values...);
    return line;
}

std::string Hex(qelTkColor c) { return Format("#%02x%02x%02x%02x", c.r, c.g, c.b, c.a); }

}  // namespace

RecordingDriver* RecordingDriver::Open(int32 width, int32 height) {
    RecordingDriver* driver = QEL_TK_NEW(RecordingDriver)();
    if (!driver) return nullptr;
    driver->InitClass(g_tkDriverSwClass);
    driver->SetName("recording");
    driver->SetDisplaySize(width, height);
    qelTkSetDriver(driver);
    return driver;
}

void RecordingDriver::RenderWindow(qelTkWindow* window) {
    // Logged before the base call, so the window's line precedes whatever its rendering logs.
    log.push_back(std::string("window ") + window->GetName());
    qelTkDriverSw::RenderWindow(window);
}

void RecordingDriver::FillRect(const qelTkRect& r, qelTkColor color) {
    log.push_back(Format("fill %d %d %d %d ", r.x, r.y, r.w, r.h) + Hex(color));
}

void RecordingDriver::DrawLineH(int32 x1, int32 x2, int32 y, qelTkColor color) {
    log.push_back(Format("lineh %d %d %d ", x1, x2, y) + Hex(color));
}

void RecordingDriver::DrawLineV(int32 x, int32 y1, int32 y2, qelTkColor color) {
    log.push_back(Format("linev %d %d %d ", x, y1, y2) + Hex(color));
}

void RecordingDriver::PushClipRect(const qelTkRect& r) {
    log.push_back(Format("clip %d %d %d %d", r.x, r.y, r.w, r.h));
}

int32 RecordingDriver::SetCursor(qelTkCursor* cursor) {
    // The pointer's text differs between runs, so match on the "set-cursor" prefix.
    log.push_back(Format("set-cursor %p", static_cast<void*>(cursor)));
    return 0;
}

int32 RecordingDriver::GetDisplaySize(uint32* w, uint32* h) {
    *w = static_cast<uint32>(GetWidth());
    *h = static_cast<uint32>(GetHeight());
    return 0;
}

std::vector<std::string> RecordingDriver::Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        // A line shorter than the prefix never matches, an empty prefix matches every line, and
        // "line" finds both lineh and linev entries.
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
}

void RecordingDriver::BlitSurfaceFrom(qelTkWidget* widget, qelTkWidget* source, int32 index, const qelTkRect*,
                                      int32 x, int32 y) {
    const qelTkSurface* surface = source->Surfaces().SurfaceAt(index);
    // A null surface still leaves a line, ending in 0x0.
    log.push_back(Format("blit-from %s %d %d %d %dx%d", widget->GetName(), index, x, y, surface ? surface->w : 0,
                         surface ? surface->h : 0));
}
