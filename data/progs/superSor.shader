// The cheat's look of the deferred lighting: the surfaces' light alone in
// grey, without their colours. Unit 0 holds the G-buffer's light (stored as
// a quarter), unit 2 the shadow and occlusion mask; units 1 (colour) and 3
// (depth) are bound but not read.

#include "fullScreen.inc"

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform sampler2D uTex2;

var_out vec4 fragColor;

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 light = texelFetch(uTex0, texel, 0).rgb * 4.0 * texture(uTex2, vTexCoord).rgb;
    float grey = dot(light, vec3(0.299, 0.587, 0.114));
    fragColor = vec4(vec3(grey), 1.0);
}

#endif
