// The preprocessor: one pass over the text in order. A #define in active text makes its
// macro the name's definition from there on; a macro's value (its own macros expanded) is
// built with the definitions of that moment, and built again at its next use once a name
// it consulted is defined anew. Uses expand, and the conditional blocks (#if, #ifdef,
// #ifndef, #elif, #else, #endif) are applied.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Renderer/shader-translator/HLSLParser.hpp"
#include "Renderer/shader-translator/HLSLPreprocessorCondition.hpp"

namespace Vx {

namespace {

// The range is half open: a line feed at end itself is not counted, so adjacent ranges can be
// counted one after the other without counting a line twice.
size_t CountLineFeeds(const char* begin, const char* end)
{
    size_t n = 0;
    for (const char* p = begin; p < end; ++p) n += *p == '\n';
    return n;
}

// A value that is one parenthesised group loses its outer pair (true): its expansions put
// parentheses back. "(a)+b" keeps its text.
bool StripOuterParentheses(std::string& value)
{
    if (value.size() < 2 || value[0] != '(') return false;
    int depth = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '(') ++depth;
        else if (value[i] == ')' && --depth == 0) {
            if (i != value.size() - 1) return false;
            value = value.substr(1, value.size() - 2);
            return true;
        }
    }
    return false;
}

// One open #if (or #ifdef, #ifndef) and the branches read of it so far.
struct Condition {
    bool active;       // text under this entry goes into the result
    bool parentActive; // the enclosing block is active
    bool taken;        // a branch of this chain was active (or none may be: inactive parent)
    bool sawElse;      // its #else was read
    int line;          // of the #if, for the unbalanced-#if message
};

// Macro names are identifiers, or words the tokenizer reserves (#define int2 float2), but
// never the directive words.
bool IsMacroNameToken(int token)
{
    if (token == HLSLToken_Identifier) return true;
    // This test depends on the order of the token enumeration: the reserved words have to lie in
    // one run from HLSLToken_Float up to just before HLSLToken_LessEqual. A new directive word
    // placed inside that run must be excluded here as well, or it could be defined and expanded as
    // a macro.
    return token >= HLSLToken_Float && token < HLSLToken_LessEqual && token != HLSLToken_PreprocessorDefine &&
           token != HLSLToken_PreprocessorIf && token != HLSLToken_PreprocessorElse &&
           token != HLSLToken_PreprocessorEndif;
}

// An expansion that is one name or one number stands without parentheses: it cannot
// regroup what surrounds it, and a parenthesised name would no longer declare or call.
bool IsSingleToken(const std::string& text)
{
    bool latch = true; // nothing of this check is ever printed
    HLSLTokenizer tokenizer("", text.c_str(), text.size(), 1, &latch);
    int token = tokenizer.GetToken();
    if (!IsMacroNameToken(token) && token != HLSLToken_IntLiteral && token != HLSLToken_FloatLiteral) return false;
    tokenizer.Next();
    // Both the end of the text and the absence of an error are required. "-1" already fails the
    // first token test, because the minus sign is a token of its own, and "a b" fails here on its
    // second token; both therefore get parentheses.
    return tokenizer.GetToken() == HLSLToken_EndOfStream && !tokenizer.HasError();
}

bool IsTypeWord(int token) { return token >= HLSLToken_Float && token <= HLSLToken_Sampler2DArray; }

bool IsWordToken(int token) { return token == HLSLToken_Identifier || (token >= HLSLToken_Float && token < HLSLToken_LessEqual); }

// Reserved words that begin statements and declarations (if, return, static, struct, ...).
bool IsStatementKeyword(int token)
{
    return token >= HLSLToken_If && token < HLSLToken_LessEqual && token != HLSLToken_True && token != HLSLToken_False;
}

// Whether an expansion reads as an expression, whose grouping must survive where it is an
// operand. Statement text (a top-level ";", "=" or compound assignment, a brace) and
// declarations (a keyword first, or a type word or a name followed by another word) are
// none: parentheses would stop them declaring and assigning.
bool ReadsAsExpression(const std::string& text)
{
    bool latch = true; // nothing of this check is ever printed
    HLSLTokenizer tokenizer("", text.c_str(), text.size(), 1, &latch);
    const int first = tokenizer.GetToken();
    if (IsStatementKeyword(first)) return false;
    int depth = 0;
    for (int index = 0; tokenizer.GetToken() != HLSLToken_EndOfStream; tokenizer.Next(), ++index) {
        const int token = tokenizer.GetToken();
        // float k, Light l, row_major float4x4 m: a declaration (float3(...) constructs).
        if (index == 1 && (IsTypeWord(first) ? token != '(' : first == HLSLToken_Identifier && IsWordToken(token)))
            return false;
        switch (token) {
        case '(': case '[': ++depth; break;
        case ')': case ']': --depth; break;
        case '{': case '}': return false;
        // A comma list (arguments for a constructor) has no comma operator to group it.
        case ',':
        case ';': case '=': case HLSLToken_PlusEqual: case HLSLToken_MinusEqual: case HLSLToken_TimesEqual:
        case HLSLToken_DivideEqual:
            if (depth <= 0) return false;
            break;
        default: break;
        }
    }
    return true;
}

