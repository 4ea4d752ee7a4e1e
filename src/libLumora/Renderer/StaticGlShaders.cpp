// Built-in GLSL sources in two flavours: 1.20 (attribute/varying, gl_FragColor) for old
// drivers, 3.30 (explicit input locations, in/out) for 3.x+ and, with a different version
// line, GLSL ES 3.00. The version line is added when a source is handed out.
#include "Renderer/StaticGlShaders.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cctype>

namespace {

// ---- Preset warp vertex shader: feeds translated warp shaders (frag_* names) ----

const char kPresetWarpVertexShaderGlsl120[] = R"(
attribute vec2 vertex_position;
attribute vec4 vertex_color;
attribute vec2 vertex_texture;

uniform mat4 vertex_transformation;

varying vec4 frag_COLOR;
varying vec4 frag_TEXCOORD0;
varying vec2 frag_TEXCOORD1;

void main(){
    vec4 position = vertex_transformation * vec4(vertex_position, 0.0, 1.0);
    gl_Position = position;
    frag_COLOR = vertex_color;
    frag_TEXCOORD0.xy = vertex_texture;
    frag_TEXCOORD0.zw = position.xy;
    frag_TEXCOORD1 = vec2(0.0, 0.0);
}
)";

// The explicit locations are a contract with the vertex arrays: position at 0, colour at 1,
// texture coordinate at 2. The outputs link to the fragment shader by name and type, so a change
// here must be matched there and in the 1.20 text. The .zw half of frag_TEXCOORD0 carries the
// transformed position, not a second texture coordinate.
const char kPresetWarpVertexShaderGlsl330[] = R"(
layout(location = 0) in vec2 vertex_position;
layout(location = 1) in vec4 vertex_color;
layout(location = 2) in vec2 vertex_texture;

uniform mat4 vertex_transformation;

out vec4 frag_COLOR;
out vec4 frag_TEXCOORD0;
out vec2 frag_TEXCOORD1;

void main(){
    vec4 position = vertex_transformation * vec4(vertex_position, 0.0, 1.0);
    gl_Position = position;
    frag_COLOR = vertex_color;
    frag_TEXCOORD0.xy = vertex_texture;
    frag_TEXCOORD0.zw = position.xy;
    frag_TEXCOORD1 = vec2(0.0, 0.0);
}
)";

// ---- Preset composite vertex shader: clip-space grid with polar coordinates ----

const char kPresetCompVertexShaderGlsl120[] = R"(
attribute vec2 vertex_position;
attribute vec4 vertex_color;
attribute vec2 vertex_texture;
attribute vec2 vertex_rad_ang;

varying vec4 frag_COLOR;
varying vec2 frag_TEXCOORD0;
varying vec2 frag_TEXCOORD1;

void main(){
    gl_Position = vec4(vertex_position, 0.0, 1.0);
    frag_COLOR = vertex_color;
    frag_TEXCOORD0 = vertex_texture;
    frag_TEXCOORD1 = vertex_rad_ang;
}
)";

// Positions are passed on without a matrix, so the grid must already be in clip space, -1 to 1.
// Unlike in the warp shader, frag_TEXCOORD0 is a vec2 and frag_TEXCOORD1 carries real data, read
// from a fourth attribute at location 3. The two vertex shaders therefore can't be swapped.
const char kPresetCompVertexShaderGlsl330[] = R"(
layout(location = 0) in vec2 vertex_position;
layout(location = 1) in vec4 vertex_color;
layout(location = 2) in vec2 vertex_texture;
layout(location = 3) in vec2 vertex_rad_ang;

out vec4 frag_COLOR;
out vec2 frag_TEXCOORD0;
out vec2 frag_TEXCOORD1;

void main(){
    gl_Position = vec4(vertex_position, 0.0, 1.0);
    frag_COLOR = vertex_color;
    frag_TEXCOORD0 = vertex_texture;
    frag_TEXCOORD1 = vertex_rad_ang;
}
)";

// ---- HLSL header of preset shaders (the same in both flavours) ----

const char kPresetShaderHeaderGlsl120[] =
#include "Renderer/PresetShaderHeader.inc"
    ;

// The included text must expand to string literals, since it is the array's initializer. The
// closing semicolon stands on its own line because an include directive takes up a whole line.
const char kPresetShaderHeaderGlsl330[] =
#include "Renderer/PresetShaderHeader.inc"
    ;

// ---- "v2f_c4f": coloured vertices ----

const char kV2fC4fVertexShaderGlsl120[] = R"(
attribute vec2 vertex_position;
attribute vec4 vertex_color;

