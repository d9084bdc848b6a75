// The outline: "uEdgeColor" on every pixel the actor does not cover that has
// a covered pixel within "uThickness" pixels. Unit 1 holds the coverage
// mask, unit 0 the actor's depth (read by nothing yet). Drawn added onto the
// scene colour.

#include "fullScreen.inc"

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform float uThickness;
uniform vec4 uEdgeColor;

var_out vec4 fragColor;

// The widest outline searched, in pixels.
const int MAX_REACH = 16;

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(uTex1, 0);
    if (texelFetch(uTex1, texel, 0).a > 0.5) discard;
    float reach = clamp(uThickness, 0.0, float(MAX_REACH));
    int steps = int(ceil(reach));
    for (int y = -MAX_REACH; y <= MAX_REACH; y++) {
        if (abs(y) > steps) continue;
        for (int x = -MAX_REACH; x <= MAX_REACH; x++) {
            if (abs(x) > steps || float(x * x + y * y) > reach * reach) continue;
            ivec2 at = clamp(texel + ivec2(x, y), ivec2(0), size - 1);
            if (texelFetch(uTex1, at, 0).a > 0.5) {
                fragColor = uEdgeColor;
                return;
            }
        }
    }
    discard;
}

#endif