// An expansion stands in parentheses where they keep its grouping: a value its author
// wrote as one group keeps that group (also "(float)" or "( )"), and any expression of
// several tokens gets one.
void Parenthesize(std::string& expansion, bool grouped)
{
    if (!grouped && (expansion.empty() || IsSingleToken(expansion) || !ReadsAsExpression(expansion))) return;
    expansion.insert(expansion.begin(), '(');
    expansion += ')';
}

// The tokenizer's symbol characters: every other printable character belongs to words.
bool IsSymbolCharacter(char c) { return c != '\0' && std::strchr("!%&()*+,-./:;<=>?@[]^{|}~", c) != nullptr; }

// A cheap first test of a junction between the characters a and b: false where no reading
// can run across it (white space, or characters that never continue a token or a comment).
bool MayJoin(char a, char b)
{
    if (a == '\0' || b == '\0' || String_IsSpace(a) || String_IsSpace(b)) return false;
    const bool wordA = !IsSymbolCharacter(a), wordB = !IsSymbolCharacter(b);
    if (wordA && wordB) return true;                       // words and numbers run on
    if (wordA) return b == '.' || b == '+' || b == '-';    // 5. and 1e+5
    if (wordB) return a == '.';                            // .5 and 5.f
    if (b == '=') return std::strchr("!*+-/<=>", a) != nullptr;
    if (a == b) return std::strchr("&+-|/", a) != nullptr; // && ++ -- || and //
    return a == '/' && b == '*';
}

struct TokenSpan {
    int token;         // -1 after an error
    size_t begin, end; // offsets in the text read
    bool operator==(const TokenSpan& other) const
    {
        return token == other.token && begin == other.begin && end == other.end;
    }
};

// Reads a text token by token, silently.
class TokenReader {
public:
    explicit TokenReader(const std::string& text)
        : m_text(text.c_str()), m_tokenizer("", text.c_str(), text.size(), 1, &m_latch)
    {
    }
    TokenSpan Current() const
    {
        if (m_tokenizer.HasError()) return TokenSpan{-1, 0, 0};
        if (m_tokenizer.GetToken() == HLSLToken_EndOfStream) return TokenSpan{HLSLToken_EndOfStream, 0, 0};
        return TokenSpan{m_tokenizer.GetToken(), static_cast<size_t>(m_tokenizer.GetTokenStart() - m_text),
                         static_cast<size_t>(m_tokenizer.GetScanPos() - m_text)};
    }
    bool AtEnd() const { return m_tokenizer.GetToken() == HLSLToken_EndOfStream; }
    void Next() { m_tokenizer.Next(); }

private:
    const char* m_text;
    bool m_latch = true; // nothing of these readings is ever printed
    HLSLTokenizer m_tokenizer;
};

// Whether left and right, written one right behind the other, read otherwise than each
// alone up to the first token of right: a token or a comment running across the junction,
// or the two tokens that meet reading otherwise as a pair (5 and .x: "5." alone is a
// number).
bool Joins(const std::string& left, const std::string& right)
{
    std::vector<TokenSpan> tokens;
    for (TokenReader reader(left); !reader.AtEnd(); reader.Next()) tokens.push_back(reader.Current());
    TokenSpan first = TokenReader(right).Current();
    if ((!tokens.empty() && tokens.back().token < 0) || first.token < 0) return false; // no reading to keep
    const std::string text = left + right;
    TokenReader both(text);
    for (const TokenSpan& token : tokens) {
        if (!(both.Current() == token)) return true;
        both.Next();
    }
    if (first.token != HLSLToken_EndOfStream) {
        first.begin += left.size();
        first.end += left.size();
    }
    if (!(both.Current() == first)) return true;
    if (tokens.empty() || first.token == HLSLToken_EndOfStream) return false;
    const TokenSpan last = tokens.back();
    if (last.end != left.size() || first.begin != left.size()) return false; // a comment between
    const std::string pair = text.substr(last.begin, first.end - last.begin);
    TokenReader reader(pair);
    if (!(reader.Current() == TokenSpan{last.token, 0, last.end - last.begin})) return true;
    reader.Next();
    return !(reader.Current() == TokenSpan{first.token, last.end - last.begin, pair.size()});
}

// Junctions are read over at most this many characters on either side: a token is never
// longer, unless it is a number of absurd length.
const size_t kJunctionWindow = 1024;

} // namespace

