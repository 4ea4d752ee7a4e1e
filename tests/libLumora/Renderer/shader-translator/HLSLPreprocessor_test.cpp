// The preprocessor: macro expansion, conditions with their expressions, values'
// parentheses and blanks, continued lines, bounds against hostile text, an external C
// preprocessor as oracle, and the renderer's preset header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLTokenizer.hpp"
#include "CorpusSupport.hpp"

namespace {

// Feeds shader texts to the parser's ApplyPreprocessor and checks the expanded text, the printed
// error or both. Every test calls Preprocess, which sets up a new parser, captures stdout and
// returns all three results in an Outcome; two tests also build a parser by hand because they need
// a second call on the same one. The tables of Case give an input and the exact text it must lead
// to. Running through the tests is one invariant: output has as many line feeds as input, so that
// later stages can name source lines. The last tests leave the tables for preset files on disk and
// for a comparison with glslangValidator.
struct Outcome {
    bool ok;
    // Filled through a reference by ApplyPreprocessor. The tests compare it when ok is true; after
    // a failure they look at printed instead.
    std::string text;
    // All that went to stdout during the call. Errors arrive here in the form "test.fx(2) :
    // message" with a line feed at the end, so counting line feeds counts messages.
    std::string printed;
};

// Errors go to stdout rather than into a return value, so the call is bracketed by googletest's
// capture. Captures do not nest: a caller must not have one open when it calls this. The parser is
// new each time because a parser that has printed an error stays silent about later ones, which
// would leave printed empty for the second of two failing inputs. The file name matters just for
// the prefix of messages.
Outcome Preprocess(const std::string& source, const char* fileName = "test.fx")
{
    // The tree and the parser are given the allocator's address, so it is declared first and
    // destroyed last.
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    Outcome outcome;
    testing::internal::CaptureStdout();
    outcome.ok = parser.ApplyPreprocessor(fileName, source.c_str(), source.size(), outcome.text);
    outcome.printed = testing::internal::GetCapturedStdout();
    return outcome;
}

// Counts line feeds, not lines of text: "a\nb" gives 1, and text after the last line feed adds
// nothing. The cast is there because std::count returns a signed type, while the results are
// compared with unsigned ones.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

using corpus::ReadFile;

// One table row. What expected means depends on the table: the output text where the input must
// pass, the printed message where it must fail. The name goes into SCOPED_TRACE, so a failure
// tells which row it came from.
struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

// A directive's line comes out empty, and an expansion of several tokens gets parentheses if it is
// an expression, while a single token stays bare. In the row for H, the two definitions leave two
// line feeds, H becomes 0.5 * PI, PI becomes 3.14 without parentheses, and the whole is wrapped:
// x/(0.5 * 3.14). Without the wrapping, x/0.5 * 3.14 would divide by 0.5 alone.
TEST(HLSLPreprocessor, ExpandsMacros)
{
    // Where an expansion meets its neighbours, a blank is expected just where the two would
    // otherwise read as another token. With an empty E, a-E-b must give a- -b, since a--b would be
    // a decrement, and NEG(-x) must give (- -x). Blanks and tokens that already stood in the
    // source are kept as they are, so 5.x written by hand stays 5.x while N.x with N as 5 becomes
    // 5 .x.
    const Case cases[] = {
        {"a number stands as it is", "#define PI 3.14\nx*PI", "\nx*3.14"},
        {"the white space before the name stays", "#define PI 3.14\nreturn PI;", "\nreturn 3.14;"},
        {"a value of several tokens is parenthesised", "#define H 0.5 * PI\n#define PI 3.14\nx/H", "\n\nx/(0.5 * 3.14)"},
        {"a name stands as it is, so it still declares", "#define D(n) n\nfloat D(v);", "\nfloat v;"},
        {"a name stands as it is, so it still calls", "#define tex2d tex2D\ntex2d(s, uv)", "\ntex2D(s, uv)"},
        {"a macro named like a type word", "#define int2 float2\nint2 v = int2(1, 2);", "\nfloat2 v = float2(1, 2);"},
        {"a macro named like a modifier", "#define inline\ninline float f();", "\n float f();"},
        {"a continued definition", "#define F(a) a + \\\n 1\nF(x)", "\n\n(x + 1)"},
        {"a continued definition with a carriage return", "#define A 1 \\\r\n+ 2\nA", "\n\n(1 + 2)"},
        {"arguments are inserted as text", "#define SQ(a) (a*a)\nSQ(x+1)", "\n(x+1*x+1)"},
        {"nested parentheses in an argument", "#define F(a,b) a+b\nF(1,(2,3))", "\n(1+(2,3))"},
        {"wrong argument count stays as written", "#define F(a,b) a+b\nF(1)", "\nF(1)"},
        {"function-like name without parenthesis", "#define F(a,b) a+b\nF + 1", "\nF + 1"},
        {"alias of a function-like macro", "#define A B\n#define B(x) x*2\nA(3)", "\n\n(3*2)"},
        {"entry point main", "#define ENTRY main\nENTRY", "\nsampler_fw_main"},
        {"macro inside a macro value", "#define A 1\n#define B A+A\nB", "\n\n(1+1)"},
        {"macro inside an argument", "#define T 2\n#define F(a) a*a\nF(T)", "\n\n(2*2)"},
        {"name followed by an operator", "#define A+1\nA", "\n(+1)"},
        {"empty value of a name at the end of its line", "#define E\nx", "\nx"},
        {"comments and blank lines pass unchanged", "a /* c */ b // d\n\n  c", "a /* c */ b // d\n\n  c"},
        // Parentheses, blanks, empty values and arguments.
        {"value opening with a parenthesis keeps its text", "#define V (a)+b\nV", "\n((a)+b)"},
        {"a value in one pair of parentheses keeps them", "#define W (1)\nW", "\n(1)"},
        {"a parenthesised type stays a cast", "#define TOF (float)\nTOF k", "\n(float) k"},
        {"empty parentheses stay", "#define B ( )\nf B", "\nf ()"},
        {"a parenthesised parameter keeps its parentheses", "#define P(a) (a)\nP(x)", "\n(x)"},
        {"tokens keep one blank", "#define S 1 + 2 * x\nS", "\n(1 + 2 * x)"},
        {"negation of a negative number", "#define N - -1\nN", "\n(- -1)"},
        {"spaced value", "#define A 1 + 2\nA", "\n(1 + 2)"},
        {"empty macro expands to nothing", "#define E\nstatic E float", "\nstatic  float"},
        {"empty macro between lines", "#define E\na\nE\nb", "\na\n\nb"},
        {"function-like macro without parameters", "#define F() 1\nF() F", "\n1 F"},
        {"function-like macro with an empty value", "#define F(a)\nx F(1) y", "\nx  y"},
        {"arguments lose comments but keep their line feeds", "#define F(a,b) a+b\nF( a /*c*/ , // d\n b )\nz",
         "\n(a+\nb)\nz"},
        {"multi-line use keeps its lines", "#define F(a,b) a+b\nF(1,\n2)\nx", "\n(1+\n2)\nx"},
        {"an argument used twice brings its lines once", "#define SQ(a) a*a\nSQ(x +\n y)\nz", "\n(x +\ny*x + y)\nz"},
        {"an unused argument's lines follow the expansion", "#define FIRST(a,b) a\nFIRST(x,\n y)\nz", "\nx\n\nz"},
        {"arguments in another order", "#define SWAP(a,b) b-a\nSWAP(x,\ny)", "\n(\ny-x)"},
        {"a multi-line use inside arguments", "#define ADD(a,b) a+b\nADD(ADD(1,\n2), 3)", "\n((1+\n2)+3)"},
        {"line feeds before the parenthesis follow the expansion", "#define F(a) a+1\nF\n(x)", "\n(x+1)\n"},
        {"no argument over lines", "#define D() 5\nD(\n) x", "\n5\n x"},
        // A use with the wrong argument count is text, its own parenthesis included.
        {"a failed use inside arguments", "#define FIRST(a,b) a\n#define G(a,b) a\nFIRST(x, G(1)) z", "\n\nx z"},
        {"a failed use inside a used argument", "#define F(a,b) a+b\n#define G(a,b) a\nF(G(1), 2)",
         "\n\n(G(1)+2)"},
        {"a failed use with nested parentheses", "#define F(a,b) a+b\n#define G(a,b) a\nF(G((1)), 2)",
         "\n\n(G((1))+2)"},
        {"a failed use inside a value", "#define FIRST(a,b) a\n#define G(a,b) a\n#define V FIRST(x, G(1)) z\nV",
         "\n\n\nx z"},
        {"a failed use over lines inside arguments", "#define ID(a) a\n#define G(a,b) a\nID(G(1,\n2,\n3))",
         "\n\n(G(1,\n2,\n3))"},
        {"a failed use at the top level", "#define G(a,b) a\nG(1) + G(1, (2, 3), 4)", "\nG(1) + G(1, (2, 3), 4)"},
        // Expansions never join the text next to them into other tokens.
        {"a negative argument after a minus", "#define NEG(a) -a\ny = NEG(-x);", "\ny = (- -x);"},
        {"an empty expansion between operators", "#define E\na+E=b;", "\na+ =b;"},
        {"an empty expansion between minus signs", "#define E\na-E-b", "\na- -b"},
        {"an empty expansion between slashes", "#define E\na/E/b", "\na/ /b"},
        {"an expansion before a word", "#define F(a) a\nF(x)y", "\nx y"},
        {"an expansion before a point", "#define D() 5\nD().x", "\n5 .x"},
        {"an object-like number before a point", "#define N 5\nN.x N.5", "\n5 .x 5 .5"},
        {"a number argument before a word", "#define F(a) a\nF(1)e5", "\n1 e5"},
        {"an argument before a point in the value", "#define F(a) a.5\nF(1)", "\n(1 .5)"},
        {"an empty argument between value pieces", "#define G(a) -a-\nG()", "\n(- -)"},
        {"two expansions side by side", "#define F(a) a\nF(x)F(y)", "\nx y"},
        {"a list meeting the text on both sides", "#define L -1, 2-\nf(-L-3)", "\nf(- -1, 2- -3)"},
        {"a failed use after an expansion", "#define F(a) a\n#define G(a,b) a\nF(x)G(1)", "\n\nx G(1)"},
        {"junctions inside arguments", "#define E\n#define ID(a) a\n#define F(a) a\nID(a+E=b) ID(F(x)y)",
         "\n\n\na+ =b x y"},
        {"junctions inside a value", "#define E\n#define NEG(a) -a\n#define V a-E-b-NEG(-c)\nV",
         "\n\n\n(a- -b-(- -c))"},
        {"source tokens stay as they were", "#define E\nx.y E 5.x a.5 1.f", "\nx.y  5.x a.5 1.f"},
        {"expansion keeps the line feeds before it", "#define A 1\nreturn\n  A;", "\nreturn\n  1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Preprocess(c.input);
        EXPECT_TRUE(o.ok);
        // A successful run must print nothing at all, so a stray message fails the row even when
        // the text is right.
        EXPECT_EQ(o.printed, "");
        EXPECT_EQ(o.text, c.expected);
        // The text was already compared exactly, so this checks the row as well: an expected text
        // that loses or gains a line feed cannot slip into the table. For SQ(x +\n y) with the
        // value a*a, the argument is inserted twice but its line feed once, which gives 3 line
        // feeds on both sides.
        EXPECT_EQ(Lines(o.text), Lines(c.input));
    }
}

TEST(HLSLPreprocessor, AppliesConditions)
{
    // The rows also fix some finer points. #ifdef asks whether a name is defined, not what it is
    // worth, so A defined as 0 takes the branch. Division truncates toward zero, hence -7 / 2 ==
    // -3. With L as 2, both L == 2 and L >= 2 are true, yet the second is dropped because a branch
    // was already taken.
    const Case cases[] = {
        {"else branch", "#if 0\nA\n#else\nB\n#endif\n", "\n\n\nB\n\n"},
        {"then branch", "#if 2\nA\n#else\nB\n#endif\n", "\nA\n\n\n\n"},
        {"nested true inside false is dropped", "#if 0\n#if 1\nX\n#endif\n#endif\nY", "\n\n\n\n\nY"},
        {"nested else inside false is dropped", "#if 0\n#if 0\n#else\nX\n#endif\n#endif\nY", "\n\n\n\n\n\nY"},
        {"nested in true", "#if 1\n#if 0\nX\n#else\nZ\n#endif\n#endif", "\n\n\n\nZ\n\n"},
        {"the whole line is the condition, none of it passes", "#if 1 + 1 == 2\nx\n#endif", "\nx\n"},
        {"a macro in the condition", "#define LEVEL 0\n#if LEVEL > 1\nA\n#else\nB\n#endif", "\n\n\n\nB\n"},
        {"an object-like macro as the condition", "#define USE_NOISE 1\n#if USE_NOISE\nN\n#endif", "\n\nN\n"},
        {"a function-like macro in the condition", "#define TWICE(a) a * 2\n#if TWICE(2) == 4\nT\n#endif",
         "\n\nT\n"},
        {"an undefined name counts as 0", "#if UNDEFINED\nA\n#else\nB\n#endif", "\n\n\nB\n"},
        {"operators and precedence", "#if (1 << 3 | 2) == 10 && 8 >> 2 == 2 && 1 < 2 && 2 + 3 * 4 == 14 && -7 / 2 == -3 && -7 % 2 == -1 && !0 && ~0 == -1 && (6 ^ 3) == 5\nx\n#endif",
         "\nx\n"},
        {"the conditional operator", "#if 0 ? 0 : 2 > 1 ? 1 : 0\nx\n#endif", "\nx\n"},
        {"defined with and without parentheses", "#define A\n#if defined(A) && !defined B\nx\n#endif", "\n\nx\n"},
        {"#ifdef and #ifndef", "#define A 0\n#ifdef A\na\n#endif\n#ifndef A\nb\n#endif\n#ifndef B\nc\n#endif",
         "\n\na\n\n\n\n\n\nc\n"},
        {"#elif takes the first true branch only",
         "#define L 2\n#if L == 1\none\n#elif L == 2\ntwo\n#elif L >= 2\nmore\n#else\nnone\n#endif",
         "\n\n\n\ntwo\n\n\n\n\n"},
        {"#else after a taken #elif", "#if 0\na\n#elif 1\nb\n#else\nc\n#endif", "\n\n\nb\n\n\n"},
        {"a dropped block's conditions are not evaluated", "#if 0\n#if 1 / 0\nx\n#elif\n#endif\n#endif\ny",
         "\n\n\n\n\n\ny"},
        {"the rest of an #else or #endif line is passed over", "#if 0\n#else junk\nb\n#endif junk\nc", "\n\nb\n\nc"},
        {"a continued condition", "#if 1 && \\\n 0\nx\n#endif\ny", "\n\n\n\ny"},
        {"macros in dropped text stay unexpanded", "#define A 1\n#if 0\nA\n#endif\n", "\n\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Preprocess(c.input);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.text, c.expected);
        EXPECT_EQ(Lines(o.text), Lines(c.input));
    }
}

// A use sees the definitions that stand before it in active text. Collecting all definitions first
// and expanding afterwards would break this: N in "x = N;" would turn into 4 although its #define
// comes on the next line. Values, on the other hand, are resolved at the use and not at their own
// #define. H is PI*2 throughout, but gives (3*2) while PI is 3 and (4*2) once PI has been
// redefined as 4.
TEST(HLSLPreprocessor, DefinitionsComeFromActiveTextInTextOrder)
{
    const Case cases[] = {
        {"a definition in the taken branch only",
         "#if 1\n#define K 0.75\n#else\n#define K 0.25\n#endif\nret = K;", "\n\n\n\n\nret = 0.75;"},
        {"a definition in the taken #else only", "#if 0\n#define K 0.75\n#else\n#define K 0.25\n#endif\nK",
         "\n\n\n\n\n0.25"},
        {"a dropped definition defines nothing", "#if 0\n#define A 5\n#endif\nA", "\n\n\nA"},
        {"#ifdef of a name defined only in a dropped block",
         "#if 0\n#define X\n#endif\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif", "\n\n\n\n\n\n\nb\n"},
        {"defined() of a name defined only in a dropped block",
         "#if 0\n#define X 1\n#elif defined(X)\na\n#else\nb\n#endif", "\n\n\n\n\nb\n"},
        {"a definition in a dropped nested block", "#if 1\n#if 0\n#define A 1\n#endif\n#endif\nA",
         "\n\n\n\n\nA"},
        {"a use before the definition stays", "x = N;\n#define N 4\nN", "x = N;\n\n4"},
        {"#ifdef before the definition is false", "#ifdef X\na\n#endif\n#define X\n#ifdef X\nb\n#endif",
         "\n\n\n\n\nb\n"},
        {"#if on a name defined later is 0", "#if N\na\n#endif\n#define N 1\n#if N\nb\n#endif",
         "\n\n\n\n\nb\n"},
        {"a function-like use before the definition stays", "F(1)\n#define F(a) a+1\nF(2)", "F(1)\n\n(2+1)"},
        {"a redefinition applies from its line on", "#define N 1\nN\n#define N 2\nN", "\n1\n\n2"},
        {"a value takes the macros defined by the time of the use",
         "#define PI 3\n#define H PI*2\nH\n#define PI 4\nH", "\n\n(3*2)\n\n(4*2)"},
        {"a value names a macro defined after it", "#define H PI*2\nH\n#define PI 3\nH", "\n(PI*2)\n\n(3*2)"},
        {"an alias follows the redefinition of its target",
         "#define A B\n#define B(x) x*2\nA(1)\n#define B(x) x*3\nA(1)", "\n\n(1*2)\n\n(1*3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Preprocess(c.input);
        EXPECT_TRUE(o.ok) << o.printed;
        EXPECT_EQ(o.text, c.expected);
        EXPECT_EQ(Lines(o.text), Lines(c.input));
    }
}

// The limits of the wrapping rule. Parentheses protect an operand from its neighbours' precedence,
// but around a statement they would destroy it: (float k = 0.5); declares nothing. A comma list is
// left bare as well, because float3((0.3, 0.59, 0.11)) would pass one argument instead of three.
// What decides is the top level of the value: in (k = 1) + 2 the assignment sits inside its own
// group, so the whole still counts as an expression and is wrapped.
TEST(HLSLPreprocessor, ExpansionsThatAreNotExpressionsStayUnwrapped)
{
    const Case cases[] = {
        // Statements and declarations: no parentheses, so they still declare and assign.
        {"a declaration with an initialiser", "#define DECL float k = 0.5\nDECL;", "\nfloat k = 0.5;"},
        {"a compound assignment and its semicolon", "#define ACC(v) acc += v;\nACC(x)", "\nacc += x;"},
        {"a type and a name from the arguments", "#define x(a, b) a b\nx(float, k) = 1;", "\nfloat k = 1;"},
        {"an assignment", "#define SET(a) a = 2\nSET(k);", "\nk = 2;"},
        {"each assignment operator", "#define M(a) a -= 1, a *= 2, a /= 3\nM(k);", "\nk -= 1, k *= 2, k /= 3;"},
        {"a block", "#define BLOCK { a = 1; }\nBLOCK", "\n{ a = 1; }"},
        {"two statements", "#define TWO a; b\nTWO;", "\na; b;"},
        {"qualifiers", "#define S static const float\nS k = 1;", "\nstatic const float k = 1;"},
        {"a keyword first", "#define RET return ret\nRET;", "\nreturn ret;"},
        {"a name of a user type first", "#define T Light l\nT;", "\nLight l;"},
        {"a modifier word before a type", "#define R row_major float4x4 m\nR;", "\nrow_major float4x4 m;"},
        {"a statement macro inside another", "#define D float k\n#define DD D; D\nDD;", "\n\nfloat k; float k;"},
        // Expressions keep theirs where they are operands.
        {"a constructor is an expression", "#define V float3(1, 0, 0) * 2\nx / V", "\nx / (float3(1, 0, 0) * 2)"},
        {"comparisons are not assignments", "#define C a == b || a <= b || a >= b || a != b\n!C",
         "\n!(a == b || a <= b || a >= b || a != b)"},
        {"an assignment inside parentheses", "#define G (k = 1) + 2\nx * G", "\nx * ((k = 1) + 2)"},
        {"the author's own group around an assignment", "#define P(a) (a = 1)\ny = P(k) + 2", "\ny = (k = 1) + 2"},
        {"a literal keyword is an expression", "#define B true && x\n!B", "\n!(true && x)"},
        {"a cast", "#define I (int)x + 1\n2 * I", "\n2 * ((int)x + 1)"},
        // A comma list stays a list: there is no comma operator to group.
        {"a comma list", "#define LUMA 0.3, 0.59, 0.11\nfloat3(LUMA)", "\nfloat3(0.3, 0.59, 0.11)"},
        {"a comma list from arguments", "#define PAIR(a) a, a\nfloat2(PAIR(x))", "\nfloat2(x, x)"},
        {"commas inside parentheses do not count", "#define V f(1, 2) * 2\nx / V", "\nx / (f(1, 2) * 2)"},
        {"a comma list in parentheses keeps them", "#define L (1, 2)\nf L", "\nf (1, 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Preprocess(c.input);
        // Here a failure also shows the preprocessor's own message, since a wrongly classified
        // value could end in an error instead of a wrong text.
        EXPECT_TRUE(o.ok) << o.printed;
        EXPECT_EQ(o.text, c.expected);
    }
}

TEST(HLSLPreprocessor, ReportsErrors)
{
    // Some rows define a macro and do not use it, such as the spaced token pasting. They show that
    // # and ## are rejected in the definition itself, without waiting for an expansion.
    const Case cases[] = {
        {"stray #else", "a\n#else\nb", "test.fx(2) : #else without #if\n"},
        {"stray #endif", "a\n\n#endif\nb", "test.fx(3) : #endif without #if\n"},
        {"unbalanced #if", "#if 1\na\n", "test.fx(3) : #if on line 1 has no #endif\n"},
        {"#if on a float", "#if 1.5\na\n#endif", "test.fx(1) : #if evaluation failed: not an integer\n"},
        {"#if at the end of the text", "#if", "test.fx(1) : #if evaluation failed: not an integer\n"},
        {"#if on an empty macro", "#define E\n#if E\n#endif", "test.fx(2) : #if evaluation failed: not an integer\n"},
        {"#if with a stray parenthesis", "\n#if (1 + 2\n#endif", "test.fx(2) : #if evaluation failed: syntax error near '<eof>'\n"},
        {"#if dividing by zero", "#if 1 / 0\n#endif", "test.fx(1) : #if evaluation failed: division by zero\n"},
        {"#elif on a bad expression", "#if 0\n#elif 1 +\n#endif", "test.fx(2) : #elif evaluation failed: syntax error near '<eof>'\n"},
        {"#ifdef without a name", "#ifdef\n#endif", "test.fx(1) : Syntax error: expected identifier near 'unknown'\n"},
        {"defined without a name", "#if defined(1)\n#endif", "test.fx(1) : Syntax error: expected identifier near '1'\n"},
        {"stray #elif", "#elif 1\n", "test.fx(1) : #elif without #if\n"},
        {"#elif after #else", "#if 0\n#else\n#elif 1\n#endif", "test.fx(3) : #elif after #else\n"},
        {"second #else", "#if 0\n#else\n#else\n#endif", "test.fx(3) : #else after #else\n"},
        {"#include", "\n#include \"a.fxh\"\nx", "test.fx(2) : Unsupported preprocessor directive '#include'\n"},
        {"#undef", "#define A 1\n#undef A\n", "test.fx(2) : Unsupported preprocessor directive '#undef'\n"},
        {"#define without name", "#define\nx", "test.fx(1) : Syntax error: expected identifier near 'unknown'\n"},
        {"#define of a number", "#define 1 2", "test.fx(1) : Syntax error: expected identifier near '1'\n"},
        {"missing comma", "#define F(a b) a", "test.fx(1) : Syntax error: expected ',' near 'b'\n"},
        {"parameter not a name", "#define F(a,1) a", "test.fx(1) : Syntax error: expected identifier near '1'\n"},
        {"parameters cut by the end", "#define F(a,", "test.fx(1) : Unexpected end of file while looking for ')'\n"},
        {"parameters cut by the line end", "#define F(a,\nb) a",
         "test.fx(1) : Unexpected end of line while looking for ')'\n"},
        {"tokenizer error", "\n#line x\n", "test.fx(2) : Syntax error: expected line number after #line\n"},
        {"line after a use without arguments", "#define F(a) a\nF\n\n#else", "test.fx(4) : #else without #if\n"},
        {"line after a multi-line use", "#define F(a) a\nF(\n1\n)\n#else", "test.fx(5) : #else without #if\n"},
        {"line after a cut-off use", "#define F(a) a\n#if 1\nF(\n1\n", "test.fx(5) : #if on line 2 has no #endif\n"},
        {"self-reference", "\n#define A A+1\nA", "test.fx(2) : Macro 'A' refers to itself\n"},
        {"indirect self-reference", "#define A B+1\n#define B A+1\nA", "test.fx(1) : Macro 'A' refers to itself\n"},
        {"function-like self-reference", "#define F(x) F(x)+1\nF(1)", "test.fx(1) : Macro 'F' refers to itself\n"},
        // Neither stringizing nor token pasting is supported: no text comes of them.
        {"token pasting", "#define P(a,b) a##b\nP(x,y)", "test.fx(1) : '##' is not supported in macros\n"},
        {"token pasting into a name", "\n#define T(s) tex2D(sampler_##s, uv)\nT(main)",
         "test.fx(2) : '##' is not supported in macros\n"},
        {"spaced token pasting", "#define P(a,b) a ## b\n", "test.fx(1) : '##' is not supported in macros\n"},
        {"object-like token pasting", "#define A x##y\nA", "test.fx(1) : '##' is not supported in macros\n"},
        {"token pasting on a continued line", "#define P(a,b) a \\\n ## b\n", "test.fx(2) : '##' is not supported in macros\n"},
        {"stringizing", "#define S(a) #a\nS(x)", "test.fx(1) : '#' is not supported in macros\n"},
        {"a spaced number sign", "#define S(a) # a\n", "test.fx(1) : '#' is not supported in macros\n"},
        {"text like a parameter marker", "#define F(a) #0# a + 1\nF(x)", "test.fx(1) : '#' is not supported in macros\n"},
        {"a number sign in an object-like value", "#define A x #1# y\nA", "test.fx(1) : '#' is not supported in macros\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Preprocess(c.input);
        EXPECT_FALSE(o.ok);
        // The exact match also rules out a second message after the first.
        EXPECT_EQ(o.printed, c.expected);
    }
}

// Errors inside a use over several lines, the preprocessor's own and the parser's after
// it, name the line they stand on.
TEST(HLSLPreprocessor, ErrorsInsideAUseOverLinesNameTheirLine)
{
    Outcome o = Preprocess("#define F(a) a\nF(1 +\n\n " + std::string(300, 'w') + ")\n");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.printed, "test.fx(4) : Syntax error: word of 300 characters is too long (at most 255)\n");

    std::string nested = "#define F(a) a\n";
    for (int i = 0; i < 40; ++i) nested += "F(";
    nested += "\n";
    for (int i = 0; i < 40; ++i) nested += "F(";
    o = Preprocess(nested);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.printed, "test.fx(3) : Macro arguments nested deeper than 64 levels\n");

    const Case cases[] = {
        {"an argument's second line", "#define ID(a) a\nfloat f()\n{\n    return ID(1 +\n        undeclared_thing);\n}\n",
         "test.fx(5) : Undeclared identifier 'undeclared_thing'\n"},
        {"the second use of an argument", "#define SQ(a) a * a\nfloat f()\n{\n    return SQ(1 +\n        undeclared_thing);\n}\n",
         "test.fx(5) : Undeclared identifier 'undeclared_thing'\n"},
        {"a later argument", "#define ADD(a, b) a + b\nfloat f()\n{\n    return ADD(1,\n\n        undeclared_thing);\n}\n",
         "test.fx(6) : Undeclared identifier 'undeclared_thing'\n"},
        {"a use inside arguments", "#define ADD(a, b) a + b\nfloat f()\n{\n    return ADD(2, ADD(1,\n        undeclared_thing));\n}\n",
         "test.fx(5) : Undeclared identifier 'undeclared_thing'\n"},
        {"the line after a use", "#define ADD(a, b) a + b\nfloat f()\n{\n    return ADD(1,\n        2) +\n    undeclared_thing;\n}\n",
         "test.fx(6) : Undeclared identifier 'undeclared_thing'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand instead of through Preprocess, because the same parser must go on to parse
        // the text it has just expanded.
        Vx::Allocator allocator;
        Vx::HLSLTree tree(&allocator);
        Vx::HLSLParser parser(&allocator, &tree);
        std::string text;
        const std::string source = c.input;
        testing::internal::CaptureStdout();
        // Parse runs only if the preprocessor succeeded. The result is false whichever of the two
        // failed, so it is the comparison of the printed message below that shows the error came
        // from the parser.
        bool ok = parser.ApplyPreprocessor("test.fx", source.c_str(), source.size(), text) &&
                  parser.Parse("test.fx", text.c_str(), text.size());
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        EXPECT_EQ(printed, c.expected) << text;
        EXPECT_EQ(Lines(text), Lines(source));
    }
}

// Preprocessing takes more than one pass, and an error in an early pass must keep later ones from
// adding their own. The same holds across calls: once a parser has printed an error, it prints no
// further one.
TEST(HLSLPreprocessor, PrintsOnlyTheFirstErrorOfAllPasses)
{
    // The self-reference fails while values resolve; the stray #endif after it would be
    // the write pass's error.
    Outcome o = Preprocess("#define A A\n#endif\n");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.printed, "test.fx(1) : Macro 'A' refers to itself\n");

    // One parser for both calls, which Preprocess would not give. A single capture spans them, so
    // a message from the second call would show up behind the first. The second call must still
    // return false even though it stays silent.
    Vx::Allocator allocator;
    Vx::HLSLTree tree(&allocator);
    Vx::HLSLParser parser(&allocator, &tree);
    std::string result;
    testing::internal::CaptureStdout();
    // The sizes are counted by hand and must follow the literals: "#else\n" has 6 characters, and
    // "#endif\n" in the next call has 7.
    EXPECT_FALSE(parser.ApplyPreprocessor("a.fx", "#else\n", 6, result));
    EXPECT_FALSE(parser.ApplyPreprocessor("b.fx", "#endif\n", 7, result));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a.fx(1) : #else without #if\n");
}

// Small inputs whose full expansion would be enormous, very deep or endless. Each one runs into a
// different bound and must stop there with a single message.
TEST(HLSLPreprocessor, HostileTextEndsWithAnError)
{
    // Each macro names the one before it twice, so A1 holds 2 x's, A2 holds 4 and A40 would hold
    // 2^40, about a million million. The bound has to act while values are being built, since the
    // finished value would not fit in memory.
    std::string doubling = "#define A0 x\n";
    for (int i = 1; i <= 40; ++i)
        doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    doubling += "A40\n";

    // The parentheses balance, so depth is the one thing wrong with this text: 1000 levels against
    // the 64 allowed.
    std::string nested = "#define F(a) a\n";
    for (int i = 0; i < 1000; ++i) nested += "F(";
    for (int i = 0; i < 1000; ++i) nested += ")";

    // Here no single value is too long; the sum is. Every step repeats the last four times: 200
    // letters in B0, 800 in B1, 3200, 12800 and then 51200 in B4, blanks not counted. A thousand
    // uses of B4 make over 51 million characters, which must hit the bound on the whole output. B0
    // has 200 letters to stay under the limit of 255 for a word.
    std::string manyUses = "#define B0 " + std::string(200, 'b') + "\n";
    for (int i = 1; i <= 4; ++i)
        manyUses += "#define B" + std::to_string(i) + " B" + std::to_string(i - 1) + " B" + std::to_string(i - 1) +
                    " B" + std::to_string(i - 1) + " B" + std::to_string(i - 1) + "\n";
    for (int i = 0; i < 1000; ++i) manyUses += "B4 ";

    // M0 names M1, M1 names M2, and the remainder by 50 makes M49 name M0 again. No macro mentions
    // itself directly, so a check of a value against its own name alone would miss this cycle.
    std::string cycle;
    for (int i = 0; i < 50; ++i)
        cycle += "#define M" + std::to_string(i) + " M" + std::to_string((i + 1) % 50) + "\n";
    cycle += "M0";

    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"doubling values", doubling, "is longer than"},
        {"deeply nested uses", nested, "nested deeper than"},
        {"output growth", manyUses, "Preprocessed text exceeds"},
        {"long cycle", cycle, "refers to itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Preprocess(c.text);
        EXPECT_FALSE(o.ok);
        // The messages also carry limits or macro names, so only the part that tells the bounds
        // apart is looked for.
        EXPECT_NE(o.printed.find(c.message), std::string::npos) << o.printed;
        EXPECT_EQ(Lines(o.printed), 1u);
    }
}

// So many macros, named alike up to their last digits, that finding each use's macro or
// pooling each name by comparing it with the names defined before would take minutes
// (the test's time-out then fails it). Each use before its definition stays a name.
TEST(HLSLPreprocessor, HundredsOfThousandsOfMacrosExpandInTextOrder)
{
    // With this many macros, comparing each name with all earlier ones would take about 20
    // thousand million comparisons.
    const int n = 200000;
    std::string text, expected;
    for (int i = 0; i < n; ++i) {
        // Adding 1000000 gives every number seven digits, from 1000000 to 1199999. All names then
        // have the same length and a long common start, so comparing two of them has to run on to
        // the last digits, and none is the beginning of another.
        const std::string name = "PRESET_SHADER_CONSTANT_" + std::to_string(1000000 + i);
        // Three lines per macro: a use before the definition, the definition, and a use after it.
        // For i = 5 the first keeps PRESET_SHADER_CONSTANT_1000005, the second becomes empty and
        // the third reads "x += 5;".
        text += "x += " + name + ";\n#define " + name + " " + std::to_string(i) + "\nx += " + name + ";\n";
        expected += "x += " + name + ";\n\nx += " + std::to_string(i) + ";\n";
    }
    Outcome o = Preprocess(text);
    ASSERT_TRUE(o.ok) << o.printed;
    EXPECT_TRUE(o.text == expected); // texts this long are not worth printing
}

// The tokenizer limits the length of words and of file names in #line separately, each with its
// own message, so both are tried with 300 characters. Either must end in an error instead of being
// cut short.
TEST(HLSLPreprocessor, LongWordsDoNotOverrun)
{
    std::string word(300, 'w');
    Outcome o = Preprocess("#define " + word + " 1\n" + word);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.printed.find("too long"), std::string::npos);
    o = Preprocess("#line 3 \"" + std::string(300, 'f') + "\"\nx");
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.printed.find("file name too long"), std::string::npos);
}

// ---- the renderer's preset header and preset-like bodies ----

std::vector<std::string> HeaderMacroNames(const std::string& header)
{
    std::vector<std::string> names;
    std::istringstream in(header);
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at position 0, so this tests whether
        // the line starts with "#define ". An indented directive is passed over.
        if (line.rfind("#define ", 0) != 0) continue;
        // 8 is the length of "#define ". The name ends at the first blank or parenthesis, so
        // "#define F(a) a" gives F. With neither on the line, find_first_of returns npos, and
        // substr then takes the rest of the line, as for a macro without a value.
        size_t end = line.find_first_of(" (", 8);
        names.push_back(line.substr(8, end - 8));
    }
    return names;
}

