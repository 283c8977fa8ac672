// Shaders.cpp -- GLSL sources. Kept to the common subset of GLSL 3.30 and GLSL ES 3.00.
#include "engine/render/Shaders.h"

namespace ft::shaders {

// A filmic curve (a fitted approximation of the common film response) keeps the sun's highlights from
// clipping while the shade keeps its colour; then the map's grade.
#define GRADE_FUNCTION                                                                     \
    "vec3 Grade(vec3 c) {\n"                                                              \
    "    if (uGrade.z < 0.5) return c;\n"                                                 \
    "    c *= uGrade.x;\n"                                                                \
    "    c = clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);\n" \
    "    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));\n"                            \
    "    c = mix(vec3(luma), c, uGrade.y);\n"                                             \
    "    return clamp(uLift + c * (uGain - uLift), 0.0, 1.0);\n"                          \
    "}\n"

// Builds the head of a shader source. GLSL wants the version line ahead of everything but blanks
// and comments, and no source in this namespace carries one, so the result has to be joined in
// front of them. Switches such as TRIPLANAR and RELIEF, which kLitFragment tests with #ifdef, have
// to be defined between this text and the source: after the version line, yet before their first
// test.
std::string Prelude(bool gles, bool fragment) {
    // Desktop GLSL 3.30 needs no precision statements, so both stages get the same single line and
    // `fragment` has no effect here.
    if (!gles) return "#version 330 core\n";
    // An ES 3.00 fragment shader has no default precision for float, so one that declares a float
    // without this statement does not compile; its int would default to mediump. The vertex stage
    // already defaults to highp for both, so there the lines only restate the rule. World
    // positions and fog distances in kLitFragment rely on the wider range.
    std::string s = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    // ES gives sampler2D a default precision but sampler2DShadow none, so uShadowMap in
    // kLitFragment would be rejected without this. It goes into every fragment shader, since a
    // precision statement for an unused type has no effect; the vertex sources declare no
    // samplers.
    if (fragment) s += "precision mediump sampler2DShadow;\n";
    // The text ends in a line break in every case, so a preprocessor directive appended to it
    // starts on its own line.
    return s;
}

// Per instance: model matrix, normal matrix (three columns), colour, texture scale and offset,
// emission with the receives-shadows flag in w.
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iNormal0;
layout(location = 8) in vec4 iNormal1;
layout(location = 9) in vec4 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec4 iUvScaleOffset;
layout(location = 12) in vec4 iEmission;
layout(location = 13) in float aOcclusion;
layout(location = 14) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uOcclusionPower;
out vec3 vWorld;
out vec4 vTint;
out vec3 vNormal;
out vec2 vUv;
out float vOcclusion;
out vec3 vShadow;
flat out vec4 vColor;
flat out vec4 vEmission;
// Vertex work is kept small: a software renderer shades vertices on one thread but pixels on all.
// What varies linearly across a triangle is worked out here rather than for every pixel: the
// sun's projection is orthographic, so its coordinates interpolate exactly.
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(iNormal0.xyz, iNormal1.xyz, iNormal2.xyz) * aNormal;
    vUv = aUv * iUvScaleOffset.xy + iUvScaleOffset.zw;
    vColor = iColor;
    vEmission = iEmission;
    vOcclusion = pow(max(aOcclusion, 0.0), uOcclusionPower);
    vShadow = (uShadowMatrix * world).xyz * 0.5 + 0.5;
    vTint = aColor;
    gl_Position = uViewProj * world;
}
)";

