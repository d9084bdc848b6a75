// A one-dimensional blur of texture unit 0 along one axis: uDirection 1
// blurs across (x), 0 along (y). uSize is the source's length in pixels on
// that axis and uBlurRadius the spacing of the taps in those pixels.
// uBlurType 0 weighs nine taps by a Gaussian, any other value evenly. A
// size of 0 or less (a program used before its size is set) samples the
// source once, which scales it to the target.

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
uniform int uDirection;
uniform float uSize;
uniform float uBlurRadius;
uniform int uBlurType;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

const float GAUSSIAN[5] = float[5](0.2270270270, 0.1945945946, 0.1216216216, 0.0540540541, 0.0162162162);

float TapWeight(int tap) {
    return uBlurType == 0 ? GAUSSIAN[tap] : 1.0 / 9.0;
}

void main() {
    if (uSize <= 0.0) {
        fragColor = texture(uTex0, vTexCoord);
        return;
    }
    vec2 axis = uDirection == 1 ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 stepSize = axis * (uBlurRadius / uSize);
    vec4 sum = texture(uTex0, vTexCoord) * TapWeight(0);
    for (int tap = 1; tap < 5; tap++) {
        vec2 offset = stepSize * float(tap);
        sum += (texture(uTex0, vTexCoord + offset) + texture(uTex0, vTexCoord - offset)) * TapWeight(tap);
    }
    fragColor = sum;
}

#endif
