// Linear interning: a pool holds the identifiers of one shader, which are few.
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
    for (int i = 0; i < stringArray.GetSize(); ++i) {
        if (stringArray[i] == text || std::strcmp(stringArray[i], text) == 0) return i;
    }
    return -1;
}

const char* StringPool::AddString(const char* text)
{
    int found = Find(text);
    if (found >= 0) return stringArray[found];
    size_t length = std::strlen(text);
    char* copy = stringArray.allocator->Realloc<char>(nullptr, static_cast<int>(length + 1));
    std::memcpy(copy, text, length + 1);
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
    stringArray.PushBack(text);
    return text;
}

bool StringPool::GetContainsString(const char* text) const { return Find(text) >= 0; }

} // namespace Vx
