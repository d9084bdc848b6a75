// Fast approximate anti-aliasing over the scene colour on unit 0. The luma of
// the four diagonal neighbours gives the direction across the edge; two and
// four samples along that direction are averaged, and the wider average is
// kept unless its luma leaves the neighbourhood's range. uMaxSpan limits the
// step in pixels; the direction is reduced by the mean luma over uReduceMax,
// but by no less than 1 / uReduceMin. Where no neighbour differs the pixel
// is written back as it was read.

#ifdef SHADER_VERTEX

#include "uniformBlocks.inc"

var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;

var_out vec2 vTexCoord;

void main() {
    vTexCoord = attrib1;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}

#endif

#ifdef SHADER_PIXEL

uniform sampler2D uTex0;
uniform float uMaxSpan;
uniform float uReduceMax;
uniform float uReduceMin;

var_in vec2 vTexCoord;

var_out vec4 fragColor;

const vec3 LUMA = vec3(0.299, 0.587, 0.114);

float Luma(vec2 offset, vec2 texel) {
    return dot(texture(uTex0, vTexCoord + offset * texel).rgb, LUMA);
}

void main() {
    vec2 texel = 1.0 / vec2(textureSize(uTex0, 0));
    vec4 centre = texture(uTex0, vTexCoord);

    float lumaNW = Luma(vec2(-1.0, 1.0), texel);
    float lumaNE = Luma(vec2(1.0, 1.0), texel);
    float lumaSW = Luma(vec2(-1.0, -1.0), texel);
    float lumaSE = Luma(vec2(1.0, -1.0), texel);
    float lumaM = dot(centre.rgb, LUMA);

    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));
    if (lumaMax - lumaMin <= 0.0) {
        fragColor = centre;
        return;
    }

    vec2 dir;
    dir.x = -((lumaNW + lumaNE) - (lumaSW + lumaSE));
    dir.y = (lumaNW + lumaSW) - (lumaNE + lumaSE);

    float reduceMul = 1.0 / max(uReduceMax, 1.0);
    float reduceMin = 1.0 / max(uReduceMin, 1.0);
    float dirReduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25 * reduceMul, reduceMin);
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + dirReduce);
    dir = clamp(dir * rcpDirMin, vec2(-uMaxSpan), vec2(uMaxSpan)) * texel;

    vec3 rgbA = 0.5 * (texture(uTex0, vTexCoord + dir * (1.0 / 3.0 - 0.5)).rgb +
                       texture(uTex0, vTexCoord + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(uTex0, vTexCoord - dir * 0.5).rgb +
                                     texture(uTex0, vTexCoord + dir * 0.5).rgb);
    float lumaB = dot(rgbB, LUMA);
    if (lumaB < lumaMin || lumaB > lumaMax) {
        fragColor = vec4(rgbA, centre.a);
    } else {
        fragColor = vec4(rgbB, centre.a);
    }
}

#endif
