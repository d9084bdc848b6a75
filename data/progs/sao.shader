// Scalable ambient occlusion. Unit 0 holds the depth chain (linear depth in
// world units, level 0 at the scene's size, each further level half the
// one before). Taps lie on a spiral around the pixel, turned by a per-pixel
// hash, out to the screen size of OCCLUSION_RADIUS at the pixel's depth;
// distant taps read a coarser level, so the samples stay in the cache. A
// tap occludes by the cosine between the pixel's normal and the direction
// to it, fading to nothing at the radius: flat ground and a distant
// background stay unoccluded. The output is the unoccluded fraction in
// grey, opaque.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;

void main() {
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"

uniform sampler2D uTex0;

var_out vec4 fragColor;

const float OCCLUSION_RADIUS = 16.0;
const int TAP_COUNT = 11;
const float SPIRAL_TURNS = 7.0;
const float INTENSITY = 2.0;
// A tap within this cosine of the surface's plane does not occlude.
const float BIAS = 0.05;
// Taps up to 2^LOG_MAX_OFFSET pixels away read level 0.
const int LOG_MAX_OFFSET = 3;
const int DEEPEST_LEVEL = 5;

vec2 FocalTangents() { return max(uInvFocalCoords, vec2(0.0001)); }

vec3 ViewPosition(vec2 pixel, float depth) {
    vec2 uv = (pixel + 0.5) / vec2(textureSize(uTex0, 0));
    return vec3((uv * 2.0 - 1.0) * FocalTangents() * depth, -depth);
}

vec3 TapPosition(ivec2 centre, vec2 direction, float tapDistance) {
    int level = clamp(int(floor(log2(max(tapDistance, 1.0)))) - LOG_MAX_OFFSET, 0, DEEPEST_LEVEL);
    ivec2 pixel = centre + ivec2(direction * tapDistance);
    ivec2 texel = clamp(pixel >> level, ivec2(0), textureSize(uTex0, level) - 1);
    return ViewPosition(vec2(pixel), texelFetch(uTex0, texel, level).r);
}

void main() {
    ivec2 centrePixel = ivec2(gl_FragCoord.xy);
    float depth = texelFetch(uTex0, centrePixel, 0).r;
    if (depth <= 0.0) {
        fragColor = vec4(1.0);
        return;
    }
    vec3 centre = ViewPosition(vec2(centrePixel), depth);
    vec3 normal = cross(dFdx(centre), dFdy(centre));
    normal = dot(normal, normal) > 0.0 ? normalize(normal) : vec3(0.0, 0.0, 1.0);

    // Pixels per world unit at distance 1, from the vertical field of view.
    float scale = float(textureSize(uTex0, 0).y) / (2.0 * FocalTangents().y);
    float diskRadius = scale * OCCLUSION_RADIUS / depth;
    float spin = float((3 * centrePixel.x ^ centrePixel.y) + centrePixel.x * centrePixel.y) * 10.0;
    float radius2 = OCCLUSION_RADIUS * OCCLUSION_RADIUS;

    float occlusion = 0.0;
    for (int i = 0; i < TAP_COUNT; i++) {
        float alpha = (float(i) + 0.5) / float(TAP_COUNT);
        float angle = alpha * SPIRAL_TURNS * 6.2831853 + spin;
        vec3 tap = TapPosition(centrePixel, vec2(cos(angle), sin(angle)), alpha * diskRadius);
        if (tap.z >= 0.0) continue;
        vec3 toTap = tap - centre;
        float distance2 = dot(toTap, toTap);
        if (distance2 <= 0.0) continue;
        float cosine = dot(toTap, normal) * inversesqrt(distance2);
        occlusion += max(cosine - BIAS, 0.0) * max(1.0 - distance2 / radius2, 0.0);
    }
    fragColor = vec4(vec3(max(1.0 - INTENSITY * occlusion / float(TAP_COUNT), 0.0)), 1.0);
}

#endif
