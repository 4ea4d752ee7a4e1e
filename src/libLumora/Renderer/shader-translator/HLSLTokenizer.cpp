// HLSL tokenizer: white space, comments, #line and #pragma, numbers, operators, words.
#include "Renderer/shader-translator/HLSLTokenizer.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace Vx {

namespace {

// Token 256 + i is the word at index i; matched case-sensitively, first match wins.
const char* const _reservedWords[] = {
    "float", "float1", "float1x1", "float2", "float2x1", "float3", "float3x1", "float4", "float4x1",
    "float2x4", "float2x3", "float2x2", "float3x4", "float3x3", "float3x2", "float4x4", "float4x3",
    "float4x2", "half", "half1", "half1x1", "half2", "half2x1", "half3", "half3x1", "half4",
    "half4x1", "half2x4", "half2x3", "half2x2", "half3x4", "half3x3", "half3x2", "half4x4",
    "half4x3", "half4x2", "double", "double1", "double1x1", "double2", "double2x1", "double3",
    "double3x1", "double4", "double4x1", "double2x4", "double2x3", "double2x2", "double3x4",
    "double3x3", "double3x2", "double4x4", "double4x3", "double4x2", "bool", "bool2", "bool3",
    "bool4", "int", "int2", "int3", "int4", "uint", "uint2", "uint3", "uint4", "texture", "sampler",
    "sampler2D", "sampler3D", "samplerCUBE", "sampler2DShadow", "sampler2DMS", "sampler2DArray",
    "if", "else", "for", "while", "break", "true", "false", "void", "struct", "cbuffer", "tbuffer",
    "register", "return", "continue", "discard", "const", "static", "inline", "#define", "#if",
    "#else", "#endif", "uniform", "in", "out", "inout", "sampler_state", "technique", "pass",
};
// Taken from the array itself, so it follows when a word is added or removed.
const int kNumReservedWords = sizeof(_reservedWords) / sizeof(_reservedWords[0]);
// Adding a word without its token, or a token without its word, stops the build. The order of the
// two lists is not checked, so both must be changed at the same place.
static_assert(kNumReservedWords == HLSLToken_LessEqual - 256, "one token per reserved word");

// Every word of a shader is looked up, so the words sit in an open-addressed hash table
// (a scan over all of them took about a fifth of a translation).
class ReservedWordTable {
public:
    // Fills the table by linear probing: a word whose slot is taken by a different word moves on
    // to the next one, wrapping at the end. Find walks the same path, so both must use the same
    // hash and step.
    ReservedWordTable()
    {
        std::fill(std::begin(slots_), std::end(slots_), static_cast<short>(-1));
        for (int i = 0; i < kNumReservedWords; ++i) {
            const std::size_t length = std::strlen(_reservedWords[i]);
            std::size_t slot = Hash(_reservedWords[i], length) & kMask;
            while (slots_[slot] >= 0 && std::strcmp(_reservedWords[slots_[slot]], _reservedWords[i]) != 0)
                slot = (slot + 1) & kMask;
            if (slots_[slot] < 0) // a repeated word keeps its first index
                slots_[slot] = static_cast<short>(i);
        }
    }

    // Index of the word in _reservedWords, or -1.
    int Find(const char* word, std::size_t length) const
    {
        // The loop has no bound of its own. It ends at the word or at a free slot, and the
        // assertion on the table's size guarantees that free slots exist.
        for (std::size_t slot = Hash(word, length) & kMask;; slot = (slot + 1) & kMask) {
            const int i = slots_[slot];
            if (i < 0)
                return -1;
            // The strncmp alone would accept a prefix: "floa" matches the first four characters of
            // "float". The character at index length must therefore be the terminator, and it is
            // read only once the characters before it have matched.
            if (std::strncmp(_reservedWords[i], word, length) == 0 && _reservedWords[i][length] == '\0')
                return i;
        }
    }

private:
    static constexpr std::size_t kSlots = 512; // a power of two, under a quarter full
    // Masking equals taking the remainder only while kSlots is a power of two: slot 511 + 1 wraps
    // to 0.
    static constexpr std::size_t kMask = kSlots - 1;
    // The limit is 128 words (128 * 4 = 512). Beyond that kSlots has to double.
    static_assert(kNumReservedWords * 4 <= static_cast<int>(kSlots), "table stays sparse");

