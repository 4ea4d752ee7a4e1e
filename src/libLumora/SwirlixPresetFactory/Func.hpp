// One built-in function of the preset language: its name, arity and the wrapper that
// computes it from an array of argument values.
#pragma once

#include <string>

class Func {
public:
    typedef float (*FuncPtr)(float*);

    Func(const std::string& name, FuncPtr func_ptr, int num_args, int llvm_intrinsic);
    ~Func();

    FuncPtr func_ptr;     // reads num_args values from its array
    std::string name;     // lower case, as written in preset text
    int num_args;         // exact number of arguments
    int llvm_intrinsic;   // 0 for every built-in; unused
};
