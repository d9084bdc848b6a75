// Subpixel morphological anti-aliasing, second pass: blend weights from the
// edges on unit 0 (red: edge on a pixel's left, green: edge below it). For
// each edge that starts at this pixel, the line of edges through it is
// followed both ways (up to MAX_SEARCH pixels each), the crossing edges at
// its two ends give the shape of the silhouette, and the coverage of this
// pixel and its neighbour by the smoothed silhouette becomes the weights:
//   red   = how much this pixel takes from the one below,
//   green = how much the one below takes from this pixel,
//   blue  = how much this pixel takes from its left neighbour,
//   alpha = how much the left neighbour takes from this pixel.
// The silhouette runs from the middle of each end's crossing edge (half a
// pixel to one side, or on the edge when there is none) to the middle of the
// line. The coverage is integrated here in closed form, which is what the
// precomputed area image on unit 1 (and the search image on unit 2) tabulate
// for faster lookups; the program does not need them.

#ifdef SHADER_VERTEX

#include "progs/uniformBlocks.inc"

var_in vec3 attrib0;

void main() {
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform vec4 uRTSize;

var_out vec4 fragColor;

const int MAX_SEARCH = 16;

vec2 Edges(ivec2 pixel) {
    ivec2 size = ivec2(uRTSize.zw);
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= size.x || pixel.y >= size.y) return vec2(0.0);
    return texelFetch(uTex0, pixel, 0).rg;
}

// Pixels of the line beyond this one in the direction, while the edge
// channel stays set.
int LineLength(ivec2 pixel, ivec2 direction, int channel) {
    int count = 0;
    for (int i = 1; i <= MAX_SEARCH; i++) {
        if (Edges(pixel + direction * i)[channel] < 0.5) break;
        count = i;
    }
    return count;
}

// +1 when the crossing edge lies on the positive side (above a horizontal
// line, right of a vertical one), -1 on the negative side, 0 with none or both.
float Crossing(ivec2 positiveSide, ivec2 negativeSide, int channel) {
    return (Edges(positiveSide)[channel] > 0.5 ? 1.0 : 0.0) - (Edges(negativeSide)[channel] > 0.5 ? 1.0 : 0.0);
}

// Integral of a linear height over [a, b], split into its part above the
// line (x) and below it (y).
vec2 Trapezoid(float a, float b, float heightA, float heightB) {
    if (b <= a) return vec2(0.0);
    float area = (b - a) * (heightA + heightB) * 0.5;
    return vec2(max(area, 0.0), max(-area, 0.0));
}

// This pixel spans [0, 1] along the line, which runs from -before to
// 1 + after with the given crossings at its ends.
vec2 Coverage(float before, float after, float crossingStart, float crossingEnd) {
    float start = -before;
    float end = 1.0 + after;
    float middle = (start + end) * 0.5;
    float halfLength = middle - start;
    float startHeight = crossingStart * 0.5;
    float endHeight = crossingEnd * 0.5;
    // Heights of the two halves at the pixel's sides and at the middle.
    float a0 = max(0.0, start), a1 = min(1.0, middle);
    float b0 = max(0.0, middle), b1 = min(1.0, end);
    vec2 area = Trapezoid(a0, a1, startHeight * (middle - a0) / halfLength, startHeight * (middle - a1) / halfLength);
    area += Trapezoid(b0, b1, endHeight * (b0 - middle) / halfLength, endHeight * (b1 - middle) / halfLength);
    return area;
}

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec2 edges = Edges(pixel);
    vec4 weights = vec4(0.0);

    if (edges.g > 0.5) {
        // A horizontal line between this row and the one below.
        int left = LineLength(pixel, ivec2(-1, 0), 1);
        int right = LineLength(pixel, ivec2(1, 0), 1);
        ivec2 first = pixel - ivec2(left, 0);
        ivec2 past = pixel + ivec2(right + 1, 0);
        float crossingStart = Crossing(first, first - ivec2(0, 1), 0);
        float crossingEnd = Crossing(past, past - ivec2(0, 1), 0);
        weights.rg = Coverage(float(left), float(right), crossingStart, crossingEnd);
    }

    if (edges.r > 0.5) {
        // A vertical line between this column and the one to the left.
        int down = LineLength(pixel, ivec2(0, -1), 0);
        int up = LineLength(pixel, ivec2(0, 1), 0);
        ivec2 first = pixel - ivec2(0, down);
        ivec2 past = pixel + ivec2(0, up + 1);
        float crossingStart = Crossing(first, first - ivec2(1, 0), 1);
        float crossingEnd = Crossing(past, past - ivec2(1, 0), 1);
        weights.ba = Coverage(float(down), float(up), crossingStart, crossingEnd);
    }

    fragColor = weights;
}

#endif
