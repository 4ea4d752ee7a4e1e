// The parser against a real HLSL front end (glslangValidator): the result type of every
// intrinsic, and a corpus of programs whose verdicts and expression trees must agree
// except for the divergences written down in the test data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Renderer/shader-translator/HLSLIntrinsics.hpp"
#include "libLumora/Renderer/shader-translator/ParserTestSupport.hpp"
#include "CorpusSupport.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(LUMORA_TEST_DATA) / "shader-translator";

// The command runs through the shell, so a missing glslangValidator shows up as a non-zero status
// just as a failing one does. Both tests skip themselves when this returns false.
bool HaveGlslang() { return std::system("glslangValidator --version > /dev/null 2>&1") == 0; }

using corpus::ReadFile;

// Must be called from inside a running test: current_test_info() is null outside one. Each test
// gets a folder of its own name, under LUMORA_TEST_OUTPUT if that is set and the compiled-in
// default otherwise.
fs::path ScratchDir()
{
    const char* out = std::getenv("LUMORA_TEST_OUTPUT");
    fs::path dir = fs::path(out ? out : LUMORA_TEST_OUTPUT_DEFAULT) / "glslang" /
                   testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

// A default-constructed result means failure with no output, which is what the caller gets when
// the process can't be started.
struct GlslangResult {
    bool ok = false;
    std::string output; // messages and the AST dump
};

// Compiles the source as an HLSL fragment shader with entry point PS and reads back everything the
// tool prints. The -i flag asks for the tree dump that the reducers below depend on, and 2>&1
// merges error messages into the same text so that a failing test can show them.
GlslangResult RunGlslang(const std::string& source, const fs::path& dir, const std::string& name)
{
    fs::path file = dir / (name + ".hlsl");
    {
        // The inner block closes the stream, which flushes the file before the tool opens it.
        std::ofstream out(file, std::ios::binary);
        out << source;
    }
    std::string command = "glslangValidator -D -V -e PS -S frag -i -o '" + (dir / (name + ".spv")).string() + "' '" +
                          file.string() + "' 2>&1";
    GlslangResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, n);
    // pclose waits for the process and returns its status, so ok means a clean exit with code 0.
    result.ok = pclose(pipe) == 0;
    return result;
}

// ---------------------------------------------------------------------------------------
// Types as glslang prints them: "float", "3-component vector of float", "4X3 matrix of float".

std::string GlslangTypeName(Vx::HLSLBaseType type)
{
    const Vx::BaseTypeDescription& d = Vx::baseTypeDescriptions[type];
    if (type == Vx::HLSLBaseType_Void) return "void";
    // Samplers, structs and other non-numeric types give an empty name, which Matches reads as
    // "don't compare the type".
    if (type < Vx::HLSLBaseType_FirstNumeric || type > Vx::HLSLBaseType_LastNumeric) return "";
    // numericType indexes this array directly, so the order here must follow the values of that
    // enumeration.
    static const char* const kinds[] = {"float", "bool", "int", "uint"};
    std::string kind = kinds[d.numericType];
    if (d.numDimensions == 0) return kind;
    if (d.numDimensions == 1) return std::to_string(d.numComponents) + "-component vector of " + kind;
    // Columns come first: numComponents 4 with height 3 gives "4X3 matrix of float".
    return std::to_string(d.numComponents) + "X" + std::to_string(d.height) + " matrix of " + kind;
}

// The type in the last parentheses of a dump line, without its qualifiers; "" if none or
// not a numeric type.
std::string TypeOfDumpLine(const std::string& line)
{
    // For "add ( temp float)" the last pair of parentheses holds " temp float"; removing the
    // qualifier and the spaces leaves "float".
    size_t close = line.rfind(')');
    if (close == std::string::npos) return "";
    size_t open = line.rfind('(', close);
    if (open == std::string::npos) return "";
    std::string t = line.substr(open + 1, close - open - 1);
    // A closing parenthesis after the last opening one means the last pair belongs to a nested
    // layout(...). The type is then the text between that inner parenthesis and the final one,
    // here " uniform float".
    size_t inner = line.rfind(')', close - 1);
    if (inner != std::string::npos && inner > line.rfind('(', close - 1)) {
        // "(layout( row_major std140) uniform float)": the type follows the layout.
        open = line.rfind('(', line.rfind('(', inner) - 1);
        t = line.substr(inner + 1, close - inner - 1);
    }
    // A qualifier is removed only at the start or after a space. Without that test "out " would
    // cut "inout float" down to "infloat" before "inout " had its turn.
    for (const char* q : {"temp ", "const ", "uniform ", "global ", "in ", "out ", "inout "}) {
        size_t p;
        while ((p = t.find(q)) != std::string::npos && (p == 0 || t[p - 1] == ' ')) t.erase(p, std::string(q).size());
    }
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    static const char* const kinds[] = {"float", "bool", "int", "uint", "void"};
    for (const char* k : kinds) {
        if (t == k) return t;
        // The suffix alone isn't enough: "2-element array of float" also ends in " of float", and
        // it falls through to the empty result because it names neither a vector nor a matrix.
        const std::string tail = std::string(" of ") + k;
        bool endsWithKind = t.size() > tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
        if (endsWithKind &&
            (t.find("-component vector of ") != std::string::npos || t.find(" matrix of ") != std::string::npos))
            return t;
    }
    return "";
}

