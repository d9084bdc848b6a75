#include "textureModes.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "math/random.h"

namespace {

struct rgb_t {
    float r, g, b;
};

// A whole number in the range from the word, or false.
bool ReadInt(const std::string& word, int low, int high, int& value) {
    char* end = nullptr;
    const long read = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || read < low || read > high) return false;
    value = static_cast<int>(read);
    return true;
}

// A twister or hash seed: a whole number from 0 up.
bool ReadSeed(const std::vector<std::string>& words, size_t index, int& seed, std::string& error) {
    if (ReadInt(words[index], 0, 0x7fffffff, seed)) return true;
    error = "seed is no whole number: " + words[index];
    return false;
}

// Three colour bytes from the words at `first`.
bool ReadColor(const std::vector<std::string>& words, size_t first, rgb_t& color, std::string& error) {
    int channel[3] = {};
    for (size_t i = 0; i < 3; i++) {
        if (!ReadInt(words[first + i], 0, 255, channel[i])) {
            error = "colour byte out of 0..255: " + words[first + i];
            return false;
        }
    }
    color = {float(channel[0]), float(channel[1]), float(channel[2])};
    return true;
}

uint8 ToByte(float value) {
    const long rounded = std::lround(value);
    return static_cast<uint8>(rounded < 0 ? 0 : (rounded > 255 ? 255 : rounded));
}

// The PNG writer writes the image's last row first: picture row 0 (the top)
// is the image's last row.
uint8* PictureTexel(qelImage& image, int x, int row) { return image.Pixel(x, image.m_height - 1 - row); }

// The stored image is padded to powers of two: the padding, right of and
// below the picture, repeats the picture's last column and row, so sampling
// at its edge stays clean.
void PadEdges(qelImage& image, int width, int height) {
    for (int32 row = 0; row < image.m_height; row++) {
        for (int32 x = 0; x < image.m_width; x++) {
            if (x < width && row < height) continue;
            const uint8* source = PictureTexel(image, x < width ? x : width - 1, row < height ? row : height - 1);
            uint8* pixel = PictureTexel(image, x, row);
            for (int32 c = 0; c < 4; c++) pixel[c] = source[c];
        }
    }
}

void SetPixel(qelImage& image, int x, int row, float r, float g, float b) {
    uint8* pixel = PictureTexel(image, x, row);
    pixel[0] = ToByte(r);
    pixel[1] = ToByte(g);
    pixel[2] = ToByte(b);
    pixel[3] = 255;
}

// flat <r> <g> <b>: one colour.
bool PaintFlat(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t color;
    if (!ReadColor(words, 0, color, error)) return false;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) SetPixel(image, x, y, color.r, color.g, color.b);
    }
    return true;
}

// backdrop <top r g b> <bottom r g b> <seed>: a full-screen background. A
// vertical blend from the top colour to the bottom one, brightened by a
// broad soft glow round the centre and darkened toward the corners, with a
// faint grain of at most two levels from the engine's twister (seeded) so
// that the blend shows no bands.
bool PaintBackdrop(qelImage& image, int width, int height, const std::vector<std::string>& words,
                   std::string& error) {
    rgb_t top;
    rgb_t bottom;
    int seed = 0;
    if (!ReadColor(words, 0, top, error) || !ReadColor(words, 3, bottom, error)) return false;
    if (!ReadSeed(words, 6, seed, error)) return false;
    qelMath::SeedTwister(static_cast<uint32>(seed));
    const float cx = 0.5f * float(width);
    const float cy = 0.5f * float(height);
    const float reach = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < height; y++) {
        const float t = height > 1 ? float(y) / float(height - 1) : 0.0f;
        for (int x = 0; x < width; x++) {
            const float dx = float(x) - cx;
            const float dy = float(y) - cy;
            const float d = std::sqrt(dx * dx + dy * dy) / reach;
            const float light = 1.0f + 0.35f * std::exp(-4.0f * d * d) - 0.3f * d * d;
            const float grain = (qelMath::RandTwisterFloat() - 0.5f) * 2.0f;
            SetPixel(image, x, y, (top.r + (bottom.r - top.r) * t) * light + grain,
                     (top.g + (bottom.g - top.g) * t) * light + grain,
                     (top.b + (bottom.b - top.b) * t) * light + grain);
        }
    }
    return true;
}

