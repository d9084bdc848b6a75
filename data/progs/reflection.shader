// Screen-space reflections, drawn at half the scene size. Unit 0 holds the
// half-size depth, unit 1 the G-buffer's motion and normal attachment (the
// view-space normal in ba), unit 2 its colour attachment: the colour that
// reflections show, the surface's reflectivity in alpha. Each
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
#include "gbuffer.inc"

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform vec3 uClearColor;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

void main() {
    float reflectivity = texture(uTex2, vTexCoord).a;
    if (reflectivity <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    vec3 position = ViewPosition(vTexCoord, texture(uTex0, vTexCoord).r);
    vec3 normal = UnpackViewNormal(texture(uTex1, vTexCoord).ba);
    vec3 ray = reflect(normalize(position), normal);
    vec4 reflected = TraceReflection(uTex0, uTex2, position, ray, uClearColor);
    fragColor = vec4(reflected.rgb, sqrt(reflectivity * reflected.a));
}

#endif
