// A cloaked actor: the scene colour seen through its silhouette, offset
// along its view-space normal so that the shape shows as a ripple. Unit 1
// holds the scene colour.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec3 attrib3;
var_in ivec2 attrib4;

var_out vec3 vViewNormal;

void main() {
    mat4 placement = uWorldTransform * uSkinMatrices[clamp(attrib4.x, 0, 127)];
    vec4 view = uModelViewMatrix * (placement * vec4(attrib0, 1.0));
    vViewNormal = mat3(uModelViewMatrix) * normalize(mat3(placement) * attrib3);
    gl_Position = uProjectionMatrix * view;
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex1;

var_in vec3 vViewNormal;
var_out vec4 fragColor;

// How far the normal bends the view through the actor, in texture units.
const float REFRACTION = 0.03;

void main() {
    vec2 size = vec2(textureSize(uTex1, 0));
    vec2 uv = gl_FragCoord.xy / size + normalize(vViewNormal).xy * REFRACTION;
    fragColor = vec4(texture(uTex1, clamp(uv, vec2(0.0), vec2(1.0))).rgb, 1.0);
}

#endif
