// Subpixel morphological anti-aliasing, first pass: luma edges of the scene
// colour on unit 0. Red marks an edge between a pixel and its left
// neighbour, green one between a pixel and the neighbour below. An edge
// counts when its contrast passes the threshold and is at least half the
// largest contrast around it, so that a weak edge beside a strong one is
// left alone. uRTSize = (1 / width, 1 / height, width, height).

#ifdef SHADER_VERTEX

#include "progs/uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;

var_out vec2 vTexCoord;

void main() {
    vTexCoord = attrib1;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform vec4 uRTSize;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

const float THRESHOLD = 0.1;
const float LOCAL_CONTRAST_FACTOR = 2.0;
const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);

float Luma(vec2 offset) {
    return dot(texture(uTex0, vTexCoord + offset * uRTSize.xy).rgb, LUMA);
}

void main() {
    float luma = Luma(vec2(0.0, 0.0));
    float lumaLeft = Luma(vec2(-1.0, 0.0));
    float lumaBelow = Luma(vec2(0.0, -1.0));
    vec2 delta = abs(luma - vec2(lumaLeft, lumaBelow));
    vec2 edges = step(THRESHOLD, delta);
    if (edges.x + edges.y == 0.0) {
        fragColor = vec4(0.0);
        return;
    }

    float lumaRight = Luma(vec2(1.0, 0.0));
    float lumaAbove = Luma(vec2(0.0, 1.0));
    float lumaLeftLeft = Luma(vec2(-2.0, 0.0));
    float lumaBelowBelow = Luma(vec2(0.0, -2.0));
    vec2 beyond = abs(vec2(lumaLeft, lumaBelow) - vec2(lumaLeftLeft, lumaBelowBelow));
    vec2 around = max(abs(luma - vec2(lumaRight, lumaAbove)), beyond);
    float largest = max(max(delta.x, delta.y), max(around.x, around.y));
    edges *= step(largest, LOCAL_CONTRAST_FACTOR * delta);
    fragColor = vec4(edges, 0.0, 0.0);
}

#endif