// The pattern's two colours and its count: <r g b> <r g b> <count>.
bool ReadPattern(const std::vector<std::string>& words, rgb_t& face, rgb_t& joint, int& count, std::string& error) {
    if (!ReadColor(words, 0, face, error) || !ReadColor(words, 3, joint, error)) return false;
    if (!ReadInt(words[6], 1, 64, count)) {
        error = "count out of 1..64: " + words[6];
        return false;
    }
    return true;
}

// Whether (u, v) in cell units lies within the joint's width of a cell edge.
bool OnJoint(float u, float v, float jointU, float jointV) {
    const float fu = u - std::floor(u);
    const float fv = v - std::floor(v);
    return fu < jointU || fu > 1.0f - jointU || fv < jointV || fv > 1.0f - jointV;
}

// A face colour shaded by a small fixed amount per cell, so neighbours differ.
float CellShade(int cellX, int cellY) {
    const uint32 hash = static_cast<uint32>(cellX * 73856093) ^ static_cast<uint32>(cellY * 19349663);
    return 0.92f + 0.16f * static_cast<float>(hash % 17u) / 16.0f;
}

void PaintCells(qelImage& image, int width, int height, const rgb_t& face, const rgb_t& joint, float cellsX,
                float cellsY, bool staggered) {
    const float jointU = 0.5f * cellsX / float(width) * 2.0f;
    const float jointV = 0.5f * cellsY / float(height) * 2.0f;
    for (int y = 0; y < height; y++) {
        const float v = (float(y) + 0.5f) * cellsY / float(height);
        const int row = static_cast<int>(v);
        const float shift = staggered && (row & 1) ? 0.5f : 0.0f;
        for (int x = 0; x < width; x++) {
            const float u = (float(x) + 0.5f) * cellsX / float(width) + shift;
            if (OnJoint(u, v, jointU, jointV)) {
                SetPixel(image, x, y, joint.r, joint.g, joint.b);
                continue;
            }
            const float shade = CellShade(static_cast<int>(u), row);
            SetPixel(image, x, y, face.r * shade, face.g * shade, face.b * shade);
        }
    }
}

// tiles <r g b> <grout r g b> <count>: count x count square tiles.
bool PaintTiles(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t face, grout;
    int count = 0;
    if (!ReadPattern(words, face, grout, count, error)) return false;
    PaintCells(image, width, height, face, grout, float(count), float(count), false);
    return true;
}

// bricks <r g b> <mortar r g b> <rows>: rows of bricks twice as wide as
// high, every other row shifted by half a brick.
bool PaintBricks(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t face, mortar;
    int rows = 0;
    if (!ReadPattern(words, face, mortar, rows, error)) return false;
    const float across = std::max(1.0f, std::round(float(rows) * float(width) / float(height) * 0.5f));
    PaintCells(image, width, height, face, mortar, across, float(rows), true);
    return true;
}

// planks <r g b> <gap r g b> <count>: count boards running down the
// picture with a soft wavy grain.
bool PaintPlanks(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t face, gap;
    int count = 0;
    if (!ReadPattern(words, face, gap, count, error)) return false;
    const float gapU = float(count) / float(width);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const float u = (float(x) + 0.5f) * float(count) / float(width);
            const float fu = u - std::floor(u);
            if (fu < gapU || fu > 1.0f - gapU) {
                SetPixel(image, x, y, gap.r, gap.g, gap.b);
                continue;
            }
            const int board = static_cast<int>(u);
            const float grain = 0.06f * std::sin(40.0f * fu + 6.0f * std::sin(float(y) * 0.05f + float(board)));
            const float shade = CellShade(board, 0) + grain;
            SetPixel(image, x, y, face.r * shade, face.g * shade, face.b * shade);
        }
    }
    return true;
}

