// Support code of the HLSL-to-GLSL translator: bounded formatting, locale-independent
// number conversion, the error channel, the allocation facade and the growable array.
// Nothing here keeps global state; each translation owns its own objects.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#if defined(__GNUC__) || defined(__clang__)
#define VX_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VX_PRINTF_LIKE(fmt, args)
#endif

namespace Vx {

// Formats into buffer (always NUL-terminated when size > 0, cut to size - 1 characters).
// Returns the length the formatter reports, or -1 on a formatter error or when that
// length is greater than size.
int String_PrintfArgList(char* buffer, int size, const char* format, va_list args) VX_PRINTF_LIKE(3, 0);
int String_Printf(char* buffer, int size, const char* format, ...) VX_PRINTF_LIKE(3, 4);

// "%g" form with precision 6 and a point as decimal separator, whatever the process locale.
int String_FormatFloat(char* buffer, int size, float value);

// The C locale's white space and decimal digits, whatever the process locale.
inline bool String_IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool String_IsDigit(char c) { return c >= '0' && c <= '9'; }

// Null-safe equality: two null pointers are equal, a null and a text are not.
bool String_Equal(const char* a, const char* b);
bool String_EqualNoCase(const char* a, const char* b);

// Parses the longest decimal floating prefix (after C white space): optional sign,
// digits, optional point and fraction, optional exponent. "inf", "nan" and hex forms are
// not numbers. On failure returns 0 with *end == text. Never depends on the locale.
double String_ToDouble(const char* text, char** end);

// Decimal strtol: white space, optional sign, digits; saturates at LONG_MIN/LONG_MAX;
// *end as strtol sets it (text itself when nothing was read).
long String_ToInteger(const char* text, char** end);

// Prints on standard output, without prefix or line feed.
void Log_Error(const char* format, ...) VX_PRINTF_LIKE(1, 2);
void Log_ErrorArgList(const char* format, va_list args) VX_PRINTF_LIKE(1, 0);

// Stops the process when memory is exhausted: the translator has no error path for it.
[[noreturn]] void Fatal_OutOfMemory();

// Stateless allocation facade: raw storage, no construction.
class Allocator {
public:
    template <typename T> T* New()
    {
        void* p = std::malloc(sizeof(T));
        if (p == nullptr) Fatal_OutOfMemory();
        return static_cast<T*>(p);
    }
    template <typename T> void Delete(T* p) { std::free(p); }
    // Resizes to count elements, keeping the prefix; count 0 releases and returns null.
    template <typename T> T* Realloc(T* p, int count)
    {
        if (count <= 0) {
            std::free(p);
            return nullptr;
        }
        void* q = std::realloc(p, sizeof(T) * static_cast<size_t>(count));
        if (q == nullptr) Fatal_OutOfMemory();
        return static_cast<T*>(q);
    }
};

// Growable array of trivially copyable elements (moved by realloc). Owns its buffer,
// never the objects its elements point to.
template <typename T> class Array {
    static_assert(std::is_trivially_copyable<T>::value, "Array elements are moved by realloc");

public:
    explicit Array(Allocator* allocator_) : allocator(allocator_) {}
    ~Array() { SetCapacity(0); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    void PushBack(const T& value)
    {
        T copy = value; // value may live in the buffer that grows
        GrowTo(size + 1);
        buffer[size - 1] = copy;
    }
    T& PushBackNew()
    {
        GrowTo(size + 1);
        new (&buffer[size - 1]) T();
        return buffer[size - 1];
    }
    // Growing default-constructs the new elements; shrinking keeps the capacity.
    void Resize(int n)
    {
        int old = size;
        if (n > old) {
            GrowTo(n);
            for (int i = old; i < n; ++i) new (&buffer[i]) T();
        } else {
            size = n < 0 ? 0 : n;
        }
    }
    void SetSize(int n) { Resize(n); }
    int GetSize() const { return size; }
    const T& operator[](int i) const { return buffer[i]; }
    T& operator[](int i) { return buffer[i]; }
    // Exactly n elements; 0 releases the buffer.
    void SetCapacity(int n)
    {
        buffer = allocator->Realloc<T>(buffer, n);
        capacity = n;
        if (size > n) size = n;
    }

    Allocator* allocator;
    T* buffer = nullptr;
    int size = 0;
    int capacity = 0;

private:
    void GrowTo(int n)
    {
        if (n > capacity) SetCapacity(capacity == 0 ? n : n + n / 4);
        size = n;
    }
};

} // namespace Vx
