// The sun spot: a quad of 1536 units square turned to face the camera at
// uOrigin, drawn as a soft white disc that fades to nothing at its rim.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

uniform vec3 uOrigin;

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec2 vTexCoord;
var_out vec4 vColor;

void main() {
    vec4 centre = uModelViewMatrix * vec4(uOrigin, 1.0);
    vTexCoord = attrib1;
    vColor = attrib2;
    gl_Position = uProjectionMatrix * (centre + vec4(attrib0.x, attrib0.z, 0.0, 0.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

void main() {
    float radius = length(vTexCoord * 2.0 - 1.0);
    float glow = 1.0 - smoothstep(0.0, 1.0, radius);
    fragColor = vec4(vColor.rgb * texture(uTex0, vTexCoord).rgb, vColor.a * glow * glow);
}

#endif
