// Turns HLSL text into tokens with one token of lookahead. Works on the caller's text,
// which must stay alive and end with a NUL at its end position; it is never copied.
#pragma once

#include <cstddef>

#include "Renderer/shader-translator/Engine.hpp"

namespace Vx {

// Tokens below 256 are single characters (their character code).
enum HLSLToken {
    // The reserved words, 256 + index into the reserved-word table.
    HLSLToken_Float = 256, // "float"
    HLSLToken_Float1, // "float1"
    HLSLToken_Float1x1, // "float1x1"
    HLSLToken_Float2, // "float2"
    HLSLToken_Float2x1, // "float2x1"
    HLSLToken_Float3, // "float3"
    HLSLToken_Float3x1, // "float3x1"
    HLSLToken_Float4, // "float4"
    HLSLToken_Float4x1, // "float4x1"
    HLSLToken_Float2x4, // "float2x4"
    HLSLToken_Float2x3, // "float2x3"
    HLSLToken_Float2x2, // "float2x2"
    HLSLToken_Float3x4, // "float3x4"
    HLSLToken_Float3x3, // "float3x3"
    HLSLToken_Float3x2, // "float3x2"
    HLSLToken_Float4x4, // "float4x4"
    HLSLToken_Float4x3, // "float4x3"
    HLSLToken_Float4x2, // "float4x2"
    HLSLToken_Half, // "half"
    HLSLToken_Half1, // "half1"
    HLSLToken_Half1x1, // "half1x1"
    HLSLToken_Half2, // "half2"
    HLSLToken_Half2x1, // "half2x1"
    HLSLToken_Half3, // "half3"
    HLSLToken_Half3x1, // "half3x1"
    HLSLToken_Half4, // "half4"
    HLSLToken_Half4x1, // "half4x1"
    HLSLToken_Half2x4, // "half2x4"
    HLSLToken_Half2x3, // "half2x3"
    HLSLToken_Half2x2, // "half2x2"
    HLSLToken_Half3x4, // "half3x4"
    HLSLToken_Half3x3, // "half3x3"
    HLSLToken_Half3x2, // "half3x2"
    HLSLToken_Half4x4, // "half4x4"
    HLSLToken_Half4x3, // "half4x3"
    HLSLToken_Half4x2, // "half4x2"
    HLSLToken_Double, // "double"
    HLSLToken_Double1, // "double1"
    HLSLToken_Double1x1, // "double1x1"
    HLSLToken_Double2, // "double2"
    HLSLToken_Double2x1, // "double2x1"
    HLSLToken_Double3, // "double3"
    HLSLToken_Double3x1, // "double3x1"
    HLSLToken_Double4, // "double4"
    HLSLToken_Double4x1, // "double4x1"
    HLSLToken_Double2x4, // "double2x4"
    HLSLToken_Double2x3, // "double2x3"
    HLSLToken_Double2x2, // "double2x2"
    HLSLToken_Double3x4, // "double3x4"
    HLSLToken_Double3x3, // "double3x3"
    HLSLToken_Double3x2, // "double3x2"
    HLSLToken_Double4x4, // "double4x4"
    HLSLToken_Double4x3, // "double4x3"
    HLSLToken_Double4x2, // "double4x2"
    HLSLToken_Bool, // "bool"
    HLSLToken_Bool2, // "bool2"
    HLSLToken_Bool3, // "bool3"
    HLSLToken_Bool4, // "bool4"
    HLSLToken_Int, // "int"
    HLSLToken_Int2, // "int2"
    HLSLToken_Int3, // "int3"
    HLSLToken_Int4, // "int4"
    HLSLToken_Uint, // "uint"
    HLSLToken_Uint2, // "uint2"
    HLSLToken_Uint3, // "uint3"
    HLSLToken_Uint4, // "uint4"
    HLSLToken_Texture, // "texture"
    HLSLToken_Sampler, // "sampler"
    HLSLToken_Sampler2D, // "sampler2D"
    HLSLToken_Sampler3D, // "sampler3D"
    HLSLToken_SamplerCube, // "samplerCUBE"
    HLSLToken_Sampler2DShadow, // "sampler2DShadow"
    HLSLToken_Sampler2DMS, // "sampler2DMS"
    HLSLToken_Sampler2DArray, // "sampler2DArray"
    HLSLToken_If, // "if"
    HLSLToken_Else, // "else"
    HLSLToken_For, // "for"
    HLSLToken_While, // "while"
    HLSLToken_Break, // "break"
    HLSLToken_True, // "true"
    HLSLToken_False, // "false"
    HLSLToken_Void, // "void"
    HLSLToken_Struct, // "struct"
    HLSLToken_CBuffer, // "cbuffer"
    HLSLToken_TBuffer, // "tbuffer"
    HLSLToken_Register, // "register"
    HLSLToken_Return, // "return"
    HLSLToken_Continue, // "continue"
    HLSLToken_Discard, // "discard"
    HLSLToken_Const, // "const"
    HLSLToken_Static, // "static"
    HLSLToken_Inline, // "inline"
    HLSLToken_PreprocessorDefine, // "#define"
    HLSLToken_PreprocessorIf, // "#if"
    HLSLToken_PreprocessorElse, // "#else"
    HLSLToken_PreprocessorEndif, // "#endif"
    HLSLToken_Uniform, // "uniform"
    HLSLToken_In, // "in"
    HLSLToken_Out, // "out"
    HLSLToken_InOut, // "inout"
    HLSLToken_SamplerState, // "sampler_state"
    HLSLToken_Technique, // "technique"
    HLSLToken_Pass, // "pass"

