// The default program: the vertex colour times texture unit 0. It draws the
// 2D batch (position, texture coordinates and colour as attributes 0 to 2)
// and stands in for every program whose source file is missing. A vertex is
// moved by the model-view matrix, then the projection: 2D drawing keeps its
// orthographic matrix in the model-view and the projection identity.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec2 vTexCoord;
var_out vec4 vColor;

void main() {
    vTexCoord = attrib1;
    vColor = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;

var_in vec2 vTexCoord;
var_in vec4 vColor;

var_out vec4 fragColor;

void main() {
    fragColor = vColor * texture(uTex0, vTexCoord);
}

#endif
