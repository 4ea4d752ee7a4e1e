// Interns every name of one syntax tree: two pooled names are equal exactly when their
// pointers are equal.
#pragma once

#include <string_view>
#include <unordered_map>

#include "Renderer/shader-translator/Engine.hpp"

namespace Vx {

class StringPool {
public:
    explicit StringPool(Allocator* allocator);
    ~StringPool(); // releases every entry
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // Returns the equal entry, or a new copy of text (not null). Valid for the pool's life.
    const char* AddString(const char* text);
    const char* AddStringFormat(const char* format, ...) VX_PRINTF_LIKE(2, 3);
    const char* AddStringFormatList(const char* format, va_list args) VX_PRINTF_LIKE(2, 0);
    bool GetContainsString(const char* text) const;

    Array<const char*> stringArray;

private:
    int Find(const char* text) const;
    // Index of every entry by its text (views of the entries themselves), so that
    // interning stays constant time however many names a shader has.
    std::unordered_map<std::string_view, int> m_index;
};

} // namespace Vx
