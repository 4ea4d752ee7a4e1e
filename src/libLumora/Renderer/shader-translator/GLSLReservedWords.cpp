// The table behind IsGlslReservedWord, looked up through a hash set built once.
#include "Renderer/shader-translator/GLSLReservedWords.hpp"

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace Vx {

namespace {

// Answers two separate questions about a name: whether GLSL accepts its spelling, and whether the
// language or the generated code already uses it. The table feeds a hash set that
// IsGlslReservedWord builds on its first call, while IsGlslIdentifier reads characters alone and
// does not consult the table. A name is free to use when the first says yes and the second says
// no: texture is spelled correctly, yet it is taken.
const char* const kReservedWords[] = {
    // Keywords of GLSL 1.10 to 3.30 and GLSL ES 1.00 and 3.00.
    "attribute", "const", "uniform", "varying", "layout", "centroid", "flat", "smooth", "noperspective", "break",
    "continue", "do", "for", "while", "switch", "case", "default", "if", "else", "in", "out", "inout", "float", "int",
    "void", "bool", "true", "false", "invariant", "discard", "return", "struct", "lowp", "mediump", "highp",
    "precision", "uint",
    "mat2", "mat3", "mat4", "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4",
    "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "uvec2", "uvec3", "uvec4",
    "sampler1D", "sampler2D", "sampler3D", "samplerCube", "sampler1DShadow", "sampler2DShadow", "samplerCubeShadow",
    "sampler1DArray", "sampler2DArray", "sampler1DArrayShadow", "sampler2DArrayShadow", "isampler1D", "isampler2D",
    "isampler3D", "isamplerCube", "isampler1DArray", "isampler2DArray", "usampler1D", "usampler2D", "usampler3D",
    "usamplerCube", "usampler1DArray", "usampler2DArray", "sampler2DRect", "sampler2DRectShadow", "isampler2DRect",
    "usampler2DRect", "samplerBuffer", "isamplerBuffer", "usamplerBuffer", "sampler2DMS", "isampler2DMS",
    "usampler2DMS", "sampler2DMSArray", "isampler2DMSArray", "usampler2DMSArray",
    // Reserved for future use by those versions, and keywords of later ones that drivers
    // reserve early (GLSL ES 3.00 reserves patch, sample and subroutine).
    "common", "partition", "active", "asm", "class", "union", "enum", "typedef", "template", "this", "packed",
    "resource", "goto", "inline", "noinline", "public", "static", "extern", "external", "interface", "long", "short",
    "double", "half", "fixed", "unsigned", "superp", "input", "output", "hvec2", "hvec3", "hvec4", "dvec2", "dvec3",
    "dvec4", "fvec2", "fvec3", "fvec4", "sampler3DRect", "filter", "image1D", "image2D", "image3D", "imageCube",
    "iimage1D", "iimage2D", "iimage3D", "iimageCube", "uimage1D", "uimage2D", "uimage3D", "uimageCube",
    "image1DArray", "image2DArray", "iimage1DArray", "iimage2DArray", "uimage1DArray", "uimage2DArray",
    "image1DShadow", "image2DShadow", "image1DArrayShadow", "image2DArrayShadow", "imageBuffer", "iimageBuffer",
    "uimageBuffer", "sizeof", "cast", "namespace", "using", "row_major", "patch", "sample", "subroutine", "buffer",
    "shared", "coherent", "volatile", "restrict", "readonly", "writeonly", "atomic_uint", "precise",
    "samplerCubeArray", "dmat2", "dmat3", "dmat4",
    // Built-in functions the generated code calls under GLSL names.
    "main", "texture", "texture2D", "texture2DProj", "texture3D", "textureCube", "textureProj", "textureLod",
    "textureGrad", "texture2DLod", "texture2DLodEXT", "texture2DGradARB", "texture2DGradEXT", "texture3DLod",
    "textureCubeLod", "textureCubeLodEXT", "texelFetch", "mix", "fract", "mod", "dFdx", "dFdy", "inversesqrt",
    "lessThan", "greaterThan", "lessThanEqual", "greaterThanEqual", "equal", "notEqual", "matrixCompMult",
    "roundEven",
};

} // namespace

// Checks spelling only: a letter or underscore first, then letters, digits and underscores, in
// plain ASCII whatever the locale. So 2d_map and a-b fail, while a keyword such as float passes.
bool IsGlslIdentifier(const char* name)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    // Null is tested first, as the later tests read the string. An empty name fails on its
    // terminating zero, which is no letter. GLSL reserves the gl_ prefix; the comparison is
    // case-sensitive, so GL_x passes.
    if (name == nullptr || !letter(name[0]) || std::strncmp(name, "gl_", 3) == 0) return false;
    for (const char* c = name; *c != 0; ++c)
        if (!letter(*c) && !(*c >= '0' && *c <= '9')) return false;
    return true;
}

// Exact, case-sensitive lookup: sample is reserved, Sample is not. Null is not reserved.
bool IsGlslReservedWord(const char* name)
{
    // The views point at string literals, which live as long as the program, so the set copies no
    // text. Initialisation of a function-local static runs once even with several threads, and
    // later calls only read it. A word listed twice in the table would simply be stored once.
    static const std::unordered_set<std::string_view> words(std::begin(kReservedWords), std::end(kReservedWords));
    return name != nullptr && words.count(name) != 0;
}

} // namespace Vx
