// Accumulates generated GLSL text line by line with indentation (four blanks a level).
#pragma once

#include <string>

#include "Renderer/shader-translator/Engine.hpp"

namespace Vx {

class CodeWriter {
public:
    explicit CodeWriter(bool writeFileNames = false);

    // Starts a line: a line directive when those are on (never in the translator), then
    // indent levels of four blanks.
    void BeginLine(int indent, const char* fileName = nullptr, int lineNumber = -1);
    // Each formatted piece holds at most 2047 characters; longer text is cut.
    void Write(const char* format, ...) VX_PRINTF_LIKE(2, 3);
    void EndLine(const char* text = nullptr);
    void WriteLine(int indent, const char* format, ...) VX_PRINTF_LIKE(3, 4);
    void WriteLineTagged(int indent, const char* fileName, int lineNumber, const char* format, ...)
        VX_PRINTF_LIKE(5, 6);
    // Valid until the next write or Reset.
    const char* GetResult() const { return m_buffer.c_str(); }
    // Empties the text; the line count and file name stay.
    void Reset() { m_buffer.clear(); }

private:
    void WriteIndent(int indent);
    void WriteArgList(const char* format, va_list args) VX_PRINTF_LIKE(2, 0);

    std::string m_buffer;
    int m_currentLine = 1;
    const char* m_currentFileName = nullptr;
    int m_spacesPerIndent = 4;
    bool m_writeLines = false;
    bool m_writeFileNames;
};

} // namespace Vx