bool HLSLParser::ApplyPreprocessor(const char* fileName, const char* text, size_t length, std::string& result)
{
    result.clear();
    m_outputBudget = s_maxPreprocessorOutput;
    m_macroNesting = 0;
    m_macroChain = 0;
    m_resolvingMacro = nullptr;
    m_junctionOutput = nullptr;
    const char* pooledName = m_tree->AddString(fileName ? fileName : "");

    ResetTokenizer(pooledName, text, length);
    m_preprocessingText = true;
    bool ok = WritePreprocessed(result);
    m_preprocessingText = false;
    return ok;
}

HLSLMacro* HLSLParser::FindMacro(const char* name) const
{
    auto found = m_macroNames.find(std::string_view(name));
    return found == m_macroNames.end() ? nullptr : found->second.macro;
}

void HLSLParser::NoteConsulted(const char* name)
{
    auto found = m_macroNames.find(std::string_view(name));
    if (found == m_macroNames.end())
        found = m_macroNames.emplace(std::string_view(m_macroNamePool.AddString(name)), MacroName{}).first;
    std::vector<HLSLMacro*>& dependents = found->second.dependents;
    if (dependents.empty() || dependents.back() != m_resolvingMacro) dependents.push_back(m_resolvingMacro);
}

bool HLSLParser::DefineMacro(HLSLMacro* macro)
{
    m_macros.PushBack(macro);
    // The pooled name itself is the key of a name first met in a definition.
    MacroName& entry = m_macroNames[std::string_view(macro->name)];
    entry.macro = macro;
    // Values built with the name's former meaning are built again when next used, and so
    // are the values that took those in. A value already waiting has no dependents left.
    std::vector<HLSLMacro*> stale;
    stale.swap(entry.dependents);
    while (!stale.empty()) {
        HLSLMacro* dependent = stale.back();
        stale.pop_back();
        if (!dependent->resolved) continue;
        dependent->resolved = false;
        auto found = m_macroNames.find(std::string_view(dependent->name));
        if (found == m_macroNames.end() || found->second.macro != dependent) continue;
        std::vector<HLSLMacro*>& next = found->second.dependents;
        stale.insert(stale.end(), next.begin(), next.end());
        next.clear();
    }
    // Built at once, so that a chain of definitions in text order never nests.
    return ResolveMacro(macro);
}

bool HLSLParser::ResolveMacro(HLSLMacro* macro)
{
    if (macro->resolved) return true;
    if (m_macroChain >= s_maxMacroChain) {
        m_tokenizer.Error("Macro '%s' names macros nested deeper than %d levels", macro->name, s_maxMacroChain);
        return false;
    }
    // The value is read with a tokenizer of its own; the reading it interrupts resumes.
    const HLSLTokenizer outer = m_tokenizer;
    HLSLMacro* const outerMacro = m_resolvingMacro;
    const bool outerText = m_preprocessingText;
    ++m_macroChain;
    m_resolvingMacro = macro;
    m_preprocessingText = false;
    macro->resolving = true;
    const bool ok = BuildMacroValue(macro);
    macro->resolving = false;
    m_preprocessingText = outerText;
    m_resolvingMacro = outerMacro;
    --m_macroChain;
    m_tokenizer = outer;
    if (!ok) {
        // Already reported; this only stops the interrupted reading as well.
        m_tokenizer.Error("Macro '%s' cannot be expanded", macro->name);
        return false;
    }
    macro->resolved = true;
    return true;
}

// A piece that does not fit is refused whole, not cut; one that exactly uses up the budget still
// fits. Nothing is returned, so callers find out through the tokenizer's HasError.
void HLSLParser::Emit(std::string& output, const char* text, size_t length)
{
    if (length > m_outputBudget) {
        // With the budget at zero each later piece that is not empty is refused too, so no short
        // text can slip in after a gap.
        m_outputBudget = 0;
        m_tokenizer.Error("Preprocessed text exceeds %zu bytes", s_maxPreprocessorOutput);
        return;
    }
    m_outputBudget -= length;
    output.append(text, length);
}

// Wherever source text is dropped, its line feeds are written instead, so that what follows keeps
// its line number in the result.
void HLSLParser::EmitLineFeeds(std::string& output, const char* begin, const char* end)
{
    size_t n = CountLineFeeds(begin, end);
    if (n == 0) return;
    std::string feeds(n, '\n');
    Emit(output, feeds.data(), n);
}

void HLSLParser::EmitGap(std::string& output, const char* begin, const char* end)
{
    if (begin >= end) return;
    if (KeepLines() && std::find(begin, end, '\n') != end) EmitLineFeeds(output, begin, end);
    else if (!output.empty()) Emit(output, " ", 1);
}