// Order matters: texture and tints, then light, emission, fog and the grade last, so fog is graded
// with the surface. Vertex alpha scales the highlight, not coverage. Triplanar weights are the
// fourth power of the normal less 0.01: components under about 0.32 drop out, a 45 degree slope
// gives 0.24 and 0.24, so half each, and a unit normal's largest weight stays above zero, so the
// division holds. Shadow bias grows from 1.5 to 3.5 times uShadowTexel as the sun grazes; points
// outside the map count as lit. Linear fog from 10 to 50 at distance 30 gives f = 0.5, an even
// mix.
const char* const kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in float vOcclusion;  // already raised to uOcclusionPower
in vec3 vShadow;
in vec4 vTint;
flat in vec4 vColor;
flat in vec4 vEmission;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform int uShadowOn;
uniform int uUnlit;
uniform vec3 uSunDirection;  // the way the light travels
uniform vec3 uSunColor;
uniform vec3 uAmbient;        // the sky's, on faces turned up
uniform vec3 uGroundAmbient;  // the ground's bounce, on faces turned down
uniform vec2 uSpecular;       // strength, exponent
uniform vec4 uGrade;          // exposure, saturation
uniform vec3 uLift;
uniform vec3 uGain;
uniform vec3 uCameraPosition;
uniform vec4 uFogColor;
uniform vec4 uFog;  // mode (0 off, 1 linear, 2 exp, 3 exp2), density, start, end
uniform float uShadowTexel;
uniform float uBump;        // relief strength; 0 flat
uniform int uHeightInAlpha;  // the texture's alpha is a height, not coverage
uniform float uTriplanar;    // repeats per metre of a world-mapped texture (TRIPLANAR builds)
out vec4 fragColor;

)" GRADE_FUNCTION R"(

#ifdef TRIPLANAR
// The texture laid on by world position from the three axes, blended by the normal. The weights
// are sharpened so a face near an axis takes that projection alone (one lookup, and the same
// picture as its UVs give), while slopes and curves blend instead of stretching.
vec4 Triplanar(vec3 n) {
    vec3 w = abs(n);
    w = w * w;
    w = max(w * w - 0.01, 0.0);  // BlendsProjections (Material.h) mirrors this cut
    w /= w.x + w.y + w.z;
    vec3 p = vWorld * uTriplanar;
    // Derivatives taken before branching: lookups in a branch not every pixel of a quad takes have no
    // reliable implicit ones.
    vec3 dx = dFdx(p), dy = dFdy(p);
    const vec2 flip = vec2(1.0, -1.0);
    vec4 c = vec4(0.0);
    if (w.x > 0.0) c += w.x * textureGrad(uTexture, p.zy * flip, dx.zy * flip, dy.zy * flip);
    if (w.y > 0.0) c += w.y * textureGrad(uTexture, p.xz, dx.xz, dy.xz);
    if (w.z > 0.0) c += w.z * textureGrad(uTexture, p.xy * flip, dx.xy * flip, dy.xy * flip);
    return c;
}
#endif

// Perturbs the normal by the screen-space slope of the height, so no tangents are needed.
vec3 Relief(vec3 n, float h) {
    vec3 dpdx = dFdx(vWorld), dpdy = dFdy(vWorld);
    float dhdx = dFdx(h), dhdy = dFdy(h);
    vec3 r1 = cross(dpdy, n), r2 = cross(n, dpdx);
    float det = dot(dpdx, r1);
    vec3 grad = sign(det) * (dhdx * r1 + dhdy * r2);
    return normalize(abs(det) * n - uBump * grad);
}

float SunShadow(float ndl) {
    vec3 p = vShadow;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = uShadowTexel * (1.5 + 2.0 * (1.0 - ndl));
    return texture(uShadowMap, vec3(p.xy, p.z - bias));
}

void main() {
#ifdef TRIPLANAR
    vec4 tex = Triplanar(normalize(vNormal));
#else
    vec4 tex = texture(uTexture, vUv);
#endif
    vec4 base = tex * vColor * vec4(vTint.rgb, 1.0);
    if (uHeightInAlpha == 1) base.a = vColor.a;
    vec3 rgb = base.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
#ifdef RELIEF
        n = Relief(n, tex.a);
#endif
        float ndl = max(dot(n, -uSunDirection), 0.0);
        float lit = ndl;
        if (uShadowOn == 1 && vEmission.w > 0.5 && ndl > 0.0) lit *= SunShadow(ndl);
        // Sky light from above, the ground's bounce from below; occlusion deepened so corners read.
        vec3 ambient = mix(uGroundAmbient, uAmbient, 0.5 + 0.5 * n.y);
        float occ = vOcclusion;
        rgb = base.rgb * (ambient * occ + uSunColor * lit * (0.4 + 0.6 * occ));
        if (uSpecular.x > 0.0 && lit > 0.0) {
            vec3 h = normalize(normalize(uCameraPosition - vWorld) - uSunDirection);
            rgb += uSunColor * (uSpecular.x * vTint.a * lit * pow(max(dot(n, h), 0.0), uSpecular.y));
        }
    }
    rgb += vEmission.rgb;
    if (uFog.x > 0.5) {
        float d = length(vWorld - uCameraPosition);
        float f;
        if (uFog.x < 1.5) f = clamp((uFog.w - d) / max(uFog.w - uFog.z, 1e-4), 0.0, 1.0);
        else if (uFog.x < 2.5) f = exp(-uFog.y * d);
        else f = exp(-(uFog.y * d) * (uFog.y * d));
        rgb = mix(uFogColor.rgb, rgb, f);
    }
    // Unlit surfaces (effects, screens) keep the colour they were given.
    fragColor = vec4(uUnlit == 1 ? rgb : Grade(rgb), base.a);
}
)";

