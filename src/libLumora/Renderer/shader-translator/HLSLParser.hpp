// Reads HLSL text into an HLSLTree. The preprocessor (ApplyPreprocessor) runs first over
// the raw text and owns the macros; the parsing operations work on its result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Renderer/shader-translator/Engine.hpp"
#include "Renderer/shader-translator/HLSLTokenizer.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"

namespace Vx {

struct EffectState;

// Cost of converting a value of type from to type to: -1 none, 0 the same type, larger
// values cost more (a truncation adds 64). Array sizes are folded through tree.
int GetTypeCastRank(HLSLTree* tree, const HLSLType& from, const HLSLType& to);

class HLSLParser {
public:
    // Bounds that keep hostile shader text from exhausting the stack, time or memory.
    static const int s_maxMacroNesting = 64;           // macro uses nested inside arguments
    static const int s_maxMacroRounds = 32;            // resolution rounds of one macro value
    static const int s_maxMacroChain = 256;            // values resolved inside one another's
    static const size_t s_maxMacroValueLength = 1 << 16;
    static const size_t s_maxPreprocessorOutput = 32u << 20; // all text one call may write

    struct Variable {
        const char* name; // pooled; null marks the start of a scope
        HLSLType type;
    };

    // The tree receives every node and pooled string; both must outlive the parser.
    HLSLParser(Allocator* allocator, HLSLTree* tree);

    // Expands #define macros and applies #if/#else/#endif over text (length bytes, NUL at
    // text[length]) into result (cleared first). Macros come from the active text only and
    // each is known from its #define on; a use expands with the macros defined by then.
    // Line feeds of removed text are kept, so every line of the result is the line of the
    // text with the same number. Returns false after an error, which has been printed as
    // "file(line) : message" unless an earlier error of this parser was. The macros stay
    // in the parser.
    bool ApplyPreprocessor(const char* fileName, const char* text, size_t length, std::string& result);

    // Parses preprocessed text (length bytes, NUL at text[length]) and appends every
    // top-level statement to the tree's root. False after an error, which has been printed.
    bool Parse(const char* fileName, const char* text, size_t length);

    // For a text made from another (a body behind a header): errors on line i of the text
    // that ApplyPreprocessor or Parse reads next report lines[i - 1] instead, where that is
    // above 0 (HLSLTokenizer::ReportedLine). The table must outlive those calls; null
    // reports every line as counted.
    void SetReportedLines(const int* lines, size_t count);

    // Blocks, statements, if chains and expression groups nested deeper than this fail
    // with an error instead of exhausting the stack.
    static const int s_maxNestingDepth = 128;
    // The same for the tree of one expression (a + b + c ... is as deep as it is long):
    // the passes and the generator walk it by recursion.
    static const int s_maxExpressionDepth = 1024;

private:
    // Result of a parse step that may not apply to the current token (effect blocks).
    enum ParseResult { ParseResult_NotHere, ParseResult_Parsed, ParseResult_Failed };

    // Tokens (HLSLParserDeclarations.cpp).
    bool Accept(int token);
    bool Accept(const char* word);
    bool Expect(int token);
    bool Expect(const char* word);
    bool AcceptIdentifier(const char*& name);
    bool ExpectIdentifier(const char*& name);
    bool AcceptFloat(float& value);
    bool AcceptInt(int& value);
    bool CheckForUnexpectedEndOfStream(int endToken);
    int GetLineNumber() const;
    const char* GetFileName();
    // Whether the token after the current one can start a type (a type word, a type or
    // interpolation modifier, or a struct name), without moving.
    bool NextTokenStartsType() const;
    // Counts one nesting level; false (with the error) past s_maxNestingDepth.
    bool EnterNesting();
    void LeaveNesting() { --m_nesting; }