void HLSLParser::SeparateIfJoining(std::string& output, const char* text, size_t length)
{
    if (output.empty() || length == 0 || !MayJoin(output.back(), text[0])) return;
    // The left side is read from the start of the result's last verbatim piece, where
    // its tokens begin (it may hold comments); other outputs are compact, so their last
    // token starts after their last blank.
    size_t from = 0;
    if (&output == m_result && m_resultPieceStart < output.size()) {
        from = m_resultPieceStart;
    } else {
        // A token starts after white space and after a symbol that is a token on its own.
        from = output.size() > kJunctionWindow ? output.size() - kJunctionWindow : 0;
        for (size_t i = output.size() - 1; i > from; --i) {
            if (String_IsSpace(output[i - 1]) || std::strchr("%(),:;?@[]^{}~", output[i - 1]) != nullptr) {
                from = i;
                break;
            }
        }
    }
    size_t head = 0;
    while (head < length && head < kJunctionWindow && text[head] != '\0' && !String_IsSpace(text[head])) ++head;
    if (Joins(output.substr(from), std::string(text, head))) Emit(output, " ", 1);
}

void HLSLParser::EmitToken(std::string& output, bool compact)
{
    const char* lead = m_tokenizer.getLastPos(false);
    const char* start = m_tokenizer.GetTokenStart();
    const char* end = m_tokenizer.GetScanPos();
    // Source tokens that stood together read as they did, unless one side is an expansion.
    if (lead == start && EndsWithExpansion(output)) SeparateIfJoining(output, start, static_cast<size_t>(-1));
    if (compact) {
        EmitGap(output, lead, start);
        Emit(output, start, static_cast<size_t>(end - start));
    } else {
        if (lead < end) NoteVerbatimPiece(output);
        Emit(output, lead, static_cast<size_t>(end - lead));
    }
}

void HLSLParser::EmitCompact(std::string& output, const char* begin, const char* end)
{
    const char* p = begin;
    bool first = true;
    while (p < end) {
        const char* gap = p;
        for (;;) {
            if (p < end && String_IsSpace(*p)) {
                ++p;
            } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
                const char* close = p + 2;
                while (close < end && !(close[0] == '*' && close + 1 < end && close[1] == '/')) ++close;
                p = close < end ? close + 2 : end;
            } else if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
                while (p < end && *p != '\n') ++p;
            } else {
                break;
            }
        }
        if (KeepLines() && std::find(gap, p, '\n') != p) EmitLineFeeds(output, gap, p);
        else if (p > gap && p < end && !output.empty()) Emit(output, " ", 1);
        else if (first && p == gap) SeparateIfJoining(output, p, static_cast<size_t>(end - p));
        first = false;
        const char* run = p;
        while (p < end && !String_IsSpace(*p) && !(end - p >= 2 && p[0] == '/' && (p[1] == '*' || p[1] == '/'))) ++p;
        Emit(output, run, static_cast<size_t>(p - run));
    }
}

void HLSLParser::EmitExpansion(std::string& output, const std::string& expansion, const char* leadBegin,
                               const char* nameStart, bool compact)
{
    if (leadBegin == nameStart) SeparateIfJoining(output, expansion.c_str(), expansion.size());
    if (compact) {
        if (KeepLines() && std::find(leadBegin, nameStart, '\n') != nameStart) EmitLineFeeds(output, leadBegin, nameStart);
        else if (leadBegin < nameStart && !output.empty() && !expansion.empty()) Emit(output, " ", 1);
    } else {
        // The expansion stands in for the name; the white space and comments before it stay.
        if (leadBegin < nameStart || !expansion.empty()) NoteVerbatimPiece(output);
        Emit(output, leadBegin, static_cast<size_t>(nameStart - leadBegin));
    }
    Emit(output, expansion.data(), expansion.size());
    m_junctionOutput = &output;
    m_junctionEnd = output.size();
}

