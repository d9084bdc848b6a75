// The base light of the deferred lighting: the surface colour (unit 1, the
// G-buffer's colour) times its light (unit 0, stored as a quarter) times
// the shadow and occlusion mask (unit 2, white where nothing darkens).

#include "fullScreen.inc"

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;

var_out vec4 fragColor;

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 color = texelFetch(uTex1, texel, 0).rgb;
    vec3 light = texelFetch(uTex0, texel, 0).rgb * 4.0;
    vec3 mask = texture(uTex2, vTexCoord).rgb;
    fragColor = vec4(color * light * mask, 1.0);
}

#endif
