// Velocity dilation, one direction per draw: a pixel near motion (the mask
// on unit 2) takes the strongest velocity among its own and those found by
// uSteps steps against uDirection, from surfaces no farther than its own
// (the linear depth on unit 1), so that a moving object smears over what is
// behind it and never the other way round. A step spans uSize / uStride
// texels, at least one; uSize is the target's length along uDirection.
// uFlipSwizzle 0 reads the G-buffer's velocities, 1 an earlier dilation.
// The result is packed (motionVelocity.inc).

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
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform float uSize;
uniform vec2 uDirection;
uniform int uFlipSwizzle;
uniform int uStride;
uniform int uSteps;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

const float FARTHER_SURFACE = 1.01;

void main() {
    vec2 best = ReadVelocity(uTex0, vTexCoord, uFlipSwizzle);
    if (texture(uTex2, vTexCoord).r <= 0.0) {
        fragColor = PackVelocity(best);
        return;
    }
    float depth = texture(uTex1, vTexCoord).r;
    float texels = max(1.0, floor(uSize / float(max(uStride, 1))));
    vec2 offset = uDirection * (texels / uSize);
    float bestLength = length(best);
    for (int i = 1; i <= uSteps; i++) {
        vec2 coord = vTexCoord - offset * float(i);
        if (coord.x < 0.0 || coord.y < 0.0 || coord.x > 1.0 || coord.y > 1.0) break;
        if (texture(uTex1, coord).r > depth * FARTHER_SURFACE) continue;
        vec2 velocity = ReadVelocity(uTex0, coord, uFlipSwizzle);
        float speed = length(velocity);
        if (speed > bestLength) {
            best = velocity;
            bestLength = speed;
        }
    }
    fragColor = PackVelocity(best);
}

#endif