// Collects whole identifier tokens, so a macro name that is merely part of a longer word is not
// mistaken for a use, as a plain text search would do. Keywords and numbers have other token types
// and are left out.
std::set<std::string> Identifiers(const std::string& text)
{
    std::set<std::string> words;
    Vx::HLSLTokenizer tokenizer("out", text.c_str(), text.size());
    // The tokenizer already stands on its first token when constructed, so the loop reads before
    // it calls Next; calling Next first would lose that token.
    while (tokenizer.GetToken() != Vx::HLSLToken_EndOfStream) {
        if (tokenizer.GetToken() == Vx::HLSLToken_Identifier) words.insert(tokenizer.GetIdentifier());
        tokenizer.Next();
    }
    return words;
}

// Runs every preset body in the data directory together with the real header, and requires that no
// macro name survives in the output. The counts along the way keep the test from passing on
// nothing when files are missing or the header is misread.
TEST(HLSLPreprocessor, PresetBodiesWithTheHeaderPreprocess)
{
    const std::filesystem::path data = std::filesystem::path(LUMORA_TEST_DATA) / "shader-translator";
    const std::string header = ReadFile(data / "preset_header.hlsl");
    const std::vector<std::string> macros = HeaderMacroNames(header);
    // 75 names in all. A macro added to the header, or one HeaderMacroNames fails to read, stops
    // the test here, because the checks below would silently skip it.
    ASSERT_EQ(macros.size(), 3u + 12u + 32u + 22u + 6u);

    std::vector<std::filesystem::path> bodies;
    for (const auto& entry : std::filesystem::directory_iterator(data / "presets")) bodies.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the bodies run in the same order
    // everywhere.
    std::sort(bodies.begin(), bodies.end());
    ASSERT_GE(bodies.size(), 12u);

    std::set<std::string> used;
    for (const auto& path : bodies) {
        SCOPED_TRACE(path.filename().string());
        const std::string source = corpus::WrapPresetBodyWithHeader(header, ReadFile(path));
        // The temporary path from filename() lives until the full expression ends, so the pointer
        // stays valid during the call.
        Outcome o = Preprocess(source, path.filename().c_str());
        ASSERT_TRUE(o.ok) << o.printed;
        EXPECT_EQ(Lines(o.text), Lines(source));
        std::set<std::string> words = Identifiers(o.text);
        // Words of the body alone, before expansion. The header defines every name, so looking at
        // the wrapped source would count all macros as used.
        std::set<std::string> bodyWords = Identifiers(ReadFile(path));
        for (const std::string& name : macros) {
            EXPECT_EQ(words.count(name), 0u) << name << " was not expanded";
            if (bodyWords.count(name)) used.insert(name);
        }
        // Losing the text altogether would satisfy the name checks above; the entry function must
        // still be there.
        EXPECT_NE(o.text.find("void PS("), std::string::npos);
    }
    // A name that does not occur in the input is trivially absent from the output. At least 30 of
    // the 75 macros must really be used by the bodies for the check to mean something.
    EXPECT_GE(used.size(), 30u);
}

