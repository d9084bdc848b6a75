// A cloud layer: texture unit 0 scrolled by the time, its texel mixing the
// material's first colour into its second, times the vertex alpha (the
// plane fades out towards its edges). The depth that holds the scene was
// written through another projection, so the layer compares eye distances
// itself: it shows only beyond the scene's (unit 1, by window texel).

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec2 vTexCoord;
var_out vec4 vColor;
var_out float vEyeDistance;

void main() {
    vec4 eye = uModelViewMatrix * vec4(attrib0, 1.0);
    vTexCoord = attrib1;
    vColor = attrib2;
    vEyeDistance = -eye.z;
    gl_Position = uProjectionMatrix * eye;
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform float uTimeScalar;

var_in vec2 vTexCoord;
var_in vec4 vColor;
var_in float vEyeDistance;

var_out vec4 fragColor;

// Texture repeats per second at a time scalar of 1.
const float SCROLL_RATE = 0.02;

void main() {
    float sceneDistance = texelFetch(uTex1, ivec2(gl_FragCoord.xy), 0).r;
    if (sceneDistance <= vEyeDistance) discard;
    float seconds = float(uTime) * 0.001;
    vec2 scroll = vec2(1.0, 0.5) * (seconds * uTimeScalar * SCROLL_RATE);
    vec4 texel = texture(uTex0, vTexCoord + scroll);
    vec4 color = mix(uDiffuseColor, uEnvironmentColor, texel.r);
    fragColor = vec4(color.rgb, color.a * texel.a * vColor.a);
}

#endif
