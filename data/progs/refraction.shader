// Water refraction: each water pixel shows the lit scene (unit 1) moved by
// the refraction map's red and green (unit 0, 128 is no move), which scrolls
// slowly across the surface. The target this draws into has no depth
// buffer: the pixel compares its eye distance with the G-buffer's (unit 2)
// and gives way to anything nearer. Alpha 0.6 lets the blend over the scene
// keep some of the surface itself.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;

var_out vec2 vTexCoord;
var_out float vEyeDistance;

void main() {
    vec4 eye = uModelViewMatrix * (uStaticWorldTransform * vec4(attrib0, 1.0));
    vTexCoord = attrib1;
    vEyeDistance = -eye.z;
    gl_Position = uProjectionMatrix * eye;
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;

var_in vec2 vTexCoord;
var_in float vEyeDistance;

var_out vec4 fragColor;

// Window fractions the largest offset moves the scene by.
const float STRENGTH = 0.03;
// Map repeats per second.
const float SCROLL = 0.03;
// Eye distances closer than this to the scene's are the water itself.
const float DEPTH_SLACK = 1.0;

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    if (texelFetch(uTex2, texel, 0).r + DEPTH_SLACK < vEyeDistance) discard;
    float seconds = float(uTime) * 0.001;
    vec2 offset = texture(uTex0, vTexCoord + vec2(seconds * SCROLL, seconds * SCROLL * 0.5)).rg - 0.5;
    vec2 size = vec2(textureSize(uTex1, 0));
    vec2 coord = gl_FragCoord.xy / size + offset * (2.0 * STRENGTH);
    fragColor = vec4(texture(uTex1, coord).rgb, 0.6);
}

#endif