// ---------------------------------------------------------------------------------------
// Intrinsic sweep

// Names that are not HLSL intrinsics, calls glslang rejects, and entries whose types
// differ from HLSL's on purpose (see the divergence list).
const std::set<std::string> kSweepExclusions = {
    // DX9 lod and bias calls: glslang reports "unhandled DX9 texture LoD/bias dimension".
    "tex2Dlod", "tex2Dbias", "tex3Dlod", "tex3Dbias", "texCUBElod", "texCUBEbias",
    // Not standard HLSL names (or sampler types glslang has no DX9 form of).
    "tex2Dgather", "tex2Dsize", "tex2Dfetch", "tex2Dcmp", "tex2DMSfetch", "tex2DMSsize", "tex2DArray", "tex3Dsize",
    "texCUBEsize",
    // Typed as float here; bool in HLSL.
    "isnan", "isinf",
    // bool in both, but glslang writes the call as a sequence that opens with a float
    // temporary, which is what its dump line shows.
    "isfinite",
    // glslang writes the call as two assignments: its dump has no call to compare with.
    "sincos",
    // glslang finds no scalar normalize, reflect, faceforward or refract ("ambiguous best
    // function").
    "normalize(float)", "reflect(float,float)", "faceforward(float,float,float)", "refract(float,float,float)",
};

// Builds a tiny program around each entry of the intrinsic table, parses it with both front ends
// and compares the type that each gives to the call.
TEST(HLSLParserGlslang, IntrinsicResultTypesMatch)
{
    if (!HaveGlslang()) GTEST_SKIP() << "glslangValidator is not installed";
    const fs::path dir = ScratchDir();
    int checked = 0;
    for (int n = 0; n < Vx::GetNumIntrinsics(); ++n) {
        const Vx::HLSLFunction& f = Vx::GetIntrinsic(n);
        // The signature, such as "reflect(float,float)", lets the exclusion list drop a single
        // overload, while a bare name there drops all overloads of that intrinsic.
        std::string signature = std::string(f.name) + "(";
        for (const Vx::HLSLArgument* a = f.argument; a; a = a->nextArgument)
            signature += std::string(a == f.argument ? "" : ",") + Vx::baseTypeDescriptions[a->type.baseType].typeName;
        signature += ")";
        if (kSweepExclusions.count(f.name) || kSweepExclusions.count(signature)) continue;
        std::string globals = "sampler2D s2; sampler3D s3; samplerCUBE sc;\n";
        std::string call = std::string(f.name) + "(";
        // The index advances for sampler arguments too, so a call with a sampler first and a
        // vector second reads "(s2, a1)" and declares only a1. Samplers share the three fixed
        // globals.
        int index = 0;
        for (const Vx::HLSLArgument* a = f.argument; a; a = a->nextArgument, ++index) {
            std::string name;
            switch (a->type.baseType) {
            case Vx::HLSLBaseType_Sampler2D: name = "s2"; break;
            case Vx::HLSLBaseType_Sampler3D: name = "s3"; break;
            case Vx::HLSLBaseType_SamplerCube: name = "sc"; break;
            default:
                name = "a" + std::to_string(index);
                globals += std::string("uniform ") + Vx::baseTypeDescriptions[a->type.baseType].typeName + " " + name + ";\n";
            }
            call += (index ? ", " : "") + name;
        }
        call += ")";
        // The call stands alone on line 3 of the body.
        std::string source = globals + "float4 PS() : COLOR\n{\n\n\n" + call + ";\nreturn 0;\n}\n";
        const int callLine = static_cast<int>(std::count(globals.begin(), globals.end(), '\n')) + 5;
        SCOPED_TRACE(call);

        auto parsed = parsertest::Parse(source);
        ASSERT_TRUE(parsed->ok) << parsed->printed;
        const Vx::HLSLExpression* e = parsertest::StatementExpression(*parsed, "PS", 0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->nodeType, Vx::HLSLNodeType_FunctionCall);
        // Comparing addresses checks that overload resolution picked this very table entry, not
        // just one with the same name. It relies on GetIntrinsic returning a reference into the
        // table.
        EXPECT_EQ(static_cast<const Vx::HLSLFunctionCall*>(e)->function, &f);

        GlslangResult g = RunGlslang(source, dir, "intrinsic" + std::to_string(n));
        ASSERT_TRUE(g.ok) << g.output;
        // GlslangTypeName never returns "?", so a call that is absent from the dump fails the
        // comparison instead of passing by accident.
        std::string glslangType = "?";
        std::istringstream lines(g.output);
        std::string line;
        const std::string prefix = "0:" + std::to_string(callLine) + " ";
        while (std::getline(lines, line)) {
            if (line.rfind(prefix, 0) == 0 && line.find("Sequence") == std::string::npos) {
                glslangType = TypeOfDumpLine(line);
                break;
            }
        }
        EXPECT_EQ(GlslangTypeName(f.returnType.baseType), glslangType);
        ++checked;
    }
    // A floor on the number of intrinsics compared, so that the test can't pass by excluding or
    // losing most of the table.
    EXPECT_GT(checked, 240);
}

