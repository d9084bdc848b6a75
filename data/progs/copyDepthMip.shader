// One level of the depth chain of the scalable ambient occlusion, drawn
// into a target of "uImageSize" pixels. With "uMipIndex" -1 unit 0 holds
// the G-buffer's linear depth, copied texel for texel; otherwise unit 0 is
// the chain itself and level "uMipIndex" is reduced into the next one by
// taking one of each 2 x 2 texels in a rotated-grid pattern, which keeps
// real depths (an average would invent surfaces at silhouettes).

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;

void main() {
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform vec2 uImageSize;
uniform int uMipIndex;

var_out vec4 fragColor;

void main() {
    ivec2 pixel = clamp(ivec2(gl_FragCoord.xy), ivec2(0), ivec2(uImageSize) - 1);
    if (uMipIndex < 0) {
        fragColor = vec4(texelFetch(uTex0, pixel, 0).r, 0.0, 0.0, 1.0);
        return;
    }
    ivec2 source = pixel * 2 + ivec2(pixel.y & 1, pixel.x & 1);
    source = clamp(source, ivec2(0), textureSize(uTex0, uMipIndex) - 1);
    fragColor = vec4(texelFetch(uTex0, source, uMipIndex).r, 0.0, 0.0, 1.0);
}

#endif
