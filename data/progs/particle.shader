// A particle's sprite: the texel times the vertex colour, its dark parts
// tinted by the environment colour (the particle's black colour), and faded
// where it comes near the surface behind it: the eye distance on unit 1
// against the sprite's own, over uSoftness units.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec2 vTexCoord;
var_out vec4 vColor;
var_out float vEyeDistance;

void main() {
    vTexCoord = attrib1;
    vColor = attrib2;
    vec4 eye = uModelViewMatrix * vec4(attrib0, 1.0);
    vEyeDistance = -eye.z;
    gl_Position = uProjectionMatrix * eye;
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;

var_in vec2 vTexCoord;
var_in vec4 vColor;
var_in float vEyeDistance;

var_out vec4 fragColor;

void main() {
    vec4 texel = texture(uTex0, vTexCoord);
    vec3 color = mix(uEnvironmentColor.rgb, vColor.rgb, texel.rgb);
    float alpha = texel.a * vColor.a;
    if (uSoftness > 0.0) {
        vec2 screen = gl_FragCoord.xy / vec2(uViewWidth, uViewHeight);
        float behind = texture(uTex1, screen).r - vEyeDistance;
        alpha *= clamp(behind / uSoftness, 0.0, 1.0);
    }
    fragColor = vec4(color, alpha);
}

#endif