// ---------------------------------------------------------------------------------------
// Differential corpus

// A tree reduced to what both front ends share: operators, calls, constructors, member and
// index selections, variables and constants, with the numeric result type of each node.
// Conversions, one-argument constructors and casts stand for their operand; a subtree
// whose leaves are all constants is one constant (glslang folds it); a selection keeps
// only its object.
struct Node {
    // Operator text for operators, "K" for a constant, "V" for a variable, and words such as
    // "sel", "ctor", "call", "mul" and "return" for the rest. Both reducers must use the same
    // spelling, since Matches compares labels as plain strings.
    std::string label;
    // Empty when the type is unknown or irrelevant; an empty type matches any other.
    std::string type;
    std::vector<Node> children;
};

// Writes a tree on one line for failure messages. A float variable plus a literal comes out as
// "+:float(V:float K)".
std::string Render(const Node& node)
{
    std::string s = node.label;
    if (!node.type.empty()) s += ":" + node.type;
    if (node.label == "K" || node.label == "V") return s;
    s += "(";
    for (size_t i = 0; i < node.children.size(); ++i) s += (i ? " " : "") + Render(node.children[i]);
    return s + ")";
}

// Here a is our tree and b is glslang's; the order matters for the mul rule and for reading the
// message. The text in why has meaning only when the result is false, because a failed first
// attempt at mul writes to it even if the swapped attempt succeeds.
bool Matches(const Node& a, const Node& b, std::string& why)
{
    if (a.label != b.label || (!a.type.empty() && !b.type.empty() && a.type != b.type)) {
        why = Render(a) + "  vs  " + Render(b);
        return false;
    }
    // Intrinsics may take more operands in glslang's form (saturate as clamp).
    if (a.children.size() != b.children.size()) {
        // With differing counts the operands aren't compared at all: saturate(x) has one child and
        // its clamp form three, and only the label and the result type have been checked.
        if (a.label == "call") return true;
        why = Render(a) + "  vs  " + Render(b);
        return false;
    }
    // glslang stores matrices transposed and swaps the operands of mul.
    if (a.label == "mul" && a.children.size() == 2 && !Matches(a.children[0], b.children[0], why)) {
        // For a vector times a matrix our children are vector, matrix and glslang's are matrix,
        // vector. The first pair then differs in type, and both operands are compared crosswise.
        // When the first pair matches, the loop below compares them in the written order.
        return Matches(a.children[0], b.children[1], why) && Matches(a.children[1], b.children[0], why);
    }
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!Matches(a.children[i], b.children[i], why)) return false;
    return true;
}

bool AllConstant(const Node& node)
{
    if (node.label == "K") return true;
    // A node without children that isn't "K", such as a call with no arguments, doesn't count as
    // constant; otherwise the loop below would accept it for having nothing to reject.
    if (node.label == "V" || node.children.empty()) return false;
    for (const Node& child : node.children)
        if (!AllConstant(child)) return false;
    return true;
}

