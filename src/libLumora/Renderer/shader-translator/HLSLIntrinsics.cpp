// Intrinsic table, built once from the rules that shape it, and overload resolution.
#include "Renderer/shader-translator/HLSLIntrinsics.hpp"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Renderer/shader-translator/HLSLParser.hpp"

namespace Vx {

namespace {

// Builds the intrinsic overloads as ordinary function nodes and picks the function a call means.
// BuildTable fills a TableBuilder through Add, chains the parameters once all entries are in
// place, and hands the vector to Table, from which TableByName makes its index. MatchFunctionCall
// passes a name's user functions and then its intrinsics to CompareFunctions, which has
// GetFunctionCallCastRanks rank the argument conversions. The parameter chains and the index hold
// raw addresses into the table, so it must not grow, be copied or be reordered after Link.
struct Intrinsic {
    HLSLFunction function;
    HLSLArgument argument[4];
};

const HLSLBaseType kFloatTypes[4] = {HLSLBaseType_Float, HLSLBaseType_Float2, HLSLBaseType_Float3, HLSLBaseType_Float4};

// n runs from 1 to 4, and Vector(1) is plain float, so loops over sizes can include the scalar.
HLSLBaseType Vector(int n) { return kFloatTypes[n - 1]; }

// floatRxC for R and C from 2 to 4.
HLSLBaseType Matrix(int rows, int columns)
{
    static const HLSLBaseType matrices[3][3] = {
        {HLSLBaseType_Float2x2, HLSLBaseType_Float2x3, HLSLBaseType_Float2x4},
        {HLSLBaseType_Float3x2, HLSLBaseType_Float3x3, HLSLBaseType_Float3x4},
        {HLSLBaseType_Float4x2, HLSLBaseType_Float4x3, HLSLBaseType_Float4x4},
    };
    // Sizes start at 2, hence the shift: Matrix(3, 4) reads matrices[1][2], float3x4.
    return matrices[rows - 2][columns - 2];
}

class TableBuilder {
public:
    std::vector<Intrinsic> entries;