    // Two-character operators.
    HLSLToken_LessEqual,    // 359 "<="
    HLSLToken_GreaterEqual, // ">="
    HLSLToken_EqualEqual,   // "=="
    HLSLToken_NotEqual,     // "!="
    HLSLToken_PlusPlus,     // "++"
    HLSLToken_MinusMinus,   // "--"
    HLSLToken_PlusEqual,    // "+="
    HLSLToken_MinusEqual,   // "-="
    HLSLToken_TimesEqual,   // "*="
    HLSLToken_DivideEqual,  // "/="
    HLSLToken_AndAnd,       // "&&"
    HLSLToken_BarBar,       // "||"

    HLSLToken_FloatLiteral, // 371
    HLSLToken_IntLiteral,
    HLSLToken_Identifier,
    HLSLToken_EndOfLine, // only when a caller reads a line without end-of-line skipping
    HLSLToken_EndOfStream,
};

class HLSLTokenizer {
public:
    static const int s_maxIdentifier = 256;

    // Reads the first token. firstLine numbers the first line of text; errorLatch, when
    // given, is shared by the tokenizers of one translation so that only the first error
    // of all of them is printed (it is set by the first error and never cleared).
    // reportedLines, when given, names the line an error reports for each line of a text
    // made from another (see ReportedLine); it must outlive the tokenizer.
    HLSLTokenizer(const char* fileName, const char* buffer, size_t length, int firstLine = 1,
                  bool* errorLatch = nullptr, const int* reportedLines = nullptr, size_t reportedLineCount = 0);
    // Copies keep a file name taken from a #line directive pointing into their own buffer.
    HLSLTokenizer(const HLSLTokenizer& other);
    HLSLTokenizer& operator=(const HLSLTokenizer& other);

    // EOLSkipping false (line mode) stops in front of a line feed with HLSLToken_EndOfLine.
    // A backslash right before a line feed joins the two lines in either mode.
    void Next(bool EOLSkipping = true);

    int GetToken() const { return m_token; }
    float GetFloat() const { return m_fValue; }
    int GetInt() const { return m_iValue; }
    // The tokenizer's own buffer, overwritten by the next word.
    const char* GetIdentifier() const { return m_identifier; }
    int GetLineNumber() const { return m_tokenLineNumber; }
    const char* GetFileName() const { return m_fileName; }
    // Whether an error was reported; every token is then HLSLToken_EndOfStream.
    bool HasError() const { return m_error; }

    // Printable name of the current token into buffer (at least 256 bytes).
    void GetTokenName(char buffer[s_maxIdentifier]) const;
    static void GetTokenName(int token, char buffer[s_maxIdentifier]);

    // Reports "%s(%d) : %s\n" (file, reported line of the scan position, message) on
    // standard output, unless an error was already reported; then ends the token stream.
    void Error(const char* format, ...) VX_PRINTF_LIKE(2, 3);
    // The line an error on line `line` of the text reports: entry line - 1 of the reported
    // lines when there is one above 0 (the line of the text it was made from), else the
    // line itself. After a #line directive lines are reported as the directive numbers them.
    int ReportedLine(int line) const;

    bool NextIsWhitespace() const;
    // Where the scan for the current token began (before its white space and comments);
    // trimmed: past the white space that follows that point.
    const char* getLastPos(bool trimmed) const;
    // First character of the current token (past its white space and comments).
    const char* GetTokenStart() const { return m_tokenStart; }
    // The scan position: one past the current token.
    const char* GetScanPos() const { return m_buffer; }
    // Moves the scan position back to pos (not after it); token and values stay, the
    // token's text becomes empty (it starts and ends at pos). Line feeds between pos and
    // the scan position are counted off again.
    void ReturnToPos(const char* pos);

private:
    bool SkipWhitespace(bool EOLSkipping);
    bool SkipComment(bool EOLSkipping);
    bool SkipPragmaDirective();
    bool ScanNumber();
    bool ScanLineDirective();
    void ScanWord();

    const char* m_fileName;
    const char* m_buffer;
    const char* m_bufferPrevious;
    const char* m_bufferEnd;
    int m_lineNumber;
    bool m_error = false;
    int m_token = HLSLToken_EndOfStream;
    float m_fValue = 0.0f;
    int m_iValue = 0;
    char m_identifier[s_maxIdentifier];
    char m_lineDirectiveFileName[s_maxIdentifier];
    int m_tokenLineNumber;
    const char* m_tokenStart;
    bool* m_errorLatch;
    const int* m_reportedLines;
    size_t m_reportedLineCount;
    bool m_lineDirectiveSeen = false;
};

} // namespace Vx