// Simplifies one node whose children have already been folded, so looking one level down is
// enough. For m[1].x the inner selection is a vector and the outer a float; the result is a single
// "sel" of type float directly over the variable m.
Node Fold(Node node)
{
    // A chain of selections is one selection (glslang reads m._m00 as a row, then an element).
    if (node.label == "sel" && node.children.size() == 1 && node.children[0].label == "sel") {
        // Copied out first, because assigning to node.children destroys the child that owns this
        // vector.
        std::vector<Node> grandchildren = node.children[0].children;
        node.children = grandchildren;
    }
    // Assignments, compound ones such as "+=" included, must survive whole even when their
    // operands are constant, since they are the records being compared.
    if (node.label != "=" && node.label != "return" && node.label.find('=') == std::string::npos && AllConstant(node))
        return Node{"K", "", {}};
    return node;
}

// Ours.
class OurReducer {
public:
    // The order of the records matters: the test pairs them by position with those of
    // GlslangReducer, so the walk below has to visit statements in the order in which glslang
    // dumps them.
    std::vector<Node> statements;

    void Function(const Vx::HLSLFunction* f) { Statements(f->statement); }

private:
    void Statements(const Vx::HLSLStatement* s)
    {
        for (; s != nullptr; s = s->nextStatement) Statement(s);
    }
    void Statement(const Vx::HLSLStatement* s)
    {
        using namespace Vx;
        switch (s->nodeType) {
        case HLSLNodeType_Declaration:
            // One declaration statement can hold several variables, linked through
            // nextDeclaration. Those without an initializer and arrays leave no record.
            for (auto d = static_cast<const HLSLDeclaration*>(s); d; d = d->nextDeclaration) {
                if (d->assignment == nullptr || d->type.array) continue;
                Node v{"V", GlslangTypeName(d->type.baseType), {}};
                // An initializer is recorded as an assignment to a variable, because glslang dumps
                // it as a "move" like any other. Assignments nested in the initializer follow it.
                statements.push_back(Node{"=", v.type, {v, Expression(d->assignment)}});
                Collect(d->assignment);
            }
            break;
        case HLSLNodeType_ExpressionStatement: Collect(static_cast<const HLSLExpressionStatement*>(s)->expression); break;
        case HLSLNodeType_ReturnStatement: {
            auto r = static_cast<const HLSLReturnStatement*>(s);
            // A bare return leaves no record on either side: GlslangReducer looks only for returns
            // with an expression.
            if (r->expression) {
                Collect(r->expression);
                statements.push_back(Node{"return", "", {Expression(r->expression)}});
            }
            break;
        }
        // A missing else needs no test here, since Statements accepts null and does nothing.
        case HLSLNodeType_IfStatement: {
            auto i = static_cast<const HLSLIfStatement*>(s);
            Collect(i->condition);
            Statements(i->statement);
            Statements(i->elseStatement);
            break;
        }
        case HLSLNodeType_ForStatement: {
            auto f = static_cast<const HLSLForStatement*>(s);
            if (f->initialization) Statement(f->initialization);
            if (f->initializationWithoutType) Collect(f->initializationWithoutType);
            Collect(f->condition);
            // The body goes before the increment because glslang prints the loop body ahead of the
            // loop's terminal expression. Swapping the two would pair the wrong records.
            Statements(f->statement);
            Collect(f->increment);
            break;
        }
        case HLSLNodeType_WhileStatement: {
            auto w = static_cast<const HLSLWhileStatement*>(s);
            Collect(w->condition);
            Statements(w->statement);
            break;
        }
        case HLSLNodeType_BlockStatement: Statements(static_cast<const HLSLBlockStatement*>(s)->statement); break;
        default: break;
        }
    }
    // Every assignment inside an expression, outermost first.
    void Collect(const Vx::HLSLExpression* e)
    {
        using namespace Vx;
        // Optional parts, such as the condition or increment of a for loop, may be null.
        if (e == nullptr) return;
        if (e->nodeType == HLSLNodeType_BinaryExpression) {
            auto b = static_cast<const HLSLBinaryExpression*>(e);
            // The whole expression is recorded and the search then continues inside it, so a = b =
            // c gives two records: the full chain, then b = c.
            if (IsAssignOp(b->binaryOp)) statements.push_back(Expression(e));
            Collect(b->expression1);
            Collect(b->expression2);
        } else if (e->nodeType == HLSLNodeType_ConditionalExpression) {
            auto c = static_cast<const HLSLConditionalExpression*>(e);
            Collect(c->condition);
            Collect(c->trueExpression);
            Collect(c->falseExpression);
        } else if (e->nodeType == HLSLNodeType_FunctionCall) {
            for (auto a = static_cast<const HLSLFunctionCall*>(e)->argument; a; a = a->nextExpression) Collect(a);
        }
    }

public:
    // Reduces one expression bottom-up: operands are reduced first, then Fold is applied to the
    // new node. It mirrors GlslangReducer::Build, and a rule changed in one usually needs its
    // counterpart in the other.
    static Node Expression(const Vx::HLSLExpression* e)
    {
        using namespace Vx;
        std::string type = GlslangTypeName(e->expressionType.baseType);
        switch (e->nodeType) {
        case HLSLNodeType_BinaryExpression: {
            auto b = static_cast<const HLSLBinaryExpression*>(e);
            return Fold(Node{parsertest::BinaryOpText(b->binaryOp), type,
                             {Expression(b->expression1), Expression(b->expression2)}});
        }
        case HLSLNodeType_UnaryExpression: {
            auto u = static_cast<const HLSLUnaryExpression*>(e);
            return Fold(Node{parsertest::UnaryOpText(u->unaryOp), type, {Expression(u->expression)}});
        }
        case HLSLNodeType_ConditionalExpression: {
            auto c = static_cast<const HLSLConditionalExpression*>(e);
            return Fold(Node{"?", type,
                             {Expression(c->condition), Expression(c->trueExpression), Expression(c->falseExpression)}});
        }
        case HLSLNodeType_CastingExpression: return Expression(static_cast<const HLSLCastingExpression*>(e)->expression);
        case HLSLNodeType_LiteralExpression: return Node{"K", "", {}};
        case HLSLNodeType_IdentifierExpression:
            // A global constant counts as a literal because glslang puts its value in place of the
            // name. A local const stays a variable.
            if ((e->expressionType.flags & HLSLTypeFlag_Const) && static_cast<const HLSLIdentifierExpression*>(e)->global)
                return Node{"K", "", {}};
            return Node{"V", type, {}};
        case HLSLNodeType_ConstructorExpression: {
            auto c = static_cast<const HLSLConstructorExpression*>(e);
            if (c->argument && !c->argument->nextExpression) return Expression(c->argument);
            Node node{"ctor", type, {}};
            for (auto a = c->argument; a; a = a->nextExpression) node.children.push_back(Expression(a));
            return Fold(node);
        }
        case HLSLNodeType_MemberAccess:
            // The member name is dropped, so v.x and v.y reduce to the same tree; what remains to
            // compare is the object and the result type.
            return Fold(Node{"sel", type, {Expression(static_cast<const HLSLMemberAccess*>(e)->object)}});
        case HLSLNodeType_ArrayAccess:
            return Fold(Node{"sel", type, {Expression(static_cast<const HLSLArrayAccess*>(e)->array)}});
        case HLSLNodeType_FunctionCall: {
            auto c = static_cast<const HLSLFunctionCall*>(e);
            std::string name = c->function->name;
            bool scalarMul = false;
            bool dot = false;
            if (name == "mul" && c->numArguments == 2) {
                Vx::HLSLBaseType left = c->argument->expressionType.baseType;
                Vx::HLSLBaseType right = c->argument->nextExpression->expressionType.baseType;
                // mul covers several operations that glslang separates. With a scalar on either
                // side it is an ordinary product, labelled "*"; with two vectors it is a dot
                // product, which Build turns into a "call"; only the matrix forms keep the label
                // "mul".
                scalarMul = Vx::IsScalarType(left) || Vx::IsScalarType(right);
                dot = Vx::IsVectorType(left) && Vx::IsVectorType(right);
            }
            if (dot) name = "dot";
            // glslang writes fmod as its remainder operator and mul as a product.
            Node node{scalarMul ? "*" : name == "fmod" ? "%" : name == "mul" ? "mul" : "call", type, {}};
            for (auto a = c->argument; a; a = a->nextExpression) node.children.push_back(Expression(a));
            // Texture reads are left unfolded, as Build does for names that start with "texture".
            if (name.rfind("tex", 0) == 0) return node;
            return Fold(node);
        }
        // GlslangReducer never produces this label, so an expression kind without a case here
        // shows up as a mismatch.
        default: return Node{"?node", type, {}};
        }
    }
};

