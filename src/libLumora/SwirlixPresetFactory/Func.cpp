/*
 * Copies the four constructor values unchanged into a function descriptor, checking none.
 */
#include "SwirlixPresetFactory/Func.hpp"

Func::Func(const std::string& name_, FuncPtr func_ptr_, int num_args_, int llvm_intrinsic_)
    : func_ptr(func_ptr_), name(name_), num_args(num_args_), llvm_intrinsic(llvm_intrinsic_)
{
}

Func::~Func() = default;
