// Shows the G-buffer's normals (unit 0, attachment 1: the view-space
// normal's x and y in ba, z rebuilt facing the eye) as colours, each axis
// from -1..1 to 0..1: a surface facing the eye is (0.5, 0.5, 1).

#include "fullScreen.inc"

#ifdef SHADER_PIXEL

#include "gbuffer.inc"

uniform sampler2D uTex0;

var_out vec4 fragColor;

void main() {
    vec3 normal = UnpackViewNormal(texelFetch(uTex0, ivec2(gl_FragCoord.xy), 0).ba);
    fragColor = vec4(normal * 0.5 + 0.5, 1.0);
}

#endif
