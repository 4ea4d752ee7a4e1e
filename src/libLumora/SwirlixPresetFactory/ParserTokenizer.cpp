// The lexical layer of the preset reader: the tokenizer with its continuation rule, the
// value readers and the number scanner, and the raw reader of shader lines.
#include "SwirlixPresetFactory/Parser.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// parseToken appends each character it reads here, lowercased and with blanks included, so the
// buffer holds the statement's text as well as its tokens. The last slot is not written by it and
// stays zero as the terminator.
char Parser::string_line_buffer[Parser::STRING_LINE_SIZE];
int Parser::string_line_buffer_index = 0;
int Parser::line_mode = LINE_MODE_NONE;
std::string Parser::lastLinePrefix;
bool Parser::tokenWrapAroundEnabled = false;
int Parser::line_count = 0;
int Parser::last_token_size = 0;
int Parser::per_frame_eqn_count = 0;
int Parser::per_frame_init_eqn_count = 0;
int Parser::last_custom_wave_id = 0;
int Parser::last_custom_shape_id = 0;
char Parser::last_eqn_type[Parser::MAX_EQN_TYPE_SIZE + 1];
CustomWave* Parser::current_wave = nullptr;
CustomShape* Parser::current_shape = nullptr;
int Parser::line_number = 1;
int Parser::statement_line = 1;
bool Parser::input_ended = false;

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
char lower(int c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A token so far that is a decimal mantissa followed by "e" ("1e", "2.5e", ".5e"): the
// next "+" or "-" is its exponent's sign, not an operator.
bool awaitsExponentSign(const char* token, int length)
{
    // A lone "e" is an ordinary name, so at least one character must stand before it. Only the
    // lowercase letter is tested because parseToken lowercases the token.
    if (length < 2 || token[length - 1] != 'e')
        return false;
    bool digits = false, point = false;
    for (int k = 0; k < length - 1; ++k) {
        if (isDigit(token[k]))
            digits = true;
        else if (token[k] == '.' && !point)
            point = true;
        else
            return false;
    }
    // Without a digit, ".e" is no mantissa, and a following sign stays an operator.
    return digits;
}

// Pushes text back onto the stream, last character first; false when the stream refuses.
bool pushBack(std::istream& in, const std::string& text)
{
    // With eofbit left set, good() would be false and the read loops would take the stream as
    // ended. Failure bits are kept, so putback still reports them.
    in.clear(in.rdstate() & ~std::ios::eofbit);
    for (auto c = text.rbegin(); c != text.rend(); ++c)
        if (!in.putback(*c))
            return false;
    return true;
}

// The characters of s before its last non-digit character; false when s has none.
bool trimmedKey(const std::string& s, std::string* out)
{
    // "per_frame_12" loses its digits to give "per_frame_", then one more character to give
    // "per_frame". Without an underscore, "per_frame12" gives "per_fram", which still compares
    // equal for two lines of the same block.
    size_t n = s.size();
    while (n > 0 && isDigit(static_cast<unsigned char>(s[n - 1])))
        --n;
    // Reached for an empty string and for one made of digits alone.
    if (n == 0)
        return false;
    *out = s.substr(0, n - 1);
    return true;
}

// Rough decimal exponent of the first significant digit of a validated number (for
// telling overflow from underflow when the exact conversion is out of range).
long decimalMagnitude(const char* number, const char* end)
{
    // The result m places the value at 0.d... times 10^m: "250" gives 3, "0.004" gives -2, and
    // "1e39" gives 1 + 39 = 40.
    long magnitude = 0;
    bool significant = false, afterPoint = false;
    long exponent = 0;
    const char* s = number;
    for (; s < end && *s != 'e' && *s != 'E'; ++s) {
        if (*s == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint && (significant || *s != '0'))
            ++magnitude;
        if (*s != '0')
            significant = true;
        if (afterPoint && !significant)
            --magnitude;
    }
    if (s < end) {
        ++s;
        bool negative = false;
        if (*s == '+' || *s == '-')
            negative = *s++ == '-';
        // Digits stop accumulating once the exponent reaches 100000, which keeps it below a
        // million, so a very long exponent cannot overflow the long.
        for (; s < end; ++s)
            if (exponent < 100000)
                exponent = exponent * 10 + (*s - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent;
}

// Stream-extraction semantics of a float in the C locale: leading blanks skipped, the
// longest run of sign, digits, one point and an exponent is taken, and that run must be
// a whole number ("1e" fails, "0.5x" gives 0.5). Overflow fails; underflow gives 0. No
// inf, nan or hex forms.
bool scanFloat(const char* text, float* out)
{
    const char* s = text;
    // Tabs can lead a token, since parseToken drops only spaces and carriage returns.
    while (isBlank(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    // The sign is taken off here because std::from_chars does not accept a leading "+".
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    const char* start = s;
    bool mantissa = false, point = false, exponent = false, exponentDigits = false;
    for (;; ++s) {
        if (isDigit(*s)) {
            (exponent ? exponentDigits : mantissa) = true;
        } else if (*s == '.' && !point && !exponent) {
            point = true;
        } else if ((*s == 'e' || *s == 'E') && mantissa && !exponent) {
            // A sign after the "e" is stepped over even when no digit follows; exponentDigits then
            // stays false and "1e+" is rejected below.
            exponent = true;
            if (s[1] == '+' || s[1] == '-')
                ++s;
        } else {
            break;
        }
    }
    if (!mantissa || (exponent && !exponentDigits))
        return false;
    float value = 0.0f;
    const std::from_chars_result r = std::from_chars(start, s, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same code and leaves value unchanged.
        // "1e39" has magnitude 40 and fails, while "1e-50" has magnitude -49 and becomes 0.
        if (decimalMagnitude(start, s) > 0)
            return false;
        value = 0.0f;
    } else if (r.ec != std::errc() || r.ptr != s) {
        return false;
    }
    *out = negative ? -value : value;
    return true;
}

// The optional sign and the value token of a value statement: false for an empty value.
bool readValueToken(std::istream& in, char* token, int* sign)
{
    // For "-0.5;" the first call stops at the minus with an empty token, so the sign is recorded
    // and a second call reads "0.5". For "3-2" the first token is already "3", so the minus only
    // ends it and the sign stays 1.
    token_t code = Parser::parseToken(in, token);
    *sign = 1;
    if ((code == TOKEN_MINUS || code == TOKEN_PLUS) && token[0] == '\0') {
        *sign = code == TOKEN_MINUS ? -1 : 1;
        Parser::parseToken(in, token);
    }
    // A second sign, as in "--5", leaves the token empty again and is refused.
    return token[0] != '\0';
}

} // namespace

// The parser's state is static, so without this call the counters, modes and prefix of one preset
// would carry over into the next. The wave and shape pointers are only dropped, not freed.
void Parser::reset()
{
    std::memset(string_line_buffer, 0, sizeof string_line_buffer);
    string_line_buffer_index = 0;
    line_mode = LINE_MODE_NONE;
    lastLinePrefix.clear();
    tokenWrapAroundEnabled = false;
    line_count = 0;
    last_token_size = 0;
    per_frame_eqn_count = 0;
    per_frame_init_eqn_count = 0;
    last_custom_wave_id = 0;
    last_custom_shape_id = 0;
    std::memset(last_eqn_type, 0, sizeof last_eqn_type);
    current_wave = nullptr;
    current_shape = nullptr;
    line_number = 1;
    statement_line = 1;
    input_ended = false;
}

// Gathers characters until a delimiter and returns the delimiter's code, with the text before it
// in buffer: "zoom=1.5" and a newline give TOKEN_EQUALS with "zoom", then TOKEN_EOL with "1.5". A
// non-null buffer must hold MAX_TOKEN_SIZE bytes, since all of them are cleared first; with null,
// the text is only counted.
token_t Parser::parseToken(std::istream& in, char* buffer)
{
    if (buffer)
        std::memset(buffer, 0, MAX_TOKEN_SIZE);
    int length = 0;
    for (;;) {
        const int c = in.good() ? in.get() : EOF;
        // Counts delimiters, blanks and the end of input too, and adds up over successive calls.
        ++last_token_size;
        if (string_line_buffer_index >= STRING_LINE_SIZE - 1)
            return TOKEN_LINE_FULL;
        string_line_buffer[string_line_buffer_index++] = c == EOF ? '\0' : lower(c);

        switch (c) {
        case '\n': {
            ++line_count;
            ++line_number;
            if (!tokenWrapAroundEnabled) {
                line_mode = LINE_MODE_NONE;
                return TOKEN_EOL;
            }
            token_t result;
            // On a match the next line's "key=" has already been consumed, so the loop goes on
            // filling the same token with that line's text.
            if (continueAcrossNewline(in, &result))
                continue;
            return result;
        }
        // Blanks are dropped inside a token too, so "a b" reads as "ab"; dropping the carriage
        // return makes CRLF lines read like LF ones.
        case ' ':
        case '\r':
            continue;
        case '/':
            // Peeking leaves the next character in the stream when the slash is a plain division.
            if (in.peek() != '/')
                return TOKEN_DIV;
            // The comment ends the statement together with its line, even while wrap-around is on.
            // Text gathered before it stays in buffer.
            for (int d = in.get(); d != EOF; d = in.get()) {
                if (d == '\n') {
                    ++line_number;
                    line_mode = LINE_MODE_NONE;
                    return TOKEN_EOL;
                }
            }
            line_mode = LINE_MODE_NONE;
            return TOKEN_EOF;
        case ';':
            // The statement is complete, so the next newline must end it instead of looking for a
            // continuation line.
            tokenWrapAroundEnabled = false;
            return TOKEN_SEMICOLON;
        // Text gathered so far stays in buffer, so a last line without a newline still yields its
        // token.
        case EOF:
            line_count = 1;
            line_mode = LINE_MODE_NONE;
            return TOKEN_EOF;
        case '(': return TOKEN_LPAREN;
        case ')': return TOKEN_RPAREN;
        case '[': return TOKEN_LBRACKET;
        case ']': return TOKEN_RBRACKET;
        case '=': return TOKEN_EQUALS;
        case '*': return TOKEN_MULT;
        case '%': return TOKEN_MOD;
        case '|': return TOKEN_OR;
        case '&': return TOKEN_AND;
        case ',': return TOKEN_COMMA;
        case '+':
        case '-':
            // "1e-5": the sign belongs to the number when a digit follows.
            if (buffer && length < MAX_TOKEN_SIZE - 1 && awaitsExponentSign(buffer, length) &&
                isDigit(in.peek())) {
                buffer[length++] = static_cast<char>(c);
                continue;
            }
            return c == '+' ? TOKEN_PLUS : TOKEN_MINUS;
        default:
            // Keeps the last byte of buffer zero as the terminator.
            if (length >= MAX_TOKEN_SIZE - 1)
                return TOKEN_TOO_LONG;
            if (buffer)
                buffer[length] = lower(c);
            ++length;
        }
    }
}

// Decides whether the line after a newline continues the current statement. It reads up to the
// next "=": a matching key is swallowed and true is returned, otherwise the text goes back and
// *result tells the caller how the token ended.
bool Parser::continueAcrossNewline(std::istream& in, token_t* result)
{
    std::string key;
    int newlines = 0;
    for (;;) {
        const int c = in.good() ? in.get() : EOF;
        if (c == EOF) {
            line_count = 1;
            line_mode = LINE_MODE_NONE;
            line_number += newlines;
            *result = TOKEN_EOF;
            return false;
        }
        if (c == '=')
            break;
        if (c == '\n')
            ++newlines;
        key.push_back(static_cast<char>(c));
    }
    // The skipped newlines are counted only on a match; after a push-back they are read again and
    // counted then.
    if (wrapsToNextLine(key)) {
        line_number += newlines;
        return true;
    }
    tokenWrapAroundEnabled = false;
    // A stream may refuse to take back a long key. Its text is then lost, so the caller gets an
    // error code instead of a normal line end.
    if (!pushBack(in, key + '=')) {
        std::fprintf(stderr, "about to abort!  buf_size was %d\n", static_cast<int>(key.size()));
        *result = TOKEN_TOO_LONG;
        return false;
    }
    *result = TOKEN_EOL;
    return false;
}

bool Parser::wrapsToNextLine(const std::string& key)
{
    std::string k, p;
    // With lastLinePrefix "per_frame_1", the key "per_frame_2" continues the statement because
    // both trim to "per_frame". The comparison is exact, so case and extra blanks count.
    return trimmedKey(key, &k) && trimmedKey(lastLinePrefix, &p) && k == p;
}

bool Parser::scanForComment(std::istream& in)
{
    // The caller must already have consumed the first slash. On false nothing has been read.
    if (in.peek() != '/')
        return false;
    for (int c = in.get(); c != EOF; c = in.get())
        if (c == '\n') {
            ++line_number;
            break;
        }
    return true;
}

int Parser::parse_top_comment(std::istream& in)
{
    char token[MAX_TOKEN_SIZE];
    for (;;) {
        // Other tokens are discarded, and a "[" inside a // comment is skipped with it. The text
        // before the bracket must fit string_line_buffer, or TOKEN_LINE_FULL ends the search.
        switch (parseToken(in, token)) {
        case TOKEN_LBRACKET: return LUMORA_SUCCESS;
        case TOKEN_EOF:
        case TOKEN_LINE_FULL: return LUMORA_PARSE_ERROR;
        default: break;
        }
    }
}

int Parser::parse_preset_name(std::istream& in, char* name)
{
    if (!name)
        return LUMORA_FAILURE;
    // name needs MAX_TOKEN_SIZE bytes and comes back lowercased without spaces. Another delimiter
    // before the "]", such as "-", makes it a parse error.
    return parseToken(in, name) == TOKEN_RBRACKET ? LUMORA_SUCCESS : LUMORA_PARSE_ERROR;
}

int Parser::parse_float(std::istream& in, float* value)
{
    char token[MAX_TOKEN_SIZE];
    int sign;
    // A missing value leaves *value untouched, while an unreadable one sets it to 0.
    if (!readValueToken(in, token, &sign))
        return LUMORA_PARSE_ERROR;
    float number;
    if (!scanFloat(token, &number)) {
        *value = 0.0f;
        return LUMORA_PARSE_ERROR;
    }
    *value = static_cast<float>(sign) * number;
    return LUMORA_SUCCESS;
}

int Parser::parse_int(std::istream& in, int* value)
{
    char token[MAX_TOKEN_SIZE];
    int sign;
    if (!readValueToken(in, token, &sign))
        return LUMORA_PARSE_ERROR;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    // "12.5" stops at the point and is refused rather than truncated. The symmetric range below
    // lets the sign be applied without overflow.
    const long number = std::strtol(token, &end, 10);
    // The whole token must be the number, and it must fit an int.
    if (end == token || (*end != '\0' && *end != '\r') || errno == ERANGE || number > INT_MAX || number < -INT_MAX)
        return LUMORA_PARSE_ERROR;
    *value = sign * static_cast<int>(number);
    return LUMORA_SUCCESS;
}

int Parser::string_to_float(char* text, float* value)
{
    if (!text || *text == '\0')
        return LUMORA_PARSE_ERROR;
    if (!scanFloat(text, value)) {
        *value = 0.0f;
        return LUMORA_PARSE_ERROR;
    }
    return LUMORA_SUCCESS;
}

void Parser::parse_string_block(std::istream& in, std::string* text)
{
    // Backquotes are left out of the text. With wrap-around off, each call reads one line at most.
    static const std::set<char> skip = {'`'};
    readStringUntil(in, text, false, skip);
}

void Parser::readStringUntil(std::istream& in, std::string* text, bool wrapAround, const std::set<char>& skip)
{
    for (;;) {
        const int c = in.good() ? in.get() : EOF;
        if (c == EOF) {
            line_count = 1;
            return;
        }
        if (skip.count(static_cast<char>(c)))
            continue;
        // CRLF ends a line like LF does.
        if (c == '\r' && in.peek() == '\n')
            continue;
        if (c == '\n') {
            ++line_number;
            if (wrapAround) {
                token_t ignored;
                if (continueAcrossNewline(in, &ignored))
                    continue;
            }
            // A blank line after a stored newline adds nothing, so runs of blank lines collapse
            // and the text keeps its length.
            if (!text->empty() && text->back() == '\n')
                return;
            ++line_count;
            text->push_back('\n');
            return;
        }
        if (c == '/') {
            if (in.peek() == '/') {
                for (int d = in.get(); d != EOF && d != '\n'; d = in.get()) {
                }
                // A comment cut off by the end of input has no newline to count, though one is
                // still appended to the text.
                if (!in.eof())
                    ++line_number;
                ++line_count;
                text->push_back('\n');
                return;
            }
            text->push_back('/');
            continue;
        }
        text->push_back(static_cast<char>(c));
    }
}

int Parser::get_string_prefix_len(char* text)
{
    if (!text)
        return -1;
    // Returns the offset of the value: "zoom= 1.5" has its "=" at 4 and gives 6. A line with
    // nothing after the "=" gives -1, like one without it.
    const char* equals = std::strchr(text, '=');
    if (!equals)
        return -1;
    const char* s = equals + 1;
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s == '\0' || *s == '\n' || *s == '\r')
        return -1;
    return static_cast<int>(s - text);
}