// glslang's dump: an indented tree, one node per line ("0:12    add ( temp float)").
struct DumpLine {
    // The number of spaces after the line number, which gives the depth in the tree. Only
    // comparisons between lines matter.
    int indent;
    std::string text;
};

std::vector<DumpLine> ReadDump(const std::string& output)
{
    std::vector<DumpLine> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Linked ", 0) == 0) break; // the same tree again after linking
        // Skips messages and headings, which have no "0:" source position.
        if (line.rfind("0:", 0) != 0) continue;
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        size_t start = line.find_first_not_of(' ', space);
        if (start == std::string::npos) continue;
        // Measured from the end of the position, so its width doesn't count: "0:9    add" and
        // "0:12    add" both have an indent of 4.
        lines.push_back(DumpLine{static_cast<int>(start - space), line.substr(start)});
    }
    return lines;
}

// Does all its work in the constructor: finds the function bodies, scans them for assignments and
// returns, and builds a Node for each.
class GlslangReducer {
public:
    std::vector<Node> statements;

    explicit GlslangReducer(const std::vector<DumpLine>& lines) : m_lines(lines)
    {
        // Only the user's functions: glslang's own wrapper "PS(" copies the entry's inputs.
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const std::string& t = m_lines[i].text;
            if (t.rfind("Function Definition: ", 0) != 0 || t.rfind("Function Definition: PS(", 0) == 0) continue;
            size_t end = SubtreeEnd(i);
            Scan(i + 1, end);
            // Jumps to the last line of this function; the loop's own increment then moves to the
            // next one.
            i = end - 1;
        }
    }

