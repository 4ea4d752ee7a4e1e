// GLSL program assembly: version lines and extensions, the helper functions written ahead
// of the user's code, collision-free helper names, in/out attributes and the main that
// fills the entry's inputs, calls it and stores its outputs.
#include "Renderer/shader-translator/GLSLGenerator.hpp"

#include "Renderer/shader-translator/GLSLReservedWords.hpp"

#include <cstring>
#include <set>
#include <string>

namespace Vx {

namespace {

// The comparison stops at the prefix's length, so a longer text still matches: COLOR2 starts with
// COLOR. GetBuiltInSemantic relies on this to split a colour semantic into its name and its target
// number.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// HLSL's % on floats is fmod, and on the legacy versions (no integer %) also the int
// remainder goes through floats: both are written with the fmod helper. Elsewhere the int
// remainder has a helper of its own.
class RemaindersVisitor : public HLSLTreeVisitor {
public:
    explicit RemaindersVisitor(bool legacy_) : legacy(legacy_) {}
    void VisitTopLevelStatement(HLSLStatement* node) override
    {
        // Hidden top-level statements are not descended into, so an operator that occurs only
        // inside one does not ask for a helper. The two visitors below filter the same way.
        if (!node->hidden) HLSLTreeVisitor::VisitTopLevelStatement(node);
    }
    void VisitBinaryExpression(HLSLBinaryExpression* node) override
    {
        // The type of the whole expression decides, not that of an operand. An unsigned remainder
        // on a non-legacy version sets neither flag and so asks for no helper, because GLSL's own
        // % is well defined there.
        if (node->binaryOp == HLSLBinaryOp_Mod) {
            NumericType kind = baseTypeDescriptions[node->expressionType.baseType].numericType;
            if (legacy || kind == NumericType_Float) throughFmod = true;
            else if (kind == NumericType_Int) signedRemainder = true;
        }
        // The base visitor goes on into the operands, which is what finds a nested remainder such
        // as a % (b % c). Without this call only the outermost operator would be seen.
        HLSLTreeVisitor::VisitBinaryExpression(node);
    }
    // Input to the visit, set once by the constructor; the two flags after it are the result and
    // are read once VisitRoot returns. On a legacy version signedRemainder stays false, because
    // the first branch takes the integer case too.
    bool legacy;
    bool throughFmod = false;
    bool signedRemainder = false;
};

// The kinds of the vector conditionals (a vector condition) the program has.
class VectorSelectionsVisitor : public HLSLTreeVisitor {
public:
    void VisitTopLevelStatement(HLSLStatement* node) override
    {
        if (!node->hidden) HLSLTreeVisitor::VisitTopLevelStatement(node);
    }
    void VisitConditionalExpression(HLSLConditionalExpression* node) override
    {
        HLSLBaseType type = node->expressionType.baseType;
        // Both the condition and the result must be vectors. A scalar condition is left out
        // because GLSL's own ?: accepts a single bool, whatever type the two branches have.
        if (IsVectorType(node->condition->expressionType.baseType) && IsVectorType(type))
            kinds.insert(baseTypeDescriptions[type].numericType);
        HLSLTreeVisitor::VisitConditionalExpression(node);
    }
    // A set, so a kind selected in many places is listed once. OutputHelpers writes one group of
    // overloads per entry, and a repeated entry would define the same function twice, which GLSL
    // rejects.
    std::set<NumericType> kinds;
};

// The matrix types the program takes a row of (m[i] on a matrix).
class MatrixRowsVisitor : public HLSLTreeVisitor {
public:
    void VisitTopLevelStatement(HLSLStatement* node) override
    {
        if (!node->hidden) HLSLTreeVisitor::VisitTopLevelStatement(node);
    }
    void VisitArrayAccess(HLSLArrayAccess* node) override
    {
        const HLSLType& type = node->array->expressionType;
        // Indexing an array of matrices yields a whole matrix, not a row, so array types are
        // excluded. In a[0][1], with a an array of matrices, the outer access is the one counted:
        // what it indexes, a[0], is a plain matrix.
        if (!type.array && IsMatrixType(type.baseType)) types.insert(type.baseType);
        HLSLTreeVisitor::VisitArrayAccess(node);
    }
    // Holds square types as well; OutputHelpers skips those because it writes their row functions
    // unconditionally.
    std::set<HLSLBaseType> types;
};

} // namespace

GLSLGenerator::GLSLGenerator() : m_writer(false)
{
    // Lists the name buffers so that each starts as an empty string. Generate fills them later; a
    // new helper name needs an entry here as well as a ChooseUniqueName call there, or its buffer
    // holds indeterminate characters until it is chosen.
    char* names[] = {m_matrixRowFunction,  m_matrixCtorFunction,     m_matrixMulFunction,      m_clipFunction,
                     m_tex2DlodFunction,   m_tex2DbiasFunction,      m_tex2DgradFunction,      m_tex3DlodFunction,
                     m_texCUBEbiasFunction, m_texCUBElodFunction,    m_scalarSwizzle2Function, m_scalarSwizzle3Function,
                     m_scalarSwizzle4Function, m_sinCosFunction,     m_bvecTernary,            m_modfFunction,
                     m_fmodFunction,       m_roundFunction,          m_truncFunction,          m_sinhFunction,
                     m_coshFunction,       m_tanhFunction,           m_determinantFunction,    m_litFunction,
                     m_frexpFunction,      m_matrix2CtorFunction,    m_intRemainderFunction};
    for (char* name : names) name[0] = 0;
}

// The text belongs to m_writer. A failed Generate can leave a partial or unusable program in it,
// so check Generate's return value before using the result.
const char* GLSLGenerator::GetResult() const { return m_writer.GetResult(); }

// Takes a printf-style format. It only records the failure and logs it: nothing is thrown and the
// generator keeps going, so code after a call must still cope with the bad input. Generate turns
// m_error into its false return.
void GLSLGenerator::Error(const char* format, ...)
{
    if (m_error) return; // only the first error is reported
    m_error = true;
    va_list args;
    va_start(args, format);
    Log_ErrorArgList(format, args);
    va_end(args);
}

// Anything that writes a user's identifier has to go through this lookup, or a declaration and its
// uses would end up with different names. A name without a rename comes back as the same pointer;
// a renamed one points into m_reservedWordRenames and lasts only until that list changes.
const char* GLSLGenerator::GetSafeIdentifierName(const char* name) const
{
    for (const auto& rename : m_reservedWordRenames)
        if (String_Equal(rename.first, name)) return rename.second.c_str();
    return name;
}

void GLSLGenerator::ChooseReservedWordRenames()
{
    // Only names the program uses need one; each takes the reserved word and a number.
    m_reservedWordRenames.clear();
    // A name GLSL cannot spell at all takes "name" and a number.
    std::vector<const char*> used;
    const Array<const char*>& pool = m_tree->GetStringPool().stringArray;
    // The words are gathered first and renamed in a second loop, because AddString there adds to
    // the very pool this loop walks. Empty strings are passed over since there is no name to
    // replace.
    for (int i = 0; i < pool.GetSize(); ++i)
        if (pool[i][0] != '\0' && (IsGlslReservedWord(pool[i]) || !IsGlslIdentifier(pool[i]))) used.push_back(pool[i]);
    for (const char* word : used) {
        char name[s_nameSize];
        // The length limit keeps room in the buffer for the number that is appended; a longer word
        // falls back to the base "name" just like one GLSL cannot spell. Two such words still get
        // different results, for example name0 and name1, because the first is in the pool by the
        // time the second is chosen.
        ChooseUniqueName(IsGlslIdentifier(word) && std::strlen(word) < 48 ? word : "name", name, s_nameSize);
        m_tree->AddString(name); // taken: no later rename may choose it
        m_reservedWordRenames.emplace_back(word, name);
    }
}

// Appends 0, 1, 2 and so on until the result is not in the tree's string pool. With base clip and
// a program that already uses clip0, the answer is clip1. The chosen name is not added to the pool
// here; a caller that needs it reserved must do so. After 1024 failed tries it returns false and
// dst holds the last name tried.
bool GLSLGenerator::ChooseUniqueName(const char* base, char* dst, int dstLength) const
{
    for (int i = 0; i < 1024; ++i) {
        String_Printf(dst, dstLength, "%s%d", base, i);
        if (!m_tree->GetContainsString(dst)) return true;
    }
    return false;
}

// Runs the whole translation in the order GLSL needs: names first, then version and extensions,
// helpers, matrix constructors, in/out variables, the user's statements and finally main. Each
// stage only appends to m_writer, so whatever a line depends on must be written by an earlier
// stage. The tree is borrowed for the duration of the call, changed by it (names are added and
// uniform assignments replaced), and the pointer is dropped on each return.
bool GLSLGenerator::Generate(HLSLTree* tree, Target target, Version version, const char* entryName,
                             const Options& options)
{
    m_tree = tree;
    m_entryName = entryName;
    m_target = target;
    m_version = version;
    // Legacy here means the versions with attribute and varying, texture2D-style lookups and no
    // unsigned types or integer %. Much of the generator branches on this flag alone, so it must
    // be set before anything is written.
    m_versionLegacy = version == Version_110 || version == Version_120 || version == Version_100_ES;
    m_options = options;
    // These two are found out while generating: OutputSetOutAttribute sets m_outputPosition and
    // GetBuiltInSemantic raises m_outputTargets. They must start clean, since the checks further
    // down read them as facts about this program.
    m_outputPosition = false;
    m_outputTargets = 0;
    globalVarsAssignments.clear();
    m_outArgumentTemporaries.clear();
    m_callResultTemporaries.clear();
    m_constGlobals.clear();

    ChooseUniqueName("matrix_row", m_matrixRowFunction, s_nameSize);
    ChooseUniqueName("matrix_ctor", m_matrixCtorFunction, s_nameSize);
    ChooseUniqueName("matrix_mul", m_matrixMulFunction, s_nameSize);
    ChooseUniqueName("clip", m_clipFunction, s_nameSize);
    ChooseUniqueName("tex2Dlod", m_tex2DlodFunction, s_nameSize);
    ChooseUniqueName("tex2Dbias", m_tex2DbiasFunction, s_nameSize);
    ChooseUniqueName("tex2Dgrad", m_tex2DgradFunction, s_nameSize);
    ChooseUniqueName("tex3Dlod", m_tex3DlodFunction, s_nameSize);
    ChooseUniqueName("texCUBEbias", m_texCUBEbiasFunction, s_nameSize);
    ChooseUniqueName("texCUBElod", m_texCUBElodFunction, s_nameSize);
    ChooseUniqueName("modf", m_modfFunction, s_nameSize);
    ChooseReservedWordRenames();
    // Names chosen from here on are tested against a pool that already contains the renames. If a
    // used name round had been renamed to round0, the helper for round would become round1.
    ChooseUniqueName("m_scalar_swizzle2", m_scalarSwizzle2Function, s_nameSize);
    ChooseUniqueName("m_scalar_swizzle3", m_scalarSwizzle3Function, s_nameSize);
    ChooseUniqueName("m_scalar_swizzle4", m_scalarSwizzle4Function, s_nameSize);
    ChooseUniqueName("sincos", m_sinCosFunction, s_nameSize);
    ChooseUniqueName("bvecTernary", m_bvecTernary, s_nameSize);
    ChooseUniqueName("fmod", m_fmodFunction, s_nameSize);
    ChooseUniqueName("matrix2_ctor", m_matrix2CtorFunction, s_nameSize);
    ChooseUniqueName("imod", m_intRemainderFunction, s_nameSize);
    ChooseUniqueName("round", m_roundFunction, s_nameSize);
    ChooseUniqueName("trunc", m_truncFunction, s_nameSize);
    ChooseUniqueName("sinh", m_sinhFunction, s_nameSize);
    ChooseUniqueName("cosh", m_coshFunction, s_nameSize);
    ChooseUniqueName("tanh", m_tanhFunction, s_nameSize);
    ChooseUniqueName("determinant", m_determinantFunction, s_nameSize);
    ChooseUniqueName("lit", m_litFunction, s_nameSize);
    ChooseUniqueName("frexp", m_frexpFunction, s_nameSize);

    // The two stages are linked by name, so the vertex output prefix and the fragment input prefix
    // have to be the same: a TEXCOORD0 output is written as frag_TEXCOORD0 and read under that
    // name. Vertex inputs have no prefix, so an attribute is called exactly what its semantic is
    // called.
    if (m_target == Target_FragmentShader) {
        m_inAttribPrefix = "frag_";
        m_outAttribPrefix = "rast_";
    } else {
        m_inAttribPrefix = "";
        m_outAttribPrefix = "frag_";
    }

    m_tree->ReplaceUniformsAssignments();

    HLSLFunction* entryFunction = m_tree->FindFunction(m_entryName);
    // Without an entry there is nothing to read inputs and outputs from, so this stops before any
    // text is written.
    if (entryFunction == nullptr) {
        Error("Entry point '%s' doesn't exist", m_entryName);
        m_tree = nullptr;
        return false;
    }

    // A program the version cannot run is still written out, but reported as a failure.
    CheckVersionLimits();
    if (!OutputVersionHeader()) {
        m_tree = nullptr;
        return false;
    }
    // GLSL requires a function to be declared before it is called, so the helpers go ahead of the
    // matrix constructors and the user's statements.
    OutputHelpers();

    m_tree->EnumerateMatrixCtorsNeeded(matrixCtors);
    matrixCtorsId.clear();
    // The name spells out the whole form, so different argument lists get different functions: a
    // mat2 built from two vec2 becomes mat2_from_vec2_vec2. The map must be complete before
    // OutputMatrixCtors runs, because that looks the names up again through MatrixCtorName.
    for (const matrixCtor& form : matrixCtors) {
        std::string name = GetTypeName(HLSLType(form.matrixType));
        name += "_from";
        for (HLSLBaseType argument : form.argumentTypes) {
            name += "_";
            name += GetTypeName(HLSLType(argument));
        }
        matrixCtorsId[form] = name;
    }
    OutputMatrixCtors();

    OutputAttributes(entryFunction);
    // Has to follow OutputAttributes, which looks at the entry's output semantics and thereby
    // raises m_outputTargets to the highest colour index plus one. An entry that writes only
    // COLOR1 gives an array of 2. A fragment shader that writes only depth is refused as well,
    // since depth does not count as a target.
    if (m_target == Target_FragmentShader) {
        if (m_outputTargets == 0) Error("Fragment shader must output a color");
        // The legacy versions have the built-in gl_FragData array instead, so they get no
        // declaration. This one must come before main, which stores into it.
        if (!m_versionLegacy) m_writer.WriteLine(0, "out vec4 rast_FragData[%d];", m_outputTargets);
    }

    OutputStatements(0, m_tree->GetRoot()->statement, nullptr);
    OutputEntryCaller(entryFunction);

    m_tree = nullptr;
    // Can only be checked once main has been written, because m_outputPosition is set while the
    // entry's outputs are stored. Error does not use the tree, so reporting after the pointer is
    // cleared works.
    if (m_target == Target_VertexShader && !m_outputPosition) Error("Vertex shader must output a position");
    return !m_error;
}

// GLSL demands #version ahead of everything else, so this must be the first output. It returns
// false only for an unknown version value, and nothing has been written in that case.
bool GLSLGenerator::OutputVersionHeader()
{
    switch (m_version) {
    case Version_110: m_writer.WriteLine(0, "#version 110"); break;
    case Version_120: m_writer.WriteLine(0, "#version 120"); break;
    case Version_140: m_writer.WriteLine(0, "#version 140"); break;
    case Version_150: m_writer.WriteLine(0, "#version 150"); break;
    case Version_330: m_writer.WriteLine(0, "#version 330"); break;
    case Version_100_ES: m_writer.WriteLine(0, "#version 100"); break;
    case Version_300_ES: m_writer.WriteLine(0, "#version 300 es"); break;
    default: Error("Unrecognized target version"); return false;
    }
    // Extensions must come before any code (Mesa rejects them later), so right here.
    OutputExtensions();
    switch (m_version) {
    case Version_140:
        m_writer.WriteLine(0, "#pragma optionNV(fastmath on)");
        m_writer.WriteLine(0, "#pragma optionNV(ifcvt none)");
        m_writer.WriteLine(0, "#pragma optionNV(inline all)");
        m_writer.WriteLine(0, "#pragma optionNV(strict on)");
        m_writer.WriteLine(0, "#pragma optionNV(unroll all)");
        break;
    // ES fragment shaders have no default precision for float, so a declaration without one would
    // not compile. The line is written for vertex shaders too, where it is legal.
    case Version_100_ES: m_writer.WriteLine(0, "precision highp float;"); break;
    // ES 3.00 also has no default precision for sampler3D in either stage, which the helpers and
    // the user's code would otherwise have to state at each declaration.
    case Version_300_ES:
        m_writer.WriteLine(0, "precision highp float;");
        m_writer.WriteLine(0, "precision highp sampler3D;");
        break;
    default: break;
    }
    return true;
}

// Decides from the functions the program uses. Each line says require, so a driver without the
// extension fails at compile time. On the non-legacy versions lod may become true but writes
// nothing, because textureLod and textureGrad are built in there.
void GLSLGenerator::OutputExtensions()
{
    const bool desktopLegacy = m_version == Version_110 || m_version == Version_120;
    const bool es2 = m_version == Version_100_ES;
    // ES 1.00 vertex shaders have the lod lookups built in; only the gradient lookups need
    // the extension there.
    const bool fragment = m_target == Target_FragmentShader;
    bool lod = m_tree->NeedsFunction("tex2Dgrad");
    if ((fragment || desktopLegacy) && (m_tree->NeedsFunction("tex2Dlod") || m_tree->NeedsFunction("texCUBElod")))
        lod = true;
    if (fragment && desktopLegacy && m_tree->NeedsFunction("tex3Dlod")) lod = true;
    if (lod && desktopLegacy) m_writer.WriteLine(0, "#extension GL_ARB_shader_texture_lod : require");
    if (lod && es2) m_writer.WriteLine(0, "#extension GL_EXT_shader_texture_lod : require");
    // ES 1.00 offers the derivative functions only through this extension; the other versions have
    // them built in.
    if (es2 && (m_tree->NeedsFunction("ddx") || m_tree->NeedsFunction("ddy") || m_tree->NeedsFunction("fwidth")))
        m_writer.WriteLine(0, "#extension GL_OES_standard_derivatives : require");
}

// Writes the functions the translated code calls where GLSL has no equivalent or spells it
// differently by version. One name covers several argument types through overloading, so a caller
// needs only the name. Most groups appear only if the program uses the HLSL function; the square
// matrix rows, scalar swizzles and float selections are written each time.
void GLSLGenerator::OutputHelpers()
{
    const bool desktopLegacy = m_version == Version_110 || m_version == Version_120;
    const bool es2 = m_version == Version_100_ES;
    const bool fragment = m_target == Target_FragmentShader;
    const char* n = nullptr;

    // m[i] is a row in HLSL but a column in GLSL. Taking element i from each column gathers the
    // row: for a mat2 with columns (1, 2) and (3, 4), i = 0 gives (1, 3).
    n = m_matrixRowFunction;
    m_writer.WriteLine(0, "vec2 %s(mat2 m, int i) { return vec2( m[0][i], m[1][i] ); }", n);
    m_writer.WriteLine(0, "vec3 %s(mat3 m, int i) { return vec3( m[0][i], m[1][i], m[2][i] ); }", n);
    m_writer.WriteLine(0, "vec4 %s(mat4 m, int i) { return vec4( m[0][i], m[1][i], m[2][i], m[3][i] ); }", n);

    // The rows of the non-square matrices the program indexes.
    MatrixRowsVisitor matrixRows;
    matrixRows.VisitRoot(m_tree->GetRoot());
    for (HLSLBaseType type : matrixRows.types) {
        const BaseTypeDescription& d = baseTypeDescriptions[type];
        if (d.numComponents == d.height) continue; // the three lines above
        // HLSL floatRxC is GLSL matCxR: row i is element i of each of the C columns.
        std::string elements;
        for (int column = 0; column < d.height; ++column)
            elements += (column > 0 ? ", m[" : "m[") + std::to_string(column) + "][i]";
        m_writer.WriteLine(0, "vec%d %s(%s m, int i) { return vec%d( %s ); }", d.height, m_matrixRowFunction,
                           GetTypeName(HLSLType(type)), d.height, elements.c_str());
    }

    // Copies the first three elements of the first three columns, which is the upper left 3x3 part
    // of the mat4. It is spelled out element by element so that no constructor taking a matrix is
    // needed.
    if (m_versionLegacy) {
        m_writer.WriteLine(0,
                           "mat3 %s(mat4 m) { return mat3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], "
                           "m[2][0], m[2][1], m[2][2]); }",
                           m_matrixCtorFunction);
    }
    if (m_version == Version_110) {
        // The other casts to a smaller matrix; 1.10 has no constructor taking a matrix.
        m_writer.WriteLine(0, "mat2 %s(mat4 m) { return mat2(m[0].xy, m[1].xy); }", m_matrix2CtorFunction);
        m_writer.WriteLine(0, "mat2 %s(mat3 m) { return mat2(m[0].xy, m[1].xy); }", m_matrix2CtorFunction);
    }

    // Replaces the matrix product by explicit arithmetic when the option asks for it. Matrix times
    // vector is the sum of the columns weighted by the vector's components; vector times matrix is
    // the dot product of the vector with each column. The two argument orders are separate
    // overloads and give different results unless the matrix is symmetric.
    if (m_tree->NeedsFunction("mul") && (m_options.flags & Flag_LowerMatrixMultiplication) != 0) {
        n = m_matrixMulFunction;
        m_writer.WriteLine(0, "vec2 %s(mat2 m, vec2 v) { return m[0] * v.x + m[1] * v.y; }", n);
        m_writer.WriteLine(0, "vec2 %s(vec2 v, mat2 m) { return vec2(dot(m[0], v), dot(m[1], v)); }", n);
        m_writer.WriteLine(0, "vec3 %s(mat3 m, vec3 v) { return m[0] * v.x + m[1] * v.y + m[2] * v.z; }", n);
        m_writer.WriteLine(0, "vec3 %s(vec3 v, mat3 m) { return vec3(dot(m[0], v), dot(m[1], v), dot(m[2], v)); }",
                           n);
        m_writer.WriteLine(0, "vec4 %s(mat4 m, vec4 v) { return m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w; }",
                           n);
        m_writer.WriteLine(
            0, "vec4 %s(vec4 v, mat4 m) { return vec4(dot(m[0], v), dot(m[1], v), dot(m[2], v), dot(m[3], v)); }", n);
    }

    if (m_tree->NeedsFunction("clip")) {
        // discard is a fragment-only statement. In other stages the if is left with an empty body,
        // so the function still exists and calls to clip compile without effect.
        const char* discard = fragment ? "discard" : "";
        n = m_clipFunction;
        m_writer.WriteLine(0, "void %s(float x) { if (x < 0.0) %s;  }", n, discard);
        m_writer.WriteLine(0, "void %s(vec2  x) { if (any(lessThan(x, vec2(0.0, 0.0)))) %s;  }", n, discard);
        m_writer.WriteLine(0, "void %s(vec3  x) { if (any(lessThan(x, vec3(0.0, 0.0, 0.0)))) %s;  }", n, discard);
        m_writer.WriteLine(0, "void %s(vec4  x) { if (any(lessThan(x, vec4(0.0, 0.0, 0.0, 0.0)))) %s;  }", n, discard);
    }

    if (m_tree->NeedsFunction("tex2Dlod")) {
        // The lookup has three spellings: the extension's name in ES 1.00 fragment shaders, the
        // older built-in style on the remaining legacy cases, and textureLod elsewhere. HLSL packs
        // the level into the fourth coordinate, so (u, v, 0, 3) reads level 3 at (u, v) and the
        // third component is ignored.
        const char* lookup = es2 && fragment ? "texture2DLodEXT" : m_versionLegacy ? "texture2DLod" : "textureLod";
        m_writer.WriteLine(0, "vec4 %s(sampler2D samp, vec4 texCoord) { return %s(samp, texCoord.xy, texCoord.w);  }",
                           m_tex2DlodFunction, lookup);
    }

    if (m_tree->NeedsFunction("tex2Dgrad")) {
        // Unlike the lod lookup, this one needs the extension's spelling in both stages on the
        // legacy versions, which is why the fragment flag plays no part. It matches
        // OutputExtensions, where tex2Dgrad alone is enough to request the extension.
        const char* lookup = es2 ? "texture2DGradEXT" : desktopLegacy ? "texture2DGradARB" : "textureGrad";
        m_writer.WriteLine(
            0, "vec4 %s(sampler2D samp, vec2 texCoord, vec2 dx, vec2 dy) { return %s(samp, texCoord, dx, dy);  }",
            m_tex2DgradFunction, lookup);
    }

    if (m_tree->NeedsFunction("tex2Dbias")) {
        // In a fragment shader the third argument of the lookup is a bias added to the
        // automatically chosen level, and HLSL passes it in the fourth coordinate.
        if (fragment)
            m_writer.WriteLine(0,
                               "vec4 %s(sampler2D samp, vec4 texCoord) { return %s(samp, texCoord.xy, texCoord.w);  }",
                               m_tex2DbiasFunction, m_versionLegacy ? "texture2D" : "texture");
        else
            // No bias outside fragment shaders; the legacy versions spell the lookup texture2D.
            m_writer.WriteLine(0, "vec4 %s(sampler2D samp, vec4 texCoord) { return %s(samp, texCoord.xy);  }",
                               m_tex2DbiasFunction, m_versionLegacy ? "texture2D" : "texture");
    }

    if (m_tree->NeedsFunction("tex2DMSfetch")) {
        m_writer.WriteLine(0, "vec4 tex2DMSfetch(sampler2DMS samp, ivec2 texCoord, int sample) {");
        m_writer.WriteLine(1, "return texelFetch(samp, texCoord, sample);");
        m_writer.WriteLine(0, "}");
    }

    if (m_tree->NeedsFunction("tex3Dlod")) {
        // The fourth coordinate is a level: a bias (the three-argument texture3D) would
        // sample a different level wherever derivatives are not zero.
        const char* lookup = es2 ? "texture3DLod" : desktopLegacy ? "texture3DLod" : "textureLod";
        m_writer.WriteLine(0, "vec4 %s(sampler3D samp, vec4 texCoord) { return %s(samp, texCoord.xyz, texCoord.w);  }",
                           m_tex3DlodFunction, lookup);
    }

    if (m_tree->NeedsFunction("texCUBEbias")) {
        if (fragment)
            m_writer.WriteLine(
                0, "vec4 %s(samplerCube samp, vec4 texCoord) { return %s(samp, texCoord.xyz, texCoord.w);  }",
                m_texCUBEbiasFunction, m_versionLegacy ? "textureCube" : "texture");
        else
            m_writer.WriteLine(0, "vec4 %s(samplerCube samp, vec4 texCoord) { return %s(samp, texCoord.xyz);  }",
                               m_texCUBEbiasFunction, m_versionLegacy ? "textureCube" : "texture");
    }

    if (m_tree->NeedsFunction("texCUBElod")) {
        // Same choice as for tex2Dlod, but a cube lookup needs three coordinates for its
        // direction, so xyz is passed and w is still the level.
        const char* lookup = es2 && fragment ? "textureCubeLodEXT" : m_versionLegacy ? "textureCubeLod" : "textureLod";
        m_writer.WriteLine(0,
                           "vec4 %s(samplerCube samp, vec4 texCoord) { return %s(samp, texCoord.xyz, texCoord.w);  }",
                           m_texCUBElodFunction, lookup);
    }

    if (m_tree->NeedsFunction("modf")) {
        // HLSL's modf returns the integer part through a value of the argument's own type;
        // GLSL's modf (1.30 and later) takes an out parameter of that type too.
        static const char* const types[] = {"float", "vec2", "vec3", "vec4"};
        for (const char* type : types) {
            // The legacy form truncates towards zero by hand. For x = -2.75, ip is -1 *
            // floor(2.75) = -2 and the return value is -0.75, so both parts carry the sign of x as
            // HLSL requires.
            if (m_versionLegacy)
                m_writer.WriteLine(0, "%s %s(%s x, out %s ip) { ip = sign(x) * floor(abs(x)); return x - ip; }", type,
                                   m_modfFunction, type, type);
            else
                m_writer.WriteLine(0, "%s %s(%s x, out %s ip) { return modf(x, ip); }", type, m_modfFunction, type,
                                   type);
        }
    }

    // The % operator is not a function call, so NeedsFunction cannot report it and the tree has to
    // be walked separately.
    RemaindersVisitor remainders(m_versionLegacy);
    remainders.VisitRoot(m_tree->GetRoot());
    // An explicit fmod call and a % that goes through floats share the same helper. For x = -7 and
    // y = 3, q is about -2.33 and truncates to -2, so the result is -7 + 6 = -1, while GLSL's mod
    // would give 2.
    if (m_tree->NeedsFunction("fmod") || remainders.throughFmod) {
        // x - y * trunc(x / y): the remainder takes the dividend's sign (GLSL mod takes the
        // divisor's). trunc is spelled with sign and floor so every version has it.
        static const char* const types[] = {"float", "vec2", "vec3", "vec4"};
        for (const char* type : types)
            m_writer.WriteLine(0, "%s %s(%s x, %s y) { %s q = x / y; return x - y * (sign(q) * floor(abs(q))); }",
                               type, m_fmodFunction, type, type, type);
    }
    // Both operands are made non-negative before % and the sign is put back afterwards: a = -7, b
    // = 3 gives -1 * (7 % 3) = -1. The doubled percent sign in the format prints as one. This is
    // never reached on a legacy version, where integer % does not exist.
    if (remainders.signedRemainder) {
        // GLSL leaves % undefined for negative operands; HLSL's takes the dividend's sign.
        static const char* const types[] = {"int", "ivec2", "ivec3", "ivec4"};
        for (const char* type : types)
            m_writer.WriteLine(0, "%s %s(%s a, %s b) { return sign(a) * (abs(a) %% abs(b)); }", type,
                               m_intRemainderFunction, type, type);
    }

    OutputMathHelpers();

    // HLSL lets a scalar be swizzled, as in x.xxx, but GLSL does not, so a function per result
    // size repeats the value. The int forms are needed next to the float ones to keep an integer
    // result integer.
    m_writer.WriteLine(0, "vec2  %s(float x) { return  vec2(x, x); }", m_scalarSwizzle2Function);
    m_writer.WriteLine(0, "ivec2 %s(int   x) { return ivec2(x, x); }", m_scalarSwizzle2Function);
    m_writer.WriteLine(0, "vec3  %s(float x) { return  vec3(x, x, x); }", m_scalarSwizzle3Function);
    m_writer.WriteLine(0, "ivec3 %s(int   x) { return ivec3(x, x, x); }", m_scalarSwizzle3Function);
    m_writer.WriteLine(0, "vec4  %s(float x) { return  vec4(x, x, x, x); }", m_scalarSwizzle4Function);
    m_writer.WriteLine(0, "ivec4 %s(int   x) { return ivec4(x, x, x, x); }", m_scalarSwizzle4Function);
    // The legacy versions have no uint or uvec types, and merely declaring these overloads would
    // stop the shader from compiling.
    if (!m_versionLegacy) {
        m_writer.WriteLine(0, "uvec2 %s(uint  x) { return uvec2(x, x); }", m_scalarSwizzle2Function);
        m_writer.WriteLine(0, "uvec3 %s(uint  x) { return uvec3(x, x, x); }", m_scalarSwizzle3Function);
        m_writer.WriteLine(0, "uvec4 %s(uint  x) { return uvec4(x, x, x, x); }", m_scalarSwizzle4Function);
    }

    if (m_tree->NeedsFunction("sincos")) {
        static const char* const types[] = {"float", "vec2", "vec3", "vec4"};
        for (const char* type : types)
            m_writer.WriteLine(0, "void %s(%s x, out %s s, out %s c) { s = sin(x); c = cos(x); }", m_sinCosFunction,
                               type, type, type);
    }

    // Selections on int, uint and bool vectors, for the kinds the program selects.
    VectorSelectionsVisitor selections;
    selections.VisitRoot(m_tree->GetRoot());
    for (NumericType kind : selections.kinds) {
        static const char* const prefixes[] = {"", "b", "i", "u"};
        // Float overloads are written unconditionally after this loop, so producing them here too
        // would define them twice. Unsigned vectors do not exist on the legacy versions. The
        // prefixes table is indexed by the kind's value, so its order has to follow the
        // NumericType enum.
        if (kind == NumericType_Float || (kind == NumericType_Uint && m_versionLegacy)) continue;
        for (int size = 2; size <= 4; ++size) {
            std::string type = std::string(prefixes[kind]) + "vec" + std::to_string(size);
            std::string body;
            // Builds one assignment per component, since GLSL's ?: accepts only a single bool as
            // its condition. For size 2 the body picks ret.x by cond.x and then ret.y by cond.y.
            for (int i = 0; i < size; ++i) {
                const char c = "xyzw"[i];
                body += std::string(" ret.") + c + " = cond." + c + " ? trueExpr." + c + " : falseExpr." + c + ";";
            }
            m_writer.WriteLine(0, "%s %s(bvec%d cond, %s trueExpr, %s falseExpr) { %s ret;%s return ret; }",
                               type.c_str(), m_bvecTernary, size, type.c_str(), type.c_str(), type.c_str(),
                               body.c_str());
        }
    }
    n = m_bvecTernary;
    m_writer.WriteLine(0,
                       "vec2 %s(bvec2 cond, vec2 trueExpr, vec2 falseExpr) { vec2 ret; ret.x = cond.x ? trueExpr.x : "
                       "falseExpr.x; ret.y = cond.y ? trueExpr.y : falseExpr.y; return ret; }",
                       n);
    m_writer.WriteLine(0,
                       "vec3 %s(bvec3 cond, vec3 trueExpr, vec3 falseExpr) { vec3 ret; ret.x = cond.x ? trueExpr.x : "
                       "falseExpr.x; ret.y = cond.y ? trueExpr.y : falseExpr.y; ret.z = cond.z ? trueExpr.z : "
                       "falseExpr.z; return ret; }",
                       n);
    m_writer.WriteLine(0,
                       "vec4 %s(bvec4 cond, vec4 trueExpr, vec4 falseExpr) { vec4 ret; ret.x = cond.x ? trueExpr.x : "
                       "falseExpr.x; ret.y = cond.y ? trueExpr.y : falseExpr.y; ret.z = cond.z ? trueExpr.z : "
                       "falseExpr.z; ret.w = cond.w ? trueExpr.w : falseExpr.w; return ret; }",
                       n);
}

// Supplies functions that the target version lacks, each only if the program uses it. The first
// group depends on HasGlsl130Math and determinant on HasDeterminant, while lit and frexp are
// written for any version that needs them. Code that emits a call has to use the same conditions
// to choose between a helper and a built-in.
void GLSLGenerator::OutputMathHelpers()
{
    static const char* const types[] = {"float", "vec2", "vec3", "vec4"};
    if (!HasGlsl130Math()) {
        // r is the floor and f the fraction; the result goes up by one if f is over a half, or if
        // it is exactly a half and r is odd. So 2.5 stays at 2, 3.5 becomes 4, and -2.5 has floor
        // -3, which is odd, and becomes -2.
        if (m_tree->NeedsFunction("round")) {
            // HLSL rounds halves to even (GLSL's roundEven); x - floor(x) is exact.
            m_writer.WriteLine(0,
                               "float %s(float x) { float r = floor(x); float f = x - r; "
                               "return r + float(f > 0.5) + float(f == 0.5) * mod(r, 2.0); }",
                               m_roundFunction);
            // Starts at 1 because greaterThan and equal accept vectors only; the float version
            // above uses plain comparisons instead.
            for (int i = 1; i < 4; ++i)
                m_writer.WriteLine(0,
                                   "%s %s(%s x) { %s r = floor(x); %s f = x - r; return r + %s(greaterThan(f, %s(0.5))) "
                                   "+ %s(equal(f, %s(0.5))) * mod(r, 2.0); }",
                                   types[i], m_roundFunction, types[i], types[i], types[i], types[i], types[i],
                                   types[i], types[i]);
        }
        for (const char* type : types) {
            if (m_tree->NeedsFunction("trunc"))
                m_writer.WriteLine(0, "%s %s(%s x) { return sign(x) * floor(abs(x)); }", type, m_truncFunction, type);
            if (m_tree->NeedsFunction("sinh"))
                m_writer.WriteLine(0, "%s %s(%s x) { return (exp(x) - exp(-x)) * 0.5; }", type, m_sinhFunction, type);
            if (m_tree->NeedsFunction("cosh"))
                m_writer.WriteLine(0, "%s %s(%s x) { return (exp(x) + exp(-x)) * 0.5; }", type, m_coshFunction, type);
            // Uses tanh(x) = (e - 1) / (e + 1) with e = exp(2x). An x of 100 is clamped to 15, so
            // e is about 1e13, well within float range, and the quotient rounds to 1.
            if (m_tree->NeedsFunction("tanh"))
                // Clamped where tanh is 1 to float precision, so exp cannot overflow.
                m_writer.WriteLine(0,
                                   "%s %s(%s x) { %s e = exp(2.0 * clamp(x, -15.0, 15.0)); return (e - 1.0) / (e + 1.0); }",
                                   type, m_tanhFunction, type, type);
        }
    }
    // The 3x3 case is the triple product of the columns. The 4x4 case multiplies the 2x2
    // determinants of the first two columns (b00 to b05) with the complementary ones of the last
    // two (b06 to b11) and adds them with alternating signs. Whether m is seen as rows or columns
    // makes no difference, since a matrix and its transpose have the same determinant.
    if (!HasDeterminant() && m_tree->NeedsFunction("determinant")) {
        const char* n = m_determinantFunction;
        m_writer.WriteLine(0, "float %s(mat2 m) { return m[0][0] * m[1][1] - m[1][0] * m[0][1]; }", n);
        m_writer.WriteLine(0, "float %s(mat3 m) { return dot(m[0], cross(m[1], m[2])); }", n);
        m_writer.WriteLine(0,
                           "float %s(mat4 m) { "
                           "float b00 = m[0][0] * m[1][1] - m[0][1] * m[1][0]; float b01 = m[0][0] * m[1][2] - m[0][2] * m[1][0]; "
                           "float b02 = m[0][0] * m[1][3] - m[0][3] * m[1][0]; float b03 = m[0][1] * m[1][2] - m[0][2] * m[1][1]; "
                           "float b04 = m[0][1] * m[1][3] - m[0][3] * m[1][1]; float b05 = m[0][2] * m[1][3] - m[0][3] * m[1][2]; "
                           "float b06 = m[2][0] * m[3][1] - m[2][1] * m[3][0]; float b07 = m[2][0] * m[3][2] - m[2][2] * m[3][0]; "
                           "float b08 = m[2][0] * m[3][3] - m[2][3] * m[3][0]; float b09 = m[2][1] * m[3][2] - m[2][2] * m[3][1]; "
                           "float b10 = m[2][1] * m[3][3] - m[2][3] * m[3][1]; float b11 = m[2][2] * m[3][3] - m[2][3] * m[3][2]; "
                           "return b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06; }",
                           n);
    }
    // The third component is forced to 0 when either l or h is negative, which also keeps pow away
    // from a negative base, undefined in GLSL. For l = 0.5, h = 0.5, m = 2 the result is (1, 0.5,
    // 0.25, 1).
    if (m_tree->NeedsFunction("lit"))
        m_writer.WriteLine(0,
                           "vec4 %s(float l, float h, float m) { return vec4(1.0, max(l, 0.0), "
                           "(l < 0.0 || h < 0.0) ? 0.0 : pow(h, m), 1.0); }",
                           m_litFunction);
    // Written without branches so one text serves float and vectors. For x = 8, log2 gives 3, so e
    // = 4 and m = 0.5. If log2 came out just under 3, e would be 3 and m = 1, and the hi step
    // corrects this to 4 and 0.5. For x = 0, nz is 0, which turns the log2 argument into 1 and
    // leaves both results at 0.
    if (m_tree->NeedsFunction("frexp")) {
        // Mantissa in [0.5, 1) with the sign of x, exponent as a float, both 0 for 0. The
        // exponent from log2 is put right where log2 rounds across a power of two.
        for (const char* t : types)
            m_writer.WriteLine(0,
                               "%s %s(%s x, out %s e) { %s nz = 1.0 - step(abs(x), %s(0.0)); "
                               "e = (floor(log2(abs(x) + 1.0 - nz)) + 1.0) * nz; %s m = x * exp2(-e); "
                               "%s hi = step(%s(1.0), abs(m)); e += hi; m *= exp2(-hi); "
                               "%s lo = nz * (1.0 - step(%s(0.5), abs(m))); e -= lo; m *= exp2(lo); return m; }",
                               t, m_frexpFunction, t, t, t, t, t, t, t, t, t);
    }
}

// Returns nullptr for a form that was not enumerated. The pointer refers to a string stored in
// matrixCtorsId, so it lasts until Generate clears that map for the next program.
const char* GLSLGenerator::MatrixCtorName(const matrixCtor& form) const
{
    auto found = matrixCtorsId.find(form);
    return found == matrixCtorsId.end() ? nullptr : found->second.c_str();
}

// Writes one function per constructor form the program uses, taking the HLSL arguments as
// parameters a, b, c and so on and returning the GLSL matrix built from their elements. It needs
// matrixCtorsId filled beforehand, because a missing name would be passed to Write as a null
// string.
void GLSLGenerator::OutputMatrixCtors()
{
    for (const matrixCtor& form : matrixCtors) {
        const char* matrixName = GetTypeName(HLSLType(form.matrixType));
        const BaseTypeDescription& matrix = baseTypeDescriptions[form.matrixType];
        const int columns = matrix.numComponents; // GLSL column count: the HLSL column count
        const int rows = matrix.height;
        const int count = columns * rows;
        m_writer.BeginLine(0);
        m_writer.Write("%s %s(", matrixName, MatrixCtorName(form));
        // The parameter letters must be the same ones the body uses below. A 4x4 matrix has 16
        // elements and each argument supplies at least one, so a valid form never reaches the wrap
        // at 26.
        for (size_t i = 0; i < form.argumentTypes.size(); ++i)
            m_writer.Write(i == 0 ? "%s %c" : ", %s %c", GetTypeName(HLSLType(form.argumentTypes[i])),
                           static_cast<char>('a' + i % 26));
        m_writer.Write(") { return %s(", matrixName);

        // HLSL lists elements row by row; GLSL takes them column by column.
        std::vector<std::string> elements(static_cast<size_t>(count), "0");
        int p = 0;
        bool overflow = false;
        auto place = [&](const std::string& text) {
            // Elements beyond the matrix size are dropped and only noted, which keeps the write
            // inside the vector and lets the error be reported once per constructor.
            if (p >= count) {
                overflow = true;
                return;
            }
            elements[static_cast<size_t>(p / rows + (p % rows) * columns)] = text;
            ++p;
        };
        // Only a lone scalar gets this treatment. GLSL's mat2(a) would put a on the diagonal and
        // zeros elsewhere, so each element is passed explicitly.
        const bool singleScalar = form.argumentTypes.size() == 1 && IsScalarType(form.argumentTypes[0]);
        for (size_t i = 0; i < form.argumentTypes.size(); ++i) {
            const std::string letter(1, static_cast<char>('a' + i % 26));
            HLSLBaseType type = form.argumentTypes[i];
            const BaseTypeDescription& description = baseTypeDescriptions[type];
            if (singleScalar) {
                // A scalar converted to a matrix fills every element.
                for (int k = 0; k < count; ++k) place(letter);
            } else if (IsScalarType(type)) {
                place(letter);
            } else if (IsVectorType(type)) {
                static const char kComponents[] = "xyzw";
                // A vector contributes its components one after another, so a vec2 parameter b
                // supplies b.x and then b.y.
                for (int k = 0; k < description.numComponents; ++k) place(letter + "." + kComponents[k]);
            } else if (IsMatrixType(type)) {
                // Its own elements in HLSL row order; GLSL indexes [column][row].
                for (int r = 0; r < description.height; ++r)
                    for (int c = 0; c < description.numComponents; ++c)
                        place(letter + "[" + std::to_string(c) + "][" + std::to_string(r) + "]");
            }
        }
        if (overflow) Error("Too many elements in constructor of %s", matrixName);
        for (int k = 0; k < count; ++k) m_writer.Write(k == 0 ? "%s" : ",%s", elements[static_cast<size_t>(k)].c_str());
        m_writer.Write("); }");
        m_writer.EndLine();
    }
}

// On the legacy versions a vertex output and a fragment input are both varying, which is how the
// two stages connect, and only vertex inputs are attribute. The newer versions use in and out for
// either stage.
const char* GLSLGenerator::GetAttribQualifier(AttributeModifier modifier) const
{
    if (!m_versionLegacy) return modifier == AttributeModifier_In ? "in" : "out";
    if (m_target == Target_VertexShader) return modifier == AttributeModifier_In ? "attribute" : "varying";
    return modifier == AttributeModifier_In ? "varying" : "out";
}

// Returns the GLSL built-in a semantic stands for, or nullptr when it is an ordinary variable. The
// answer depends on stage and direction: SV_Position is gl_Position as a vertex output but
// gl_FragCoord as a fragment input. For colour outputs there is a side effect, the raising of
// m_outputTargets, so even a call made only to test for a built-in helps to size the output array.
const char* GLSLGenerator::GetBuiltInSemantic(const char* semantic, AttributeModifier modifier, int* outputIndex)
{
    if (outputIndex != nullptr) *outputIndex = -1;
    if (semantic == nullptr) return nullptr;
    if (m_target == Target_VertexShader && modifier == AttributeModifier_Out) {
        if (String_Equal(semantic, "POSITION") || String_Equal(semantic, "SV_Position")) return "gl_Position";
        if (String_Equal(semantic, "PSIZE")) return "gl_PointSize";
    }
    if (m_target == Target_VertexShader && modifier == AttributeModifier_In) {
        if (String_Equal(semantic, "SV_InstanceID")) return "gl_InstanceID";
    }
    if (m_target == Target_FragmentShader && modifier == AttributeModifier_Out) {
        if (String_Equal(semantic, "SV_Depth")) return "gl_FragDepth";
        // Splits the semantic into a prefix and a target number. A bare COLOR means target 0 and
        // SV_Target2 means target 2. A suffix without a leading number, or a number outside 0 to
        // 255, is not a colour output at all.
        int prefixLength = StartsWith(semantic, "COLOR") ? 5 : StartsWith(semantic, "SV_Target") ? 9 : 0;
        if (prefixLength > 0) {
            const char* digits = semantic + prefixLength;
            int index = 0;
            if (*digits != 0) {
                char* end = nullptr;
                long value = String_ToInteger(digits, &end);
                if (end == digits || value < 0 || value > 255) return nullptr;
                index = static_cast<int>(value);
            }
            // Only ever grows, so the order of the semantics does not matter: COLOR2 followed by
            // COLOR0 leaves 3, enough for indices 0 to 2.
            if (m_outputTargets <= index) m_outputTargets = index + 1;
            if (outputIndex != nullptr) *outputIndex = index;
            return m_versionLegacy ? "gl_FragData" : "rast_FragData";
        }
    }
    if (m_target == Target_FragmentShader && modifier == AttributeModifier_In) {
        if (String_Equal(semantic, "SV_Position")) return "gl_FragCoord";
    }
    return nullptr;
}

bool GLSLGenerator::CheckSemantic(const char* semantic, const char* prefix)
{
    // The semantic becomes part of a variable's name that the other stage must match.
    if (IsGlslIdentifier(semantic) && std::strlen(prefix) + std::strlen(semantic) < static_cast<size_t>(s_nameSize))
        return true;
    Error("Semantic %s cannot name a GLSL variable", semantic);
    return false;
}

// Declares the global in/out variables for one parameter or return value; a struct is flattened
// into one variable per field. Built-ins are skipped because GLSL declares them itself, and
// anything without a semantic has no name to link by. The names formed here must equal those
// OutputEntryCaller and OutputSetOutAttribute use when they copy the values.
void GLSLGenerator::OutputAttribute(const HLSLType& type, const char* semantic, AttributeModifier modifier)
{
    const char* qualifier = GetAttribQualifier(modifier);
    const char* prefix = modifier == AttributeModifier_In ? m_inAttribPrefix : m_outAttribPrefix;
    if (type.baseType == HLSLBaseType_UserDefined) {
        HLSLStruct* structure = m_tree->FindGlobalStruct(type.typeName);
        if (structure == nullptr) return;
        for (HLSLStructField* field = structure->field; field != nullptr; field = field->nextField) {
            if (field->semantic == nullptr || GetBuiltInSemantic(field->semantic, modifier) != nullptr) continue;
            // CheckSemantic reports the problem itself; going on with the next field still leaves
            // m_error set, so Generate fails in the end.
            if (!CheckSemantic(field->semantic, prefix)) continue;
            char name[s_nameSize];
            String_Printf(name, s_nameSize, "%s%s", prefix, field->semantic);
            m_writer.BeginLine(0);
            m_writer.Write("%s ", qualifier);
            OutputDeclaration(field->type, name);
            m_writer.EndLine(";");
        }
    } else if (semantic != nullptr && GetBuiltInSemantic(semantic, modifier) == nullptr && CheckSemantic(semantic, prefix)) {
        char name[s_nameSize];
        String_Printf(name, s_nameSize, "%s%s", prefix, semantic);
        m_writer.BeginLine(0);
        m_writer.Write("%s ", qualifier);
        OutputDeclaration(type, name);
        m_writer.EndLine(";");
    }
}

// Goes through the entry's parameters and return value, since HLSL attaches inputs and outputs to
// the function while GLSL wants them as globals. A parameter without a modifier counts as an
// input. For fragment shaders this pass is also what determines m_outputTargets.
void GLSLGenerator::OutputAttributes(HLSLFunction* entryFunction)
{
    for (HLSLArgument* argument = entryFunction->argument; argument != nullptr; argument = argument->nextArgument) {
        if (argument->modifier == HLSLArgumentModifier_None || argument->modifier == HLSLArgumentModifier_In)
            OutputAttribute(argument->type, argument->semantic, AttributeModifier_In);
        else if (argument->modifier == HLSLArgumentModifier_Out)
            OutputAttribute(argument->type, argument->semantic, AttributeModifier_Out);
    }
    OutputAttribute(entryFunction->returnType, entryFunction->semantic, AttributeModifier_Out);
    // The entry's uniform parameters are uniforms of the program, passed on by main.
    for (HLSLArgument* argument = entryFunction->argument; argument != nullptr; argument = argument->nextArgument) {
        // When a global of the same name exists, that declaration already serves as the uniform,
        // and a second one would be a redefinition.
        if (argument->modifier != HLSLArgumentModifier_Uniform || m_tree->FindGlobalDeclaration(argument->name)) continue;
        m_writer.BeginLine(0);
        m_writer.Write("uniform ");
        OutputDeclaration(argument->type, argument->name);
        m_writer.EndLine(";");
    }
}

// Writes the statement in main that stores one result, with resultName being the expression to
// read, such as result or result.color. It must run after the entry call has been written. Here
// the built-in lookup also delivers the colour index, which stays -1 for anything that is not a
// colour output.
void GLSLGenerator::OutputSetOutAttribute(const char* semantic, const char* resultName, const HLSLType& type)
{
    int outputIndex = -1;
    const char* builtInSemantic = GetBuiltInSemantic(semantic, AttributeModifier_Out, &outputIndex);
    if (builtInSemantic != nullptr) {
        if (String_Equal(builtInSemantic, "gl_Position")) {
            // Negates y and maps depth from HLSL's range of 0 to w onto OpenGL's range of -w to w
            // by computing 2z - w: z = 0 becomes -w and z = w stays w. The position goes through
            // temp because the expression reads it twice.
            if ((m_options.flags & Flag_FlipPositionOutput) != 0) {
                m_writer.WriteLine(1, "vec4 temp = %s;", resultName);
                m_writer.WriteLine(1, "%s = temp * vec4(1,-1,2,1) - vec4(0,0,temp.w,0);", builtInSemantic);
            } else {
                m_writer.WriteLine(1, "%s = %s;", builtInSemantic, resultName);
            }
            m_outputPosition = true;
        } else if (String_Equal(builtInSemantic, "gl_FragDepth")) {
            m_writer.WriteLine(1, "%s = clamp(float(%s), 0.0, 1.0);", builtInSemantic, resultName);
        } else if (outputIndex >= 0) {
            // A colour target takes a vec4: a scalar fills it, a shorter vector is padded.
            const BaseTypeDescription& d = baseTypeDescriptions[type.baseType];
            // The exact type needs no conversion. Anything else is first converted to a float
            // vector of its own size and then widened, which also covers int and bool results.
            if (type.baseType == HLSLBaseType_Float4) {
                m_writer.WriteLine(1, "%s[%d] = %s;", builtInSemantic, outputIndex, resultName);
            } else if (!type.array && (IsScalarType(type.baseType) || IsVectorType(type.baseType))) {
                std::string padding;
                // Missing components become zero, alpha included: a float3 is stored as
                // vec4(vec3(result), 0.0). A scalar gets no padding, because vec4 of a single
                // float already copies it to all four components.
                for (int i = d.numComponents; i < 4 && d.numComponents > 1; ++i) padding += ", 0.0";
                // Computes the float type with the same number of components by counting up from
                // HLSLBaseType_Float, so the one- to four-component float types must stay
                // consecutive in the enum.
                const char* floats = GetTypeName(HLSLType(static_cast<HLSLBaseType>(HLSLBaseType_Float + d.numComponents - 1)));
                m_writer.WriteLine(1, "%s[%d] = vec4(%s(%s)%s);", builtInSemantic, outputIndex, floats, resultName,
                                   padding.c_str());
            } else {
                Error("Colour output %s must be a scalar or a vector", semantic);
            }
        } else {
            m_writer.WriteLine(1, "%s = %s;", builtInSemantic, resultName);
        }
    } else if (m_target == Target_FragmentShader) {
        // A fragment shader's results can only go to colour targets or depth, so a semantic such
        // as TEXCOORD0 has no place to be stored.
        Error("Output attribute %s does not map to any built-ins", semantic);
    } else {
        m_writer.WriteLine(1, "%s%s = %s;", m_outAttribPrefix, semantic, resultName);
    }
}

// Writes main in a fixed sequence: declare a local for each non-uniform parameter and fill the
// inputs, assign the collected globals, call the entry, then store the outputs. The locals carry
// the parameters' own names, so the call can list those names in order and mix locals with
// uniforms freely.
void GLSLGenerator::OutputEntryCaller(HLSLFunction* entryFunction)
{
    m_writer.WriteLine(0, "void main() {");

    for (HLSLArgument* argument = entryFunction->argument; argument != nullptr; argument = argument->nextArgument) {
        if (argument->modifier == HLSLArgumentModifier_Uniform) continue; // the program's uniform
        m_writer.BeginLine(1);
        OutputDeclaration(argument->type, argument->name);
        m_writer.EndLine(";");
        // An out parameter needs only its local variable; the entry call writes it and its value
        // is stored afterwards.
        if (argument->modifier == HLSLArgumentModifier_Out) continue;
        const char* argumentName = GetSafeIdentifierName(argument->name);
        if (argument->type.baseType == HLSLBaseType_UserDefined) {
            HLSLStruct* structure = m_tree->FindGlobalStruct(argument->type.typeName);
            if (structure == nullptr) continue;
            for (HLSLStructField* field = structure->field; field != nullptr; field = field->nextField) {
                // A field without a semantic has no source, so main leaves it unassigned.
                if (field->semantic == nullptr) continue;
                const char* fieldName = GetSafeIdentifierName(field->name);
                const char* builtIn = GetBuiltInSemantic(field->semantic, AttributeModifier_In);
                if (builtIn != nullptr)
                    m_writer.WriteLine(1, "%s.%s = %s;", argumentName, fieldName, builtIn);
                else
                    m_writer.WriteLine(1, "%s.%s = %s%s;", argumentName, fieldName, m_inAttribPrefix, field->semantic);
            }
        } else if (argument->semantic != nullptr) {
            const char* builtIn = GetBuiltInSemantic(argument->semantic, AttributeModifier_In);
            if (builtIn != nullptr)
                m_writer.WriteLine(1, "%s = %s;", argumentName, builtIn);
            else
                m_writer.WriteLine(1, "%s = %s%s;", argumentName, m_inAttribPrefix, argument->semantic);
        }
    }

    // These assignments have to come before the entry call, since the entry may read the globals.
    for (HLSLDeclaration* declaration : globalVarsAssignments) {
        // Temporaries used by the initialiser must be declared on lines of their own, so this
        // comes before the assignment's line is begun.
        DeclareOutArgumentTemporaries(1, declaration->assignment);
        m_writer.BeginLine(1);
        m_writer.Write("%s", GetSafeIdentifierName(declaration->name));
        OutputDeclarationAssignment(declaration);
        m_writer.EndLine(";");
    }

    m_writer.BeginLine(1);
    // A void entry gets a plain call, because GLSL has no void variables. Otherwise the value is
    // kept in result, the name the output code below reads from.
    if (entryFunction->returnType.baseType != HLSLBaseType_Void)
        m_writer.Write("%s %s = ", GetTypeName(entryFunction->returnType), "result");
    m_writer.Write("%s(", GetSafeIdentifierName(entryFunction->name));
    for (HLSLArgument* argument = entryFunction->argument; argument != nullptr; argument = argument->nextArgument)
        m_writer.Write(argument == entryFunction->argument ? "%s" : ", %s", GetSafeIdentifierName(argument->name));
    m_writer.EndLine(");");

    // Uses the same locals that were passed to the call, which by now hold what the entry wrote to
    // its out parameters.
    for (HLSLArgument* argument = entryFunction->argument; argument != nullptr; argument = argument->nextArgument)
        if (argument->modifier == HLSLArgumentModifier_Out && argument->semantic != nullptr)
            OutputSetOutAttribute(argument->semantic, GetSafeIdentifierName(argument->name), argument->type);

    if (entryFunction->returnType.baseType == HLSLBaseType_UserDefined) {
        HLSLStruct* structure = m_tree->FindGlobalStruct(entryFunction->returnType.typeName);
        if (structure != nullptr) {
            for (HLSLStructField* field = structure->field; field != nullptr; field = field->nextField) {
                // Fields without a semantic are internal to the shader and are not stored
                // anywhere. The others are read as members of result, using the renamed field name
                // if there is one.
                if (field->semantic == nullptr) continue;
                std::string source = std::string("result.") + GetSafeIdentifierName(field->name);
                OutputSetOutAttribute(field->semantic, source.c_str(), field->type);
            }
        }
    } else if (entryFunction->semantic != nullptr) {
        OutputSetOutAttribute(entryFunction->semantic, "result", entryFunction->returnType);
    }

    m_writer.WriteLine(0, "}");
}

} // namespace Vx