// treadplate <r g b> <raised r g b> <count>: brushed metal with count x
// count cells, each holding one raised lozenge, turned one way and the other
// cell by cell as on a floor plate; the lozenges' edges catch the light on
// their upper side and fall into shade below.
bool PaintTreadPlate(qelImage& image, int width, int height, const std::vector<std::string>& words,
                     std::string& error) {
    rgb_t plate, raised;
    int count = 0;
    if (!ReadPattern(words, plate, raised, count, error)) return false;
    for (int y = 0; y < height; y++) {
        const float v = (float(y) + 0.5f) * float(count) / float(height);
        for (int x = 0; x < width; x++) {
            const float u = (float(x) + 0.5f) * float(count) / float(width);
            const int cellX = static_cast<int>(u), cellY = static_cast<int>(v);
            // Cell-local coordinates from the centre, the lozenge along one diagonal.
            float a = u - float(cellX) - 0.5f, b = v - float(cellY) - 0.5f;
            if ((cellX + cellY) & 1) a = -a;
            const float along = (a + b) * 0.7071f, across = (a - b) * 0.7071f;
            const float lozenge = std::fabs(along) / 0.36f + std::fabs(across) / 0.13f;
            const float brushed = 1.0f + 0.03f * std::sin(float(y) * 0.45f + 2.0f * std::sin(float(x) * 0.05f));
            if (lozenge > 1.0f) {
                SetPixel(image, x, y, plate.r * brushed, plate.g * brushed, plate.b * brushed);
                continue;
            }
            const float edge = lozenge > 0.7f ? (b < 0.0f ? 1.18f : 0.78f) : 1.0f;
            SetPixel(image, x, y, raised.r * edge, raised.g * edge, raised.b * edge);
        }
    }
    return true;
}

// pools <base r g b> <light r g b> <count> <seed>: baked light for a
// lightmap page. The base colour everywhere, and count soft round pools of
// the light colour added over it, their places and sizes drawn from the
// engine's twister (seeded); where pools meet, their light adds up to white.
bool PaintPools(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t base;
    rgb_t light;
    int count = 0;
    int seed = 0;
    if (!ReadColor(words, 0, base, error) || !ReadColor(words, 3, light, error)) return false;
    if (!ReadInt(words[6], 1, 64, count)) {
        error = "count out of 1..64: " + words[6];
        return false;
    }
    if (!ReadSeed(words, 7, seed, error)) return false;
    qelMath::SeedTwister(static_cast<uint32>(seed));
    struct pool_t {
        float x, y, radius;
    };
    std::vector<pool_t> pools;
    const float side = float(std::min(width, height));
    for (int i = 0; i < count; i++) {
        const float x = qelMath::RandTwisterFloat() * float(width);
        const float y = qelMath::RandTwisterFloat() * float(height);
        pools.push_back({x, y, side * (0.08f + 0.12f * qelMath::RandTwisterFloat())});
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            float glow = 0.0f;
            for (const pool_t& pool : pools) {
                const float dx = (float(x) - pool.x) / pool.radius;
                const float dy = (float(y) - pool.y) / pool.radius;
                glow += std::exp(-(dx * dx + dy * dy));
            }
            SetPixel(image, x, y, base.r + light.r * glow, base.g + light.g * glow, base.b + light.b * glow);
        }
    }
    return true;
}

// A whole-number word in its range, or false with the word named.
bool ReadWord(const std::vector<std::string>& words, size_t index, int low, int high, const char* what,
              int& value, std::string& error) {
    if (ReadInt(words[index], low, high, value)) return true;
    error = std::string(what) + " out of " + std::to_string(low) + ".." + std::to_string(high) + ": " + words[index];
    return false;
}

