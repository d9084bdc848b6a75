// The bright pass of the bloom: what each channel of texture unit 0 holds
// above uBloomThreshold, stretched so that full brightness stays full. A
// threshold of 1 keeps nothing. Opaque, so it replaces the target's texels.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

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
uniform float uBloomThreshold;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

void main() {
    vec3 color = texture(uTex0, vTexCoord).rgb;
    vec3 excess = max(color - vec3(uBloomThreshold), 0.0);
    fragColor = vec4(excess / max(1.0 - uBloomThreshold, 0.0001), 1.0);
}

#endif
