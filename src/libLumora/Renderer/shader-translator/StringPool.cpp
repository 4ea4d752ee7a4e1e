// Interning through a hash index over the entries, kept in insertion order in
// stringArray: a hostile shader may hold hundreds of thousands of names.
#include "Renderer/shader-translator/StringPool.hpp"

#include <cstdio>
#include <cstring>

namespace Vx {

StringPool::StringPool(Allocator* allocator) : stringArray(allocator) {}

StringPool::~StringPool()
{
    for (int i = 0; i < stringArray.GetSize(); ++i)
        stringArray.allocator->Realloc<char>(const_cast<char*>(stringArray[i]), 0);
}

int StringPool::Find(const char* text) const
{
    auto found = m_index.find(std::string_view(text));
    return found == m_index.end() ? -1 : found->second;
}

const char* StringPool::AddString(const char* text)
{
    int found = Find(text);
    if (found >= 0) return stringArray[found];
    size_t length = std::strlen(text);
    char* copy = stringArray.allocator->Realloc<char>(nullptr, static_cast<int>(length + 1));
    std::memcpy(copy, text, length + 1);
    m_index.emplace(std::string_view(copy, length), stringArray.GetSize());
    stringArray.PushBack(copy);
    return copy;
}

const char* StringPool::AddStringFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* result = AddStringFormatList(format, args);
    va_end(args);
    return result;
}

const char* StringPool::AddStringFormatList(const char* format, va_list args)
{
    Allocator* allocator = stringArray.allocator;
    int size = 256;
    char* text = nullptr;
    for (;;) {
        text = allocator->Realloc<char>(text, size);
        va_list copy;
        va_copy(copy, args);
        int length = String_PrintfArgList(text, size, format, copy);
        va_end(copy);
        if (length >= 0 && length < size) break;
        if (length >= 0) {
            size = length + 1;
            continue;
        }
        // -1 stands for an overlong text as well as for a formatter error: ask for the
        // exact length, and keep the cut text when the formatter cannot format at all.
        va_list again;
        va_copy(again, args);
        int needed = std::vsnprintf(nullptr, 0, format, again);
        va_end(again);
        if (needed < 0 || needed + 1 <= size) break;
        size = needed + 1;
    }
    int found = Find(text);
    if (found >= 0) {
        allocator->Realloc<char>(text, 0);
        return stringArray[found];
    }
    m_index.emplace(std::string_view(text), stringArray.GetSize());
    stringArray.PushBack(text);
    return text;
}

bool StringPool::GetContainsString(const char* text) const { return Find(text) >= 0; }

} // namespace Vx
