#include "smaaTables.h"

#include <cmath>

namespace smaaTables {

namespace {

// Offsets of the bands, in the order the technique's shaders number them.
constexpr double ORTHO_OFFSETS_TABLE[ORTHO_OFFSETS] = {0.0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375};
constexpr double DIAG_OFFSETS_TABLE[DIAG_OFFSETS][2] = {
    {0.0, 0.0}, {0.25, -0.25}, {-0.25, 0.25}, {0.125, -0.125}, {-0.125, 0.125}};

// Where each pattern's tile lies, in tiles across and down: the crossing
// edge codes of the left and right end as the shaders round them.
constexpr int ORTHO_TILES[16][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 0}, {4, 0}, {1, 3}, {4, 3},
                                    {0, 1}, {3, 1}, {0, 4}, {3, 4}, {1, 1}, {4, 1}, {1, 4}, {4, 4}};
constexpr int DIAG_TILES[16][2] = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 0}, {3, 0}, {2, 2}, {3, 2},
                                   {0, 1}, {1, 1}, {0, 3}, {1, 3}, {2, 1}, {3, 1}, {2, 3}, {3, 3}};

// U-shaped lines shorter than this are rounded off rather than cut straight.
constexpr double SMOOTH_MAX_DISTANCE = 32.0;
// The diagonal areas are sampled on a grid of this many points a side.
constexpr int DIAG_SAMPLES = 30;
// A height this close to the line counts as on it.
constexpr double ON_THE_LINE = 1e-4;

struct point_t {
    double x = 0.0;
    double y = 0.0;
};

area_t operator+(const area_t& a, const area_t& b) { return {a.red + b.red, a.green + b.green}; }
area_t Half(const area_t& a) { return {a.red / 2.0, a.green / 2.0}; }

// The area between the line (height 0) and the segment's line from p1 to
// p2 over the pixel [x, x + 1], when the segment reaches into the pixel.
// Where the segment crosses the line inside the pixel it encloses two
// triangles, one each side; the larger one decides which channel takes
// which.
area_t AreaUnderSegment(point_t p1, point_t p2, double x) {
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double x1 = x;
    const double x2 = x + 1.0;
    const double y1 = p1.y + dy * (x1 - p1.x) / dx;
    const double y2 = p1.y + dy * (x2 - p1.x) / dx;
    const bool reaches = (x1 >= p1.x && x1 < p2.x) || (x2 > p1.x && x2 <= p2.x);
    if (!reaches) return {};
    const bool oneSide = std::copysign(1.0, y1) == std::copysign(1.0, y2) || std::fabs(y1) < ON_THE_LINE ||
                         std::fabs(y2) < ON_THE_LINE;
    if (oneSide) {
        const double a = (y1 + y2) / 2.0;
        return a < 0.0 ? area_t{std::fabs(a), 0.0} : area_t{0.0, std::fabs(a)};
    }
    const double crossing = -p1.y * dx / dy + p1.x;
    double whole = 0.0;
    const double fraction = std::modf(crossing, &whole);
    const double before = crossing > p1.x ? y1 * fraction / 2.0 : 0.0;
    const double after = crossing < p2.x ? y2 * (1.0 - fraction) / 2.0 : 0.0;
    const double larger = std::fabs(before) > std::fabs(after) ? before : -after;
    return larger < 0.0 ? area_t{std::fabs(before), std::fabs(after)} : area_t{std::fabs(after), std::fabs(before)};
}

double Lerp(double a, double b, double p) { return a + (b - a) * p; }

// Short U shapes are bent towards a rounder silhouette: each half's area
// moves towards sqrt(2 a) / 2, less so the longer the line.
area_t SmoothU(int length, const area_t& first, const area_t& second) {
    const double p = std::fmin(std::fmax(length / SMOOTH_MAX_DISTANCE, 0.0), 1.0);
    auto smooth = [p](const area_t& a) {
        return area_t{Lerp(std::sqrt(a.red * 2.0) * 0.5, a.red, p), Lerp(std::sqrt(a.green * 2.0) * 0.5, a.green, p)};
    };
    return smooth(first) + smooth(second);
}

// ---- diagonal lines ----

