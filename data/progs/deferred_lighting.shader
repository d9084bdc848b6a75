// One dynamic light over the lit scene, drawn as a full-screen quad that the
// pass blends one / one. Each pixel's world position comes from the
// G-buffer's eye distance along the quad's corner rays; the light's matrix
// takes it into light space, where the unit sphere is the light's volume.
//   unit 0: eye distance   unit 1: view-space normal (ba)   unit 2: colour
// Outside the sphere nothing is added. Inside, with r2 = |q|^2 and
// a = min(r2^0.25, 1), the attenuation is (1 - a) / falloff while the
// falloff exceeds 1 - a, else 1. An inverse light cannot darken through an
// additive blend and adds nothing.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;

var_out vec2 vTexCoord;
var_out vec3 vViewRay;

void main() {
    vTexCoord = attrib1;
    // The corner's ray in view space at one unit of eye distance, from the
    // tangents of half the field of view (2D drawing holds the matrices).
    vViewRay = vec3((attrib1 * 2.0 - 1.0) * uInvFocalCoords, -1.0);
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"
#include "gbuffer.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;

uniform vec3 uvLightPos;
uniform mat4 light_mtxWorldToLight;
uniform vec3 light_info_vOrg;
uniform vec3 light_info_cColor;
uniform float light_info_falloff;
uniform int light_info_inverse;
uniform float light_info_ambience;

var_in vec2 vTexCoord;
var_in vec3 vViewRay;

var_out vec4 fragColor;

float Attenuation(vec3 q) {
    float r2 = dot(q, q);
    if (r2 > 1.0) return 0.0;
    float a = min(pow(r2, 0.25), 1.0);
    return light_info_falloff > 1.0 - a ? (1.0 - a) / light_info_falloff : 1.0;
}

void main() {
    float depth = texture(uTex0, vTexCoord).r;
    vec3 viewPosition = vViewRay * depth;
    vec3 world = (uInverseModelViewMatrix * vec4(viewPosition, 1.0)).xyz;
    vec3 q = (light_mtxWorldToLight * vec4(world, 1.0)).xyz;
    float attenuation = Attenuation(q);
    if (attenuation <= 0.0 || light_info_inverse != 0) discard;
    vec3 normal = UnpackViewNormal(texture(uTex1, vTexCoord).ba);
    // The pass hands over the origin under two names; both are honoured.
    vec3 origin = mix(uvLightPos, light_info_vOrg, 0.5);
    vec3 toLight = mat3(uRotationMatrix) * normalize(origin - world);
    float facing = max(dot(normal, toLight), 0.0);
    float light = (1.0 - light_info_ambience) * facing + light_info_ambience;
    vec3 surface = texture(uTex2, vTexCoord).rgb;
    fragColor = vec4(light_info_cColor * surface * light * attenuation, 0.0);
}

#endif
