// A deferred decal over the G-buffer's colour, drawn as a full-screen quad
// limited by the decal's scissor rectangle (and stencil). Each pixel's
// world position comes from the eye distance on unit 1 along the quad's
// corner rays; uVolumeMatrix takes it into the projector's clip space,
// where the box -1..1 is the decal's projection. Outside it, and where no
// surface was drawn, nothing is written. The image (unit 0) is turned by
// uRotation about its centre, faded where the surface turns away from the
// projection direction uDirection, and by uFadeAlpha; green blood swaps
// its red and green.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;

var_out vec2 vTexCoord;
var_out vec3 vViewRay;

void main() {
    vTexCoord = attrib1;
    vViewRay = vec3((attrib1 * 2.0 - 1.0) * uInvFocalCoords, -1.0);
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"
#include "gbuffer.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform mat4 uVolumeMatrix;
uniform float uRotation;
uniform vec3 uDirection;
uniform float uFadeAlpha;

var_in vec2 vTexCoord;
var_in vec3 vViewRay;

var_out vec4 fragColor;

// Surfaces meeting the projection at a glancing angle fade out between these
// cosines.
const float GLANCING = 0.2;
const float FACING = 0.5;

void main() {
    float depth = texture(uTex1, vTexCoord).r;
    if (depth >= GBUFFER_EMPTY_DEPTH * 0.5) discard;
    vec3 world = (uInverseModelViewMatrix * vec4(vViewRay * depth, 1.0)).xyz;
    vec4 clip = uVolumeMatrix * vec4(world, 1.0);
    vec3 inside = clip.xyz / clip.w;
    if (any(greaterThan(abs(inside), vec3(1.0)))) discard;
    float c = cos(uRotation);
    float s = sin(uRotation);
    vec2 uv = vec2(c * inside.x - s * inside.y, s * inside.x + c * inside.y) * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) discard;
    vec3 normal = normalize(cross(dFdx(world), dFdy(world)));
    float facing = smoothstep(GLANCING, FACING, abs(dot(normal, normalize(uDirection))));
    vec4 texel = texture(uTex0, uv);
    vec3 color = uGreenBlood != 0 ? texel.grb : texel.rgb;
    fragColor = vec4(color, texel.a * facing * uFadeAlpha);
}

#endif