// A lattice value in 0..1 for one octave's point, from a hash of the seed:
// the same seed gives the same lattice, whatever else the tool draws.
float LatticeValue(uint32 seed, int octave, int x, int y) {
    uint32 h = seed * 0x9e3779b9u ^ static_cast<uint32>(octave) * 0x85ebca6bu;
    h ^= static_cast<uint32>(x) * 0xc2b2ae35u;
    h = (h ^ (h >> 15)) * 0x2c1b3c6du;
    h ^= static_cast<uint32>(y) * 0x27d4eb2fu;
    h = (h ^ (h >> 12)) * 0x297a2d39u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffffu) / float(0xffffff);
}

float SmoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

// One octave of value noise with `period` lattice cells across the picture
// each way; the lattice wraps, so the picture tiles.
float TiledValueNoise(uint32 seed, int octave, int period, float u, float v) {
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const float fx = SmoothStep(u - float(x0)), fy = SmoothStep(v - float(y0));
    auto at = [&](int x, int y) { return LatticeValue(seed, octave, x % period, y % period); };
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Fractal value noise in 0..1 at pixel (x, y) of the picture; the first
// octave has `cells` lattice cells across, each further one twice as many at
// half the weight. It tiles.
float FractalNoise(uint32 seed, int cells, int octaves, int x, int y, int width, int height) {
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int octave = 0, period = cells; octave < octaves; octave++, period *= 2, amplitude *= 0.5f) {
        const float u = float(x) * float(period) / float(width);
        const float v = float(y) * float(period) / float(height);
        sum += amplitude * TiledValueNoise(seed, octave, period, u, v);
        weight += amplitude;
    }
    return sum / weight;
}

// offsets <spread> <cells> <octaves> <seed>: two independent tileable noise
// fields around 128, red from the seed and green from the next one, each
// reaching spread either side; blue 128. A map of screen offsets.
bool PaintOffsets(qelImage& image, int width, int height, const std::vector<std::string>& words,
                  std::string& error) {
    int spread = 0, cells = 0, octaves = 0, seed = 0;
    if (!ReadWord(words, 0, 0, 127, "spread", spread, error) || !ReadWord(words, 1, 1, 64, "cells", cells, error) ||
        !ReadWord(words, 2, 1, 8, "octaves", octaves, error) || !ReadSeed(words, 3, seed, error)) {
        return false;
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const float red = FractalNoise(static_cast<uint32>(seed), cells, octaves, x, y, width, height);
            const float green = FractalNoise(static_cast<uint32>(seed) + 1u, cells, octaves, x, y, width, height);
            SetPixel(image, x, y, 128.0f + float(spread) * (red * 2.0f - 1.0f),
                     128.0f + float(spread) * (green * 2.0f - 1.0f), 128.0f);
        }
    }
    return true;
}

// noise <low r g b> <high r g b> <cells> <octaves> <seed>: tileable fractal
// value noise between the two colours. The first octave has `cells` lattice
// cells across the picture, each further one twice as many at half the
// weight.
bool PaintNoise(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t low, high;
    int cells = 0, octaves = 0, seed = 0;
    if (!ReadColor(words, 0, low, error) || !ReadColor(words, 3, high, error)) return false;
    if (!ReadWord(words, 6, 1, 64, "cells", cells, error) || !ReadWord(words, 7, 1, 8, "octaves", octaves, error)) {
        return false;
    }
    if (!ReadSeed(words, 8, seed, error)) return false;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const float t = FractalNoise(static_cast<uint32>(seed), cells, octaves, x, y, width, height);
            SetPixel(image, x, y, low.r + (high.r - low.r) * t, low.g + (high.g - low.g) * t,
                     low.b + (high.b - low.b) * t);
        }
    }
    return true;
}