bool HLSLParser::ParsePreprocessorDefine()
{
    char tokenName[HLSLTokenizer::s_maxIdentifier];
    int line = m_tokenizer.GetLineNumber();
    const char* fileName = m_tree->AddString(m_tokenizer.GetFileName());

    // The name is read on the directive's own line, as the write pass skips that line only.
    m_tokenizer.Next(false);
    if (!ExpectMacroName()) return false;
    if (m_tokenizer.GetToken() != HLSLToken_Identifier) m_reservedWordMacros = true;
    HLSLMacro* macro = m_tree->AddNode<HLSLMacro>(fileName, line);
    macro->name = m_tree->AddString(m_tokenizer.GetIdentifier());
    bool objectLike = m_tokenizer.NextIsWhitespace();
    m_tokenizer.Next(false);

    std::vector<const char*> parameters;
    if (!objectLike && m_tokenizer.GetToken() == '(') {
        macro->functionLike = true;
        HLSLArgument* last = nullptr;
        m_tokenizer.Next(false);
        if (m_tokenizer.GetToken() != ')') {
            for (;;) {
                int token = m_tokenizer.GetToken();
                if (token == HLSLToken_EndOfStream || token == HLSLToken_EndOfLine) {
                    m_tokenizer.Error(token == HLSLToken_EndOfLine ? "Unexpected end of line while looking for '%s'"
                                                                   : "Unexpected end of file while looking for '%s'",
                                      ")");
                    return false;
                }
                if (token != HLSLToken_Identifier) {
                    m_tokenizer.GetTokenName(tokenName);
                    m_tokenizer.Error("Syntax error: expected identifier near '%s'", tokenName);
                    return false;
                }
                HLSLArgument* argument = m_tree->AddNode<HLSLArgument>(fileName, line);
                argument->name = m_tree->AddString(m_tokenizer.GetIdentifier());
                parameters.push_back(argument->name);
                if (last == nullptr) macro->argument = argument;
                else last->nextArgument = argument;
                last = argument;
                m_tokenizer.Next(false);
                token = m_tokenizer.GetToken();
                if (token == ')') break;
                if (token == HLSLToken_EndOfStream || token == HLSLToken_EndOfLine) continue; // reported above
                if (token != ',') {
                    m_tokenizer.GetTokenName(tokenName);
                    m_tokenizer.Error("Syntax error: expected '%s' near '%s'", ",", tokenName);
                    return false;
                }
                m_tokenizer.Next(false);
            }
        }
        macro->numArguments = static_cast<unsigned>(parameters.size());
        m_tokenizer.Next(false);
    }

    std::string value;
    while (m_tokenizer.GetToken() != HLSLToken_EndOfLine && m_tokenizer.GetToken() != HLSLToken_EndOfStream) {
        int index = -1;
        if (m_tokenizer.GetToken() == HLSLToken_Identifier) {
            for (size_t i = 0; i < parameters.size(); ++i) {
                if (std::strcmp(parameters[i], m_tokenizer.GetIdentifier()) == 0) {
                    index = static_cast<int>(i);
                    break;
                }
            }
        }
        if (index >= 0) {
            char marker[16];
            int n = String_Printf(marker, sizeof(marker), "#%d#", index);
            if (m_tokenizer.getLastPos(false) < m_tokenizer.GetTokenStart() && !value.empty()) Emit(value, " ", 1);
            Emit(value, marker, static_cast<size_t>(n));
        } else {
            // The number sign is a word character, so "#a", "##" and "a##b" are words here.
            // Stringizing and pasting are not supported, and the author's own number signs
            // would read as parameter markers.
            const std::string_view text(m_tokenizer.GetTokenStart(),
                                        static_cast<size_t>(m_tokenizer.GetScanPos() - m_tokenizer.GetTokenStart()));
            if (text.find('#') != std::string_view::npos) {
                m_tokenizer.Error(text.find("##") != std::string_view::npos ? "'##' is not supported in macros"
                                                                            : "'#' is not supported in macros");
                return false;
            }
            EmitToken(value, true);
        }
        if (value.size() > s_maxMacroValueLength) {
            m_tokenizer.Error("Macro '%s' is longer than %zu characters", macro->name, s_maxMacroValueLength);
            return false;
        }
        m_tokenizer.Next(false);
    }
    if (m_tokenizer.HasError()) return false;
    macro->grouped = StripOuterParentheses(value);
    macro->definition = value;
    return DefineMacro(macro);
}

bool HLSLParser::BuildMacroValue(HLSLMacro* macro)
{
    // Rounds until the value is stable: an argument may bring the "(" that makes a name
    // of the value a use of a function-like macro.
    macro->macroAliased = nullptr;
    std::string value = macro->definition;
    for (int round = 0;; ++round) {
        if (round >= s_maxMacroRounds) {
            // Only a value that names itself, directly or through other macros, keeps
            // growing; a chain of distinct macros settles within its length.
            ResetTokenizer(macro->fileName, "", 0, macro->line);
            m_tokenizer.Error("Macro '%s' refers to itself", macro->name);
            return false;
        }
        std::string processed;
        ResetTokenizer(macro->fileName, value.c_str(), value.size(), macro->line);
        while (m_tokenizer.GetToken() != HLSLToken_EndOfStream) {
            if (IsMacroNameToken(m_tokenizer.GetToken())) {
                bool keepToken = true;
                HLSLMacro* used = ProcessMacroFromIdentifier(processed, keepToken);
                if (used != nullptr && used->name == value) macro->macroAliased = used;
                if (used != nullptr && !keepToken) {
                    m_tokenizer.Next(true);
                    continue;
                }
            }
            EmitToken(processed, true);
            m_tokenizer.Next(true);
        }
        ForgetJunction(processed);
        if (m_tokenizer.HasError()) return false;
        if (processed == "main") processed = "sampler_fw_main";
        if (processed.size() > s_maxMacroValueLength) {
            m_tokenizer.Error("Macro '%s' is longer than %zu characters", macro->name, s_maxMacroValueLength);
            return false;
        }
        if (processed == value) break;
        value.swap(processed);
    }
    macro->value.swap(value);
    // A value that is the bare name of another macro stands for that macro, parameters
    // included. An object-like one has been built already, so its own target is final.
    HLSLMacro* target = macro->macroAliased;
    if (target != nullptr && !target->functionLike && target->macroAliased != nullptr) target = target->macroAliased;
    macro->macroAliased = target == macro ? nullptr : target;
    return true;
}