uniform mat4 vertex_transformation;
uniform float vertex_point_size;

varying vec4 fragment_color;

void main(){
    gl_Position = vertex_transformation * vec4(vertex_position, 0.0, 1.0);
    gl_PointSize = vertex_point_size;
    fragment_color = vertex_color;
}
)";

// On desktop GL the size written to gl_PointSize counts only while GL_PROGRAM_POINT_SIZE is
// enabled; GLSL ES uses it without a switch. It has no effect on lines and triangles.
const char kV2fC4fVertexShaderGlsl330[] = R"(
layout(location = 0) in vec2 vertex_position;
layout(location = 1) in vec4 vertex_color;

uniform mat4 vertex_transformation;
uniform float vertex_point_size;

out vec4 fragment_color;

void main(){
    gl_Position = vertex_transformation * vec4(vertex_position, 0.0, 1.0);
    gl_PointSize = vertex_point_size;
    fragment_color = vertex_color;
}
)";

const char kV2fC4fFragmentShaderGlsl120[] = R"(
varying vec4 fragment_color;

void main(){
    gl_FragColor = fragment_color;
}
)";

// GLSL ES has no default float precision in fragment shaders, so the precision line is required
// there; desktop GLSL accepts it without effect. The single output replaces gl_FragColor and lands
// in colour buffer 0.
const char kV2fC4fFragmentShaderGlsl330[] = R"(
precision mediump float;

in vec4 fragment_color;

out vec4 color;

void main(){
    color = fragment_color;
}
)";

// ---- "v2f_c4f_t2f": coloured, textured vertices ----

const char kV2fC4fT2fVertexShaderGlsl120[] = R"(
attribute vec2 vertex_position;
attribute vec4 vertex_color;
attribute vec2 vertex_texture;

uniform mat4 vertex_transformation;

varying vec4 fragment_color;
varying vec2 fragment_texture;

void main(){
    gl_Position = vertex_transformation * vec4(vertex_position, 0.0, 1.0);
    fragment_color = vertex_color;
    fragment_texture = vertex_texture;
}
)";

// Locations 0, 1 and 2 are the ones Shape's textured fill layout enables; moving one means
// changing that layout too.
const char kV2fC4fT2fVertexShaderGlsl330[] = R"(
layout(location = 0) in vec2 vertex_position;
layout(location = 1) in vec4 vertex_color;
layout(location = 2) in vec2 vertex_texture;

uniform mat4 vertex_transformation;

out vec4 fragment_color;
out vec2 fragment_texture;

void main(){
    gl_Position = vertex_transformation * vec4(vertex_position, 0.0, 1.0);
    fragment_color = vertex_color;
    fragment_texture = vertex_texture;
}
)";

// The vertex colour multiplies the texel in all four channels, so it tints and fades at once: a
// texel alpha of 0.8 with a vertex alpha of 0.5 comes out as 0.4.
const char kV2fC4fT2fFragmentShaderGlsl120[] = R"(
varying vec4 fragment_color;
varying vec2 fragment_texture;
varying vec4 color;

uniform sampler2D texture_sampler;

void main(){
    gl_FragColor = fragment_color * texture2D(texture_sampler, fragment_texture.st);
}
)";

// Same product as the 1.20 text, with texture() because GLSL ES 3.00 has no texture2D(). A sampler
// uniform starts at 0 after linking, so it reads texture unit 0 until it is set otherwise.
const char kV2fC4fT2fFragmentShaderGlsl330[] = R"(
precision mediump float;

in vec4 fragment_color;
in vec2 fragment_texture;

uniform sampler2D texture_sampler;

out vec4 color;

void main(){
    color = fragment_color * texture(texture_sampler, fragment_texture.st);
}
)";

// ---- Blur: one vertex shader, a long horizontal and a short vertical pass ----

const char kBlurVertexShaderGlsl120[] = R"(
attribute vec2 vertex_position;
attribute vec2 vertex_texture;

varying vec2 fragment_texture;

void main(){
    gl_Position = vec4(vertex_position, 0.0, 1.0);
    fragment_texture = vertex_texture;
}
)";

// Location 1 is the texture coordinate here, whereas the coloured shaders have the colour there. A
// vertex array laid out for those would feed this shader the wrong data.
const char kBlurVertexShaderGlsl330[] = R"(
layout(location = 0) in vec2 vertex_position;
layout(location = 1) in vec2 vertex_texture;

out vec2 fragment_texture;

void main(){
    gl_Position = vec4(vertex_position, 0.0, 1.0);
    fragment_texture = vertex_texture;
}
)";