    // Top level, declarations and statements (HLSLParserDeclarations.cpp).
    bool ParseTopLevel(HLSLStatement*& statement);
    // After the last statement: a function declared but never defined may not be called.
    bool CheckDeclaredFunctions();
    bool ParseStruct(HLSLStatement*& statement, const char* fileName, int line);
    bool ParseBuffer(HLSLStatement*& statement, const char* fileName, int line);
    bool ParseFunctionOrGlobals(HLSLStatement*& statement, HLSLAttribute* attributes, bool& found, bool& isFunction);
    bool ParseAttributeBlock(HLSLAttribute*& attribute);
    bool ParseAttributeList(HLSLAttribute*& attribute);
    bool ParseFieldDeclaration(HLSLStructField*& field);
    bool ParseDeclaration(HLSLDeclaration*& declaration);
    bool ParseDeclarationAssignment(HLSLDeclaration* declaration);
    // A brace list after "=" (the "{" already taken) for a declaration of type; nested
    // lists of an array become constructors of its element type, others are flattened.
    bool ParseInitializerList(const HLSLType& type, HLSLExpression*& first, HLSLExpression*& last, int depth);
    bool ParseArrayPart(HLSLType& type, bool allowUnsized);
    bool ParseArgumentList(HLSLArgument*& firstArgument, int& numArguments, int& numOutputArguments);
    bool ParseBlock(HLSLStatement*& firstStatement, const HLSLType& returnType);
    bool ParseStatementOrBlock(HLSLStatement*& firstStatement, const HLSLType& returnType, bool scoped = true);
    bool ParseStatement(HLSLStatement*& statement, const HLSLType& returnType);
    bool ParseStatementBody(HLSLStatement*& statement, const HLSLType& returnType);
    bool AcceptDeclaration(bool allowUnsizedArray, HLSLType& type, const char*& name);
    bool ExpectDeclaration(bool allowUnsizedArray, HLSLType& type, const char*& name);
    bool AcceptTypeModifier(int& flags);
    bool AcceptInterpolationModifier(int& flags);

    void DeclareVariable(const char* name, const HLSLType& type);
    // Declares a variable, or reports one of that name in the innermost open scope (GLSL
    // refuses the second) and returns false. Outside every scope it only declares.
    bool DeclareLocalVariable(const char* name, const HLSLType& type);
    // Every lookup below is by hash: a program may declare many thousands of names.
    void BeginScope();
    void EndScope();
    const HLSLType* FindVariable(const char* name, bool& global) const;
    HLSLStruct* FindUserDefinedType(const char* name) const;
    HLSLFunction* FindFunction(const HLSLFunction* function);
    bool GetIsFunction(const char* name) const;
    void AddFunction(HLSLFunction* function);

    // Expressions and types (HLSLParserExpressions.cpp).
    bool ParseExpression(HLSLExpression*& expression);
    // Sets expression's depth to one more than its deepest operand (null operands and the
    // rest of a list count too); false with the error past s_maxExpressionDepth.
    bool TakeDepth(HLSLExpression* expression, const HLSLExpression* a, const HLSLExpression* b = nullptr,
                   const HLSLExpression* c = nullptr);
    bool TakeListDepth(HLSLExpression* expression, const HLSLExpression* first);
    bool ParseConditionalExpression(HLSLExpression*& expression);
    bool ParseBinaryExpression(int priority, HLSLExpression*& expression);
    // Continues the binary, conditional and assignment levels after a parsed operand.
    bool ContinueExpression(HLSLExpression*& expression);
    bool ContinueBinaryExpression(int priority, HLSLExpression*& expression);
    bool ParseTerminalExpression(HLSLExpression*& expression);
    bool ParsePrimaryExpression(HLSLExpression*& expression, bool& postfix);
    bool ParsePostfixOperators(HLSLExpression*& expression);
    bool ParsePartialConstructor(HLSLExpression*& expression, HLSLBaseType type, const char* typeName);
    // A numeric constructor takes numeric values that fill it (one scalar fills all), the
    // last one possibly in part; false with the error otherwise.
    bool CheckConstructorArguments(const HLSLConstructorExpression* constructor);
    bool ParseExpressionList(int endToken, bool allowEmptyEnd, HLSLExpression*& firstExpression, int& numExpressions);
    bool AcceptAssign(HLSLBinaryOp& binaryOp);
    bool AcceptBinaryOperator(int priority, HLSLBinaryOp& binaryOp);
    bool AcceptUnaryOperator(bool pre, HLSLUnaryOp& unaryOp);
    bool AcceptType(bool allowVoid, HLSLType& type);
    bool GetMemberType(const HLSLType& objectType, HLSLMemberAccess* memberAccess);
    bool CheckTypeCast(const HLSLType& srcType, const HLSLType& dstType);
    // The target of an assignment, increment or out argument must name writable storage.
    bool CheckAssignable(const HLSLExpression* expression);
    bool TypeBinaryExpression(HLSLBinaryExpression* binary);
    bool TypeUnaryExpression(HLSLUnaryExpression* unary);
    bool ParseAssignmentTail(HLSLExpression*& expression);
    bool ParseConditionalTail(HLSLExpression*& expression);
    const char* GetTypeName(const HLSLType& type) const;