private:
    // A reference, not a copy, so Build may be called only while the caller's vector is alive. The
    // finished statements hold their own strings and don't depend on it.
    const std::vector<DumpLine>& m_lines;

    // The subtree is the run of deeper-indented lines after line i. The result is one past its
    // end, and i + 1 for a leaf.
    size_t SubtreeEnd(size_t i) const
    {
        size_t j = i + 1;
        while (j < m_lines.size() && m_lines[j].indent > m_lines[i].indent) ++j;
        return j;
    }
    // Captions that the dump prints among the operands. Children leaves them out, so that "Test
    // condition and select" has exactly its condition and two values as children.
    static bool IsLabel(const std::string& t)
    {
        return t == "Condition" || t == "true case" || t == "false case" || t == "Loop Condition" ||
               t == "Loop Body" || t == "Loop Terminal Expression" || t == "Function Parameters: " ||
               t == "Function Parameters:";
    }
    // Pre-order search for assignments and returns in [begin, end).
    void Scan(size_t begin, size_t end)
    {
        for (size_t i = begin; i < end; ++i) {
            const std::string& t = m_lines[i].text;
            // glslang describes an assignment as "move second child to first child", and compound
            // ones likewise. The scan goes on into the subtree of a match, so nested assignments
            // get their own records, as in OurReducer::Collect.
            if (t.find("second child") != std::string::npos || t.rfind("Branch: Return with expression", 0) == 0) {
                statements.push_back(Build(i));
            }
        }
    }
    std::vector<size_t> Children(size_t i) const
    {
        std::vector<size_t> children;
        size_t end = SubtreeEnd(i);
        size_t j = i + 1;
        while (j < end) {
            if (!IsLabel(m_lines[j].text)) children.push_back(j);
            // Steps over the child's whole subtree, so only direct children are collected.
            j = SubtreeEnd(j);
        }
        return children;
    }