// The share of the unit square at `corner` that lies right of the line
// through p1 and p2 as it runs from p1 (below a line rising to the right;
// all of it when the two points are one), counted on a grid of sample points.
double ShareRightOfLine(point_t p1, point_t p2, point_t corner) {
    const bool samePoint = p1.x == p2.x && p1.y == p2.y;
    const point_t middle = {(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0};
    const double a = p2.y - p1.y;
    const double b = p1.x - p2.x;
    int inside = 0;
    for (int i = 0; i < DIAG_SAMPLES; i++) {
        for (int j = 0; j < DIAG_SAMPLES; j++) {
            const double x = corner.x + i / static_cast<double>(DIAG_SAMPLES - 1);
            const double y = corner.y + j / static_cast<double>(DIAG_SAMPLES - 1);
            inside += samePoint || a * (x - middle.x) + b * (y - middle.y) > 0.0 ? 1 : 0;
        }
    }
    return inside / static_cast<double>(DIAG_SAMPLES * DIAG_SAMPLES);
}

// One diagonal silhouette: from `start` to `end` moved along the diagonal
// by the line's length; an end with a crossing edge is moved by the offset.
struct diagLine_t {
    point_t start;
    point_t end;
};

// The two ways each diagonal pattern may end; patterns whose ends are known
// list one way twice. The ends of a line without crossing edges, and of an
// L, depend on the neighbouring pattern, which the search cannot see: the
// table takes the mean of both.
constexpr diagLine_t DIAG_LINES[16][2] = {
    {{{1, 1}, {1, 1}}, {{1, 0}, {1, 0}}}, {{{1, 0}, {0, 0}}, {{1, 0}, {1, 0}}},
    {{{0, 0}, {1, 0}}, {{1, 0}, {1, 0}}}, {{{1, 0}, {1, 0}}, {{1, 0}, {1, 0}}},
    {{{1, 1}, {0, 0}}, {{1, 1}, {1, 0}}}, {{{1, 1}, {0, 0}}, {{1, 0}, {1, 0}}},
    {{{1, 1}, {1, 0}}, {{1, 1}, {1, 0}}}, {{{1, 1}, {1, 0}}, {{1, 0}, {1, 0}}},
    {{{0, 0}, {1, 1}}, {{1, 0}, {1, 1}}}, {{{1, 0}, {1, 1}}, {{1, 0}, {1, 1}}},
    {{{0, 0}, {1, 1}}, {{1, 0}, {1, 0}}}, {{{1, 0}, {1, 1}}, {{1, 0}, {1, 0}}},
    {{{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}}, {{{1, 1}, {1, 1}}, {{1, 0}, {1, 1}}},
    {{{1, 1}, {1, 1}}, {{1, 1}, {1, 0}}}, {{{1, 1}, {1, 1}}, {{1, 0}, {1, 0}}},
};

// The pixel `left` steps along the diagonal and the one above it: red is
// the pixel's share left of (above) the silhouette, green the upper one's
// share right of (below) it.
area_t DiagLineArea(int pattern, const diagLine_t& line, int left, int right, double offsetX, double offsetY) {
    const int length = left + right + 1;
    point_t p1 = line.start;
    point_t p2 = {line.end.x + length, line.end.y + length};
    if (DIAG_TILES[pattern][0] > 0) p1 = {p1.x + offsetX, p1.y + offsetY};
    if (DIAG_TILES[pattern][1] > 0) p2 = {p2.x + offsetX, p2.y + offsetY};
    const double pixel = ShareRightOfLine(p1, p2, {1.0 + left, 0.0 + left});
    const double above = ShareRightOfLine(p1, p2, {1.0 + left, 1.0 + left});
    return {1.0 - pixel, above};
}

uint8 ToByte(double area) {
    const double scaled = 255.0 * area;
    if (scaled <= 0.0) return 0;
    return scaled >= 255.0 ? 255 : static_cast<uint8>(scaled);
}

void Put(std::vector<uint8>& table, int x, int y, const area_t& area) {
    const size_t at = (static_cast<size_t>(y) * AREA_WIDTH + static_cast<size_t>(x)) * 2;
    table[at] = ToByte(area.red);
    table[at + 1] = ToByte(area.green);
}

// ---- search ----

// The 2 x 2 block of edges whose bilinear fetch, a quarter pixel left of
// and an eighth above the current one (e[3]), gives the code; false when no
// block gives it.
bool EdgesOfCode(int code, int edges[4]) {
    for (int bits = 0; bits < 16; bits++) {
        const int e[4] = {bits >> 3 & 1, bits >> 2 & 1, bits >> 1 & 1, bits & 1};
        const double upper = Lerp(e[0], e[1], 0.75);
        const double lower = Lerp(e[2], e[3], 0.75);
        if (Lerp(upper, lower, 0.875) != code / 32.0) continue;
        for (int i = 0; i < 4; i++) edges[i] = e[i];
        return true;
    }
    return false;
}

// A search to the left goes on past an edge, and one pixel more when the
// edge continues and no crossing edge stops it.
int DeltaLeft(const int left[4], const int top[4]) {
    int d = top[3] == 1 ? 1 : 0;
    if (d == 1 && top[2] == 1 && left[1] != 1 && left[3] != 1) d++;
    return d;
}

// A search to the right stops at a crossing edge already.
int DeltaRight(const int left[4], const int top[4]) {
    int d = top[3] == 1 && left[1] != 1 && left[3] != 1 ? 1 : 0;
    if (d == 1 && top[2] == 1 && left[0] != 1 && left[2] != 1) d++;
    return d;
}

// The search delta is stored at half the byte range a step, so that a
// compressed texture keeps the three values apart.
constexpr int SEARCH_STEP_VALUE = 127;

}  // namespace

double OrthoOffset(int band) { return ORTHO_OFFSETS_TABLE[band]; }

void DiagOffset(int band, double& x, double& y) {
    x = DIAG_OFFSETS_TABLE[band][0];
    y = DIAG_OFFSETS_TABLE[band][1];
}

// The silhouette runs from the middle of each end's crossing edge (at height
// 0.5 + offset above, or offset - 0.5 below) to the middle of the line at
// height 0, or straight from end to end for Z shapes. L shapes are only
// filtered on the side of their crossing edge, so that they meet the
// unfiltered plain line smoothly; Z shapes with an offset blend the straight
// line with the two L halves, which the sides of a long Z see.
area_t OrthoArea(int pattern, int left, int right, double offset) {
    const double d = left + right + 1;
    const double high = 0.5 + offset;
    const double low = 0.5 + offset - 1.0;
    const double x = left;
    const point_t middle = {d / 2.0, 0.0};
    const point_t startHigh = {0.0, high}, startLow = {0.0, low};
    const point_t endHigh = {d, high}, endLow = {d, low};
    auto zBlend = [&](point_t start, point_t end) {
        const area_t straight = AreaUnderSegment(start, end, x);
        if (std::fabs(offset) <= 0.0) return straight;
        const area_t halves = AreaUnderSegment(start, middle, x) + AreaUnderSegment(middle, end, x);
        return Half(straight + halves);
    };
    switch (pattern) {
        case 1: return left <= right ? AreaUnderSegment(startLow, middle, x) : area_t{};
        case 2: return left >= right ? AreaUnderSegment(middle, endLow, x) : area_t{};
        case 3:
            return SmoothU(left + right + 1, AreaUnderSegment(startLow, middle, x),
                           AreaUnderSegment(middle, endLow, x));
        case 4: return left <= right ? AreaUnderSegment(startHigh, middle, x) : area_t{};
        case 6: return zBlend(startHigh, endLow);
        case 7: return AreaUnderSegment(startHigh, endLow, x);
        case 8: return left >= right ? AreaUnderSegment(middle, endHigh, x) : area_t{};
        case 9: return zBlend(startLow, endHigh);
        case 11: return AreaUnderSegment(startLow, endHigh, x);
        case 12:
            return SmoothU(left + right + 1, AreaUnderSegment(startHigh, middle, x),
                           AreaUnderSegment(middle, endHigh, x));
        case 13: return AreaUnderSegment(startLow, endHigh, x);
        case 14: return AreaUnderSegment(startHigh, endLow, x);
        // No crossing edge, or crossing edges through both sides of an end:
        // nothing to smooth.
        default: return {};
    }
}

area_t DiagArea(int pattern, int left, int right, double offsetX, double offsetY) {
    const area_t first = DiagLineArea(pattern, DIAG_LINES[pattern][0], left, right, offsetX, offsetY);
    const area_t second = DiagLineArea(pattern, DIAG_LINES[pattern][1], left, right, offsetX, offsetY);
    return Half(first + second);
}

std::vector<uint8> AreaTable() {
    std::vector<uint8> table(static_cast<size_t>(AREA_WIDTH) * AREA_HEIGHT * 2, 0);
    for (int band = 0; band < ORTHO_OFFSETS; band++) {
        for (int pattern = 0; pattern < 16; pattern++) {
            for (int left = 0; left < ORTHO_TILE; left++) {
                for (int right = 0; right < ORTHO_TILE; right++) {
                    // Distances are stored by their square roots, so that a
                    // small tile reaches long lines.
                    const area_t area = OrthoArea(pattern, left * left, right * right, ORTHO_OFFSETS_TABLE[band]);
                    Put(table, ORTHO_TILE * ORTHO_TILES[pattern][0] + left,
                        5 * ORTHO_TILE * band + ORTHO_TILE * ORTHO_TILES[pattern][1] + right, area);
                }
            }
        }
    }
    for (int band = 0; band < DIAG_OFFSETS; band++) {
        for (int pattern = 0; pattern < 16; pattern++) {
            for (int left = 0; left < DIAG_TILE; left++) {
                for (int right = 0; right < DIAG_TILE; right++) {
                    const area_t area = DiagArea(pattern, left, right, DIAG_OFFSETS_TABLE[band][0],
                                                 DIAG_OFFSETS_TABLE[band][1]);
                    Put(table, 5 * ORTHO_TILE + DIAG_TILE * DIAG_TILES[pattern][0] + left,
                        4 * DIAG_TILE * band + DIAG_TILE * DIAG_TILES[pattern][1] + right, area);
                }
            }
        }
    }
    return table;
}

int SearchDelta(bool toTheRight, int leftCode, int topCode) {
    int left[4] = {};
    int top[4] = {};
    if (!EdgesOfCode(leftCode, left) || !EdgesOfCode(topCode, top)) return -1;
    return toTheRight ? DeltaRight(left, top) : DeltaLeft(left, top);
}

std::vector<uint8> FullSearchTable() {
    std::vector<uint8> table(static_cast<size_t>(SEARCH_FULL_WIDTH) * SEARCH_FULL_HEIGHT, 0);
    const int half = SEARCH_FULL_WIDTH / 2;
    for (int y = 0; y < SEARCH_FULL_HEIGHT; y++) {
        for (int x = 0; x < half; x++) {
            const size_t row = static_cast<size_t>(y) * SEARCH_FULL_WIDTH;
            const int toLeft = SearchDelta(false, x, y);
            const int toRight = SearchDelta(true, x, y);
            if (toLeft > 0) table[row + static_cast<size_t>(x)] = static_cast<uint8>(SEARCH_STEP_VALUE * toLeft);
            if (toRight > 0)
                table[row + static_cast<size_t>(half + x)] = static_cast<uint8>(SEARCH_STEP_VALUE * toRight);
        }
    }
    return table;
}

// Nothing is lost by the cut: rows 0..16 are codes without an edge at the
// current pixel (e[3]), the last two columns codes with a crossing edge
// that stops a search to the right; all of them hold 0.
std::vector<uint8> SearchTable() {
    const std::vector<uint8> full = FullSearchTable();
    std::vector<uint8> table(static_cast<size_t>(SEARCH_WIDTH) * SEARCH_HEIGHT, 0);
    for (int row = 0; row < SEARCH_HEIGHT; row++) {
        const int fullRow = SEARCH_FULL_HEIGHT - 1 - row;
        for (int x = 0; x < SEARCH_WIDTH; x++) {
            table[static_cast<size_t>(row) * SEARCH_WIDTH + static_cast<size_t>(x)] =
                full[static_cast<size_t>(fullRow) * SEARCH_FULL_WIDTH + static_cast<size_t>(x)];
        }
    }
    return table;
}

}  // namespace smaaTables