// Covers the macros that no preset body uses. One line form serves both kinds: a function-like
// macro takes p as its argument, while an object-like one expands and leaves (p) behind it, which
// need not be valid HLSL since nothing parses it. A function-like macro with another number of
// parameters would stay as written, and its name would then be found in the output.
TEST(HLSLPreprocessor, EveryHeaderMacroExpands)
{
    const std::filesystem::path data = std::filesystem::path(LUMORA_TEST_DATA) / "shader-translator";
    const std::string header = ReadFile(data / "preset_header.hlsl");
    const std::vector<std::string> macros = HeaderMacroNames(header);
    std::string body;
    for (const std::string& name : macros) body += "x = " + name + "(p);\n";
    Outcome o = Preprocess(header + body);
    ASSERT_TRUE(o.ok) << o.printed;
    std::set<std::string> words = Identifiers(o.text);
    for (const std::string& name : macros) EXPECT_EQ(words.count(name), 0u) << name;
    // Samples of the exact expansion, since the absence of a name does not show that the right
    // text replaced it. A number or a single name, as in 3.14159265359(p), comes out without
    // parentheses.
    const char* expected[] = {
        "x = (_c2.x)(p);",
        "x = (_qa.x)(p);",
        "x = (_qh.w)(p);",
        "x = (_c12.xy)(p);",
        "x = sampler_fc_main(p);",
        "x = tex2D(p);",
        "x = 3.14159265359(p);",
        "x = (tex2D(sampler_main,p).xyz);",
        "x = (tex2D(sampler_blur1,p).xyz*_c5.x + _c5.y);",
        "x = (dot(p,float3(0.32,0.49,0.29)));",
    };
    for (const char* line : expected) EXPECT_NE(o.text.find(line), std::string::npos) << line;
}