    // Calls (HLSLIntrinsics.cpp).
    const HLSLFunction* MatchFunctionCall(const HLSLFunctionCall* functionCall, const char* name);

    // Effects (HLSLEffects.cpp).
    ParseResult ParseTechnique(HLSLStatement*& statement);
    ParseResult ParsePipeline(HLSLStatement*& statement);
    ParseResult ParseStage(HLSLStatement*& statement);
    ParseResult ParsePass(HLSLPass*& pass);
    bool ParseSamplerState(HLSLExpression*& expression);
    bool ParseStateAssignment(HLSLStateAssignment*& stateAssignment, bool isSamplerState, bool isPipeline);
    bool ParseStateName(bool isSamplerState, bool isPipelineState, const char*& name, const EffectState*& state);
    bool ParseStateValue(const EffectState* state, HLSLStateAssignment* stateAssignment);
    bool ParseColorMask(int& mask);

    // Preprocessor (HLSLPreprocessor.cpp).
    // Reads the #define the tokenizer stands on and makes its macro the name's definition.
    bool ParsePreprocessorDefine();
    // With the tokenizer on an identifier: when it names a macro, writes the expansion to
    // output and returns the macro; keepToken set on return means the caller must still
    // copy the current token (a function-like macro used without a valid argument list).
    HLSLMacro* ProcessMacroFromIdentifier(std::string& output, bool& keepToken);
    // Reads the parenthesised arguments of a use and writes the expansion to output; false
    // when the use has no "(", the wrong number of arguments or no closing ")". closed
    // tells whether the arguments' ")" was read (it is then the current token).
    bool ProcessMacroArguments(HLSLMacro* macro, std::string& output, bool& closed);
    // The definition the name has at this point of the text, or null.
    HLSLMacro* FindMacro(const char* name) const;
    // Makes macro the definition of its name; the values that named the name are built
    // again when next used. False after an error in the new value.
    bool DefineMacro(HLSLMacro* macro);
    // Builds macro's value from its definition with the macros defined now (once, until a
    // name it consulted is defined again). False after an error, reported.
    bool ResolveMacro(HLSLMacro* macro);
    // The rounds of ResolveMacro, with the value's own tokenizer.
    bool BuildMacroValue(HLSLMacro* macro);
    // While a value resolves: its macro depends on the name (defined or not).
    void NoteConsulted(const char* name);
    bool WritePreprocessed(std::string& result);
    // The current token names a macro (an identifier or a reserved word), else the error.
    bool ExpectMacroName();
    // With the tokenizer on a directive word: reads the rest of its line.
    void SkipDirectiveLine();
    // With the tokenizer on #if, #elif, #ifdef or #ifndef: reads and evaluates the rest of
    // the line into value; false after reporting an error.
    bool ReadDirectiveCondition(const char* directive, bool& value);
    // Rebuilds m_tokenizer over a text with this parser's error latch; every pass and Parse
    // go through it, so one translation prints at most one error.
    void ResetTokenizer(const char* fileName, const char* text, size_t length, int firstLine = 1);
    // Appends within the preprocessor's output budget; past it, reports an error.
    void Emit(std::string& output, const char* text, size_t length);
    void EmitLineFeeds(std::string& output, const char* begin, const char* end);
    // The current token, compact (one blank for any preceding white space or comment) or
    // verbatim (with its preceding white space and comments).
    void EmitToken(std::string& output, bool compact);
    // Source text [begin, end) with white space and comments collapsed to single blanks.
    void EmitCompact(std::string& output, const char* begin, const char* end);
    void EmitExpansion(std::string& output, const std::string& expansion, const char* leadBegin,
                       const char* nameStart, bool compact);
    // The white space and comments [begin, end) between two tokens of a compact output:
    // their line feeds where lines are kept, else one blank (none at the output's start).
    void EmitGap(std::string& output, const char* begin, const char* end);
    // Before text (NUL-terminated, its first length bytes being the piece to come) is
    // appended right behind output: a blank when the last token of output and the first
    // of text would otherwise read as one token, or differently.
    void SeparateIfJoining(std::string& output, const char* text, size_t length);
    // Whether output ends with an expansion (written by ProcessMacroFromIdentifier), so
    // that the token written next may join it; ForgetJunction before output is destroyed.
    bool EndsWithExpansion(const std::string& output) const
    {
        return &output == m_junctionOutput && output.size() == m_junctionEnd;
    }
    void ForgetJunction(const std::string& output)
    {
        if (&output == m_junctionOutput) m_junctionOutput = nullptr;
    }
    // A verbatim piece starts at the end of output: tokens are read from there when a
    // junction behind it is checked (the result holds comments).
    void NoteVerbatimPiece(const std::string& output)
    {
        if (&output == m_result) m_resultPieceStart = output.size();
    }
    bool AtTopOfOutput() const { return m_preprocessingText && m_macroNesting == 0; }
    // Argument text of a use in the text keeps its line feeds, so that what stands on a
    // later line of a use is read (and its errors reported) on that line.
    bool KeepLines() const { return m_preprocessingText && m_macroNesting > 0; }

