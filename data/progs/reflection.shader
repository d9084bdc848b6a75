// Screen-space reflections, drawn at half the scene size. Unit 0 holds the
// half-size depth, unit 1 the surface normal in view space (scaled to 0..1)
// with the surface's reflectivity in alpha, unit 2 the surface colour that
// reflections show (unit 3, the velocity, is not needed here). Each
// reflective pixel traces its mirrored view ray through the depth image and
// shows the colour it meets, or uClearColor where it meets nothing.
//
// Drawn over a cleared target with alpha blending, then blended over the
// scene with alpha again: the alpha written is the square root of the
// reflectivity, so the target holds the reflectivity itself.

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
#include "reflectionTrace.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform vec3 uClearColor;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

void main() {
    vec4 surface = texture(uTex1, vTexCoord);
    if (surface.a <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    vec3 position = ViewPosition(vTexCoord, texture(uTex0, vTexCoord).r);
    vec3 normal = normalize(surface.xyz * 2.0 - 1.0);
    vec3 ray = reflect(normalize(position), normal);
    vec4 reflected = TraceReflection(uTex0, uTex2, position, ray, uClearColor);
    fragColor = vec4(reflected.rgb, sqrt(surface.a * reflected.a));
}

#endif