// Horizontal pass: four pairs of samples mirrored around uv2, each pair sharing one weight.
// Distances are in texels and _c0.z turns them into uv units, so 2 texels of a 512-wide source are
// about 0.0039. Every weight counts twice, so a flat area keeps its value when w_div is 1 / (2 *
// (w1 + w2 + w3 + w4)); weights 4, 3, 2, 1 need 0.05. Scale and bias come after that: with fscale
// 2 and fbias -0.5, 0.6 becomes 0.7.
const char kBlur1FragmentShaderGlsl120[] = R"(
varying vec2 fragment_texture;

uniform sampler2D texture_sampler;
uniform vec4 _c0; // source size .xy, its inverse .zw
uniform vec4 _c1; // weights w1..w4
uniform vec4 _c2; // distances d1..d4 in texels
uniform vec4 _c3; // fscale, fbias, w_div

void main(){
    vec2 uv2 = fragment_texture.xy + _c0.zw;

    vec3 blur =
        (texture2D(texture_sampler, uv2 + vec2(_c2.x * _c0.z, 0.0)).xyz +
         texture2D(texture_sampler, uv2 - vec2(_c2.x * _c0.z, 0.0)).xyz) * _c1.x +
        (texture2D(texture_sampler, uv2 + vec2(_c2.y * _c0.z, 0.0)).xyz +
         texture2D(texture_sampler, uv2 - vec2(_c2.y * _c0.z, 0.0)).xyz) * _c1.y +
        (texture2D(texture_sampler, uv2 + vec2(_c2.z * _c0.z, 0.0)).xyz +
         texture2D(texture_sampler, uv2 - vec2(_c2.z * _c0.z, 0.0)).xyz) * _c1.z +
        (texture2D(texture_sampler, uv2 + vec2(_c2.w * _c0.z, 0.0)).xyz +
         texture2D(texture_sampler, uv2 - vec2(_c2.w * _c0.z, 0.0)).xyz) * _c1.w;
    blur.xyz *= _c3.z;
    blur.xyz = blur.xyz * _c3.x + _c3.y;

    gl_FragColor = vec4(blur, 1.0);
}
)";

// The arithmetic must stay equal to the 1.20 text, or the blur would look different from one
// driver to another. The base coordinate is moved by one source texel on both axes before the
// pairs are placed around it.
const char kBlur1FragmentShaderGlsl330[] = R"(
precision mediump float;

in vec2 fragment_texture;

uniform sampler2D texture_sampler;
uniform vec4 _c0; // source size .xy, its inverse .zw
uniform vec4 _c1; // weights w1..w4
uniform vec4 _c2; // distances d1..d4 in texels
uniform vec4 _c3; // fscale, fbias, w_div

out vec4 color;

void main(){
    vec2 uv2 = fragment_texture.xy + _c0.zw;

    vec3 blur =
        (texture(texture_sampler, uv2 + vec2(_c2.x * _c0.z, 0.0)).xyz +
         texture(texture_sampler, uv2 - vec2(_c2.x * _c0.z, 0.0)).xyz) * _c1.x +
        (texture(texture_sampler, uv2 + vec2(_c2.y * _c0.z, 0.0)).xyz +
         texture(texture_sampler, uv2 - vec2(_c2.y * _c0.z, 0.0)).xyz) * _c1.y +
        (texture(texture_sampler, uv2 + vec2(_c2.z * _c0.z, 0.0)).xyz +
         texture(texture_sampler, uv2 - vec2(_c2.z * _c0.z, 0.0)).xyz) * _c1.z +
        (texture(texture_sampler, uv2 + vec2(_c2.w * _c0.z, 0.0)).xyz +
         texture(texture_sampler, uv2 - vec2(_c2.w * _c0.z, 0.0)).xyz) * _c1.w;
    blur.xyz *= _c3.z;
    blur.xyz = blur.xyz * _c3.x + _c3.y;

    color = vec4(blur, 1.0);
}
)";

// Vertical pass: two mirrored pairs, offset by _c0.w, so only the source height matters. The edge
// factor runs from _c6.y at the border to _c6.y + _c6.z inside. With 0.5, 0.5 and 5 as the three
// constants, t = 0 gives 0.5, t = 0.01 gives 0.75, and from t = 0.04 on the clamp holds it at 1.
// The square root makes the factor rise fastest right at the border.
const char kBlur2FragmentShaderGlsl120[] = R"(
varying vec2 fragment_texture;

uniform sampler2D texture_sampler;
uniform vec4 _c0; // source size .xy, its inverse .zw
uniform vec4 _c5; // w1, w2, d1, d2
uniform vec4 _c6; // w_div, edge_darken_c1, edge_darken_c2, edge_darken_c3