HLSLMacro* HLSLParser::ProcessMacroFromIdentifier(std::string& output, bool& keepToken)
{
    if (m_resolvingMacro != nullptr) NoteConsulted(m_tokenizer.GetIdentifier());
    if (m_tokenizer.GetToken() != HLSLToken_Identifier && !m_reservedWordMacros) return nullptr;
    HLSLMacro* macro = FindMacro(m_tokenizer.GetIdentifier());
    if (macro == nullptr) return nullptr;

    bool top = AtTopOfOutput();
    const char* leadBegin = m_tokenizer.getLastPos(false);
    const char* nameStart = m_tokenizer.GetTokenStart();

    // The definition the use takes: the macro's own, or that of the macro it names.
    HLSLMacro* used = macro;
    if (!macro->functionLike) {
        keepToken = false;
        if (macro->resolving) {
            // Expanding a macro inside its own value never ends.
            m_tokenizer.Error("Macro '%s' refers to itself", m_resolvingMacro->name);
            return macro;
        }
        if (!ResolveMacro(macro)) return macro;
        if (macro->macroAliased != nullptr) used = macro->macroAliased;
        if (!used->functionLike) {
            if (used != macro && (used->resolving || !ResolveMacro(used))) {
                m_tokenizer.Error("Macro '%s' refers to itself", macro->name);
                return macro;
            }
            std::string expansion = used->value;
            Parenthesize(expansion, used->grouped);
            EmitExpansion(output, expansion, leadBegin, nameStart, !top);
            return macro;
        }
    }

    m_tokenizer.Next(true);
    keepToken = false;
    std::string expansion;
    bool closed = false;
    if (ProcessMacroArguments(used, expansion, closed)) {
        EmitExpansion(output, expansion, leadBegin, nameStart, !top);
        if (m_preprocessingText) {
            // The closing parenthesis is the current token. The lines the use spanned that
            // its arguments did not bring along follow it, so the text keeps its lines.
            const size_t spanned = CountLineFeeds(nameStart, m_tokenizer.GetScanPos());
            const size_t held = static_cast<size_t>(std::count(expansion.begin(), expansion.end(), '\n'));
            if (spanned > held) {
                std::string feeds(spanned - held, '\n');
                Emit(output, feeds.data(), feeds.size());
            }
        }
        return macro;
    }
    // Not a use: the text stays as written. Arguments that closed (in the wrong number)
    // take their ")" along, so that it cannot close an enclosing use; otherwise the token
    // that ended the use is read again.
    const char* stop = closed ? m_tokenizer.GetScanPos() : m_tokenizer.getLastPos(false);
    if (top) {
        if (leadBegin == nameStart) SeparateIfJoining(output, nameStart, static_cast<size_t>(stop - nameStart));
        NoteVerbatimPiece(output);
        Emit(output, leadBegin, static_cast<size_t>(stop - leadBegin));
    } else {
        EmitCompact(output, leadBegin, stop);
    }
    if (!closed) {
        m_tokenizer.ReturnToPos(stop);
        keepToken = true;
    }
    return macro;
}

