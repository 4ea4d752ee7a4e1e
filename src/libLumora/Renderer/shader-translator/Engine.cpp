// Strings, numbers and the error channel of the translator. Number text is read and
// written by hand or through <charconv>, never through the C library's locale.
#include "Renderer/shader-translator/Engine.hpp"

#include "PrintableText.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace Vx {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

int String_PrintfArgList(char* buffer, int size, const char* format, va_list args)
{
    // Size 0 or less returns before the buffer is touched, since the terminator write below would
    // otherwise land in front of it.
    if (size <= 0) return -1;
    int length = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    buffer[size - 1] = '\0';
    if (length < 0 || length > size) return -1;
    return length;
}

int String_Printf(char* buffer, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = String_PrintfArgList(buffer, size, format, args);
    va_end(args);
    return result;
}

int String_FormatFloat(char* buffer, int size, float value)
{
    // Longest "%.6g" text of a double is well below 32 characters.
    char text[64];
    // The range passed stops one byte short of the array because to_chars writes no terminator;
    // that byte is kept for the NUL added at r.ptr. Six significant digits hide the float's
    // widening error: 0.1f comes out as 0.1, and 1000000.0f as 1e+06.
    std::to_chars_result r = std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(value),
                                           std::chars_format::general, 6);
    *r.ptr = '\0';
    return String_Printf(buffer, size, "%s", text);
}

bool String_Equal(const char* a, const char* b)
{
    // Identical pointers cover the case of two nulls, so the next test only has to reject a single
    // null before strcmp dereferences both.
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return std::strcmp(a, b) == 0;
}

bool String_EqualNoCase(const char* a, const char* b)
{
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    // When one text is a prefix of the other, its NUL differs from the other's character and the
    // loop returns there, so neither text is read past its end.
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
        if (*a == '\0') return true;
    }
}

double String_ToDouble(const char* text, char** end)
{
    const char* s = text;
    while (String_IsSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    // The number proper starts after the sign because from_chars does not accept a leading plus;
    // the sign is applied to the result at the end.
    const char* digits = s;
    int intDigits = 0;
    int leadingZeros = 0; // zeros before the first non-zero digit, over both parts
    bool seenNonZero = false;
    while (String_IsDigit(*s)) {
        if (*s != '0') seenNonZero = true;
        if (!seenNonZero) ++leadingZeros;
        ++intDigits;
        ++s;
    }
    int fracDigits = 0;
    int fracLeadingZeros = 0;
    if (*s == '.') {
        const char* f = s + 1;
        while (String_IsDigit(*f)) {
            if (*f != '0') seenNonZero = true;
            if (!seenNonZero) ++fracLeadingZeros;
            ++fracDigits;
            ++f;
        }
        // The point is consumed when a digit stands on either side of it, so "5." and ".5" are
        // numbers while a lone "." is not.
        if (intDigits + fracDigits > 0) s = f;
    }
    if (intDigits + fracDigits == 0) {
        if (end) *end = const_cast<char*>(text);
        return 0.0;
    }
    long long exponent = 0;
    if (*s == 'e' || *s == 'E') {
        const char* e = s + 1;
        bool expNegative = false;
        if (*e == '+' || *e == '-') {
            expNegative = *e == '-';
            ++e;
        }
        // An exponent counts only if it has a digit: "2e+" parses as 2 with the end left at the
        // 'e'.
        if (String_IsDigit(*e)) {
            while (String_IsDigit(*e)) {
                // Accumulation stops once the value reaches 1000000000, which keeps it far from
                // overflowing, while the loop still steps over the remaining digits.
                if (exponent < 1000000000LL) exponent = exponent * 10 + (*e - '0');
                ++e;
            }
            if (expNegative) exponent = -exponent;
            s = e;
        }
    }
    if (end) *end = const_cast<char*>(s);

    double value = 0.0;
    std::from_chars_result r = std::from_chars(digits, s, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decimal magnitude of the first significant digit decides overflow or underflow.
        long long magnitude = intDigits > leadingZeros ? (intDigits - leadingZeros) + exponent
                                                       : exponent - fracLeadingZeros;
        // "1e400" gives 1 + 400 = 401 and becomes infinity; "0.001e-400" gives -400 - 2 = -402 and
        // becomes 0.
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc() || r.ptr != s) {
        // The scan above only passes decimal text; keep a sane value if the library disagrees.
        value = 0.0;
    }
    // Negating last also gives "-0" its negative zero and "-1e400" negative infinity.
    return negative ? -value : value;
}

long String_ToInteger(const char* text, char** end)
{
    const char* s = text;
    while (String_IsSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (!String_IsDigit(*s)) {
        if (end) *end = const_cast<char*>(text);
        return 0;
    }
    // Accumulate as a negative number so that LONG_MIN is reachable.
    long value = 0;
    bool overflow = false;
    for (; String_IsDigit(*s); ++s) {
        int digit = *s - '0';
        if (!overflow) {
            // Tests before multiplying, as signed overflow is undefined. With a 32-bit long and
            // value -214748364, digit 8 passes and yields -2147483648, while digit 9 gives a limit
            // of -214748363 and sets overflow.
            if (value < (LONG_MIN + digit) / 10) overflow = true;
            else value = value * 10 - digit;
        }
    }
    // Digits after an overflow were still scanned, so the end lies behind the whole number even
    // when the result saturates.
    if (end) *end = const_cast<char*>(s);
    if (overflow) return negative ? LONG_MIN : LONG_MAX;
    if (negative) return value;
    // LONG_MIN has no positive counterpart, so a positive input of that magnitude saturates
    // instead of being negated.
    return value == LONG_MIN ? LONG_MAX : -value;
}

void Log_ErrorArgList(const char* format, va_list args)
{
    // Messages quote file names and shader text: their control bytes are escaped, all but
    // the newline that ends the message.
    va_list again;
    // The measuring pass uses up its argument list, so it runs on a copy and leaves args for the
    // real formatting.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length < 0)
        return;
    // The extra character is room for vsnprintf's NUL, which pop_back then drops.
    std::string message(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, args);
    message.pop_back();
    const bool endsLine = !message.empty() && message.back() == '\n';
    if (endsLine)
        message.pop_back();
    message = printableText(message);
    if (endsLine)
        message += '\n';
    // Written as raw bytes, so a percent sign in quoted shader text is not taken as a format
    // again.
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}

void Log_Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Log_ErrorArgList(format, args);
    va_end(args);
}

void Fatal_OutOfMemory()
{
    std::fputs("Vx: out of memory\n", stderr);
    // abort runs no destructors or atexit handlers, and callers such as Allocator rely on never
    // getting control back with a null pointer.
    std::abort();
}

} // namespace Vx
