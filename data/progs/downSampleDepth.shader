// The G-buffer's depth (unit 0) at half the size: each texel keeps the
// nearest of the four depths it covers, so that a thin object in front is
// never averaged away. Texels past an odd edge repeat the last row or column.

#include "fullScreen.inc"

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;

var_out vec4 fragColor;

void main() {
    ivec2 last = textureSize(uTex0, 0) - 1;
    ivec2 base = ivec2(gl_FragCoord.xy) * 2;
    float nearest = texelFetch(uTex0, min(base, last), 0).r;
    nearest = min(nearest, texelFetch(uTex0, min(base + ivec2(1, 0), last), 0).r);
    nearest = min(nearest, texelFetch(uTex0, min(base + ivec2(0, 1), last), 0).r);
    nearest = min(nearest, texelFetch(uTex0, min(base + ivec2(1, 1), last), 0).r);
    fragColor = vec4(nearest, 0.0, 0.0, 1.0);
}

#endif
