// Bodies of the built-in functions and the table that names them.
#include "SwirlixPresetFactory/BuiltinFuncs.hpp"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "SwirlixPresetFactory/FloatToInt.hpp"

// Implements the built-in functions as wrappers that read their arguments from a float array and
// return one float, and registers them by name in a static map. The initialiser must run before
// lookups can succeed; it walks a constant table and stores one heap-allocated Func per row. The
// map owns those objects and lookups lend them out until the database is destroyed, after which it
// can be loaded again. A wrapper is not told how many arguments it got, so the count in its table
// row must cover each index it reads.
std::map<std::string, Func*> BuiltinFuncs::builtin_func_tree;
bool BuiltinFuncs::initialized = false;

// Rounds towards minus infinity, so -1.5 gives -2 where a C cast would give -1.
float FuncWrappers::int_wrapper(float* a) { return std::floor(a[0]); }
float FuncWrappers::abs_wrapper(float* a) { return std::fabs(a[0]); }
float FuncWrappers::sin_wrapper(float* a) { return sinf(a[0]); }
float FuncWrappers::cos_wrapper(float* a) { return cosf(a[0]); }
float FuncWrappers::tan_wrapper(float* a) { return tanf(a[0]); }
float FuncWrappers::asin_wrapper(float* a) { return asinf(a[0]); }
float FuncWrappers::acos_wrapper(float* a) { return acosf(a[0]); }
float FuncWrappers::atan_wrapper(float* a) { return atanf(a[0]); }
float FuncWrappers::sqr_wrapper(float* a) { return a[0] * a[0]; }
// Arguments outside the domain are not caught in these maths wrappers: sqrt(-1) hands NaN on to
// the caller.
float FuncWrappers::sqrt_wrapper(float* a) { return sqrtf(a[0]); }
float FuncWrappers::pow_wrapper(float* a) { return powf(a[0], a[1]); }
float FuncWrappers::exp_wrapper(float* a) { return expf(a[0]); }
float FuncWrappers::log_wrapper(float* a) { return logf(a[0]); }
float FuncWrappers::log10_wrapper(float* a) { return log10f(a[0]); }

float FuncWrappers::sign_wrapper(float* a)
{
    if (a[0] > 0.0f)
        return 1.0f;
    if (a[0] < 0.0f)
        return -1.0f;
    // Reached for both zeros and for NaN, which fails both comparisons.
    return 0.0f;
}

// A comparison with NaN is false, so here and in max the first argument is returned when either
// one is NaN.
float FuncWrappers::min_wrapper(float* a) { return (a[1] < a[0]) ? a[1] : a[0]; }
float FuncWrappers::max_wrapper(float* a) { return (a[0] < a[1]) ? a[1] : a[0]; }

float FuncWrappers::sigmoid_wrapper(float* a)
{
    // The second argument scales the first: a product of 0 gives 0.5, and a large negative one
    // makes d infinite and the result 0. As d is otherwise at least 1, the test below fails only
    // for NaN.
    const float d = 1.0f + expf(-(a[0] * a[1]));
    if (static_cast<double>(d) > 0.00001)
        return 1.0f / d;
    return 0.0f;
}

float FuncWrappers::atan2_wrapper(float* a) { return atan2f(a[0], a[1]); }

float FuncWrappers::rand_wrapper(float* a)
{
    const int32_t n = float_to_int32(a[0]);
    // Keeps the modulo away from zero and negative divisors. With n = 5 the result is a whole
    // number from 0 to 4.
    if (n <= 0)
        return 1.0f;
    // glibc's rand() holds its own lock, so two presets may call it at once.
    return static_cast<float>(std::rand() % n);
}

// Logical, not bitwise: band(1, 2) is 1, although 1 & 2 would be 0.
float FuncWrappers::band_wrapper(float* a)
{
    return (float_to_int32(a[0]) != 0 && float_to_int32(a[1]) != 0) ? 1.0f : 0.0f;
}

float FuncWrappers::bor_wrapper(float* a)
{
    return (float_to_int32(a[0]) != 0 || float_to_int32(a[1]) != 0) ? 1.0f : 0.0f;
}

float FuncWrappers::bnot_wrapper(float* a) { return float_to_int32(a[0]) == 0 ? 1.0f : 0.0f; }
// Both values are already computed when this runs; it only picks one. The condition is tested as a
// float, without the integer conversion bnot uses, so 0.5 and NaN both select a[1].
float FuncWrappers::if_wrapper(float* a) { return a[0] != 0.0f ? a[1] : a[2]; }
float FuncWrappers::equal_wrapper(float* a) { return a[0] == a[1] ? 1.0f : 0.0f; }
float FuncWrappers::above_wrapper(float* a) { return a[0] > a[1] ? 1.0f : 0.0f; }
float FuncWrappers::below_wrapper(float* a) { return a[0] < a[1] ? 1.0f : 0.0f; }

float FuncWrappers::nchoosek_wrapper(float* a)
{
    // Widened to 64 bits so that 2 * m and n - m cannot overflow.
    const int64_t n = float_to_int32(a[0]);
    const int64_t m = float_to_int32(a[1]);
    // Uses C(n, m) = C(n, n - m) to shorten the loop. For n = 5, m = 3, k is 2 and r goes 1, 4,
    // 10. An m that is negative or above n leaves k negative and so gives 1.
    const int64_t k = (2 * m > n) ? n - m : m;
    if (k <= 0)
        return 1.0f;
    // Here 0 < k <= n / 2. After step d, r = C(n - k + d, d), so r * (n - k + d) is
    // divisible by d; multiplying first keeps every step exact. C(n - k + d, d) grows with
    // d, so once it passes 2^64 - 1 the result saturates there (within 64 steps for any n).
    unsigned __int128 r = 1;
    for (int64_t d = 1; d <= k; ++d) {
        // r is below 2^64 on entry and the factor below 2^31, so the product fits in 128 bits.
        r = r * static_cast<unsigned __int128>(n - k + d) / static_cast<unsigned __int128>(d);
        if (r > UINT64_MAX)
            return static_cast<float>(UINT64_MAX);
    }
    return static_cast<float>(static_cast<uint64_t>(r));
}