public:
    Node Build(size_t i) const
    {
        const std::string& t = m_lines[i].text;
        std::string type = TypeOfDumpLine(t);
        std::vector<size_t> children = Children(i);
        // The count limits how many children are kept: 1 for selections, which drops the index,
        // and 2 for assignments.
        auto build = [&](std::string label, size_t count) {
            Node node{label, type, {}};
            for (size_t k = 0; k < children.size() && k < count; ++k) node.children.push_back(Build(children[k]));
            return node;
        };
        if (t.rfind("Constant:", 0) == 0) return Node{"K", "", {}};
        // Variables are printed as a quoted name. The text is never empty, because ReadDump skips
        // lines without any after the position.
        if (t[0] == '\'') return Node{"V", type, {}};
        if (t.find(": direct index for structure") != std::string::npos) {
            // A member of glslang's block of global uniforms is a plain variable.
            if (!children.empty() && m_lines[children[0]].text.rfind("'anon@", 0) == 0) return Node{"V", type, {}};
            return Fold(build("sel", 1));
        }
        if (t.rfind("Convert ", 0) == 0 && children.size() == 1) return Build(children[0]);
        if (t.rfind("Construct ", 0) == 0) {
            if (children.size() == 1) return Build(children[0]);
            return Fold(build("ctor", children.size()));
        }
        if (t.rfind("Branch: Return with expression", 0) == 0) return Node{"return", "", {Build(children.at(0))}};
        static const std::map<std::string, std::string> assign = {
            {"move", "="}, {"add", "+="}, {"subtract", "-="}, {"multiply", "*="}, {"divide", "/="},
            {"vector scale", "*="}, {"matrix scale", "*="},
        };
        size_t sc = t.find(" second child");
        if (sc != std::string::npos) {
            // "move second child to first child" is cut to "move" and gives "=". An assignment
            // form absent from the table becomes "assign?", which keeps it visible in the failure
            // message.
            auto it = assign.find(t.substr(0, sc));
            Node node = build(it != assign.end() ? it->second : "assign?", 2);
            return node;
        }
        // Several glslang operators share one label, because it separates products by operand
        // shape where HLSL writes a single "*". The keys must match the dump text exactly; the
        // scale operators have a hyphen here but a space in the assignment table.
        static const std::map<std::string, std::string> ops = {
            {"add", "+"}, {"subtract", "-"}, {"component-wise multiply", "*"}, {"vector-scale", "*"},
            {"matrix-scale", "*"}, {"multiply", "*"}, {"divide", "/"}, {"mod", "%"},
            {"Compare Less Than", "<"}, {"Compare Greater Than", ">"}, {"Compare Less Than or Equal", "<="},
            {"Compare Greater Than or Equal", ">="}, {"Compare Equal", "=="}, {"Compare Not Equal", "!="},
            {"logical-and", "&&"}, {"logical-or", "||"}, {"bitwise and", "&"}, {"inclusive-or", "|"},
            {"exclusive-or", "^"}, {"Negate value", "neg"}, {"Negate conditional", "!"}, {"Bitwise not", "~"},
            {"Pre-Increment", "pre++"}, {"Pre-Decrement", "pre--"}, {"Post-Increment", "post++"},
            {"Post-Decrement", "post--"}, {"Test condition and select", "?"}, {"vector swizzle", "sel"},
            {"direct index", "sel"}, {"indirect index", "sel"}, {"vector-times-matrix", "mul"},
            {"matrix-times-vector", "mul"}, {"matrix-times-matrix", "mul"},
        };
        std::string name = t.substr(0, t.find(" ("));
        auto it = ops.find(name);
        if (it != ops.end()) {
            if (it->second == "sel") return Fold(build("sel", 1));
            return Fold(build(it->second, children.size()));
        }
        // Whatever the table doesn't know is a call, both user functions and intrinsics. The name
        // isn't kept, so calls are compared by result type and arguments.
        Node node = build("call", children.size());
        if (name.rfind("texture", 0) == 0) return node;
        return Fold(node);
    }
};

// After preprocessing, as the renderer does: the text's own sampler and texture-size
// declarations are erased and the bound samplers (those the body names and the
// always-bound ones) are declared in front.
std::string PrepareDeclarations(const std::string& body, std::string text)
{
    // The dot doesn't match a line break, so each match erases to the end of its line. The space
    // or parenthesis required after the type keeps uses such as sampler_main intact.
    for (const char* pattern : {"sampler(2D|3D|)(\\s+|\\().*", "float4\\s+texsize_.*"}) {
        const std::regex declaration(pattern);
        text = std::regex_replace(text, declaration, "");
    }
    // A set, so a sampler that is both always bound and named in the body is declared only once; a
    // second declaration would be an error.
    std::set<std::string> samplers = {"main", "fc_main", "pc_main", "fw_main", "pw_main", "noise_lq", "noise_lq_lite",
                                      "noise_mq", "noise_hq", "noisevol_lq", "noisevol_hq", "blur1", "blur2", "blur3"};
    for (size_t p = body.find("sampler_"); p != std::string::npos; p = body.find("sampler_", p + 8)) {
        // The name runs from after "sampler_" (8 characters) to the next delimiter:
        // "tex2D(sampler_main, uv)" gives "main".
        size_t end = body.find_first_of("\n\r ),;", p + 8);
        if (end != std::string::npos) samplers.insert(body.substr(p + 8, end - p - 8));
    }
    std::string declarations;
    for (const std::string& s : samplers) {
        declarations += (s.rfind("noisevol", 0) == 0 ? "uniform sampler3D sampler_" : "uniform sampler2D sampler_") + s +
                        ";\nuniform float4 texsize_" + s + ";\n";
    }
    return declarations + text;
}

struct Program {
    // The file's stem. It is the key into the divergence list and the name of the scratch files,
    // so stems should be unique across both corpus folders.
    std::string name;
    std::string source;
    std::string presetBody; // empty for a plain program
};