    HLSLTokenizer m_tokenizer;
    Array<HLSLStruct*> m_userTypes;
    Array<Variable> m_variables;
    Array<HLSLFunction*> m_functions;
    Array<HLSLMacro*> m_macros; // every definition read, in text order
    int m_numGlobals = 0;
    HLSLTree* m_tree;

    // Shared by every tokenizer of this parser: set by the first error, which alone is printed.
    bool m_errorLatch = false;
    const int* m_reportedLines = nullptr;
    size_t m_reportedLineCount = 0;
    // Parse state: nesting depth and the functions given a body (also an empty one).
    int m_nesting = 0;
    std::unordered_set<const HLSLFunction*> m_definedFunctions;
    // Indexes over the arrays above: the declarations of each visible variable name
    // (indices into m_variables, innermost last), the structs by name, the functions of
    // each name in declaration order, and each struct's fields by name.
    std::unordered_map<const char*, std::vector<int>> m_variableIndex;
    std::vector<int> m_scopeMarkers; // indices of the open scopes' markers in m_variables
    std::unordered_map<std::string_view, HLSLStruct*> m_userTypeIndex;
    std::unordered_map<const char*, std::vector<HLSLFunction*>> m_functionIndex;
    std::unordered_map<const HLSLStruct*, std::unordered_map<const char*, HLSLStructField*>> m_fieldIndex;
    // Preprocessor state of one ApplyPreprocessor call.
    bool m_preprocessingText = false; // writing the result (not resolving macro values)
    int m_macroNesting = 0;
    size_t m_outputBudget = 0;
    bool m_reservedWordMacros = false; // a macro is named like a reserved word (#define int2 float2)
    // Per macro name: its current definition, and the macros whose value was built
    // consulting the name, to be built again when the name is defined. The keys are pooled
    // macro names, or texts of m_macroNamePool for names only consulted (the tree's pool
    // holds only what the tree names: the generator chooses its names around it).
    struct MacroName {
        HLSLMacro* macro = nullptr;
        std::vector<HLSLMacro*> dependents;
    };
    StringPool m_macroNamePool;
    std::unordered_map<std::string_view, MacroName> m_macroNames;
    HLSLMacro* m_resolvingMacro = nullptr; // the innermost value being built
    int m_macroChain = 0;                  // values being built inside one another
    // The output that ends with the last expansion written, and its size then.
    const std::string* m_junctionOutput = nullptr;
    size_t m_junctionEnd = 0;
    // The result being written, and where its last verbatim piece (a token with the white
    // space and comments before it, or an expansion) starts.
    const std::string* m_result = nullptr;
    size_t m_resultPieceStart = 0;
};

} // namespace Vx