// stripes <r g b> <r g b> <count> <0|45|90>: count bands of the first colour
// on the second, running level (0), upright (90) or diagonally (45); each
// band is half its period wide, and the picture tiles.
bool PaintStripes(qelImage& image, int width, int height, const std::vector<std::string>& words,
                  std::string& error) {
    rgb_t band, gap;
    int count = 0;
    if (!ReadPattern(words, band, gap, count, error)) return false;
    const std::string& angle = words[7];
    if (angle != "0" && angle != "45" && angle != "90") {
        error = "angle is not 0, 45 or 90: " + angle;
        return false;
    }
    const float across = angle == "0" ? 0.0f : 1.0f;
    const float down = angle == "90" ? 0.0f : 1.0f;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const float phase = (across * (float(x) + 0.5f) / float(width) + down * (float(y) + 0.5f) / float(height)) *
                                float(count);
            const rgb_t& c = phase - std::floor(phase) < 0.5f ? band : gap;
            SetPixel(image, x, y, c.r, c.g, c.b);
        }
    }
    return true;
}

// The arrow pointer's outline, in sixteenths of its height less the tail's
// overhang: the tip at (0, 0), down the left side to the notch, along the
// tail and back up to the right wing.
struct arrowPoint_t {
    float x, y;
};
constexpr arrowPoint_t ARROW_SHAPE[] = {{0.0f, 0.0f},  {0.0f, 14.0f}, {3.5f, 10.8f}, {6.0f, 16.0f},
                                        {8.0f, 15.0f}, {5.6f, 10.0f}, {10.0f, 10.0f}};
constexpr float ARROW_UNITS = 16.5f;
constexpr int ARROW_SUBSAMPLES = 4;

bool InArrow(float x, float y) {
    bool inside = false;
    const int count = static_cast<int>(std::size(ARROW_SHAPE));
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const arrowPoint_t& a = ARROW_SHAPE[i];
        const arrowPoint_t& b = ARROW_SHAPE[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

float DistanceToArrowEdge(float x, float y) {
    float nearest = 1e30f;
    const int count = static_cast<int>(std::size(ARROW_SHAPE));
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const arrowPoint_t& a = ARROW_SHAPE[j];
        const arrowPoint_t& b = ARROW_SHAPE[i];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        const float dx = a.x + ex * t - x, dy = a.y + ey * t - y;
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
    }
    return nearest;
}

// arrow <fill r g b> <outline r g b>: the mouse pointer. An arrow with its
// tip at the picture's top left corner and its tail at the bottom, the
// outline one pixel wide on a 16-pixel arrow (wider in proportion on larger
// ones), the fill inside; transparent around it, its edges smoothed by
// 4 x 4 samples a pixel.
bool PaintArrow(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t fill;
    rgb_t outline;
    if (!ReadColor(words, 0, fill, error) || !ReadColor(words, 3, outline, error)) return false;
    const float unitsPerPixel = ARROW_UNITS / float(height);
    const float outlineWidth = std::max(1.0f, unitsPerPixel);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            rgb_t sum = {0.0f, 0.0f, 0.0f};
            int covered = 0;
            for (int sy = 0; sy < ARROW_SUBSAMPLES; sy++) {
                for (int sx = 0; sx < ARROW_SUBSAMPLES; sx++) {
                    const float ux = (float(x) + (float(sx) + 0.5f) / ARROW_SUBSAMPLES) * unitsPerPixel;
                    const float uy = (float(y) + (float(sy) + 0.5f) / ARROW_SUBSAMPLES) * unitsPerPixel;
                    if (!InArrow(ux, uy)) continue;
                    const rgb_t& c = DistanceToArrowEdge(ux, uy) < outlineWidth ? outline : fill;
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    covered++;
                }
            }
            const float n = float(covered > 0 ? covered : 1);
            SetPixel(image, x, y, sum.r / n, sum.g / n, sum.b / n);
            PictureTexel(image, x, y)[3] = ToByte(255.0f * float(covered) / float(ARROW_SUBSAMPLES * ARROW_SUBSAMPLES));
        }
    }
    return true;
}

