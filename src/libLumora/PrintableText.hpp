// Outside text (file and preset names, preset and shader text, configuration values) on
// its way into a log line: control bytes are written as \xNN, so that a name holding ESC c
// cannot reset the terminal, nor BEL ring it or CR overwrite the line. Header-only, so
// every library and the translator can use it without a link dependency.
#pragma once

#include <string>
#include <string_view>

// What printableText does with newline and tab.
enum class LineBreaks {
    Escape, // one log line: they are escaped like every other control byte
    Keep,   // a multi-line listing (a shader source, the settings): they stay as they are
};

// text with every C0 control byte (0x00-0x1f), DEL (0x7f) and the two-byte UTF-8 form of
// the C1 controls (U+0080-U+009F, which some terminals obey like ESC sequences) written as
// \xNN in lower-case hex, byte by byte. A backslash followed by "x" becomes \x5c, so what
// the log shows reads back to the original bytes. Every other byte is kept: UTF-8 names
// stay readable, and so does text without control bytes.
inline std::string printableText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0f];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool layout = lineBreaks == LineBreaks::Keep && (c == '\n' || c == '\t');
        if ((c < 0x20 && !layout) || c == 0x7f) {
            escape(c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            escape(c);
            escape(static_cast<unsigned char>(text[++i]));
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'x') {
            escape(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
