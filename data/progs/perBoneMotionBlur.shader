// Per-object motion blur: each moving pixel averages the scene along its
// velocity, scaled to the frame's length and limited to uMaxVelocity texture
// units. Still pixels come out transparent and leave the scene as it is;
// samples on a surface nearer than the pixel's own are left out, so that a
// still object in front does not bleed into the blur behind it.
// Units: 0 velocity, 1 linear depth, 2 scene colour.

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
uniform int uSamples;
uniform float uDeltaTime;
uniform int uFlipSwizzle;
uniform float uMaxVelocity;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

const float NEARER_SURFACE = 0.99;

void main() {
    vec2 velocity = ReadVelocity(uTex0, vTexCoord, uFlipSwizzle) * uDeltaTime;
    float speed = length(velocity);
    // Less than half a pixel of movement is no movement.
    if (speed * float(textureSize(uTex2, 0).x) < 0.5) {
        fragColor = vec4(0.0);
        return;
    }
    if (speed > uMaxVelocity) velocity *= uMaxVelocity / speed;

    float depth = texture(uTex1, vTexCoord).r;
    vec3 sum = texture(uTex2, vTexCoord).rgb;
    float count = 1.0;
    int samples = max(uSamples, 2);
    for (int i = 0; i < samples; i++) {
        vec2 coord = vTexCoord + velocity * (float(i) / float(samples - 1) - 0.5);
        if (texture(uTex1, coord).r < depth * NEARER_SURFACE) continue;
        sum += texture(uTex2, coord).rgb;
        count += 1.0;
    }
    fragColor = vec4(sum / count, 1.0) * vColor;
}

#endif