void main(){
    vec2 uv2 = fragment_texture.xy;

    vec3 blur =
        (texture2D(texture_sampler, uv2 + vec2(0.0, _c5.z * _c0.w)).xyz +
         texture2D(texture_sampler, uv2 - vec2(0.0, _c5.z * _c0.w)).xyz) * _c5.x +
        (texture2D(texture_sampler, uv2 + vec2(0.0, _c5.w * _c0.w)).xyz +
         texture2D(texture_sampler, uv2 - vec2(0.0, _c5.w * _c0.w)).xyz) * _c5.y;
    blur.xyz *= _c6.x;

    // Darken towards the edges: t is the distance to the nearest edge in uv units.
    vec2 uv = fragment_texture.xy;
    float t = min(min(uv.x, uv.y), 1.0 - max(uv.x, uv.y));
    t = sqrt(t);
    t = _c6.y + _c6.z * clamp(t * _c6.w, 0.0, 1.0);
    blur.xyz *= t;

    gl_FragColor = vec4(blur, 1.0);
}
)";

// Keep in step with the 1.20 text. The darkening uses the coordinate within the target, so it
// belongs to this pass alone; repeating it in the horizontal pass would apply it twice.
const char kBlur2FragmentShaderGlsl330[] = R"(
precision mediump float;

in vec2 fragment_texture;

uniform sampler2D texture_sampler;
uniform vec4 _c0; // source size .xy, its inverse .zw
uniform vec4 _c5; // w1, w2, d1, d2
uniform vec4 _c6; // w_div, edge_darken_c1, edge_darken_c2, edge_darken_c3

out vec4 color;

void main(){
    vec2 uv2 = fragment_texture.xy;

    vec3 blur =
        (texture(texture_sampler, uv2 + vec2(0.0, _c5.z * _c0.w)).xyz +
         texture(texture_sampler, uv2 - vec2(0.0, _c5.z * _c0.w)).xyz) * _c5.x +
        (texture(texture_sampler, uv2 + vec2(0.0, _c5.w * _c0.w)).xyz +
         texture(texture_sampler, uv2 - vec2(0.0, _c5.w * _c0.w)).xyz) * _c5.y;
    blur.xyz *= _c6.x;

    // Darken towards the edges: t is the distance to the nearest edge in uv units.
    vec2 uv = fragment_texture.xy;
    float t = min(min(uv.x, uv.y), 1.0 - max(uv.x, uv.y));
    t = sqrt(t);
    t = _c6.y + _c6.z * clamp(t * _c6.w, 0.0, 1.0);
    blur.xyz *= t;

    color = vec4(blur, 1.0);
}
)";

} // namespace

// The instance is built by the first call, which asks GL for its version, so a context must be
// current by then. Later calls return the same object, and the dialect stays fixed even if another
// context becomes current.
std::shared_ptr<StaticGlShaders> StaticGlShaders::Get()
{
    // Passing false selects desktop GLSL; the ES dialect is reached only by constructing an object
    // directly with true.
    static const std::shared_ptr<StaticGlShaders> instance = std::make_shared<StaticGlShaders>(false);
    return instance;
}

StaticGlShaders::StaticGlShaders(bool use_gles)
    : StaticGlShaders(use_gles, QueryGlslVersion())
{
}

// Makes no GL call, so a dialect can be chosen for a given version without a context. The
// generator version set here is a placeholder that ChooseDialect overwrites in every branch.
StaticGlShaders::StaticGlShaders(bool use_gles, GlslVersion version)
    : use_gles_(use_gles), version_(version), glsl_generator_version_(Vx::GLSLGeneratorVersion::Version_120)
{
    ChooseDialect();
}

// Sets the version line and the translator's target together. They have to agree, because a
// translated fragment shader is linked with a vertex shader handed out here. Needs use_gles_ and
// version_ to be set already.
void StaticGlShaders::ChooseDialect()
{
    // Tested first, so the parsed version has no say once ES is asked for.
    if (use_gles_) {
        version_header_ = "#version 300 es";
        glsl_generator_version_ = Vx::GLSLGeneratorVersion::Version_300_ES;
    } else if (version_.major > 2) {
        // Looks at the major number alone: 3.30 and 4.60 both get 330, while 1.20 and 1.50 fall
        // through to 120.
        version_header_ = "#version 330";
        glsl_generator_version_ = Vx::GLSLGeneratorVersion::Version_330;
    } else {
        version_header_ = "#version 120";
        glsl_generator_version_ = Vx::GLSLGeneratorVersion::Version_120;
    }
}

