// A plain reading of the rule by which preset shader preparation erases the body's own
// sampler and texture-size declarations, written apart from the renderer's one-pass
// scanner to check it: mark the comments and directives, erase the first declaration
// found, and start again from the beginning until none is left. Slow (cubic at worst):
// short texts only.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace erasureref {

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsWordChar(char c)
{
    return c != '\0' && !IsSpace(c) && std::strchr("!%&()*+,-./:;<=>?@[]^{|}~", c) == nullptr;
}

// Whether a #pragma or #line directive, as the tokenizer knows them, starts at i: "#line"
// and a white space character, or "#", white space (line ends too), "pragma" and a white
// space character. Gives the end of the directive's name, or npos.
inline size_t DirectiveAt(const std::string& t, size_t i)
{
    if (t.compare(i, 5, "#line") == 0 && i + 5 < t.size() && IsSpace(t[i + 5]))
        return i + 5;
    if (t.compare(i, 1, "#") != 0)
        return std::string::npos;
    size_t k = i + 1;
    while (k < t.size() && IsSpace(t[k]))
        ++k;
    if (t.compare(k, 6, "pragma") == 0 && k + 6 < t.size() && IsSpace(t[k + 6]))
        return k + 6;
    return std::string::npos;
}

// Which characters lie in a comment (// up to its line feed, /* up to and including */
// or to the end of the text) and which in a directive (from its "#" at the start of a
// word up to and including its line feed). Neither starts inside the other.
struct Marks {
    std::vector<bool> comment, directive;
};

inline Marks MarkText(const std::string& t)
{
    Marks marks{std::vector<bool>(t.size(), false), std::vector<bool>(t.size(), false)};
    size_t i = 0;
    while (i < t.size()) {
        if (t.compare(i, 2, "//") == 0) {
            while (i < t.size() && t[i] != '\n')
                marks.comment[i++] = true;
        } else if (t.compare(i, 2, "/*") == 0) {
            const size_t close = t.find("*/", i + 2);
            const size_t end = close == std::string::npos ? t.size() : close + 2;
            while (i < end)
                marks.comment[i++] = true;
        } else if ((i == 0 || !IsWordChar(t[i - 1])) && DirectiveAt(t, i) != std::string::npos) {
            // Through the first line feed after the directive's name.
            const size_t lineFeed = t.find('\n', DirectiveAt(t, i));
            const size_t end = lineFeed == std::string::npos ? t.size() : lineFeed + 1;
            while (i < end)
                marks.directive[i++] = true;
        } else {
            ++i;
        }
    }
    return marks;
}

// Whether the word at i starts a statement: walking back over white space and comments
// finds the start of the text, ";", "{", "}", a directive, or "uniform" / "static"
// starting one itself.
inline bool StartsStatement(const std::string& t, const Marks& marks, size_t i)
{
    size_t p = i;
    while (p > 0 && !marks.directive[p - 1] && (IsSpace(t[p - 1]) || marks.comment[p - 1]))
        --p;
    if (p == 0 || marks.directive[p - 1])
        return true;
    const char before = t[p - 1];
    if (before == ';' || before == '{' || before == '}')
        return true;
    if (!IsWordChar(before))
        return false;
    size_t wordStart = p;
    while (wordStart > 0 && IsWordChar(t[wordStart - 1]))
        --wordStart;
    const std::string word = t.substr(wordStart, p - wordStart);
    return (word == "uniform" || word == "static") && StartsStatement(t, marks, wordStart);
}

// Where a declaration running on from `from` ends: after its ";" outside braces it
// opened, or before a line end, a comment, a directive or a "}" it did not open.
inline size_t DeclarationEnd(const std::string& t, const Marks& marks, size_t from)
{
    int open = 0;
    for (size_t k = from; k < t.size(); ++k) {
        if (t[k] == '\n' || t[k] == '\r' || marks.comment[k] || marks.directive[k])
            return k;
        if (t[k] == '{')
            ++open;
        if (t[k] == '}' && open-- == 0)
            return k;
        if (t[k] == ';' && open == 0)
            return k + 1;
    }
    return t.size();
}

// The end of the declaration that the word at i begins, or npos. The white space after
// the word may span lines; the declaration runs on from where the text resumes.
inline size_t SamplerDeclaration(const std::string& t, const Marks& marks, size_t i, const std::string& word)
{
    if (word != "sampler" && word != "sampler2D" && word != "sampler3D")
        return std::string::npos;
    size_t rest = i + word.size();
    while (rest < t.size() && IsSpace(t[rest]))
        ++rest;
    return DeclarationEnd(t, marks, rest);
}

inline size_t TexsizeDeclaration(const std::string& t, const Marks& marks, size_t i, const std::string& word)
{
    if (word != "float4")
        return std::string::npos;
    size_t name = i + word.size();
    while (name < t.size() && IsSpace(t[name]))
        ++name;
    if (name == i + word.size() || t.compare(name, 8, "texsize_") != 0)
        return std::string::npos;
    return DeclarationEnd(t, marks, name);
}

template <typename Declaration>
std::string Erase(std::string t, Declaration declaration)
{
    for (;;) {
        const Marks marks = MarkText(t);
        bool erased = false;
        for (size_t i = 0; i < t.size() && !erased; ++i) {
            if (!IsWordChar(t[i]) || (i > 0 && IsWordChar(t[i - 1])) || marks.comment[i] || marks.directive[i])
                continue;
            size_t wordEnd = i;
            while (wordEnd < t.size() && IsWordChar(t[wordEnd]))
                ++wordEnd;
            if (!StartsStatement(t, marks, i))
                continue;
            const size_t end = declaration(t, marks, i, t.substr(i, wordEnd - i));
            if (end == std::string::npos)
                continue;
            std::string lineEnds;
            for (size_t k = i; k < end; ++k)
                if (t[k] == '\n' || t[k] == '\r')
                    lineEnds += t[k];
            t = t.substr(0, i) + lineEnds + t.substr(end);
            erased = true;
        }
        if (!erased)
            return t;
    }
}

inline std::string EraseSamplers(const std::string& t)
{
    return Erase(t, SamplerDeclaration);
}

inline std::string EraseTexsizes(const std::string& t)
{
    return Erase(t, TexsizeDeclaration);
}

} // namespace erasureref
