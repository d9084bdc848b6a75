// Camera motion blur: for each pixel, where its view ray pointed in the last
// frame (uMVMPrevious turns a ray of this frame's view into the last one's)
// gives its movement on the screen; the scene is averaged along it. The
// strength uVelocity goes out as alpha, and the pass blends the result back
// over the scene. Samples on a surface much nearer than the pixel's own (the
// depth on unit 1) are left out. Units: 0 scene colour, 1 depth.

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

#include "uniformBlocks.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform mat4 uMVMPrevious;
uniform int uSamples;
uniform float uVelocity;
uniform float uDeltaTime;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

const float NEARER_SURFACE = 0.98;

void main() {
    // uInvFocalCoords: the tangents of the view's half angles.
    vec2 tangents = uInvFocalCoords;
    if (tangents.x <= 0.0 || tangents.y <= 0.0) tangents = vec2(1.0);
    vec2 ndc = vTexCoord * 2.0 - 1.0;
    vec3 previous = (uMVMPrevious * vec4(ndc * tangents, -1.0, 0.0)).xyz;
    vec2 previousNdc = previous.z < -0.0001 ? previous.xy / (-previous.z * tangents) : ndc;
    vec2 velocity = (ndc - previousNdc) * (0.5 * uDeltaTime);

    float depth = texture(uTex1, vTexCoord).r;
    vec3 sum = texture(uTex0, vTexCoord).rgb;
    float count = 1.0;
    int samples = max(uSamples, 2);
    for (int i = 0; i < samples; i++) {
        vec2 coord = vTexCoord + velocity * (float(i) / float(samples - 1) - 0.5);
        if (texture(uTex1, coord).r < depth * NEARER_SURFACE) continue;
        sum += texture(uTex0, coord).rgb;
        count += 1.0;
    }
    fragColor = vec4(sum / count, uVelocity) * vColor;
}

#endif
