// The velocity mask: where anything moves (1) or nothing does (0), blurred
// along one axis so that it also covers the neighbourhood a blur may reach.
// uFlipSwizzle 0 reads the G-buffer's velocities, 1 an earlier mask;
// uDirection 0 blurs along x, 1 along y; uSize is the target's width and
// uBlurRadius counts its texels.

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

#include "motionVelocity.inc"

uniform sampler2D uTex0;
uniform float uBlurRadius;
uniform float uSize;
uniform int uDirection;
uniform int uFlipSwizzle;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

const float MOVING = 0.0001;

float MaskAt(vec2 coord) {
    if (uFlipSwizzle != 0) return texture(uTex0, coord).r;
    return length(ReadVelocity(uTex0, coord, 0)) > MOVING ? 1.0 : 0.0;
}

void main() {
    vec2 axis = uDirection == 0 ? vec2(1.0 / uSize, 0.0) : vec2(0.0, 1.0 / uSize);
    int radius = int(uBlurRadius);
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -radius; i <= radius; i++) {
        float weight = uBlurRadius + 1.0 - abs(float(i));
        sum += MaskAt(vTexCoord + axis * float(i)) * weight;
        weights += weight;
    }
    float mask = min(1.0, sum / weights * 4.0);
    fragColor = vec4(mask, mask, mask, 1.0);
}

#endif