// The HUD icons' shapes in the unit square (u, v from the top left, 0..1).
bool InIconShape(const std::string& shape, float u, float v) {
    const float du = std::fabs(u - 0.5f);
    const float dv = std::fabs(v - 0.5f);
    if (shape == "cross") {
        // Four ticks around an open centre, with a dot in the middle.
        const bool arm = (du < 0.06f && dv > 0.15f && dv < 0.45f) || (dv < 0.06f && du > 0.15f && du < 0.45f);
        return arm || (du < 0.04f && dv < 0.04f);
    }
    if (shape == "frame") return (du > 0.44f || dv > 0.36f) && du < 0.5f && dv < 0.42f;
    if (shape == "diamond") return du + dv < 0.45f && du + dv > 0.3f;
    if (shape == "plus") return (du < 0.14f && dv < 0.42f) || (dv < 0.14f && du < 0.42f);
    if (shape == "bullet") {
        // A round-nosed case standing upright.
        if (du > 0.16f || v > 0.92f) return false;
        const float noseV = v - 0.3f;
        return noseV >= 0.0f || du * du + noseV * noseV * 0.45f < 0.16f * 0.16f;
    }
    return false;
}

// A shape given in unit coordinates, painted in one colour on a transparent
// ground: each texel's alpha is the share of its 4 x 4 samples inside it.
template <typename Inside>
void PaintSmoothedShape(qelImage& image, int width, int height, const rgb_t& color, Inside inside) {
    constexpr int SAMPLES = 4;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int covered = 0;
            for (int sy = 0; sy < SAMPLES; sy++) {
                for (int sx = 0; sx < SAMPLES; sx++) {
                    const float u = (float(x) + (float(sx) + 0.5f) / SAMPLES) / float(width);
                    const float v = (float(y) + (float(sy) + 0.5f) / SAMPLES) / float(height);
                    if (inside(u, v)) covered++;
                }
            }
            SetPixel(image, x, y, color.r, color.g, color.b);
            PictureTexel(image, x, y)[3] = ToByte(255.0f * float(covered) / float(SAMPLES * SAMPLES));
        }
    }
}

// icon <shape> <r g b>: a HUD picture, the shape in the colour on a
// transparent ground, its edges smoothed by 4 x 4 samples a pixel. Shapes:
// cross, frame, diamond, plus, bullet.
bool PaintIcon(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    const std::string& shape = words[0];
    if (shape != "cross" && shape != "frame" && shape != "diamond" && shape != "plus" && shape != "bullet") {
        error = "no icon shape " + shape;
        return false;
    }
    rgb_t color;
    if (!ReadColor(words, 1, color, error)) return false;
    PaintSmoothedShape(image, width, height, color, [&shape](float u, float v) { return InIconShape(shape, u, v); });
    return true;
}