bool HLSLParser::ProcessMacroArguments(HLSLMacro* macro, std::string& output, bool& closed)
{
    closed = false;
    if (m_tokenizer.GetToken() != '(') return false;
    if (m_macroNesting >= s_maxMacroNesting) {
        m_tokenizer.Error("Macro arguments nested deeper than %d levels", s_maxMacroNesting);
        return false;
    }
    ++m_macroNesting;
    std::vector<std::string> arguments(1);
    int depth = 1;
    // The line feeds before the "," or ")" that ends an argument stay in it; nothing
    // joins its end any more (the strings move as the list grows).
    auto endArgument = [&]() {
        if (KeepLines()) EmitLineFeeds(arguments.back(), m_tokenizer.getLastPos(false), m_tokenizer.GetTokenStart());
        ForgetJunction(arguments.back());
    };
    for (;;) {
        m_tokenizer.Next(true);
        int token = m_tokenizer.GetToken();
        if (token == HLSLToken_EndOfStream) break;
        if (token == '(') {
            ++depth;
        } else if (token == ')') {
            if (--depth == 0) {
                endArgument();
                closed = true;
                break;
            }
        } else if (token == ',' && depth == 1) {
            endArgument();
            arguments.emplace_back();
            continue;
        } else if (IsMacroNameToken(token)) {
            bool keepToken = true;
            HLSLMacro* used = ProcessMacroFromIdentifier(arguments.back(), keepToken);
            if (used != nullptr && !keepToken) continue;
        }
        EmitToken(arguments.back(), true);
    }
    ForgetJunction(arguments.back()); // a use cut off by the end of the text
    --m_macroNesting;
    if (!closed || m_tokenizer.HasError()) return false;

    // Invoked: the value is built now, and a value that is the bare name of another
    // function-like macro stands for that one, parameters included. "()" (line feeds
    // apart) passes no argument to a macro without parameters.
    size_t count = arguments.size();
    const bool noArgument = arguments[0].find_first_not_of('\n') == std::string::npos;
    for (int steps = 0;; ++steps) {
        if (macro->resolving) {
            if (count == macro->numArguments || (macro->numArguments == 0 && count == 1 && noArgument))
                m_tokenizer.Error("Macro '%s' refers to itself", m_resolvingMacro->name);
            return false;
        }
        if (!ResolveMacro(macro)) return false;
        if (macro->macroAliased == nullptr || !macro->macroAliased->functionLike) break;
        if (steps >= s_maxMacroChain) {
            m_tokenizer.Error("Macro '%s' refers to itself", macro->name);
            return false;
        }
        macro = macro->macroAliased;
    }
    if (macro->numArguments == 0 && count == 1 && noArgument) count = 0;
    if (count != macro->numArguments) return false;

    // Markers #index# in the value take the argument texts; each piece stays apart from
    // the one before it. Only an argument's first use brings its line feeds along.
    std::string body;
    const std::string& value = macro->value;
    std::vector<bool> substituted(count, false);
    auto emitPiece = [&](const char* text, size_t length) {
        SeparateIfJoining(body, text, length);
        Emit(body, text, length);
    };
    size_t i = 0;
    while (i < value.size()) {
        size_t open = value.find('#', i);
        if (open == std::string::npos) {
            emitPiece(value.c_str() + i, value.size() - i);
            break;
        }
        emitPiece(value.c_str() + i, open - i);
        size_t close = value.find('#', open + 1);
        if (close == std::string::npos) break; // an unclosed marker drops the rest
        std::string marker = value.substr(open + 1, close - open - 1);
        char* end = nullptr;
        long index = String_ToInteger(marker.c_str(), &end);
        if (end != marker.c_str() && index >= 0 && index < static_cast<long>(count)) {
            const size_t n = static_cast<size_t>(index);
            if (substituted[n] && arguments[n].find('\n') != std::string::npos) {
                std::string flat = arguments[n];
                std::replace(flat.begin(), flat.end(), '\n', ' ');
                emitPiece(flat.c_str(), flat.size());
            } else {
                emitPiece(arguments[n].c_str(), arguments[n].size());
            }
            substituted[n] = true;
        }
        i = close + 1;
        if (m_tokenizer.HasError()) return false;
    }
    Parenthesize(body, macro->grouped);
    Emit(output, body.data(), body.size());
    return !m_tokenizer.HasError();
}

bool HLSLParser::ExpectMacroName()
{
    if (IsMacroNameToken(m_tokenizer.GetToken())) return true;
    char tokenName[HLSLTokenizer::s_maxIdentifier];
    m_tokenizer.GetTokenName(tokenName);
    m_tokenizer.Error("Syntax error: expected identifier near '%s'", tokenName);
    return false;
}

// Must be called while the current token still belongs to the directive's line, since it always
// reads at least one token; called on the end-of-line token, it would swallow the following line.
// That token is current afterwards, so the caller's scan position takes in the whole directive.
void HLSLParser::SkipDirectiveLine()
{
    do {
        m_tokenizer.Next(false);
    } while (m_tokenizer.GetToken() != HLSLToken_EndOfLine && m_tokenizer.GetToken() != HLSLToken_EndOfStream);
}

bool HLSLParser::ReadDirectiveCondition(const char* directive, bool& value)
{
    char tokenName[HLSLTokenizer::s_maxIdentifier];
    const bool defineTest = !String_Equal(directive, "#if") && !String_Equal(directive, "#elif");
    std::string text;
    m_tokenizer.Next(false);
    if (defineTest) {
        // #ifdef NAME, #ifndef NAME: the rest of the line is passed over.
        if (!ExpectMacroName()) return false;
        value = (FindMacro(m_tokenizer.GetIdentifier()) != nullptr) == String_Equal(directive, "#ifdef");
        SkipDirectiveLine();
        return !m_tokenizer.HasError();
    }
    while (m_tokenizer.GetToken() != HLSLToken_EndOfLine && m_tokenizer.GetToken() != HLSLToken_EndOfStream) {
        int token = m_tokenizer.GetToken();
        if (token == HLSLToken_Identifier && String_Equal(m_tokenizer.GetIdentifier(), "defined")) {
            // defined NAME or defined(NAME), never expanded.
            m_tokenizer.Next(false);
            bool parenthesis = m_tokenizer.GetToken() == '(';
            if (parenthesis) m_tokenizer.Next(false);
            if (!ExpectMacroName()) return false;
            text += FindMacro(m_tokenizer.GetIdentifier()) != nullptr ? " 1" : " 0";
            if (parenthesis) {
                m_tokenizer.Next(false);
                if (m_tokenizer.GetToken() != ')') {
                    m_tokenizer.GetTokenName(tokenName);
                    m_tokenizer.Error("Syntax error: expected ')' near '%s'", tokenName);
                    return false;
                }
            }
            m_tokenizer.Next(false);
            continue;
        }
        if (IsMacroNameToken(token)) {
            bool keepToken = true;
            HLSLMacro* used = ProcessMacroFromIdentifier(text, keepToken);
            if (used != nullptr && !keepToken) {
                m_tokenizer.Next(false);
                continue;
            }
        }
        EmitToken(text, true);
        m_tokenizer.Next(false);
    }
    ForgetJunction(text);
    if (m_tokenizer.HasError()) return false;
    long long number = 0;
    std::string error;
    if (!EvaluatePreprocessorCondition(text, number, error)) {
        m_tokenizer.Error("%s evaluation failed: %s", directive, error.c_str());
        return false;
    }
    value = number != 0;
    return true;
}

