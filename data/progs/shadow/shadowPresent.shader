// The shadows accumulated this frame folded into the scene's shadow mask
// (blended multiply). Where the surface turns from the sun the lighting
// already darkens it, so the shadow fades out there instead of doubling.
//   unit 0: accumulation   unit 1: caster mask   unit 2: G-buffer normal (ba)

#include "progs/fullScreen.inc"

#ifdef SHADER_PIXEL

#include "progs/uniformBlocks.inc"
#include "progs/gbuffer.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform vec3 uShadowSunLightDirection;

var_out vec4 fragColor;

// Facing (cosine) over which the shadow fades in.
const float FADE = 0.25;

void main() {
    float shade = texture(uTex0, vTexCoord).r;
    vec3 normal = UnpackViewNormal(texture(uTex2, vTexCoord).ba);
    vec3 toSun = mat3(uRotationMatrix) * -uShadowSunLightDirection;
    float facing = clamp(dot(normal, toSun) / FADE, 0.0, 1.0);
    shade = mix(1.0, shade, facing);
    fragColor = vec4(shade, shade, shade, 1.0);
}

#endif
