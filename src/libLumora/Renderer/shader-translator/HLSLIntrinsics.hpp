// The built-in intrinsic functions of HLSL that the translator knows, and the ranking of
// candidate functions for a call.
#pragma once

#include "Renderer/shader-translator/HLSLTree.hpp"

namespace Vx {

// The constant table of intrinsic functions (374 entries). Each entry's parameters are
// chained from its own argument records; the table lives for the whole process.
int GetNumIntrinsics();
const HLSLFunction& GetIntrinsic(int index);
bool IsIntrinsicName(const char* name);

// 1 when candidate fits call better than best (or only candidate fits), 2 when best is
// better (or only best fits), 0 when neither fits or both fit equally well.
int CompareFunctions(HLSLTree* tree, const HLSLFunctionCall* call, const HLSLFunction* candidate,
                     const HLSLFunction* best);

} // namespace Vx