// Uses the same locations as kLitVertex for position (0) and the model columns (3 to 6), so one
// vertex and instance layout can feed both; change them together. ShadowPass::Batch writes the
// light matrix times the model into each instance's matrix, so for those instances the columns
// already lead to clip space and uViewProj must not apply the light projection a second time. The
// brackets make it two matrix-by-vector products per vertex instead of a full matrix product
// first.
const char* const kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0));
}
)";

// Writes no colour: the depth comes from the rasterised position alone. The empty main is still
// needed, as an ES program does not link without a fragment stage. Nothing is discarded, so a
// texture's alpha cannot cut holes in a caster and its whole triangles count; ShadowPass::Casts
// accordingly turns away materials whose blend mode is not Opaque.
const char* const kDepthFragment = R"(
void main() {}
)";

// One quad corner per vertex; per instance: centre and size, colour.
const char* const kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCentreSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec3 world = iCentreSize.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * iCentreSize.w;
    vUv = aCorner * vec2(0.5, -0.5) + 0.5;
    vColor = iColor;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// Texture times vertex colour: particles, world-space text and the interface share it.
const char* const kTexturedColourFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

// A screen-filling quad on the far plane: only pixels that nothing else covered pass the depth test.
const char* const kSkyVertex = R"(
layout(location = 0) in vec2 aCorner;
out vec2 vNdc;
void main() {
    vNdc = aCorner;
    gl_Position = vec4(aCorner, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProj;
uniform vec3 uCameraPosition;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSunDirection;  // the way the light travels
uniform vec3 uSunColor;
uniform float uClouds;       // cover 0..1; 0 draws none
uniform int uSunDisc;
uniform sampler2D uNoise;    // 256 x 256 random lattice values, wrapping, filtered
uniform vec4 uGrade;
uniform vec3 uLift;
uniform vec3 uGain;
out vec4 fragColor;

)" GRADE_FUNCTION R"(

// Value noise with smooth weights: the filtered lookup at the lattice cell plus the smoothed
// fraction interpolates the four corners exactly as a hashed lattice would.
float Noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return texture(uNoise, (i + u + 0.5) / 256.0).r;
}

void main() {
    vec4 p = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(p.xyz / p.w - uCameraPosition);
    float up = clamp(dir.y, 0.0, 1.0);
    vec3 rgb = mix(uSkyHorizon, uSkyTop, sqrt(up));
    float toSun = max(dot(dir, -uSunDirection), 0.0);
    if (uSunDisc == 1) {
        rgb += uSunColor * (pow(toSun, 600.0) * 4.0 + pow(toSun, 12.0) * 0.25);
    }
    if (uClouds > 0.0 && dir.y > 0.01) {
        // A cloud layer seen from below: project onto a plane and sum three octaves.
        vec2 q = dir.xz / (dir.y + 0.08) * 1.6;
        float n = Noise(q) * 0.55 + Noise(q * 2.3 + 7.1) * 0.3 + Noise(q * 5.1 + 3.3) * 0.15;
        float c = smoothstep(1.0 - uClouds, 1.12 - uClouds * 0.5, n) * smoothstep(0.01, 0.2, dir.y);
        vec3 cloud = mix(vec3(0.78, 0.8, 0.84), vec3(1.0), pow(toSun, 4.0)) * (0.7 + 0.3 * up);
        rgb = mix(rgb, cloud, c * 0.85);
    }
    fragColor = vec4(Grade(rgb), 1.0);
}
)";

// Textured, coloured triangles: world-space text and the interface.
const char* const kQuadVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

}  // namespace ft::shaders