bool HLSLParser::WritePreprocessed(std::string& result)
{
    m_result = &result;
    m_resultPieceStart = 0;
    std::vector<Condition> conditions;
    conditions.push_back(Condition{true, true, true, false, 0});
    auto dropToken = [&]() { EmitLineFeeds(result, m_tokenizer.getLastPos(false), m_tokenizer.GetScanPos()); };

    for (;;) {
        int token = m_tokenizer.GetToken();
        if (token == HLSLToken_EndOfStream) {
            if (m_tokenizer.HasError()) return false;
            dropToken(); // the lines after the last token
            if (conditions.size() > 1) {
                m_tokenizer.Error("#if on line %d has no #endif", m_tokenizer.ReportedLine(conditions.back().line));
                return false;
            }
            return !m_tokenizer.HasError();
        }
        Condition& top = conditions.back();
        // Directives other than the four reserved words are words starting with '#'.
        const char* directive = nullptr;
        if (token == HLSLToken_PreprocessorIf) directive = "#if";
        else if (token == HLSLToken_Identifier && m_tokenizer.GetIdentifier()[0] == '#')
            directive = m_tree->AddString(m_tokenizer.GetIdentifier());
        // A directive line leaves only its line feeds in the result.
        const char* lead = m_tokenizer.getLastPos(false);

        if (String_Equal(directive, "#if") || String_Equal(directive, "#ifdef") || String_Equal(directive, "#ifndef")) {
            int line = m_tokenizer.GetLineNumber();
            bool parentActive = top.active;
            bool value = false;
            if (!parentActive) SkipDirectiveLine(); // a dropped block's conditions are not evaluated
            else if (!ReadDirectiveCondition(directive, value)) return false;
            EmitLineFeeds(result, lead, m_tokenizer.GetScanPos());
            conditions.push_back(Condition{parentActive && value, parentActive, !parentActive || value, false, line});
        } else if (String_Equal(directive, "#elif")) {
            if (conditions.size() == 1 || top.sawElse) {
                m_tokenizer.Error(conditions.size() == 1 ? "#elif without #if" : "#elif after #else");
                return false;
            }
            bool value = false;
            if (!top.parentActive || top.taken) SkipDirectiveLine();
            else if (!ReadDirectiveCondition("#elif", value)) return false;
            EmitLineFeeds(result, lead, m_tokenizer.GetScanPos());
            top.active = top.parentActive && !top.taken && value;
            top.taken = top.taken || value;
        } else if (token == HLSLToken_PreprocessorElse) {
            if (conditions.size() == 1 || top.sawElse) {
                m_tokenizer.Error(conditions.size() == 1 ? "#else without #if" : "#else after #else");
                return false;
            }
            SkipDirectiveLine();
            EmitLineFeeds(result, lead, m_tokenizer.GetScanPos());
            top.active = top.parentActive && !top.taken;
            top.taken = true;
            top.sawElse = true;
        } else if (token == HLSLToken_PreprocessorEndif) {
            if (conditions.size() == 1) {
                m_tokenizer.Error("#endif without #if");
                return false;
            }
            SkipDirectiveLine();
            EmitLineFeeds(result, lead, m_tokenizer.GetScanPos());
            conditions.pop_back();
        } else if (token == HLSLToken_PreprocessorDefine) {
            // A definition in a dropped block defines nothing.
            if (!top.active) SkipDirectiveLine();
            else if (!ParsePreprocessorDefine()) return false;
            EmitLineFeeds(result, lead, m_tokenizer.GetScanPos());
        } else if (directive != nullptr && top.active) {
            // Dropping an #include or #undef silently would change what the shader means.
            m_tokenizer.Error("Unsupported preprocessor directive '%s'", directive);
            return false;
        } else if (!top.active) {
            dropToken();
        } else if (IsMacroNameToken(token)) {
            bool keepToken = true;
            HLSLMacro* used = ProcessMacroFromIdentifier(result, keepToken);
            if (used == nullptr || keepToken) EmitToken(result, false);
        } else {
            EmitToken(result, false);
        }
        m_tokenizer.Next(true);
    }
}

} // namespace Vx