    // The bytes go through unsigned char so that one above 127 hashes alike whether plain char is
    // signed or not. The 32-bit product is meant to wrap.
    static std::size_t Hash(const char* word, std::size_t length)
    {
        std::uint32_t h = 2166136261u; // FNV-1a
        for (std::size_t k = 0; k < length; ++k)
            h = (h ^ static_cast<unsigned char>(word[k])) * 16777619u;
        return h;
    }

    // Index into _reservedWords, or -1 for a free slot, which is what ends a probe.
    short slots_[kSlots];
};

const ReservedWordTable& ReservedWords()
{
    // Built on the first lookup, so a tokenizer used during static initialization still finds it
    // filled. The language makes this initialization happen once even with several threads.
    static const ReservedWordTable table;
    return table;
}

int ReservedWordIndex(const char* word, std::size_t length)
{
    return ReservedWords().Find(word, length);
}

// These characters end a word and can be tokens by themselves. '#' is left out on purpose of the
// scan: "#define" and "#if" must come through ScanWord whole to match their entries in the
// reserved words.
bool GetIsSymbol(char c)
{
    switch (c) {
    case '!': case '%': case '&': case '(': case ')': case '*': case '+': case ',': case '-':
    case '.': case '/': case ':': case ';': case '<': case '=': case '>': case '?': case '@':
    case '[': case ']': case '^': case '{': case '|': case '}': case '~':
        return true;
    default:
        return false;
    }
}

// What may follow a number. With anything else behind the digits, as in "12u", ScanNumber declines
// and the text becomes a word, which the condition evaluator's Primary recognizes by its leading
// digit and reads again from the text.
bool GetIsNumberSeparator(char c) { return c == '\0' || String_IsSpace(c) || GetIsSymbol(c); }

// Returns -1 for a character that is no hex digit, so callers use ">= 0" as the test.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// The text, the file name, the latch and the line table are kept as pointers, not copied, so they
// must outlive the tokenizer and its copies. A null line table gets the count 0, which keeps
// ReportedLine from indexing it.
HLSLTokenizer::HLSLTokenizer(const char* fileName, const char* buffer, size_t length, int firstLine,
                             bool* errorLatch, const int* reportedLines, size_t reportedLineCount)
    : m_fileName(fileName), m_buffer(buffer), m_bufferPrevious(buffer), m_bufferEnd(buffer + length),
      m_lineNumber(firstLine), m_tokenLineNumber(firstLine), m_tokenStart(buffer), m_errorLatch(errorLatch),
      m_reportedLines(reportedLines), m_reportedLineCount(reportedLines != nullptr ? reportedLineCount : 0)
{
    m_identifier[0] = '\0';
    m_lineDirectiveFileName[0] = '\0';
    // The first token is scanned here, so a new tokenizer already stands on it and callers look at
    // the token before they call Next.
    Next(true);
}

// Copies serve as lookahead: PairAhead advances a copy and leaves the original where it was.
HLSLTokenizer::HLSLTokenizer(const HLSLTokenizer& other) { *this = other; }

HLSLTokenizer& HLSLTokenizer::operator=(const HLSLTokenizer& other)
{
    // Also keeps the memcpy calls below from copying a buffer onto itself, which memcpy does not
    // allow.
    if (this == &other) return *this;
    // After a #line with a file name, m_fileName points into the object's own buffer. Copying that
    // pointer as it is would tie the copy to the other object's lifetime, so it is redirected to
    // this object's buffer.
    m_fileName = other.m_fileName == other.m_lineDirectiveFileName ? m_lineDirectiveFileName : other.m_fileName;
    m_buffer = other.m_buffer;
    m_bufferPrevious = other.m_bufferPrevious;
    m_bufferEnd = other.m_bufferEnd;
    m_lineNumber = other.m_lineNumber;
    m_error = other.m_error;
    m_token = other.m_token;
    m_fValue = other.m_fValue;
    m_iValue = other.m_iValue;
    std::memcpy(m_identifier, other.m_identifier, sizeof(m_identifier));
    std::memcpy(m_lineDirectiveFileName, other.m_lineDirectiveFileName, sizeof(m_lineDirectiveFileName));
    m_tokenLineNumber = other.m_tokenLineNumber;
    m_tokenStart = other.m_tokenStart;
    // The latch is shared, not duplicated: an error printed through one copy silences the others
    // too.
    m_errorLatch = other.m_errorLatch;
    m_reportedLines = other.m_reportedLines;
    m_reportedLineCount = other.m_reportedLineCount;
    m_lineDirectiveSeen = other.m_lineDirectiveSeen;
    return *this;
}

// Returns whether anything was consumed, which makes Next start its round of skipping again. With
// EOLSkipping false it stops in front of a line feed, though a continued line is still joined.
bool HLSLTokenizer::SkipWhitespace(bool EOLSkipping)
{
    bool skipped = false;
    while (m_buffer < m_bufferEnd) {
        if (*m_buffer == '\\') {
            // A backslash at the end of a line continues the line (a long #define).
            const char* p = m_buffer + 1;
            if (p < m_bufferEnd && *p == '\r') ++p;
            // A backslash elsewhere than at a line's end is no white space; it is left for
            // ScanWord.
            if (p >= m_bufferEnd || *p != '\n') break;
            m_buffer = p + 1;
            ++m_lineNumber;
            skipped = true;
            continue;
        }
        if (!String_IsSpace(*m_buffer)) break;
        if (*m_buffer == '\n') {
            if (!EOLSkipping) break;
            ++m_lineNumber;
        }
        ++m_buffer;
        skipped = true;
    }
    return skipped;
}

bool HLSLTokenizer::SkipComment(bool EOLSkipping)
{
    if (m_bufferEnd - m_buffer < 2 || m_buffer[0] != '/') return false;
    if (m_buffer[1] == '*') {
        m_buffer += 2;
        while (m_buffer < m_bufferEnd) {
            if (m_buffer[0] == '*' && m_buffer + 1 < m_bufferEnd && m_buffer[1] == '/') {
                m_buffer += 2;
                return true;
            }
            // Line feeds inside a block comment are counted but do not end the line, even when
            // EOLSkipping is false.
            if (*m_buffer == '\n') ++m_lineNumber;
            ++m_buffer;
        }
        return true; // unterminated: runs to the end of the text
    }
    if (m_buffer[1] == '/') {
        m_buffer += 2;
        while (m_buffer < m_bufferEnd && *m_buffer != '\n') ++m_buffer;
        // Without EOLSkipping the line feed stays in the text, so that Next can still report the
        // end of the line after a trailing comment.
        if (EOLSkipping && m_buffer < m_bufferEnd) {
            ++m_lineNumber;
            ++m_buffer;
        }
        return true;
    }
    return false;
}

bool HLSLTokenizer::SkipPragmaDirective()
{
    if (m_bufferEnd - m_buffer < 8 || m_buffer[0] != '#') return false;
    const char* p = m_buffer + 1;
    while (p < m_bufferEnd && String_IsSpace(*p)) ++p;
    if (m_bufferEnd - p < 7 || std::strncmp(p, "pragma", 6) != 0 || !String_IsSpace(p[6])) return false;
    p += 6;
    while (p < m_bufferEnd && *p != '\n') ++p;
    if (p < m_bufferEnd) {
        ++p;
        ++m_lineNumber;
    }
    m_buffer = p;
    return true;
}

// Returns false both when there is no directive and when it is malformed; Next tells the two apart
// by m_error. m_buffer moves only once the whole directive has been accepted.
bool HLSLTokenizer::ScanLineDirective()
{
    if (m_bufferEnd - m_buffer < 6 || std::strncmp(m_buffer, "#line", 5) != 0 || !String_IsSpace(m_buffer[5]))
        return false;
    const char* p = m_buffer + 5;
    while (p < m_bufferEnd && String_IsSpace(*p) && *p != '\n') ++p;
    // Checked before the conversion, so that a number on the following line is not taken for this
    // directive's.
    if (p >= m_bufferEnd || *p == '\n') {
        Error("Syntax error: expected line number after #line");
        return false;
    }
    char* numberEnd = nullptr;
    long number = String_ToInteger(p, &numberEnd);
    if (numberEnd == p || numberEnd >= m_bufferEnd || !String_IsSpace(*numberEnd)) {
        Error("Syntax error: expected line number after #line");
        return false;
    }
    p = numberEnd;
    // Bounded well inside int, so that counting the line feeds after it cannot overflow.
    const long kMaxLine = 1L << 30;
    int line = static_cast<int>(number > kMaxLine ? kMaxLine : number < -kMaxLine ? -kMaxLine : number);
    while (p < m_bufferEnd && String_IsSpace(*p) && *p != '\n') ++p;
    if (p >= m_bufferEnd || *p == '\n' || *p == '\0') {
        if (p < m_bufferEnd && *p == '\n') ++p;
        m_buffer = p;
        m_lineNumber = line;
        m_lineDirectiveSeen = true;
        return true;
    }
    if (*p != '"') {
        Error("Syntax error: expected '\"' after line number near #line");
        return false;
    }
    ++p;
    // Copied aside first, so that a failing directive leaves the current file name intact.
    char name[s_maxIdentifier];
    int length = 0;
    for (;;) {
        if (p >= m_bufferEnd || *p == '\0') {
            Error("Syntax error: expected '\"' before end of file near #line");
            return false;
        }
        if (*p == '\n') {
            Error("Syntax error: expected '\"' before end of line near #line");
            return false;
        }
        if (*p == '"') break;
        // Leaves room for the terminator written after the loop.
        if (length >= s_maxIdentifier - 2) {
            Error("Syntax error: file name too long near #line");
            return false;
        }
        name[length++] = *p++;
    }
    name[length] = '\0';
    ++p;
    while (p < m_bufferEnd && *p != '\n') {
        if (!String_IsSpace(*p)) {
            Error("Syntax error: unexpected input after file name near #line");
            return false;
        }
        ++p;
    }
    if (p < m_bufferEnd) ++p;
    m_buffer = p;
    std::memcpy(m_lineDirectiveFileName, name, static_cast<size_t>(length) + 1);
    m_fileName = m_lineDirectiveFileName;
    m_lineNumber = line;
    // From here on line numbers come from the directive, and ReportedLine stops using its table.
    m_lineDirectiveSeen = true;
    return true;
}

void HLSLTokenizer::Next(bool EOLSkipping)
{
    // The end of the previous token, before any white space or comment; getLastPos hands it out.
    m_bufferPrevious = m_buffer;

    // Each skipper may uncover work for another, such as a comment after white space, so the round
    // repeats until none of them consumes anything.
    for (;;) {
        if (m_error) break;
        if (SkipWhitespace(EOLSkipping)) continue;
        if (SkipComment(EOLSkipping)) continue;
        if (ScanLineDirective()) continue;
        if (SkipPragmaDirective()) continue;
        break;
    }
    m_tokenStart = m_buffer;

    // While m_error is set, each call yields the end of the stream, so a caller that loops until
    // then terminates after an error.
    if (m_error) {
        m_token = HLSLToken_EndOfStream;
        return;
    }
    // The line feed is not consumed: another Next(false) reports the end of the line again, and
    // Next(true) moves past it and counts it.
    if (!EOLSkipping && m_buffer < m_bufferEnd && *m_buffer == '\n') {
        m_token = HLSLToken_EndOfLine;
        return;
    }
    m_tokenLineNumber = m_lineNumber;
    // A zero character ends the stream even before m_bufferEnd.
    if (m_buffer >= m_bufferEnd || *m_buffer == '\0') {
        m_token = HLSLToken_EndOfStream;
        return;
    }

    char c = m_buffer[0];
    // At the last character d is '\0', which pairs with nothing, since c is not '\0' here.
    char d = m_buffer + 1 < m_bufferEnd ? m_buffer[1] : '\0';
    int pair = 0;
    if (d == '=') {
        switch (c) {
        case '!': pair = HLSLToken_NotEqual; break;
        case '*': pair = HLSLToken_TimesEqual; break;
        case '+': pair = HLSLToken_PlusEqual; break;
        case '-': pair = HLSLToken_MinusEqual; break;
        case '/': pair = HLSLToken_DivideEqual; break;
        case '<': pair = HLSLToken_LessEqual; break;
        case '=': pair = HLSLToken_EqualEqual; break;
        case '>': pair = HLSLToken_GreaterEqual; break;
        default: break;
        }
    } else if (c == d) {
        // "<<" and ">>" are not joined: they arrive as two tokens, and the condition evaluator's
        // PairAhead checks that they touch.
        switch (c) {
        case '&': pair = HLSLToken_AndAnd; break;
        case '+': pair = HLSLToken_PlusPlus; break;
        case '-': pair = HLSLToken_MinusMinus; break;
        case '|': pair = HLSLToken_BarBar; break;
        default: break;
        }
    }
    if (pair != 0) {
        m_token = pair;
        m_buffer += 2;
        return;
    }

    // Must come before the symbol test, because '.' is a symbol: ".5" would otherwise split into
    // '.' and 5.
    if (ScanNumber()) return;

    if (GetIsSymbol(c)) {
        // A symbol's token is its character code, below the 256 where reserved words begin.
        m_token = static_cast<unsigned char>(c);
        ++m_buffer;
        return;
    }

    ScanWord();
}

bool HLSLTokenizer::ScanNumber()
{
    const char* start = m_buffer;
    // Signs are tokens of their own; a number starts with a digit or a point and a digit.
    if (!String_IsDigit(start[0]) && !(start[0] == '.' && start + 1 < m_bufferEnd && String_IsDigit(start[1])))
        return false;

    if (m_bufferEnd - start >= 3 && start[0] == '0' && start[1] == 'x' && HexValue(start[2]) >= 0) {
        // Hex digits must follow "0x" at once; the value saturates as strtol's does.
        const char* p = start + 2;
        long value = 0;
        for (; p < m_bufferEnd && HexValue(*p) >= 0; ++p) {
            // The test is made before multiplying, so the product cannot overflow. Once value is
            // LONG_MAX the test keeps failing and it stays there.
            if (value <= (LONG_MAX - HexValue(*p)) / 16) value = value * 16 + HexValue(*p);
            else value = LONG_MAX;
        }
        if (p >= m_bufferEnd || GetIsNumberSeparator(*p)) {
            m_token = HLSLToken_IntLiteral;
            // Keeps the low 32 bits: where long has 64 bits, 0xFFFFFFFF is stored as -1.
            m_iValue = static_cast<int>(static_cast<unsigned long>(value) & 0xffffffffUL);
            m_buffer = p;
            return true;
        }
    }

    char* doubleEnd = nullptr;
    double dValue = String_ToDouble(start, &doubleEnd);
    if (doubleEnd == start) return false;
    char* intEnd = nullptr;
    long iValue = String_ToInteger(start, &intEnd);

    const char* dEnd = doubleEnd;
    if (dEnd < m_bufferEnd && (*dEnd == 'f' || *dEnd == 'h')) ++dEnd;
    // Both conversions start at the same place and the longer one decides. For "1.5" the floating
    // one ends later, so it is a float; for "15" both end together and the integer case below
    // takes it; "15f" is a float because the suffix moves dEnd one further.
    if (dEnd > intEnd && (dEnd >= m_bufferEnd || GetIsNumberSeparator(*dEnd))) {
        m_token = HLSLToken_FloatLiteral;
        m_fValue = static_cast<float>(dValue);
        m_buffer = dEnd;
        return true;
    }
    if (intEnd > start && (intEnd >= m_bufferEnd || GetIsNumberSeparator(*intEnd))) {
        m_token = HLSLToken_IntLiteral;
        m_iValue = static_cast<int>(static_cast<unsigned long>(iValue) & 0xffffffffUL);
        m_buffer = intEnd;
        return true;
    }
    return false;
}

// Next calls this only when no other kind of token fits, so the first character is neither white
// space, a symbol nor zero, and the word has at least one character.
void HLSLTokenizer::ScanWord()
{
    const char* start = m_buffer;
    const char* p = start;
    while (p < m_bufferEnd && *p != '\0' && !String_IsSpace(*p) && !GetIsSymbol(*p)) ++p;
    size_t length = static_cast<size_t>(p - start);
    // A word that leaves no room for the terminator is an error rather than cut short, since two
    // long names could become equal when cut.
    if (length >= static_cast<size_t>(s_maxIdentifier)) {
        Error("Syntax error: word of %zu characters is too long (at most %d)", length, s_maxIdentifier - 1);
        m_token = HLSLToken_EndOfStream;
        return;
    }
    std::memcpy(m_identifier, start, length);
    m_identifier[length] = '\0';
    m_buffer = p;
    const int word = ReservedWordIndex(m_identifier, length);
    // The index maps straight to the token: "float" at index 0 is 256, "float1" is 257.
    m_token = word >= 0 ? 256 + word : HLSLToken_Identifier;
}

void HLSLTokenizer::Error(const char* format, ...)
{
    if (m_error) return;
    // Set before the latch is looked at, so that a tokenizer whose message is suppressed still
    // stops. ConditionEvaluator relies on this: its latch is true from the start and it asks
    // HasError afterwards.
    m_error = true;
    if (m_errorLatch != nullptr) {
        if (*m_errorLatch) return;
        *m_errorLatch = true;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    String_PrintfArgList(message, sizeof(message) - 1, format, args);
    va_end(args);
    Log_Error("%s(%d) : %s\n", m_fileName ? m_fileName : "", ReportedLine(m_lineNumber), message);
}

int HLSLTokenizer::ReportedLine(int line) const
{
    if (m_lineDirectiveSeen || line < 1 || static_cast<size_t>(line) > m_reportedLineCount) return line;
    const int reported = m_reportedLines[line - 1];
    return reported > 0 ? reported : line;
}

void HLSLTokenizer::GetTokenName(char buffer[s_maxIdentifier]) const
{
    if (m_token == HLSLToken_Identifier) {
        String_Printf(buffer, s_maxIdentifier, "%s", m_identifier);
    } else if (m_token == HLSLToken_IntLiteral) {
        String_Printf(buffer, s_maxIdentifier, "%d", m_iValue);
    } else if (m_token == HLSLToken_FloatLiteral) {
        // "%f" form, written without the C library so that the locale cannot change it.
        std::to_chars_result r = std::to_chars(buffer, buffer + s_maxIdentifier - 1, m_fValue,
                                               std::chars_format::fixed, 6);
        *r.ptr = '\0';
    } else {
        // Tokens that carry no value of their own are named by their number alone.
        GetTokenName(m_token, buffer);
    }
}

void HLSLTokenizer::GetTokenName(int token, char buffer[s_maxIdentifier])
{
    // In the order of the tokens from HLSLToken_LessEqual to HLSLToken_BarBar, which index it
    // below. A token added in that range needs its text at the same place.
    static const char* const operators[] = {"<=", ">=", "==", "!=", "++", "--", "+=", "-=", "*=", "/=", "&&", "||"};
    if (token >= 0 && token < 256) {
        buffer[0] = static_cast<char>(token);
        buffer[1] = '\0';
    } else if (token >= 256 && token < HLSLToken_LessEqual) {
        String_Printf(buffer, s_maxIdentifier, "%s", _reservedWords[token - 256]);
    } else if (token >= HLSLToken_LessEqual && token <= HLSLToken_BarBar) {
        String_Printf(buffer, s_maxIdentifier, "%s", operators[token - HLSLToken_LessEqual]);
    } else if (token == HLSLToken_FloatLiteral) {
        String_Printf(buffer, s_maxIdentifier, "float");
    } else if (token == HLSLToken_IntLiteral) {
        String_Printf(buffer, s_maxIdentifier, "int");
    } else if (token == HLSLToken_Identifier) {
        String_Printf(buffer, s_maxIdentifier, "identifier");
    } else if (token == HLSLToken_EndOfStream) {
        String_Printf(buffer, s_maxIdentifier, "<eof>");
    } else {
        String_Printf(buffer, s_maxIdentifier, "unknown");
    }
}

// Looks only at the character right after the current token, which tells "F (" from "F(". A
// comment there does not count as white space.
bool HLSLTokenizer::NextIsWhitespace() const { return m_buffer < m_bufferEnd && String_IsSpace(*m_buffer); }

// Gives the place where the scan for the current token began. With trimmed it moves past white
// space, but not past comments.
const char* HLSLTokenizer::getLastPos(bool trimmed) const
{
    const char* p = m_bufferPrevious;
    if (trimmed) {
        while (p < m_bufferEnd && String_IsSpace(*p)) ++p;
    }
    return p;
}

// Moves the scan back to pos and takes the line feeds in between off the line count, which assumes
// that no #line directive lies between. The current token stays as it was until Next is called.
void HLSLTokenizer::ReturnToPos(const char* pos)
{
    if (pos <= m_buffer) {
        for (const char* p = pos; p < m_buffer; ++p) {
            if (*p == '\n') --m_lineNumber;
        }
    }
    m_buffer = pos;
    m_bufferPrevious = pos;
    m_tokenStart = pos;
}

} // namespace Vx
