#pragma once
// The two lookup tables of subpixel morphological anti-aliasing (Jimenez,
// Echevarria, Sousa and Gutierrez, "SMAA: Enhanced Subpixel Morphological
// Antialiasing", 2012), computed from the technique's definition of them.
//
// The area table (160 x 560, two channels) answers, for a line of edges
// with its crossing edges at both ends and a pixel at given distances from
// those ends, how much of the pixel the revectorised silhouette covers on
// each side of the line. Its left half holds the orthogonal lines: 5 x 5
// tiles of 16 x 16 (the tile by the crossing-edge codes 0, 1, 3, 4 of the
// left and the right end, the texel by the square roots of the distances),
// one 80-row band per subsample offset, seven bands. Its right half holds
// the diagonal lines: 4 x 4 tiles of 20 x 20 (distances as they are), five
// bands; the last two bands of that half stay empty.
//
// The search table (64 x 16, one channel) answers, from one bilinear fetch
// of a 2 x 2 block of edges, how far the last step of a line search must
// still go: 0, 1 or 2 pixels, stored as 0, 127 and 254. The left 33 columns
// serve searches to the left, the next 31 searches to the right.
//
// Row 0 of each table is the row the technique samples at texture
// coordinate 0; the values are bytes, 255 times the area cut to a whole.

#include <vector>

#include "core/types.h"

namespace smaaTables {

constexpr int AREA_WIDTH = 160;
constexpr int AREA_HEIGHT = 560;
constexpr int SEARCH_WIDTH = 64;
constexpr int SEARCH_HEIGHT = 16;
// The search table before it is cut to 64 x 16: both halves of 33 x 33.
constexpr int SEARCH_FULL_WIDTH = 66;
constexpr int SEARCH_FULL_HEIGHT = 33;

constexpr int ORTHO_TILE = 16;
constexpr int DIAG_TILE = 20;
constexpr int ORTHO_OFFSETS = 7;
constexpr int DIAG_OFFSETS = 5;

// The covered area on each side of the line: red where the silhouette runs
// below it (towards negative heights), green where it runs above.
struct area_t {
    double red = 0.0;
    double green = 0.0;
};

// The subpixel offsets of the orthogonal bands (a height) and the diagonal
// bands (a shift in x and y), in band order.
double OrthoOffset(int band);
void DiagOffset(int band, double& x, double& y);

// The orthogonal pattern (bit 0: the left end's crossing edge goes down,
// bit 1: the right end's goes down, bit 2: the left end's goes up, bit 3:
// the right end's goes up) for the pixel `left` pixels from the line's
// left end and `right` from its right end.
area_t OrthoArea(int pattern, int left, int right, double offset);
// The diagonal pattern (two bits for each end, as the diagonal search
// reports them) for the pixel at the given distances, the offset applied
// to the ends that have a crossing edge.
area_t DiagArea(int pattern, int left, int right, double offsetX, double offsetY);

// The whole area table: AREA_WIDTH x AREA_HEIGHT texels of red and green,
// row after row.
std::vector<uint8> AreaTable();

// How far a search to the left (or right) must still go, for the two 2 x 2
// blocks of edges that the fetch codes give, or -1 when a code is not one
// a bilinear fetch of edges can give. Codes are 32 times the fetched value.
int SearchDelta(bool toTheRight, int leftCode, int topCode);
// The table before the cut: SEARCH_FULL_WIDTH x SEARCH_FULL_HEIGHT, as the
// codes lay it out (column = left code, row = top code).
std::vector<uint8> FullSearchTable();
// The table as the technique samples it: rows 17..32 of the full table,
// columns 0..63, the last of those rows first.
std::vector<uint8> SearchTable();

}  // namespace smaaTables
