// Edge-preserving blur of the ambient occlusion, one direction per draw:
// "uStage" 0 blurs along x, 1 along y. Unit 0 holds the image, unit 1 the
// linear depth (world units) at the size drawn. Each of the seven taps is
// weighted by a Gaussian of its distance and by how close its depth is to
// the centre's, relative to the centre's depth, so that occlusion does not
// bleed across a silhouette. "uStrides" spaces the taps in pixels of the
// target drawn. The output is opaque: the pass draws with alpha blending
// into a cleared target.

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
uniform sampler2D uTex1;
uniform float uStrides;
uniform int uStage;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

const int TAP_RADIUS = 3;
// Depths further apart than about this fraction of the centre's count as
// another surface.
const float DEPTH_TOLERANCE = 0.02;

float DepthWeight(float depth, float centre) {
    float t = (depth - centre) / max(abs(centre) * DEPTH_TOLERANCE, 0.0001);
    return exp(-t * t);
}

void main() {
    // One pixel of the target in texture units, whatever the sizes of the
    // image and the depth.
    vec2 pixel = uStage == 0 ? vec2(dFdx(vTexCoord.x), 0.0) : vec2(0.0, dFdy(vTexCoord.y));
    vec2 tapStep = pixel * uStrides;
    float centreDepth = texture(uTex1, vTexCoord).r;

    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (int i = -TAP_RADIUS; i <= TAP_RADIUS; i++) {
        vec2 uv = vTexCoord + tapStep * float(i);
        float weight = exp(-float(i * i) / 4.5) * DepthWeight(texture(uTex1, uv).r, centreDepth);
        sum += texture(uTex0, uv).rgb * weight;
        weights += weight;
    }
    fragColor = vec4(sum / weights, 1.0);
}

#endif
