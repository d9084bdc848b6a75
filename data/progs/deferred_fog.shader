// Fogs the lit scene (unit 1) by the G-buffer's depth (unit 0): toward
// uFogColor by (depth - uFogNear) / (uFogFar - uFogNear), held to 0..1,
// when the far distance lies beyond the near one. Where no surface was
// drawn the depth is empty and the fog is whole, so the background shows
// the fog colour.

#include "fullScreen.inc"

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"
#include "gbuffer.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;

var_out vec4 fragColor;

float FogAmount(float depth) {
    if (depth >= GBUFFER_EMPTY_DEPTH) return 1.0;
    if (uFogFar <= uFogNear) return 0.0;
    return clamp((depth - uFogNear) / (uFogFar - uFogNear), 0.0, 1.0);
}

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 scene = texelFetch(uTex1, texel, 0).rgb;
    float amount = FogAmount(texelFetch(uTex0, texel, 0).r);
    fragColor = vec4(mix(scene, uFogColor, amount), 1.0);
}

#endif
