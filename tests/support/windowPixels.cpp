/*
 * Opens its own connection to the X server for each call, works out which part of the window lies
 * on the screen, fetches that part as an XImage and turns it into RGBA bytes. The outputs are
 * written only once the image has arrived, so a failed read leaves the caller's width, height and
 * pixels as they were. The image is declared after the display and is therefore freed before the
 * connection closes.
 */
#include "support/windowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace {

// Xlib's default handler ends the process on any protocol error; a window
// that vanished or reaches past the screen must only fail this one read.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The number of places a channel's mask lies above bit 0, and its top value.
int MaskShift(unsigned long mask) {
    // A mask of 0 has no lowest set bit, so the test for it ends the loop; the shift is then 0.
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

uint8 Channel(unsigned long pixel, unsigned long mask) {
    const unsigned long top = mask >> MaskShift(mask);
    if (top == 0) return 0;
    // Scales the channel to 0..255, rounding down: with mask 0xf800 the shift is 11 and the top
    // 31, so a field of 16 gives 16 * 255 / 31 = 131.
    return static_cast<uint8>(((pixel & mask) >> MaskShift(mask)) * 255 / top);
}

void CopyPixels(XImage* image, std::vector<uint8>& rgba) {
    const bool plainBgrx = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                           image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    rgba.resize(static_cast<size_t>(image->width) * image->height * 4);
    uint8* out = rgba.data();
    for (int y = 0; y < image->height; y++) {
        // Rows may be padded, so each starts at a multiple of bytes_per_line, not of width * 4.
        const uint8* row = reinterpret_cast<const uint8*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
        for (int x = 0; x < image->width; x++, out += 4) {
            if (plainBgrx) {
                // Little-endian 0xRRGGBB lies in memory as blue, green, red, unused; reading the
                // bytes directly saves an XGetPixel call per pixel.
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4];
            } else {
                const unsigned long pixel = XGetPixel(image, x, y);
                out[0] = Channel(pixel, image->red_mask);
                out[1] = Channel(pixel, image->green_mask);
                out[2] = Channel(pixel, image->blue_mask);
            }
            out[3] = 255;
        }
    }
}

}  // namespace

bool ReadWindowPixels(const std::string& displayName, unsigned long window, int& width, int& height,
                      std::vector<uint8>& rgba) {
    XSetErrorHandler(IgnoreXError);
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(displayName.c_str()));
    if (!display) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), window, &attributes) || attributes.map_state != IsViewable) return false;
    // The server hands over only what lies on the screen: a window reaching
    // past its edge is read up to the edge.
    int left = 0;
    int top = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display.get(), window, attributes.root, 0, 0, &left, &top, &child)) return false;
    // With left = -30, a width of 200 and a screen 1000 wide, reading starts at column 30 of the
    // window and takes min(200, 1030) - 30 = 170 columns.
    const int readLeft = std::max(0, -left);
    const int readTop = std::max(0, -top);
    const int readWidth = std::min(attributes.width, WidthOfScreen(attributes.screen) - left) - readLeft;
    const int readHeight = std::min(attributes.height, HeightOfScreen(attributes.screen) - top) - readTop;
    if (readWidth <= 0 || readHeight <= 0) return false;
    std::unique_ptr<XImage, ImageDestroyer> image(XGetImage(display.get(), window, readLeft, readTop,
                                                            static_cast<unsigned>(readWidth),
                                                            static_cast<unsigned>(readHeight), AllPlanes, ZPixmap));
    if (!image) return false;
    width = image->width;
    height = image->height;
    CopyPixels(image.get(), rgba);
    return true;
}