std::vector<Program> Corpus()
{
    std::vector<Program> programs;
    const std::string header = ReadFile(kData / "preset_header.hlsl");
    for (const char* folder : {"presets", "differential"}) {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(kData / folder)) paths.push_back(entry.path());
        // Directory iteration has no defined order; sorting makes runs and their output
        // repeatable.
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            std::string text = ReadFile(path);
            bool body = text.find("shader_body") != std::string::npos;
            std::string program = body ? corpus::WrapPresetBodyWithHeader(header, text) : text;
            programs.push_back(Program{path.stem().string(), program, body ? text : ""});
        }
    }
    return programs;
}

// "name: reason" lines; the named programs may differ from glslang.
std::map<std::string, std::string> Divergences()
{
    std::map<std::string, std::string> list;
    std::istringstream in(ReadFile(kData / "glslang_divergences.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t colon = line.find(':');
        // Splits at the first colon, so the reason may contain more of them. The name is taken
        // without trimming and must equal the program's stem exactly.
        if (colon != std::string::npos) list[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return list;
}

TEST(HLSLParserGlslang, DifferentialCorpusAgrees)
{
    if (!HaveGlslang()) GTEST_SKIP() << "glslangValidator is not installed";
    const fs::path dir = ScratchDir();
    const std::map<std::string, std::string> divergences = Divergences();
    std::set<std::string> used;
    int compared = 0;
    for (const Program& program : Corpus()) {
        SCOPED_TRACE(program.name);
        Vx::Allocator allocator;
        Vx::HLSLTree tree(&allocator);
        Vx::HLSLParser parser(&allocator, &tree);
        // Both front ends read the text the renderer hands to the parser.
        std::string text;
        // The parser reports its errors on stdout; capturing them lets a failure message quote
        // them. Each capture must be ended by GetCapturedStdout before the next program starts
        // one.
        testing::internal::CaptureStdout();
        bool ours = parser.ApplyPreprocessor(program.name.c_str(), program.source.c_str(), program.source.size(), text);
        // If our preprocessor fails, glslang gets the raw source, so there is still a second
        // verdict to compare with.
        if (!ours) text = program.source;
        if (ours && !program.presetBody.empty()) text = PrepareDeclarations(program.presetBody, text);
        ours = ours && parser.Parse(program.name.c_str(), text.c_str(), text.size());
        std::string printed = testing::internal::GetCapturedStdout();
        GlslangResult g = RunGlslang(text, dir, program.name);

        bool listed = divergences.count(program.name) != 0;
        if (listed) used.insert(program.name);
        // When only one side accepts, there is no pair of trees to compare, so the program ends
        // here whether or not it is listed.
        if (ours != g.ok) {
            EXPECT_TRUE(listed) << "verdicts differ: ours " << ours << " (" << printed << "), glslang " << g.ok << "\n"
                                << g.output.substr(0, 2000);
            continue;
        }
        // Both sides rejecting the program counts as agreement, but not towards the number
        // compared.
        if (!ours) continue;

        OurReducer mine;
        for (const Vx::HLSLStatement* s = tree.GetRoot()->statement; s; s = s->nextStatement) {
            // Prototypes have no body and are skipped.
            if (s->nodeType == Vx::HLSLNodeType_Function && static_cast<const Vx::HLSLFunction*>(s)->statement)
                mine.Function(static_cast<const Vx::HLSLFunction*>(s));
        }
        GlslangReducer theirs(ReadDump(g.output));
        bool same = mine.statements.size() == theirs.statements.size();
        std::string why = same ? "" : "statement counts " + std::to_string(mine.statements.size()) + " vs " +
                                          std::to_string(theirs.statements.size());
        // Stops at the first mismatch, so why describes that one.
        for (size_t i = 0; same && i < mine.statements.size(); ++i)
            same = Matches(mine.statements[i], theirs.statements[i], why);
        if (!same && !listed) {
            std::string all;
            for (const Node& n : mine.statements) all += "  ours:    " + Render(n) + "\n";
            for (const Node& n : theirs.statements) all += "  glslang: " + Render(n) + "\n";
            ADD_FAILURE() << "trees differ: " << why << "\n" << all;
        }
        ++compared;
    }
    EXPECT_GE(compared, 20); // the preset bodies and the focused programs both accept
    // An entry whose program is no longer in the corpus fails the test, which keeps the list from
    // outliving the files it names.
    for (const auto& d : divergences) EXPECT_TRUE(used.count(d.first)) << "stale divergence " << d.first;
}

} // namespace