// ---- glslangValidator's C preprocessor as an oracle ----

std::string RunGlslangAst(const std::filesystem::path& file, int* status)
{
    // Appending with += keeps the whole name, as in case0_original.hlsl.ast, so the dumps of the
    // two variants do not overwrite each other.
    std::filesystem::path dump = file;
    dump += ".ast";
    // -D reads the file as HLSL, -i prints the syntax tree, and the binary that -V produces is
    // thrown away. Error output goes into the same dump, so the caller can show it when the status
    // is not 0. The quotes let paths with blanks through.
    std::string command = "glslangValidator -D -V -S frag -e main -i -o /dev/null '" + file.string() + "' > '" +
                          dump.string() + "' 2>&1";
    *status = std::system(command.c_str());
    std::string text = ReadFile(dump);
    // The first line names the file.
    size_t eol = text.find('\n');
    // The two variants have different file names, so that first line would make every comparison
    // fail. A dump without a line feed is returned whole.
    return eol == std::string::npos ? text : text.substr(eol + 1);
}

// Each body is compiled twice: once as written, with glslang expanding the macros, and once after
// Preprocess. Equal syntax trees mean the two preprocessors agree in meaning, even where blanks or
// redundant parentheses differ in the text. The tree also lists source lines, so line feeds in the
// wrong place show up too.
TEST(HLSLPreprocessor, AgreesWithGlslangOnMacroTexts)
{
    // The tool is optional on a machine, so its absence skips the test instead of failing it.
    if (std::system("glslangValidator --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no glslangValidator";
    const std::string head = "float4 main(float4 p : SV_Position) : SV_Target\n{\n    float4 r = 0;\n";
    const std::string tail = "\n    return r;\n}\n";
    // Each body is a fragment for the function that head opens and tail closes, with p as input
    // and r as result. Some of them go wrong without the blanks between tokens: p.x-E-p.y with an
    // empty E would become p.x--p.y.
    const char* bodies[] = {
        "#define SQ(a) ((a)*(a))\n    r.x = SQ(p.x + 1);",
        "#define PI 3.14159\n#define TWO_PI (2.0 * PI)\n    r.y = sin(p.y * TWO_PI);",
        "#define MIX(a, b, t) lerp((a), (b), (t))\n    r.xyz = MIX(p.xyz, float3(1, 0, 0), 0.25);",
        "#define N 3\n    for (int i = 0; i < N; i++)\n        r += p * i;",
        "#define F() 7.0\n    r.w = F();",
        "#define EMPTY\n    r.x = EMPTY p.x;",
        "#define NEG - -1\n    r.z = NEG;",
        "#define OFFSET (p.x)+0.5\n    r.y = OFFSET;",
        "#if 0\n    r = 1;\n#if 1\n    r = 2;\n#endif\n#else\n    r = 3;\n#endif",
        "#define ADD(a,b) ((a)+(b))\n    r.x = ADD(ADD(1, 2), ADD(p.x, 4));\n    r.y = 2;",
        "#define G(v) ((v) * 2)\n    r.x = G(p.x) /* comment */ + G( p.y ) // tail\n        + 1;",
        "#define A B\n#define B(x) ((x) + 1)\n    r.x = A(p.x);",
        "#define LEVEL 2\n#if LEVEL > 1 && defined(LEVEL)\n    r = 1;\n#elif LEVEL\n    r = 2;\n#else\n    r = 3;\n#endif",
        "#ifdef MISSING\n    r = 1;\n#endif\n#ifndef MISSING\n    r = 2;\n#endif",
        "#define D(n) n\n    float D(v) = 2;\n    r.x = v;",
        "#define half3 float3\n    half3 h = half3(1, 2, 3);\n    r.xyz = h;",
        "#define SUM(a, b) \\\n    ((a) + \\\n     (b))\n    r.x = SUM(p.x, 2);",
        "#if 1\n#define K 0.75\n#else\n#define K 0.25\n#endif\n    r.x = K;",
        "#if 0\n#define X\n#endif\n#ifdef X\n    r = 1;\n#else\n    r = 2;\n#endif",
        "#define DECL float k = 0.5\n    DECL;\n    r.x = k;",
        "#define ACC(v) r.x += v;\n    ACC(p.y)",
        "#define x(a, b) a b\n    x(float, m) = 1;\n    r.y = m;",
        // Expansions stay apart from the tokens next to them.
        "#define NEG(a) -a\n    float x = p.x;\n    r.x = NEG(-x);\n    r.y = x;",
        "#define E\n    r.x = p.x-E-p.y;",
        "#define NEG(a) -a\n#define V p.x-NEG(-p.y)\n    r.x = V;",
        "#define SUB(a, b) a-b\n    r.x = SUB(p.x, -p.y);",
        "#define T(a) a\n    T(float)k = 1;\n    r.x = k;",
        // A comma list is no expression; a value in parentheses keeps them.
        "#define LUMA 0.3, 0.59, 0.11\n    r.xyz = float3(LUMA);",
        "#define TOF (float)\n    int k = 3;\n    r.x = TOF k / 2;",
    };
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "vx_glslang_oracle";
    std::filesystem::create_directories(dir);
    int index = 0;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const std::string text = head + body + tail;
        Outcome ours = Preprocess(text);
        ASSERT_TRUE(ours.ok) << ours.printed;
        const std::filesystem::path original = dir / ("case" + std::to_string(index) + "_original.hlsl");
        const std::filesystem::path processed = dir / ("case" + std::to_string(index) + "_processed.hlsl");
        // Raised once both names are made, so the original and the processed file of a body share
        // a number.
        ++index;
        // The stream is a temporary: it is closed, and its text written out, at the end of the
        // statement. The file is therefore complete before glslang opens it.
        std::ofstream(original) << text;
        std::ofstream(processed) << ours.text;
        int statusOriginal = 0, statusOurs = 0;
        std::string astOriginal = RunGlslangAst(original, &statusOriginal);
        std::string astOurs = RunGlslangAst(processed, &statusOurs);
        // If glslang rejects the original, the body itself is no valid test and there is nothing
        // to compare with, so the test stops. A rejected processed text is a real finding and lets
        // the comparison below run as well.
        ASSERT_EQ(statusOriginal, 0) << astOriginal;
        EXPECT_EQ(statusOurs, 0) << astOurs;
        EXPECT_EQ(astOurs, astOriginal) << "ours:\n" << ours.text;
    }
}

} // namespace
