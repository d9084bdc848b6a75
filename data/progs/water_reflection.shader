// Reflections on water surfaces, drawn with the scene's reflection surfaces
// (flat water facing world +z) into a target of half the scene size, whose
// size the view carries while they are drawn. Unit 0 holds the scene's
// depth, unit 2 the G-buffer's colour attachment, the colour that
// reflections show. Each water pixel in front of the scene traces its mirrored
// view ray through the depth image; uClearColor stands for what it misses.
// The alpha follows the angle of view: grazing views reflect most.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;

var_out vec3 vViewPosition;

void main() {
    vec4 position = uModelViewMatrix * vec4(attrib0, 1.0);
    vViewPosition = position.xyz;
    gl_Position = uProjectionMatrix * position;
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"
#include "reflectionTrace.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex2;
uniform vec3 uClearColor;

var_in vec3 vViewPosition;

var_out vec4 fragColor;

const float BASE_REFLECTANCE = 0.2;

void main() {
    vec2 uv = gl_FragCoord.xy / vec2(uViewWidth, uViewHeight);
    if (-vViewPosition.z > texture(uTex0, uv).r + 1.0) discard;
    vec3 normal = normalize((uModelViewMatrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz);
    vec3 eyeRay = normalize(vViewPosition);
    vec3 ray = reflect(eyeRay, normal);
    vec4 reflected = TraceReflection(uTex0, uTex2, vViewPosition, ray, uClearColor);
    float facing = clamp(dot(-eyeRay, normal), 0.0, 1.0);
    float fresnel = BASE_REFLECTANCE + (1.0 - BASE_REFLECTANCE) * pow(1.0 - facing, 5.0);
    fragColor = vec4(reflected.rgb, sqrt(fresnel * reflected.a));
}

#endif