    // outputs: bit i set makes parameter i an out parameter.
    void Add(const char* name, HLSLBaseType returnType, std::initializer_list<HLSLBaseType> parameters,
             unsigned outputs = 0)
    {
        entries.emplace_back();
        // This reference holds only until the next emplace_back, which may move the entries. For
        // the same reason the parameters stay unchained here and wait for Link.
        Intrinsic& entry = entries.back();
        entry.function.nodeType = HLSLNodeType_Function;
        entry.function.name = name;
        entry.function.returnType = HLSLType(returnType);
        int n = 0;
        for (HLSLBaseType parameter : parameters) {
            // Each parameter takes one of the four slots in entry.argument. tex2Dgrad already
            // fills them all, so a five-parameter overload needs a larger array first.
            entry.argument[n].type = HLSLType(parameter);
            entry.argument[n].type.flags = HLSLTypeFlag_Const;
            // sincos passes 0x6, binary 110: parameters 1 and 2 become outputs, parameter 0 stays
            // an input and numOutputArguments ends at 2.
            if ((outputs & (1u << n)) != 0) {
                entry.argument[n].modifier = HLSLArgumentModifier_Out;
                ++entry.function.numOutputArguments;
            }
            ++n;
        }
        entry.function.numArguments = n;
    }
    // One entry for each of float to float4; "same" stands for that type.
    void EachFloat(const char* name, int numParameters, bool returnsSame = true,
                   HLSLBaseType returnType = HLSLBaseType_Void)
    {
        for (HLSLBaseType t : kFloatTypes) {
            // With returnsSame false the result is fixed while the parameters still vary: dot adds
            // float(float3, float3) in the round where t is float3.
            HLSLBaseType r = returnsSame ? t : returnType;
            if (numParameters == 1) Add(name, r, {t});
            else if (numParameters == 2) Add(name, r, {t, t});
            else Add(name, r, {t, t, t});
        }
    }
    // Must run after the last Add: a pointer to entry.argument taken earlier would dangle as soon
    // as the vector reallocated.
    void Link()
    {
        for (Intrinsic& entry : entries) {
            entry.function.argument = entry.function.numArguments > 0 ? &entry.argument[0] : nullptr;
            // Stops one short of the end: three parameters get the links 0 to 1 and 1 to 2, and
            // the last one has no successor to point at.
            for (int i = 0; i + 1 < entry.function.numArguments; ++i)
                entry.argument[i].nextArgument = &entry.argument[i + 1];
        }
    }
};

// A vector on the left counts as a row, one on the right as a column: mul(float3, float3x4) gives
// float4, while mul(float3x4, float4) gives float3.
void AddMul(TableBuilder& b)
{
    const int sizes[3] = {4, 3, 2};
    b.Add("mul", HLSLBaseType_Float, {HLSLBaseType_Float, HLSLBaseType_Float});
    for (int n : sizes) b.Add("mul", Vector(n), {HLSLBaseType_Float, Vector(n)});
    for (int r : sizes)
        for (int c : sizes) b.Add("mul", Matrix(r, c), {HLSLBaseType_Float, Matrix(r, c)});
    for (int n : sizes) b.Add("mul", Vector(n), {Vector(n), HLSLBaseType_Float});
    for (int n : sizes) b.Add("mul", HLSLBaseType_Float, {Vector(n), Vector(n)});
    for (int r : sizes)
        for (int c : sizes) b.Add("mul", Vector(c), {Vector(r), Matrix(r, c)});
    for (int c : sizes)
        for (int r : sizes) b.Add("mul", Matrix(r, c), {Matrix(r, c), HLSLBaseType_Float});
    for (int c : sizes)
        for (int r : sizes) b.Add("mul", Vector(r), {Matrix(r, c), Vector(c)});
    // k is the inner size both matrices share, so float2x4 times float4x3 gives float2x3. The
    // three loops add 27 entries.
    for (int k : sizes)
        for (int r : sizes)
            for (int c : sizes) b.Add("mul", Matrix(r, c), {Matrix(r, k), Matrix(k, c)});
}

void AddTextureFunctions(TableBuilder& b)
{
    const HLSLBaseType s2 = HLSLBaseType_Sampler2D, s3 = HLSLBaseType_Sampler3D, sc = HLSLBaseType_SamplerCube;
    const HLSLBaseType f2 = HLSLBaseType_Float2, f3 = HLSLBaseType_Float3, f4 = HLSLBaseType_Float4;
    const HLSLBaseType i1 = HLSLBaseType_Int, i2 = HLSLBaseType_Int2, i3 = HLSLBaseType_Int3;
    b.Add("tex2D", f4, {s2, f2});
    b.Add("tex2Dproj", f4, {s2, f4});
    b.Add("tex2Dlod", f4, {s2, f4});
    // Told apart from the overload above by argument count alone: Add sets no default values, so a
    // call with two arguments cannot match three parameters. The two tex2Dgather entries work the
    // same way.
    b.Add("tex2Dlod", f4, {s2, f4, i2});
    b.Add("tex2Dbias", f4, {s2, f4});
    b.Add("tex2Dgrad", f4, {s2, f2, f2, f2});
    b.Add("tex2Dgather", f4, {s2, f2, i1});
    b.Add("tex2Dgather", f4, {s2, f2, i2, i1});
    b.Add("tex2Dsize", i2, {s2});
    b.Add("tex2Dfetch", f4, {s2, i3});
    b.Add("tex2Dcmp", f4, {HLSLBaseType_Sampler2DShadow, f4});
    b.Add("tex2DMSfetch", f4, {HLSLBaseType_Sampler2DMS, i2, i1});
    b.Add("tex2DMSsize", i3, {HLSLBaseType_Sampler2DMS});
    b.Add("tex2DArray", f4, {HLSLBaseType_Sampler2DArray, f3});
    b.Add("tex3D", f4, {s3, f3});
    b.Add("tex3Dlod", f4, {s3, f4});
    b.Add("tex3Dbias", f4, {s3, f4});
    b.Add("tex3Dsize", i3, {s3});
    b.Add("texCUBE", f4, {sc, f3});
    b.Add("texCUBElod", f4, {sc, f4});
    b.Add("texCUBEbias", f4, {sc, f4});
    b.Add("texCUBEsize", i1, {sc});
}

// The rest of the shader model 2 and 3 math functions, with HLSL's overloads.
void AddShaderModel3Math(TableBuilder& b)
{
    // Completes the "any" overloads begun in BuildTable, which registers bool but not bool2 to
    // bool4.
    for (int t = HLSLBaseType_Bool2; t <= HLSLBaseType_Bool4; ++t)
        b.Add("any", HLSLBaseType_Bool, {static_cast<HLSLBaseType>(t)});
    for (int t = HLSLBaseType_Float; t <= HLSLBaseType_Uint4; ++t)
        b.Add("all", HLSLBaseType_Bool, {static_cast<HLSLBaseType>(t)});
    b.EachFloat("distance", 2, false, HLSLBaseType_Float);
    for (const char* name : {"round", "trunc", "degrees", "radians", "log10", "sinh", "cosh", "tanh", "fwidth"})
        b.EachFloat(name, 1);
    b.Add("determinant", HLSLBaseType_Float, {HLSLBaseType_Float2x2});
    b.Add("determinant", HLSLBaseType_Float, {HLSLBaseType_Float3x3});
    b.Add("determinant", HLSLBaseType_Float, {HLSLBaseType_Float4x4});
    b.EachFloat("faceforward", 3);
    for (HLSLBaseType t : kFloatTypes) b.Add("refract", t, {t, t, HLSLBaseType_Float});
    b.Add("lit", HLSLBaseType_Float4, {HLSLBaseType_Float, HLSLBaseType_Float, HLSLBaseType_Float});
    b.EachFloat("ldexp", 2);
    for (HLSLBaseType t : kFloatTypes) b.Add("frexp", t, {t, t}, 0x2);
    for (int n = 1; n <= 4; ++n)
        b.Add("isfinite", static_cast<HLSLBaseType>(HLSLBaseType_Bool + n - 1), {Vector(n)});
}

std::vector<Intrinsic> BuildTable()
{
    TableBuilder b;
    b.EachFloat("abs", 1);
    b.EachFloat("acos", 1);
    // The "any" overloads are added in separate ranges of the enum that must not overlap: two
    // entries with the same parameters would tie in MatchFunctionCall and make each call that
    // prefers them ambiguous. A base type inserted inside a range gains an overload by itself.
    for (int t = HLSLBaseType_Float; t <= HLSLBaseType_Float4x2; ++t)
        b.Add("any", HLSLBaseType_Bool, {static_cast<HLSLBaseType>(t)});
    b.Add("any", HLSLBaseType_Bool, {HLSLBaseType_Bool});
    for (int t = HLSLBaseType_Int; t <= HLSLBaseType_Uint4; ++t)
        b.Add("any", HLSLBaseType_Bool, {static_cast<HLSLBaseType>(t)});
    b.EachFloat("asin", 1);
    b.EachFloat("atan", 1);
    b.EachFloat("atan2", 2);
    b.EachFloat("clamp", 3);
    b.EachFloat("cos", 1);
    b.EachFloat("tan", 1);
    b.EachFloat("lerp", 3);
    b.EachFloat("smoothstep", 3);
    b.EachFloat("floor", 1);
    b.EachFloat("ceil", 1);
    b.EachFloat("frac", 1);
    b.EachFloat("fmod", 2);
    b.EachFloat("clip", 1, false, HLSLBaseType_Void);
    b.EachFloat("dot", 2, false, HLSLBaseType_Float);
    b.Add("cross", HLSLBaseType_Float3, {HLSLBaseType_Float3, HLSLBaseType_Float3});
    b.EachFloat("length", 1, false, HLSLBaseType_Float);
    b.EachFloat("max", 2);
    b.EachFloat("min", 2);
    AddMul(b);
    b.Add("transpose", HLSLBaseType_Float2x2, {HLSLBaseType_Float2x2});
    b.Add("transpose", HLSLBaseType_Float3x3, {HLSLBaseType_Float3x3});
    b.Add("transpose", HLSLBaseType_Float4x4, {HLSLBaseType_Float4x4});
    for (HLSLBaseType t : kFloatTypes) b.Add("modf", t, {t, t}, 0x2);
    b.EachFloat("normalize", 1);
    b.EachFloat("pow", 2);
    for (const char* name : {"saturate", "sin", "sqrt", "rsqrt", "rcp", "exp", "exp2", "log", "log2", "ddx", "ddy", "sign"})
        b.EachFloat(name, 1);
    b.EachFloat("step", 2);
    b.EachFloat("reflect", 2);
    b.EachFloat("isnan", 1);
    b.EachFloat("isinf", 1);
    b.Add("asuint", HLSLBaseType_Uint, {HLSLBaseType_Float});
    AddTextureFunctions(b);
    // Both results take the argument's type (HLSL's own sincos).
    for (HLSLBaseType t : kFloatTypes) b.Add("sincos", HLSLBaseType_Void, {t, t, t}, 0x6);
    b.EachFloat("mad", 3);
    AddShaderModel3Math(b);
    b.Link();
    // The move matters for more than speed: it keeps the element buffer, and with it the addresses
    // Link stored. A copy would leave the chains pointing into the builder's freed entries.
    return std::move(b.entries);
}

const std::vector<Intrinsic>& Table()
{
    static const std::vector<Intrinsic> table = BuildTable();
    return table;
}

// The overloads of each intrinsic name, in table order.
const std::unordered_map<std::string_view, std::vector<const HLSLFunction*>>& TableByName()
{
    // Built once on first use. The keys view the name literals given to Add and the values point
    // into Table(), so neither owns anything.
    static const std::unordered_map<std::string_view, std::vector<const HLSLFunction*>> index = [] {
        std::unordered_map<std::string_view, std::vector<const HLSLFunction*>> byName;
        for (const Intrinsic& entry : Table()) byName[entry.function.name].push_back(&entry.function);
        return byName;
    }();
    return index;
}

const std::vector<const HLSLFunction*>* IntrinsicOverloads(const char* name)
{
    if (name == nullptr) return nullptr;
    auto found = TableByName().find(std::string_view(name));
    return found == TableByName().end() ? nullptr : &found->second;
}

// The ranks of one call's arguments against a function's parameters: a few on the stack,
// more (long argument lists) on the heap.
class RankList {
public:
    explicit RankList(int n) : m_size(n)
    {
        // Up to 16 arguments use the inline array and 17 or more the heap, which spares ordinary
        // calls two allocations per candidate compared.
        if (n > kInline) m_heap.resize(static_cast<size_t>(n));
    }
    int* data() { return m_size > kInline ? m_heap.data() : m_inline; }
    int size() const { return m_size; }

private:
    static const int kInline = 16;
    int m_inline[kInline] = {};
    std::vector<int> m_heap;
    int m_size;
};

// A vector or matrix argument with fewer components or rows than its parameter: HLSL
// refuses it (padding it with zeros would compute something else). mul is the exception:
// a vector padded with zeros against a matrix (or another vector) gives exactly what
// HLSL's truncation of the other operand gives.
bool Widens(const HLSLFunction* function, const HLSLType& from, const HLSLType& to)
{
    const std::vector<Intrinsic>& table = Table();
    // An intrinsic is recognised by its address lying inside the table, so a user function that
    // happens to be called mul does not get the exemption.
    bool intrinsic = function >= &table.front().function && function <= &table.back().function;
    if (intrinsic && String_Equal(function->name, "mul")) return false;
    if (from.baseType < HLSLBaseType_FirstNumeric || from.baseType > HLSLBaseType_LastNumeric ||
        to.baseType < HLSLBaseType_FirstNumeric || to.baseType > HLSLBaseType_LastNumeric)
        return false;
    const BaseTypeDescription& f = baseTypeDescriptions[from.baseType];
    const BaseTypeDescription& t = baseTypeDescriptions[to.baseType];
    // A float2 for a float3 parameter widens and is refused; a float4 for it is a truncation and
    // passes. Sources without dimensions, or with a different number of them, are left to the cast
    // rank.
    return f.numDimensions > 0 && f.numDimensions == t.numDimensions &&
           (f.numComponents < t.numComponents || f.height < t.height);
}

// Whether function applies to call; ranks receives one rank per argument.
bool GetFunctionCallCastRanks(HLSLTree* tree, const HLSLFunctionCall* call, const HLSLFunction* function, int* ranks)
{
    // Rejecting null lets CompareFunctions take an empty best, against which the first fitting
    // candidate wins.
    if (function == nullptr || function->numArguments < call->numArguments) return false;
    const HLSLExpression* expression = call->argument;
    const HLSLArgument* argument = function->argument;
    for (int i = 0; i < call->numArguments; ++i) {
        if (expression == nullptr || argument == nullptr) return false;
        int rank = GetTypeCastRank(tree, expression->expressionType, argument->type);
        // After a failure ranks is only partly written, so callers must not read it.
        if (rank == -1 || Widens(function, expression->expressionType, argument->type)) return false;
        ranks[i] = rank;
        expression = expression->nextExpression;
        argument = argument->nextArgument;
    }
    if (function->numArguments > call->numArguments) {
        // The first parameter without an argument must have a default (so the rest do).
        if (argument == nullptr || argument->defaultValue == nullptr) return false;
    }
    return true;
}

} // namespace

int GetNumIntrinsics() { return static_cast<int>(Table().size()); }

// index must lie between 0 and GetNumIntrinsics() - 1.
const HLSLFunction& GetIntrinsic(int index) { return Table()[static_cast<size_t>(index)].function; }

bool IsIntrinsicName(const char* name) { return IntrinsicOverloads(name) != nullptr; }

int CompareFunctions(HLSLTree* tree, const HLSLFunctionCall* call, const HLSLFunction* candidate,
                     const HLSLFunction* best)
{
    const int n = call->numArguments;
    RankList candidateRanks(n);
    RankList bestRanks(n);
    bool candidateFits = GetFunctionCallCastRanks(tree, call, candidate, candidateRanks.data());
    bool bestFits = GetFunctionCallCastRanks(tree, call, best, bestRanks.data());
    if (candidateFits && !bestFits) return 1;
    if (bestFits && !candidateFits) return 2;
    // Beyond this point both functions fit, so all n ranks on each side are filled in.
    if (!candidateFits) return 0;

    // The cheaper worst conversion wins; the next-worst ones break ties.
    std::sort(candidateRanks.data(), candidateRanks.data() + n, std::greater<int>());
    std::sort(bestRanks.data(), bestRanks.data() + n, std::greater<int>());
    // Ranks {0, 3} against {2, 2} sort to {3, 0} and {2, 2}: the second function wins on 2 < 3,
    // although its conversions add up to more.
    for (int i = 0; i < n; ++i) {
        if (candidateRanks.data()[i] < bestRanks.data()[i]) return 1;
        if (candidateRanks.data()[i] > bestRanks.data()[i]) return 2;
    }
    return 0;
}

const HLSLFunction* HLSLParser::MatchFunctionCall(const HLSLFunctionCall* functionCall, const char* name)
{
    const HLSLFunction* best = nullptr;
    // Number of candidates tied with best. It also rises while nothing fits, so it means something
    // only once best is set; a strictly better candidate restarts it at 1.
    int count = 0;
    bool seen = false;
    auto consider = [&](const HLSLFunction* function) {
        seen = true;
        int result = CompareFunctions(m_tree, functionCall, function, best);
        if (result == 1) {
            best = function;
            count = 1;
        } else if (result == 0) {
            ++count;
        }
    };
    // This map hashes the pointer and not the text, so name must be the same pooled string the
    // function was filed under. The intrinsic lookup below compares text.
    auto functions = m_functionIndex.find(name);
    if (functions != m_functionIndex.end())
        for (const HLSLFunction* function : functions->second) consider(function);
    // Intrinsics compete with user functions on equal terms: neither hides the other, and equal
    // ranks count as a tie.
    if (const std::vector<const HLSLFunction*>* intrinsics = IntrinsicOverloads(name))
        for (const HLSLFunction* function : *intrinsics) consider(function);
    if (best != nullptr && count > 1) {
        m_tokenizer.Error("'%s' %d overloads have similar conversions", name, count);
        return nullptr;
    }
    if (best != nullptr) return best;
    // seen separates a known name whose overloads all failed from a name that nothing declares.
    if (seen) m_tokenizer.Error("'%s' no overloaded function matched all of the arguments", name);
    else m_tokenizer.Error("Undeclared identifier '%s'", name);
    return nullptr;
}

} // namespace Vx