// The distance from (u, v) to the segment from (x1, y1) to (x2, y2).
float SegmentDistance(float u, float v, float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float t = std::clamp(((u - x1) * dx + (v - y1) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(u - (x1 + t * dx), v - (y1 + t * dy));
}

// A tick of two strokes in the unit square (from the top left): a short one
// down to the foot and a long one up to the top right.
bool InCheckMark(float u, float v) {
    constexpr float HALF_STROKE = 0.08f;
    return SegmentDistance(u, v, 0.14f, 0.52f, 0.4f, 0.8f) < HALF_STROKE ||
           SegmentDistance(u, v, 0.4f, 0.8f, 0.86f, 0.18f) < HALF_STROKE;
}

// A check mark in one colour on a transparent ground, its edges smoothed.
bool PaintCheck(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t color;
    if (!ReadColor(words, 0, color, error)) return false;
    PaintSmoothedShape(image, width, height, color, InCheckMark);
    return true;
}

// The emblem's shape in unit coordinates: a ring with a diamond inside.
bool InEmblem(float u, float v) {
    const float dx = u - 0.5f;
    const float dy = v - 0.5f;
    const float radius = std::sqrt(dx * dx + dy * dy);
    const bool ring = radius > 0.38f && radius < 0.47f;
    const bool diamond = std::fabs(dx) + std::fabs(dy) < 0.26f;
    return ring || diamond;
}

// The game's emblem in one colour on a transparent ground, its edges smoothed.
bool PaintEmblem(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    rgb_t color;
    if (!ReadColor(words, 0, color, error)) return false;
    PaintSmoothedShape(image, width, height, color, InEmblem);
    return true;
}

// steps <count>: count grey bands from left to right, from black to white in
// equal steps (one band is black).
bool PaintSteps(qelImage& image, int width, int height, const std::vector<std::string>& words, std::string& error) {
    int count = 0;
    if (!ReadWord(words, 0, 1, 256, "count", count, error)) return false;
    for (int x = 0; x < width; x++) {
        const int band = x * count / width;
        const float grey = count > 1 ? 255.0f * float(band) / float(count - 1) : 0.0f;
        for (int y = 0; y < height; y++) SetPixel(image, x, y, grey, grey, grey);
    }
    return true;
}

// The caption's letters fill this share of the picture's height, less when
// the line would not fit this share of its width; below the smallest size
// the caption is refused.
constexpr float CAPTION_HEIGHT_SHARE = 0.6f;
constexpr float CAPTION_WIDTH_SHARE = 0.9f;
constexpr int SMALLEST_CAPTION = 6;
constexpr float SHADOW_STRENGTH = 0.6f;

struct freeType_t {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~freeType_t() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// The ink of a line at the face's current size: its advance and the rows
// it reaches above and below the baseline.
struct inkExtent_t {
    int width = 0;
    int above = 0;
    int below = 0;
};

inkExtent_t MeasureLine(FT_Face face, const std::string& text) {
    inkExtent_t extent;
    for (unsigned char code : text) {
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        extent.width += static_cast<int>((glyph->advance.x + 63) >> 6);
        extent.above = std::max(extent.above, glyph->bitmap_top);
        extent.below = std::max(extent.below, static_cast<int>(glyph->bitmap.rows) - glyph->bitmap_top);
    }
    return extent;
}

// Lays the line's coverage over the picture in the colour, at the strength.
void DrawLine(qelImage& image, int width, int height, FT_Face face, const std::string& text, int left, int baseline,
              const rgb_t& color, float strength) {
    int penX = left;
    for (unsigned char code : text) {
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (int gy = 0; gy < static_cast<int>(bitmap.rows); gy++) {
            const int y = baseline - glyph->bitmap_top + gy;
            if (y < 0 || y >= height) continue;
            for (int gx = 0; gx < static_cast<int>(bitmap.width); gx++) {
                const int x = penX + glyph->bitmap_left + gx;
                if (x < 0 || x >= width) continue;
                const float cover = strength * float(bitmap.buffer[gy * bitmap.pitch + gx]) / 255.0f;
                uint8* pixel = PictureTexel(image, x, y);
                SetPixel(image, x, y, pixel[0] + (color.r - pixel[0]) * cover, pixel[1] + (color.g - pixel[1]) * cover,
                         pixel[2] + (color.b - pixel[2]) * cover);
            }
        }
        penX += static_cast<int>((glyph->advance.x + 63) >> 6);
    }
}

// caption <band r g b> <gap r g b> <count> <text r g b> <face.ttf> <text>:
// horizontal bands as "stripes ... 0" paints them, with one line of text
// centred over them in the face, shadowed below and to the right so it reads
// on either colour.
bool PaintCaption(qelImage& image, int width, int height, const std::vector<std::string>& words,
                  std::string& error) {
    rgb_t band, gap, ink;
    int count = 0;
    if (!ReadPattern(words, band, gap, count, error) || !ReadColor(words, 7, ink, error)) return false;
    const std::string& text = words[11];
    if (text.empty()) {
        error = "the text is empty";
        return false;
    }
    freeType_t freeType;
    if (FT_Init_FreeType(&freeType.library) != 0 ||
        FT_New_Face(freeType.library, words[10].c_str(), 0, &freeType.face) != 0) {
        error = "cannot read the face " + words[10];
        return false;
    }
    int size = std::max(1, static_cast<int>(float(height) * CAPTION_HEIGHT_SHARE));
    inkExtent_t extent;
    for (; size >= SMALLEST_CAPTION; size--) {
        FT_Set_Pixel_Sizes(freeType.face, 0, static_cast<FT_UInt>(size));
        extent = MeasureLine(freeType.face, text);
        if (float(extent.width) <= float(width) * CAPTION_WIDTH_SHARE &&
            extent.above + extent.below <= static_cast<int>(float(height) * CAPTION_HEIGHT_SHARE) + 1) {
            break;
        }
    }
    if (size < SMALLEST_CAPTION) {
        error = "the text does not fit: " + text;
        return false;
    }
    for (int y = 0; y < height; y++) {
        const float phase = (float(y) + 0.5f) / float(height) * float(count);
        const rgb_t& c = phase - std::floor(phase) < 0.5f ? band : gap;
        for (int x = 0; x < width; x++) SetPixel(image, x, y, c.r, c.g, c.b);
    }
    const int left = (width - extent.width) / 2;
    const int baseline = (height - extent.above - extent.below) / 2 + extent.above;
    const int shadow = std::max(1, size / 16);
    DrawLine(image, width, height, freeType.face, text, left + shadow, baseline + shadow, {0.0f, 0.0f, 0.0f},
             SHADOW_STRENGTH);
    DrawLine(image, width, height, freeType.face, text, left, baseline, ink, 1.0f);
    return true;
}

}  // namespace

const std::vector<textureMode_t>& TextureModes() {
    static const std::vector<textureMode_t> modes = {
        {"flat", 3, "flat <r> <g> <b>", PaintFlat},
        {"backdrop", 7, "backdrop <top r g b> <bottom r g b> <seed>", PaintBackdrop},
        {"tiles", 7, "tiles <r> <g> <b> <grout r> <g> <b> <count>", PaintTiles},
        {"bricks", 7, "bricks <r> <g> <b> <mortar r> <g> <b> <rows>", PaintBricks},
        {"planks", 7, "planks <r> <g> <b> <gap r> <g> <b> <count>", PaintPlanks},
        {"treadplate", 7, "treadplate <r> <g> <b> <raised r> <g> <b> <count>", PaintTreadPlate},
        {"pools", 8, "pools <base r> <g> <b> <light r> <g> <b> <count> <seed>", PaintPools},
        {"arrow", 6, "arrow <fill r> <g> <b> <outline r> <g> <b>", PaintArrow},
        {"noise", 9, "noise <low r> <g> <b> <high r> <g> <b> <cells> <octaves> <seed>", PaintNoise},
        {"offsets", 4, "offsets <spread> <cells> <octaves> <seed>", PaintOffsets},
        {"icon", 4, "icon <cross|frame|diamond|plus|bullet> <r> <g> <b>", PaintIcon},
        {"stripes", 8, "stripes <r> <g> <b> <r> <g> <b> <count> <0|45|90>", PaintStripes},
        {"check", 3, "check <r> <g> <b>", PaintCheck},
        {"emblem", 3, "emblem <r> <g> <b>", PaintEmblem},
        {"steps", 1, "steps <count>", PaintSteps},
        {"caption", 12, "caption <r> <g> <b> <r> <g> <b> <count> <text r> <g> <b> <face.ttf> <text>", PaintCaption,
         10, "caption's face"},
    };
    return modes;
}

const textureMode_t* FindTextureMode(const std::string& name) {
    for (const textureMode_t& mode : TextureModes()) {
        if (name == mode.name) return &mode;
    }
    return nullptr;
}

void PadTextureEdges(qelImage& image, int width, int height) { PadEdges(image, width, height); }