float FuncWrappers::fact_wrapper(float* a)
{
    const int32_t n = float_to_int32(a[0]);
    if (n < 2)
        return 1.0f;
    // 34! holds 2^32 as a factor, so from n = 34 on the wrapped 32-bit product is 0.
    if (n >= 34)
        return 0.0f;
    // Unsigned, so overflow wraps in a defined way. 12! still fits; 13! wraps to 1932053504, and
    // 17! comes out negative through the signed cast below.
    uint32_t r = 1;
    for (uint32_t d = 2; d <= static_cast<uint32_t>(n); ++d)
        r *= d;
    return static_cast<float>(static_cast<int32_t>(r));
}

float FuncWrappers::print_wrapper(float* a)
{
    std::cout << a[0] << std::endl;
    // Passing the value through lets print stand inside a larger expression without changing it.
    return a[0];
}

int BuiltinFuncs::init_builtin_func_db()
{
    // A repeated call returns 0 and loads nothing; without this, the first duplicate name would
    // abort the process. A completed load returns 1.
    if (initialized)
        return 0;
    initialized = true;
    return load_all_builtin_func();
}

int BuiltinFuncs::load_all_builtin_func()
{
    struct Entry {
        const char* name;
        float (*fn)(float*);
        int num_args;
    };
    // Names must be unique, and the number is the highest index the wrapper reads plus one: "if"
    // reads a[2], hence 3.
    static const Entry table[] = {
        {"int", FuncWrappers::int_wrapper, 1},       {"abs", FuncWrappers::abs_wrapper, 1},
        {"sin", FuncWrappers::sin_wrapper, 1},       {"cos", FuncWrappers::cos_wrapper, 1},
        {"tan", FuncWrappers::tan_wrapper, 1},       {"asin", FuncWrappers::asin_wrapper, 1},
        {"acos", FuncWrappers::acos_wrapper, 1},     {"atan", FuncWrappers::atan_wrapper, 1},
        {"sqr", FuncWrappers::sqr_wrapper, 1},       {"sqrt", FuncWrappers::sqrt_wrapper, 1},
        {"pow", FuncWrappers::pow_wrapper, 2},       {"exp", FuncWrappers::exp_wrapper, 1},
        {"log", FuncWrappers::log_wrapper, 1},       {"log10", FuncWrappers::log10_wrapper, 1},
        {"sign", FuncWrappers::sign_wrapper, 1},     {"min", FuncWrappers::min_wrapper, 2},
        {"max", FuncWrappers::max_wrapper, 2},       {"sigmoid", FuncWrappers::sigmoid_wrapper, 2},
        {"atan2", FuncWrappers::atan2_wrapper, 2},   {"rand", FuncWrappers::rand_wrapper, 1},
        {"band", FuncWrappers::band_wrapper, 2},     {"bor", FuncWrappers::bor_wrapper, 2},
        {"bnot", FuncWrappers::bnot_wrapper, 1},     {"if", FuncWrappers::if_wrapper, 3},
        {"equal", FuncWrappers::equal_wrapper, 2},   {"above", FuncWrappers::above_wrapper, 2},
        {"below", FuncWrappers::below_wrapper, 2},   {"nchoosek", FuncWrappers::nchoosek_wrapper, 2},
        {"fact", FuncWrappers::fact_wrapper, 1},     {"print", FuncWrappers::print_wrapper, 1},
    };
    for (const Entry& e : table) {
        if (load_builtin_func(e.name, e.fn, e.num_args, 0) < 0)
            return -1;
    }
    return 1;
}

int BuiltinFuncs::load_builtin_func(const std::string& name, float (*func_ptr)(float*), int num_args,
                                    int llvm_intrinsic)
{
    // Ownership of the new Func passes to the map.
    return insert_func(new Func(name, func_ptr, num_args, llvm_intrinsic));
}

int BuiltinFuncs::insert_func(Func* func)
{
    assert(func);
    // emplace leaves an existing entry untouched and reports false, so a duplicate name stops the
    // program instead of replacing a function.
    const bool inserted = builtin_func_tree.emplace(func->name, func).second;
    if (!inserted) {
        std::fprintf(stderr, "Failed to insert builtin function \"%s\" into collection! Bailing...\n",
                     func->name.c_str());
        std::abort();
    }
    return 1;
}

// Returns null for an unknown name. The caller must not delete the result.
Func* BuiltinFuncs::find_func(const std::string& name)
{
    auto pos = builtin_func_tree.find(name);
    return pos == builtin_func_tree.end() ? nullptr : pos->second;
}

int BuiltinFuncs::destroy_builtin_func_db()
{
    // The map's keys are their own copies of the names, so deleting the Func objects leaves the
    // tree intact for the iteration. Pointers obtained from find_func dangle afterwards.
    for (auto pos = builtin_func_tree.begin(); pos != builtin_func_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
    builtin_func_tree.clear();
    // Allows the next init call to fill the map again.
    initialized = false;
    return 1;
}
