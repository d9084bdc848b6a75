// Re-saturates texture unit 0 and tints it: uSaturationPower pushes each
// channel away from the pixel's luminance (1 leaves it), and
// uSaturationColor adds its colour in proportion to that luminance, so dark
// parts stay dark. A power of 1 and a black colour give the input exactly.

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
uniform vec4 uSaturationColor;
uniform float uSaturationPower;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

void main() {
    vec4 texel = texture(uTex0, vTexCoord);
    float luminance = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    vec3 saturated = texel.rgb + (texel.rgb - vec3(luminance)) * (uSaturationPower - 1.0);
    fragColor = vec4(saturated + uSaturationColor.rgb * luminance, texel.a);
}

#endif
