// Subpixel morphological anti-aliasing, last pass: each pixel of the scene
// colour (unit 0) mixes in its neighbours by the blend weights (unit 1):
// its own red and blue (from below and from the left), the green of the
// pixel above and the alpha of the pixel to the right. Only the stronger
// direction is used, as one silhouette crosses a pixel once; a pixel
// without weights is written back as it was read.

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
uniform sampler2D uTex1;
uniform vec4 uRTSize;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

vec4 Weights(ivec2 pixel) {
    ivec2 size = ivec2(uRTSize.zw);
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= size.x || pixel.y >= size.y) return vec4(0.0);
    return texelFetch(uTex1, pixel, 0);
}

vec4 Neighbour(vec2 offset) {
    return texture(uTex0, vTexCoord + offset * uRTSize.xy);
}

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 centre = texture(uTex0, vTexCoord);
    vec4 own = Weights(pixel);
    float below = own.r;
    float left = own.b;
    float above = Weights(pixel + ivec2(0, 1)).g;
    float right = Weights(pixel + ivec2(1, 0)).a;
    if (below + left + above + right <= 0.0) {
        fragColor = centre;
        return;
    }

    vec4 mixed;
    if (max(below, above) >= max(left, right)) {
        float total = min(below + above, 1.0);
        float scale = total / max(below + above, 0.0001);
        vec4 neighbours = Neighbour(vec2(0.0, -1.0)) * below + Neighbour(vec2(0.0, 1.0)) * above;
        mixed = centre * (1.0 - total) + neighbours * scale;
    } else {
        float total = min(left + right, 1.0);
        float scale = total / max(left + right, 0.0001);
        vec4 neighbours = Neighbour(vec2(-1.0, 0.0)) * left + Neighbour(vec2(1.0, 0.0)) * right;
        mixed = centre * (1.0 - total) + neighbours * scale;
    }
    fragColor = vec4(mixed.rgb, centre.a);
}

#endif
