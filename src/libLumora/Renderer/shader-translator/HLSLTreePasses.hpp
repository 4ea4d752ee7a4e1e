// Tree rewrites offered beside the translator's main road (the renderer calls none of
// them): pruning what the entries do not reach, sorting, splicing statements, grouping
// loose parameters into constant buffers, hiding unused arguments, emulating the alpha
// test and flattening calls with output arguments out of larger expressions. Hidden
// statements are skipped by the generator and by HLSLTree::NeedsFunction.
#pragma once

#include "Renderer/shader-translator/HLSLTree.hpp"

namespace Vx {

// Hides every top-level statement and buffer field, then shows what the first function
// named entryName0 (and entryName1 when not null) reaches: callees, globals, structs.
void PruneTree(HLSLTree* tree, const char* entryName0, const char* entryName1 = nullptr);

// Relinks the top level, each group in its order: structs, const declarations, other
// declarations and buffers, functions, everything else.
void SortTree(HLSLTree* tree);

// Splices first..last (or one statement) in after before, or at the head when before is
// null; last takes over the successor of the insertion point.
void AddStatements(HLSLRoot* root, HLSLStatement* before, HLSLStatement* first, HLSLStatement* last);
void AddSingleStatement(HLSLRoot* root, HLSLStatement* before, HLSLStatement* statement);

// Moves loose (neither const nor static) top-level declarations into the buffers
// "per_item" (b0) and "per_pass" (b1) by semantic; samplers stay loose declarations.
void GroupParameters(HLSLTree* tree);

// Marks hidden every argument the body never names.
void HideUnusedArguments(HLSLFunction* function);

// Puts "if (alpha < alphaRef) discard;" before each return directly in the body of the
// first function named entryName. False when a return is neither float nor float4.
bool EmulateAlphaTest(HLSLTree* tree, const char* entryName, float alphaRef = 0.5f);

// Whether a call with output arguments stands inside another expression (level > 0)
// somewhere in expression or its following siblings.
bool NeedsFlattening(HLSLExpression* expression, int level = 0);

// Takes such calls out into temporaries declared in front of the statement using them.
void FlattenExpressions(HLSLTree* tree);

} // namespace Vx
