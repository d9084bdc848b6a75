// Screen-space ambient occlusion. Unit 0 holds the linear depth (world units
// along the view direction), unit 1 the tiled noise of rotations. Each
// pixel's view-space position comes from its depth and the view's focal
// tangents; its normal from the neighbouring depths (the nearer-matching
// side in each direction, so silhouettes do not bend it). The first
// "uKernelSize" vectors of "uSampleKernel", a hemisphere around +z turned
// about the normal by the noise and scaled by "uOccludeRadius", are
// projected back to the screen: a sample behind the depth found there is
// occluded, counting less the further that depth lies from the pixel's, so
// a distant background is not darkened by the object in front of it. The
// output is the unoccluded fraction in grey, opaque.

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

#include "uniformBlocks.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform vec3 uSampleKernel[128];
uniform float uOccludeRadius;
uniform int uKernelSize;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

// Samples must lie this fraction of the radius behind a surface to count,
// which keeps flat ground from shadowing itself.
const float BIAS = 0.025;

vec2 FocalTangents() { return max(uInvFocalCoords, vec2(0.0001)); }

vec3 ViewPosition(vec2 uv, float depth) { return vec3((uv * 2.0 - 1.0) * FocalTangents() * depth, -depth); }

vec2 ScreenPosition(vec3 position) {
    return position.xy / (max(-position.z, 0.0001) * FocalTangents()) * 0.5 + 0.5;
}

vec3 PositionAt(vec2 uv) { return ViewPosition(uv, texture(uTex0, uv).r); }

// Of the two neighbours along an axis, the one whose depth is closer to the
// centre's gives the tangent.
vec3 Tangent(vec3 centre, vec2 uv, vec2 offset) {
    vec3 after = PositionAt(uv + offset);
    vec3 before = PositionAt(uv - offset);
    return abs(after.z - centre.z) < abs(centre.z - before.z) ? after - centre : centre - before;
}

mat3 KernelBasis(vec3 normal) {
    vec2 noiseUV = gl_FragCoord.xy / vec2(textureSize(uTex1, 0));
    vec3 turn = vec3(texture(uTex1, noiseUV).rg * 2.0 - 1.0, 0.0);
    vec3 tangent = turn - normal * dot(turn, normal);
    if (dot(tangent, tangent) < 0.000001) tangent = abs(normal.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    tangent = normalize(tangent - normal * dot(tangent, normal));
    return mat3(tangent, cross(normal, tangent), normal);
}

void main() {
    float depth = texture(uTex0, vTexCoord).r;
    if (depth <= 0.0 || uKernelSize <= 0) {
        fragColor = vec4(1.0);
        return;
    }
    vec3 centre = ViewPosition(vTexCoord, depth);
    vec2 texel = 1.0 / vec2(textureSize(uTex0, 0));
    vec3 normal = cross(Tangent(centre, vTexCoord, vec2(texel.x, 0.0)), Tangent(centre, vTexCoord, vec2(0.0, texel.y)));
    normal = dot(normal, normal) > 0.0 ? normalize(normal) : vec3(0.0, 0.0, 1.0);
    mat3 basis = KernelBasis(normal);

    float occlusion = 0.0;
    for (int i = 0; i < uKernelSize; i++) {
        vec3 probe = centre + basis * uSampleKernel[i] * uOccludeRadius;
        float found = texture(uTex0, ScreenPosition(probe)).r;
        float behind = -probe.z - found;
        float range = smoothstep(0.0, 1.0, uOccludeRadius / max(abs(depth - found), 0.0001));
        occlusion += found > 0.0 && behind > BIAS * uOccludeRadius ? range : 0.0;
    }
    fragColor = vec4(vec3(1.0 - occlusion / float(uKernelSize)), 1.0);
}

#endif