GlslVersion StaticGlShaders::QueryGlslVersion()
{
    // glGetString returns null on failure, for instance without a current context; the parser
    // turns that into its fallback.
    return ParseGlslVersion(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
}

// Reads the first number in the string and, if a dot follows directly, the second. "4.60 build 7"
// gives 4 and 60, "OpenGL ES GLSL ES 3.00" gives 3 and 0, and a plain "4" gives 4 and 0.
GlslVersion StaticGlShaders::ParseGlslVersion(const char* versionString)
{
    // An unreadable version counts as 3.0, which on desktop selects the 3.30 sources.
    const GlslVersion fallback{3, 0};
    if (!versionString || !*versionString)
        return fallback;

    const char* p = versionString;
    // The cast matters: isdigit is undefined for negative values, which a plain char above 127 can
    // have.
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p)
        return fallback;

    // Saturate instead of overflowing on absurdly long digit runs.
    auto readNumber = [](const char*& s) {
        int value = 0;
        while (std::isdigit(static_cast<unsigned char>(*s))) {
            // The largest value that still takes a digit is 99999, so the result never exceeds
            // 999999 and fits an int. Further digits are skipped but still consumed, which leaves
            // the pointer on the character after the number.
            if (value < 100000)
                value = value * 10 + (*s - '0');
            ++s;
        }
        return value;
    };

    // readNumber takes the pointer by reference, so p now stands behind the major number, ready
    // for the dot test.
    GlslVersion version{readNumber(p), 0};
    if (*p == '.') {
        ++p;
        version.minor = readNumber(p);
    }
    // A major number of 0 is treated like an unreadable string, so "0.9" yields the fallback.
    if (version.major == 0)
        return fallback;
    return version;
}

std::string StaticGlShaders::AddVersionHeader(const std::string& source) const
{
    // The version directive must come before any other code and end its line, hence the newline.
    // Shader texts in this file therefore carry no version line of their own.
    return version_header_ + "\n" + source;
}

// Both texts of a pair must offer the same uniforms and the same attribute meaning, since callers
// don't learn which one they got.
std::string StaticGlShaders::Pick(const char* glsl120, const char* glsl330) const
{
    return AddVersionHeader(UseGlsl330() ? glsl330 : glsl120);
}

std::string StaticGlShaders::GetPresetWarpVertexShader() const
{
    return Pick(kPresetWarpVertexShaderGlsl120, kPresetWarpVertexShaderGlsl330);
}

std::string StaticGlShaders::GetPresetCompVertexShader() const
{
    return Pick(kPresetCompVertexShaderGlsl120, kPresetCompVertexShaderGlsl330);
}

std::string StaticGlShaders::GetV2fC4fVertexShader() const
{
    return Pick(kV2fC4fVertexShaderGlsl120, kV2fC4fVertexShaderGlsl330);
}

// Reads fragment_color, so it links with the vertex shader of the same v2f_c4f pair.
std::string StaticGlShaders::GetV2fC4fFragmentShader() const
{
    return Pick(kV2fC4fFragmentShaderGlsl120, kV2fC4fFragmentShaderGlsl330);
}

std::string StaticGlShaders::GetV2fC4fT2fVertexShader() const
{
    return Pick(kV2fC4fT2fVertexShaderGlsl120, kV2fC4fT2fVertexShaderGlsl330);
}

std::string StaticGlShaders::GetV2fC4fT2fFragmentShader() const
{
    return Pick(kV2fC4fT2fFragmentShaderGlsl120, kV2fC4fT2fFragmentShaderGlsl330);
}

// Serves both blur passes; their fragment shaders read the same fragment_texture.
std::string StaticGlShaders::GetBlurVertexShader() const
{
    return Pick(kBlurVertexShaderGlsl120, kBlurVertexShaderGlsl330);
}

std::string StaticGlShaders::GetBlur1FragmentShader() const
{
    return Pick(kBlur1FragmentShaderGlsl120, kBlur1FragmentShaderGlsl330);
}

std::string StaticGlShaders::GetBlur2FragmentShader() const
{
    return Pick(kBlur2FragmentShaderGlsl120, kBlur2FragmentShaderGlsl330);
}

// Returned without a version line, unlike the other getters: this is HLSL that goes in front of a
// preset body as translator input, and a GLSL directive has no place there. The translator is told
// the target version separately.
std::string StaticGlShaders::GetPresetShaderHeader() const
{
    return UseGlsl330() ? kPresetShaderHeaderGlsl330 : kPresetShaderHeaderGlsl120;
}
