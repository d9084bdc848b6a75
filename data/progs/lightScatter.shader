// Light shafts: each pixel walks from itself towards the sun over the source
// (the sun and sky as nothing hides them, at half size) and adds up what it
// passes with a weight that falls off along the way. uLightCoordinate holds
// the sun's screen position with rows counted from the top; the vertex
// colour carries the sun's visibility and the fade near the screen's edges.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec2 vTexCoord;
var_out vec4 vColor;

void main() {
    vTexCoord = attrib1;
    vColor = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform vec3 uLightCoordinate;
uniform float uExposure;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

const int SAMPLES = 64;
// The walk covers this much of the way to the sun.
const float DENSITY = 0.84;
const float WEIGHT = 16.0;
const float DECAY = 0.98;

void main() {
    vec2 sun = vec2(uLightCoordinate.x, 1.0 - uLightCoordinate.y);
    vec2 stride = (vTexCoord - sun) * (DENSITY / float(SAMPLES));
    vec2 coord = vTexCoord;
    float falloff = 1.0;
    vec3 light = vec3(0.0);
    for (int i = 0; i < SAMPLES; i++) {
        coord -= stride;
        light += texture(uTex0, coord).rgb * (falloff * WEIGHT);
        falloff *= DECAY;
    }
    fragColor = vec4(light * uExposure * vColor.rgb, vColor.a);
}

#endif
