// The per-pixel program run over mesh columns at once: each node of the equations' trees
// is dispatched once per column (or per block of adjacent short columns) and computes all
// its cells in a tight loop. The results are bit for bit those of running the program cell
// by cell (columns from the left, rows from the top, the equations of a cell in file
// order): every cell sees the same values, the arithmetic is the trees' own float
// operations in the same order with the same library calls, and `if` computes each branch
// only for the cells that take it. (Only NaNs may differ in their bits: when both
// operands of an operation are NaN, which one comes out is the compiler's choice in
// either form.)
//
// That holds only when no value carries from one cell to the next, so build() accepts a
// program only when every user, q or scalar built-in variable it writes is written in
// each cell before that cell reads it (such a variable becomes a column of per-cell
// values, and its last cell's value is stored at the end), and the program calls neither
// rand nor print (their calls are ordered across cells). Any other program, or one
// holding a node this form does not know, is left to the cell-by-cell loop.
//
// A program belongs to one preset and holds its own buffers: two presets may run theirs
// on two threads at once.
#pragma once

#include <memory>
#include <vector>

class Expr;

class ColumnProgram {
public:
    // steps: the per-pixel assignments (AssignMatrixExpr) in file order, borrowed for the
    // program's life; columns, rows: the mesh size. Null when the program must run cell by
    // cell.
    static std::unique_ptr<ColumnProgram> build(const std::vector<Expr*>& steps, int columns, int rows);
    ~ColumnProgram();
    ColumnProgram(const ColumnProgram&) = delete;
    ColumnProgram& operator=(const ColumnProgram&) = delete;

    // Runs the program over the mesh (columns is the width given to build), leaving every mesh cell, variable and mesh flag as the cell-by-cell loop would. The
    // meshes the program writes hold their per-frame value in every cell when it starts
    // (as evaluateFrame leaves them).
    void run(int columns);

private:
    struct Impl;
    explicit ColumnProgram(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
