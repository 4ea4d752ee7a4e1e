// The parser object; its preprocessor is in HLSLPreprocessor.cpp.
#include "Renderer/shader-translator/HLSLParser.hpp"

namespace Vx {

// Starts the parser on an empty text and later rebuilds its tokenizer for each text, passing along
// the shared error latch and line table.
HLSLParser::HLSLParser(Allocator* allocator, HLSLTree* tree)
    : m_tokenizer("", "", 0), m_userTypes(allocator), m_variables(allocator), m_functions(allocator),
      m_macros(allocator), m_tree(tree), m_macroNamePool(allocator)
{
}

void HLSLParser::ResetTokenizer(const char* fileName, const char* text, size_t length, int firstLine)
{
    // The line table is handed over here, so SetReportedLines must come before the tokenizer is
    // rebuilt.
    m_tokenizer = HLSLTokenizer(fileName, text, length, firstLine, &m_errorLatch, m_reportedLines, m_reportedLineCount);
}

void HLSLParser::SetReportedLines(const int* lines, size_t count)
{
    m_reportedLines = lines;
    m_reportedLineCount = lines != nullptr ? count : 0;
}

} // namespace Vx
