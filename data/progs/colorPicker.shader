// The colour picker's square: the saturation and value of the hue that
// "ColorPickerParams" carries, saturation growing to the right and value
// falling downwards. The square fills the picker's viewport, whose window
// origin (bottom-left, in pixels) the block also carries; its width and
// height are the view size of "RenderView". The vertex colour tints it.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec4 vColor;

void main() {
    vColor = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

#include "uniformBlocks.inc"

var_in vec4 vColor;

var_out vec4 fragColor;

// The six-sector conversion the engine's colour code uses.
vec3 HueSaturationValue(float hue, float saturation, float value) {
    float sector = fract(hue) * 6.0;
    float i = floor(sector);
    float f = sector - i;
    float p = (1.0 - saturation) * value;
    float q = (1.0 - f * saturation) * value;
    float t = (1.0 - (1.0 - f) * saturation) * value;
    if (i < 1.0) return vec3(value, t, p);
    if (i < 2.0) return vec3(q, value, p);
    if (i < 3.0) return vec3(p, value, t);
    if (i < 4.0) return vec3(p, q, value);
    if (i < 5.0) return vec3(t, p, value);
    return vec3(value, p, q);
}

void main() {
    vec2 size = max(vec2(uViewWidth, uViewHeight), vec2(1.0));
    vec2 at = clamp((gl_FragCoord.xy - vec2(uScreenX, uScreenY)) / size, 0.0, 1.0);
    fragColor = vec4(HueSaturationValue(uHue, at.x, at.y), 1.0) * vColor;
}

#endif
