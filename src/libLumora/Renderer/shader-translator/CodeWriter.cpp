// Output text of the GLSL generator.
#include "Renderer/shader-translator/CodeWriter.hpp"

namespace Vx {

namespace {
// Size of the stack buffers for one formatted piece or directive, terminator included.
const int kPieceSize = 2048;
}

CodeWriter::CodeWriter(bool writeFileNames) : m_writeFileNames(writeFileNames) {}

void CodeWriter::WriteIndent(int indent)
{
    if (indent > 0) m_buffer.append(static_cast<size_t>(indent * m_spacesPerIndent), ' ');
}

void CodeWriter::WriteArgList(const char* format, va_list args)
{
    char piece[kPieceSize];
    String_PrintfArgList(piece, kPieceSize, format, args);
    m_buffer += piece;
}

void CodeWriter::BeginLine(int indent, const char* fileName, int lineNumber)
{
    if (m_writeLines) {
        bool fileChanged = false;
        // Names are compared by address, and only the pointer is kept: equal text at another
        // address counts as a change.
        if (fileName != nullptr && fileName != m_currentFileName) {
            fileChanged = true;
            m_currentFileName = fileName;
        }
        if ((lineNumber != -1 && lineNumber != m_currentLine) || fileChanged) {
            m_currentLine = lineNumber;
            char directive[kPieceSize];
            if (fileChanged && m_writeFileNames)
                String_Printf(directive, kPieceSize, "#line %d \"%s\"\n\n", lineNumber, fileName);
            else
                String_Printf(directive, kPieceSize, "#line %d\n\n", lineNumber);
            m_buffer += directive;
        }
    }
    WriteIndent(indent);
}

void CodeWriter::Write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteArgList(format, args);
    va_end(args);
}

// The text is appended as it stands, so percent signs and the piece limit don't matter here. Only
// this call counts a line; a line feed inside Write's text is not counted.
void CodeWriter::EndLine(const char* text)
{
    if (text != nullptr) m_buffer += text;
    m_buffer += '\n';
    ++m_currentLine;
}

// Goes past BeginLine, so it never writes a directive. The indent is added separately and takes
// nothing from the piece limit.
void CodeWriter::WriteLine(int indent, const char* format, ...)
{
    WriteIndent(indent);
    va_list args;
    va_start(args, format);
    WriteArgList(format, args);
    va_end(args);
    EndLine();
}

void CodeWriter::WriteLineTagged(int indent, const char* fileName, int lineNumber, const char* format, ...)
{
    BeginLine(indent, fileName, lineNumber);
    va_list args;
    va_start(args, format);
    WriteArgList(format, args);
    va_end(args);
    EndLine();
}

} // namespace Vx
