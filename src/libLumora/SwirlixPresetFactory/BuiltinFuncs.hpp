// The 30 built-in functions of the preset language and the process-wide table the
// expression parser looks their names up in. The table is written only while a preset
// factory is built or destroyed; evaluation only reads the records it points to.
#pragma once

#include <map>
#include <string>

#include "SwirlixPresetFactory/Func.hpp"

// The functions themselves; each reads its arguments from the array. Expression nodes
// recognise some of them by address (if, sin, cos, log, equal, above, below, rand, print).
class FuncWrappers {
public:
    static float int_wrapper(float* a);      // floor(a[0])
    static float abs_wrapper(float* a);
    static float sin_wrapper(float* a);
    static float cos_wrapper(float* a);
    static float tan_wrapper(float* a);
    static float asin_wrapper(float* a);
    static float acos_wrapper(float* a);
    static float atan_wrapper(float* a);
    static float sqr_wrapper(float* a);      // a * a
    static float sqrt_wrapper(float* a);
    static float pow_wrapper(float* a);
    static float exp_wrapper(float* a);
    static float log_wrapper(float* a);      // natural logarithm
    static float log10_wrapper(float* a);
    static float sign_wrapper(float* a);     // -1, 0 or 1 (0 for NaN)
    static float min_wrapper(float* a);
    static float max_wrapper(float* a);
    static float sigmoid_wrapper(float* a);  // 1 / (1 + exp(-(a*b))), 0 when that is NaN
    static float atan2_wrapper(float* a);
    static float rand_wrapper(float* a);     // whole number 0..n-1 from rand(); 1 for n <= 0
    static float band_wrapper(float* a);
    static float bor_wrapper(float* a);
    static float bnot_wrapper(float* a);
    static float if_wrapper(float* a);
    static float equal_wrapper(float* a);
    static float above_wrapper(float* a);
    static float below_wrapper(float* a);
    static float nchoosek_wrapper(float* a); // exact binomial, saturating at 2^64 - 1
    static float fact_wrapper(float* a);     // n! in wrapping 32-bit arithmetic (0 from n = 34)
    static float print_wrapper(float* a);    // prints a[0] and a newline, returns a[0]
};

class BuiltinFuncs {
public:
    // Fills the table once: 0 when it is already filled, else load_all_builtin_func().
    static int init_builtin_func_db();
    // Inserts the 30 functions; -1 as soon as an insertion fails, else 1.
    static int load_all_builtin_func();
    static int load_builtin_func(const std::string& name, float (*func_ptr)(float*), int num_args,
                                 int llvm_intrinsic);
    // Takes ownership of func and returns 1. A duplicate name aborts the program.
    static int insert_func(Func* func);
    // The record of exactly this name, or null.
    static Func* find_func(const std::string& name);
    // Deletes every record and clears the table so a later init fills it again; returns 1.
    static int destroy_builtin_func_db();

    static std::map<std::string, Func*> builtin_func_tree; // owns the records
    static bool initialized;
};
