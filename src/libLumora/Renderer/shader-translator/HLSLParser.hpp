// Reads HLSL text into an HLSLTree. The preprocessor (ApplyPreprocessor) runs first over
// the raw text and owns the macros; the parsing operations work on its result.
#pragma once

#include <cstddef>
#include <string>

#include "Renderer/shader-translator/Engine.hpp"
#include "Renderer/shader-translator/HLSLTokenizer.hpp"
#include "Renderer/shader-translator/HLSLTree.hpp"

namespace Vx {

class HLSLParser {
public:
    // Bounds that keep hostile shader text from exhausting the stack, time or memory.
    static const int s_maxMacroNesting = 64;           // macro uses nested inside arguments
    static const int s_maxMacroRounds = 32;            // resolution rounds of one macro value
    static const size_t s_maxMacroValueLength = 1 << 16;
    static const size_t s_maxPreprocessorOutput = 32u << 20; // all text one call may write

    struct Variable {
        const char* name; // pooled; null marks the start of a scope
        HLSLType type;
    };

    // The tree receives every node and pooled string; both must outlive the parser.
    HLSLParser(Allocator* allocator, HLSLTree* tree);

    // Expands #define macros and applies #if/#else/#endif over text (length bytes, NUL at
    // text[length]) into result (cleared first). Line feeds of removed text are kept, so
    // every line of the result is the line of the text with the same number. Returns false
    // after an error, which has been printed as "file(line) : message" unless an earlier
    // error of this parser was. The macros stay in the parser.
    bool ApplyPreprocessor(const char* fileName, const char* text, size_t length, std::string& result);

private:
    // Preprocessor (HLSLPreprocessor.cpp).
    bool ParsePreprocessorDefine();
    // With the tokenizer on an identifier: when it names a macro, writes the expansion to
    // output and returns the macro; keepToken set on return means the caller must still
    // copy the current token (a function-like macro used without a valid argument list).
    HLSLMacro* ProcessMacroFromIdentifier(std::string& output, bool& keepToken);
    // Reads the parenthesised arguments of a use and writes the expansion to output; false
    // when the use has no "(", the wrong number of arguments or no closing ")".
    bool ProcessMacroArguments(HLSLMacro* macro, std::string& output);
    HLSLMacro* FindMacro(const char* name) const;
    bool CollectMacros();
    bool ResolveMacroValues();
    bool WritePreprocessed(std::string& result);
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
    bool AtTopOfOutput() const { return m_preprocessingText && m_macroNesting == 0; }

    HLSLTokenizer m_tokenizer;
    Array<HLSLStruct*> m_userTypes;
    Array<Variable> m_variables;
    Array<HLSLFunction*> m_functions;
    Array<HLSLMacro*> m_macros;
    int m_numGlobals = 0;
    HLSLTree* m_tree;
    bool m_allowUndeclaredIdentifiers = false;

    // Shared by every tokenizer of this parser: set by the first error, which alone is printed.
    bool m_errorLatch = false;
    // Preprocessor state of one ApplyPreprocessor call.
    bool m_preprocessingText = false; // writing the result (not resolving macro values)
    int m_macroNesting = 0;
    size_t m_outputBudget = 0;
};

} // namespace Vx
