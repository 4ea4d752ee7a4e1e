// The per-pixel program a block of columns at a time. build() turns the optimised trees
// into an array of nodes, each with a buffer slot; run() walks them once per block. A
// block is a run of adjacent mesh columns, which lie one after the other in memory, so its
// cells are one array (the padding rows between columns are computed and never stored).
// A node computes the values of a set of the block's cells: all of them, or, inside a
// branch of an `if`, those that take the branch. Its result is either one value per cell
// or a single value shared by all of them (constants, variables the program does not
// write and whatever is computed from those only), computed once with the same operation
// the cell-by-cell tree repeats for every cell.
#include "SwirlixPresetFactory/ColumnProgram.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/FloatToInt.hpp"
#include "SwirlixPresetFactory/Param.hpp"

namespace {

enum class Op : unsigned char {
    Constant, // value
    Scalar,   // a variable the program does not write: param->eval(-1, -1)
    Mesh,     // a per-pixel variable: its mesh column, or its scalar while the mesh is not current
    Temp,     // a scalar variable the program writes: the cell's own value
    Add,
    Minus,
    Mult,
    Div,
    Mod,
    Or,
    And,
    MultConst,  // args[0] * value
    MultAndAdd, // args[0] * args[1] + args[2]
    Sin,
    Cos,
    Log,
    Abs,
    Sqr,
    Pow,
    Min,
    Max,
    Above,
    Below,
    Equal,
    Call,    // fn over nargs arguments
    If,      // args (condition, then, else)
    IfAbove, // args (a, b, then, else)
    IfEqual, // args (a, b, then, else)
};

struct Node {
    Op op = Op::Constant;
    int slot = 0;
    int nargs = 0;
    int args[PrefunExpr::MAX_ARGS] = {};
    float value = 0.0f;
    Param* param = nullptr;
    bool written = false; // Mesh: the program writes this variable
    int temp = -1;
    float (*fn)(float*) = nullptr;
};

// The values of the cells a node was asked for: one per cell at `at`, or, when `at` is
// null, `all` for every cell.
struct Values {
    const float* at;
    float all;
};

Values shared(float v) { return {nullptr, v}; }
Values perCell(const float* p) { return {p, 0.0f}; }
inline float valueAt(const Values& v, int k) { return v.at ? v.at[k] : v.all; }

// The cells of the block a node is evaluated for: 0 .. count - 1, or the listed ones.
struct Cells {
    const int* list;
    int count;
};

template <class F>
Values unary(Values a, float* __restrict out, int count, F f)
{
    if (!a.at)
        return shared(f(a.all));
    const float* x = a.at;
    for (int k = 0; k < count; ++k)
        out[k] = f(x[k]);
    return perCell(out);
}

template <class F>
Values binary(Values a, Values b, float* __restrict out, int count, F f)
{
    if (!a.at && !b.at)
        return shared(f(a.all, b.all));
    if (!a.at) {
        const float x = a.all;
        const float* y = b.at;
        for (int k = 0; k < count; ++k)
            out[k] = f(x, y[k]);
    } else if (!b.at) {
        const float* x = a.at;
        const float y = b.all;
        for (int k = 0; k < count; ++k)
            out[k] = f(x[k], y);
    } else {
        const float* x = a.at;
        const float* y = b.at;
        for (int k = 0; k < count; ++k)
            out[k] = f(x[k], y[k]);
    }
    return perCell(out);
}

// The value a scalar variable reads back after set(v).
float keptValue(const Param& p, float v)
{
    switch (p.type) {
    case P_TYPE_DOUBLE:
        return p.clampFloat(v);
    case P_TYPE_INT:
        return static_cast<float>(p.clampInt(v));
    default:
        return v > 0.0f ? 1.0f : 0.0f; // bool
    }
}

bool isScalarVariable(const Param& p)
{
    const std::type_info& type = typeid(p);
    return type == typeid(_FloatParam) || type == typeid(_IntParam) || type == typeid(_BoolParam);
}

bool isMeshVariable(const Param& p)
{
    return typeid(p) == typeid(_MeshParam) && p.matrix && (p.flags & P_FLAG_PER_PIXEL);
}

// A scalar variable the program writes: its value in each cell of the current block.
struct Temp {
    Param* param = nullptr;
    std::vector<float> cells;
    bool shared = false; // every cell holds `all`
    float all = 0.0f;
    float last = 0.0f; // the value last assigned in the last cell, stored at the end
};

struct Step {
    int root = -1;
    Param* target = nullptr;
    int temp = -1; // the target's temp, -1 for a mesh variable
};

// Reading the optimised trees: each sets the node's operation and its argument trees;
// false for what cannot run a column at a time.
bool operands(Node& n, Expr** args, std::initializer_list<Expr*> list)
{
    for (Expr* e : list)
        args[n.nargs++] = e;
    return true;
}

bool functionArgs(PrefunExpr* f, int count, Node& n, Expr** args)
{
    if (f->num_args < count || (count > 0 && !f->args))
        return false;
    n.nargs = count;
    for (int k = 0; k < count; ++k)
        args[k] = f->args[k];
    return true;
}

bool call(PrefunExpr* f, Node& n, Expr** args)
{
    // rand and print must run once per cell, in cell order.
    if (!f->func_ptr || f->func_ptr == FuncWrappers::rand_wrapper || f->func_ptr == FuncWrappers::print_wrapper)
        return false;
    const int count = typeid(*f) == typeid(PrefunExprOne) ? 1 : f->num_args;
    if (count < 0 || count > PrefunExpr::MAX_ARGS)
        return false;
    struct Known {
        float (*fn)(float*);
        int nargs;
        Op op;
    };
    static const Known known[] = {
        {FuncWrappers::abs_wrapper, 1, Op::Abs},     {FuncWrappers::sqr_wrapper, 1, Op::Sqr},
        {FuncWrappers::pow_wrapper, 2, Op::Pow},     {FuncWrappers::min_wrapper, 2, Op::Min},
        {FuncWrappers::max_wrapper, 2, Op::Max},     {FuncWrappers::above_wrapper, 2, Op::Above},
        {FuncWrappers::below_wrapper, 2, Op::Below}, {FuncWrappers::equal_wrapper, 2, Op::Equal},
    };
    n.op = Op::Call;
    n.fn = f->func_ptr;
    for (const Known& k : known)
        if (k.fn == f->func_ptr && k.nargs == count)
            n.op = k.op;
    return functionArgs(f, count, n, args);
}

bool inner(Expr* e, Node& n, Expr** args)
{
    const std::type_info& type = typeid(*e);
    if (type == typeid(ConstantExpr)) {
        n.op = Op::Constant;
        n.value = static_cast<ConstantExpr*>(e)->constant;
        return true;
    }
    if (type == typeid(TreeExpr) || type == typeid(TreeExprAdd) || type == typeid(TreeExprMinus) ||
        type == typeid(TreeExprMult)) {
        auto* t = static_cast<TreeExpr*>(e);
        if (!t->infix_op)
            return false;
        static const Op byType[] = {Op::Add, Op::Minus, Op::Mod, Op::Div, Op::Mult, Op::Or, Op::And};
        if (t->infix_op->type < 0 || t->infix_op->type > 6)
            return false;
        n.op = byType[t->infix_op->type];
        return operands(n, args, {t->left, t->right});
    }
    if (type == typeid(MultConstExpr)) {
        auto* m = static_cast<MultConstExpr*>(e);
        n.op = Op::MultConst;
        n.value = m->factor;
        return operands(n, args, {m->expr});
    }
    if (type == typeid(MultAndAddExpr)) {
        auto* m = static_cast<MultAndAddExpr*>(e);
        n.op = Op::MultAndAdd;
        return operands(n, args, {m->a, m->b, m->c});
    }
    if (type == typeid(SinExpr) || type == typeid(CosExpr) || type == typeid(LogExpr)) {
        n.op = type == typeid(SinExpr) ? Op::Sin : type == typeid(CosExpr) ? Op::Cos : Op::Log;
        return functionArgs(static_cast<PrefunExpr*>(e), 1, n, args);
    }
    if (type == typeid(IfExpr)) {
        n.op = Op::If;
        return functionArgs(static_cast<PrefunExpr*>(e), 3, n, args);
    }
    if (type == typeid(IfAboveExpr) || type == typeid(IfEqualExpr)) {
        n.op = type == typeid(IfAboveExpr) ? Op::IfAbove : Op::IfEqual;
        return functionArgs(static_cast<PrefunExpr*>(e), 4, n, args);
    }
    if (type == typeid(PrefunExprOne) || type == typeid(PrefunExpr))
        return call(static_cast<PrefunExpr*>(e), n, args);
    return false;
}

// Cells evaluated at once: enough to spread each node's dispatch over many cells, few
// enough for the slot buffers to stay in cache.
constexpr int kBlockCells = 256;

} // namespace

struct ColumnProgram::Impl {
    // The mesh: columns, rows per column, and the distance between columns in memory
    // (rows padded to a multiple of four).
    int columns = 0;
    int rows = 0;
    int stride = 0;
    int blockColumns = 1; // columns evaluated at once
    int capacity = 0;     // cells of a block: (blockColumns - 1) * stride + rows
    std::vector<Node> nodes;
    std::vector<Step> steps;
    std::vector<Temp> temps;
    std::vector<Param*> meshTargets;
    int slots = 0;
    // Per slot: the node's results and a scratch run (2 x capacity floats), the cell lists
    // of an if node (4 x capacity ints) and its branch choices (capacity bytes).
    std::vector<float> slotValues;
    std::vector<int> slotCells;
    std::vector<unsigned char> slotTaken;

    // Evaluation of the block whose first column is `column`.
    float* out(const Node& n) { return slotValues.data() + static_cast<size_t>(n.slot) * 2 * capacity; }
    float* scratch(const Node& n) { return out(n) + capacity; }
    Values arg(const Node& n, int k, const Cells& cells, int column)
    {
        return eval(nodes[static_cast<size_t>(n.args[k])], cells, column);
    }
    Values eval(const Node& n, const Cells& cells, int column);
    Values gather(const float* block, const Node& n, const Cells& cells);
    Values call(const Node& n, const Cells& cells, int column);
    Values branch(const Node& n, const Cells& cells, int column, const Values& a, const Values& b);
    Values keep(const Node& n, Values v, int count);
    void store(const Step& step, Values v, int column, int count, bool lastBlock);
    void run(int columnCount);

    // Building: compiles the trees, deciding on the way whether the program can run a
    // block at a time.
    bool build(const std::vector<Expr*>& steps);
    int compile(Expr* e, int slot);
    bool leaf(Param* param, Node& n);
    bool contiguous(const Param& mesh) const;
    std::unordered_map<Param*, int> tempOf;  // written scalar variable -> its temp
    std::unordered_set<Param*> meshWritten;
    std::unordered_set<Param*> meshesUsed;
    std::vector<bool> assignedSoFar;         // per temp, while compiling in file order
};

bool ColumnProgram::Impl::build(const std::vector<Expr*>& assignmentSteps)
{
    std::vector<AssignMatrixExpr*> assignments;
    for (Expr* e : assignmentSteps) {
        if (!e || typeid(*e) != typeid(AssignMatrixExpr))
            return false;
        auto* a = static_cast<AssignMatrixExpr*>(e);
        auto* target = dynamic_cast<Param*>(a->lhs);
        if (!target || !a->rhs)
            return false;
        if (isMeshVariable(*target)) {
            meshesUsed.insert(target);
            if (meshWritten.insert(target).second)
                meshTargets.push_back(target);
        } else if (isScalarVariable(*target)) {
            if (tempOf.emplace(target, static_cast<int>(temps.size())).second) {
                Temp t;
                t.param = target;
                temps.push_back(std::move(t));
            }
        } else {
            return false;
        }
        assignments.push_back(a);
    }
    // In file order: a cell reads a written scalar only after its own assignment.
    assignedSoFar.assign(temps.size(), false);
    for (AssignMatrixExpr* a : assignments) {
        Step step;
        step.root = compile(a->rhs, 0);
        if (step.root < 0)
            return false;
        step.target = static_cast<Param*>(a->lhs);
        auto temp = tempOf.find(step.target);
        if (temp != tempOf.end()) {
            step.temp = temp->second;
            assignedSoFar[static_cast<size_t>(step.temp)] = true;
        }
        steps.push_back(step);
    }
    for (Param* mesh : meshesUsed) {
        assert(contiguous(*mesh) && "a mesh is one block of padded columns");
        (void)mesh;
    }
    blockColumns = std::max(1, std::min(columns, kBlockCells / stride));
    capacity = (blockColumns - 1) * stride + rows;
    const size_t slotCount = static_cast<size_t>(slots), cells = static_cast<size_t>(capacity);
    slotValues.assign(slotCount * 2 * cells, 0.0f);
    slotCells.assign(slotCount * 4 * cells, 0);
    slotTaken.assign(slotCount * cells, 0);
    for (Temp& t : temps)
        t.cells.assign(cells, 0.0f);
    return true;
}

// The node for e with its result in `slot` (its arguments use the slots after it);
// -1 when e cannot run a column at a time.
bool ColumnProgram::Impl::contiguous(const Param& mesh) const
{
    float* const* columnStart = static_cast<float* const*>(mesh.matrix);
    for (int i = 1; i < columns; ++i)
        if (columnStart[i] != columnStart[0] + static_cast<size_t>(i) * static_cast<size_t>(stride))
            return false;
    return true;
}

int ColumnProgram::Impl::compile(Expr* e, int slot)
{
    if (!e)
        return -1;
    if (slot + 1 > slots)
        slots = slot + 1;
    Node n;
    n.slot = slot;
    Expr* args[PrefunExpr::MAX_ARGS] = {};
    if (e->clazz == PARAMETER) {
        if (!leaf(dynamic_cast<Param*>(e), n))
            return -1;
    } else if (!inner(e, n, args)) {
        return -1;
    }
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(n);
    for (int k = 0; k < n.nargs; ++k) {
        const int child = compile(args[k], slot + 1 + k);
        if (child < 0)
            return -1;
        nodes[static_cast<size_t>(index)].args[k] = child;
    }
    return index;
}

bool ColumnProgram::Impl::leaf(Param* param, Node& n)
{
    if (!param)
        return false;
    n.param = param;
    if (isMeshVariable(*param)) {
        n.op = Op::Mesh;
        n.written = meshWritten.count(param) != 0;
        meshesUsed.insert(param);
        return true;
    }
    auto temp = tempOf.find(param);
    if (temp != tempOf.end()) {
        // A value from the previous cell (or the frame) would carry over.
        if (!assignedSoFar[static_cast<size_t>(temp->second)])
            return false;
        n.op = Op::Temp;
        n.temp = temp->second;
        return true;
    }
    const std::type_info& type = typeid(*param);
    if (isScalarVariable(*param) || type == typeid(_StringParam) || type == typeid(_MeshParam)) {
        // _MeshParam here has no mesh: it always reads its scalar.
        n.op = Op::Scalar;
        return true;
    }
    return false;
}


Values ColumnProgram::Impl::gather(const float* block, const Node& n, const Cells& cells)
{
    if (!cells.list)
        return perCell(block);
    float* o = out(n);
    for (int k = 0; k < cells.count; ++k)
        o[k] = block[cells.list[k]];
    return perCell(o);
}

// A result passed on from an argument lives in the argument's slot, which the caller's
// later arguments may reuse: it moves into the node's own slot.
Values ColumnProgram::Impl::keep(const Node& n, Values v, int count)
{
    const float* begin = slotValues.data();
    if (!v.at || v.at < begin || v.at >= begin + slotValues.size())
        return v;
    float* o = out(n);
    for (int k = 0; k < count; ++k)
        o[k] = v.at[k];
    return perCell(o);
}

Values ColumnProgram::Impl::eval(const Node& n, const Cells& cells, int column)
{
    const int count = cells.count;
    switch (n.op) {
    case Op::Constant:
        return shared(n.value);
    case Op::Scalar:
        return shared(n.param->eval(-1, -1));
    case Op::Mesh:
        // A mesh the program writes is current from the first cell's assignment on, and
        // before it every cell holds the scalar (the preset fills the meshes first).
        if (!n.written && !n.param->matrix_flag)
            return shared(n.param->eval(-1, -1));
        return gather(static_cast<float**>(n.param->matrix)[column], n, cells);
    case Op::Temp: {
        const Temp& t = temps[static_cast<size_t>(n.temp)];
        return t.shared ? shared(t.all) : gather(t.cells.data(), n, cells);
    }
    case Op::Add: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return x + y; });
    }
    case Op::Minus: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return x - y; });
    }
    case Op::Mult: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return x * y; });
    }
    case Op::Div: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return y == 0.0f ? 10000000.0f : x / y; });
    }
    case Op::Mod: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, preset_mod);
    }
    case Op::Or: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count,
                      [](float x, float y) { return static_cast<float>(float_to_int32(x) | float_to_int32(y)); });
    }
    case Op::And: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count,
                      [](float x, float y) { return static_cast<float>(float_to_int32(x) & float_to_int32(y)); });
    }
    case Op::MultConst: {
        const float factor = n.value;
        return unary(arg(n, 0, cells, column), out(n), count, [factor](float x) { return x * factor; });
    }
    case Op::MultAndAdd: {
        // The rounded product, then the sum: the tree's two roundings.
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column), c = arg(n, 2, cells, column);
        const Values product = binary(a, b, scratch(n), count, [](float x, float y) { return x * y; });
        return binary(product, c, out(n), count, [](float x, float y) { return x + y; });
    }
    case Op::Sin:
        return unary(arg(n, 0, cells, column), out(n), count, [](float x) { return sinf(x); });
    case Op::Cos:
        return unary(arg(n, 0, cells, column), out(n), count, [](float x) { return cosf(x); });
    case Op::Log:
        return unary(arg(n, 0, cells, column), out(n), count, [](float x) { return logf(x); });
    case Op::Abs:
        return unary(arg(n, 0, cells, column), out(n), count, [](float x) { return std::fabs(x); });
    case Op::Sqr:
        return unary(arg(n, 0, cells, column), out(n), count, [](float x) { return x * x; });
    case Op::Pow: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return powf(x, y); });
    }
    case Op::Min: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return (y < x) ? y : x; });
    }
    case Op::Max: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return (x < y) ? y : x; });
    }
    case Op::Above: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return x > y ? 1.0f : 0.0f; });
    }
    case Op::Below: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return x < y ? 1.0f : 0.0f; });
    }
    case Op::Equal: {
        const Values a = arg(n, 0, cells, column), b = arg(n, 1, cells, column);
        return binary(a, b, out(n), count, [](float x, float y) { return x == y ? 1.0f : 0.0f; });
    }
    case Op::Call:
        return call(n, cells, column);
    case Op::If:
    case Op::IfAbove:
    case Op::IfEqual: {
        const Values a = arg(n, 0, cells, column);
        const Values b = n.op == Op::If ? shared(0.0f) : arg(n, 1, cells, column);
        return branch(n, cells, column, a, b);
    }
    }
    assert(false && "unknown column node");
    return shared(0.0f);
}

Values ColumnProgram::Impl::call(const Node& n, const Cells& cells, int column)
{
    Values args[PrefunExpr::MAX_ARGS];
    bool perCellArgs = false;
    for (int k = 0; k < n.nargs; ++k) {
        args[k] = arg(n, k, cells, column);
        perCellArgs = perCellArgs || args[k].at;
    }
    float values[PrefunExpr::MAX_ARGS];
    if (!perCellArgs) {
        for (int k = 0; k < n.nargs; ++k)
            values[k] = args[k].all;
        return shared(n.fn(values));
    }
    float* o = out(n);
    for (int c = 0; c < cells.count; ++c) {
        for (int k = 0; k < n.nargs; ++k)
            values[k] = valueAt(args[k], c);
        o[c] = n.fn(values);
    }
    return perCell(o);
}

// The three conditional nodes: a and b are the condition's operands (for `if`, the
// condition and 0). Each branch is evaluated only for the cells that take it.
Values ColumnProgram::Impl::branch(const Node& n, const Cells& cells, int column, const Values& a, const Values& b)
{
    const int thenArg = n.op == Op::If ? 1 : 2;
    auto takesThen = [&n](float x, float y) {
        switch (n.op) {
        case Op::If:
            return x != 0.0f; // a NaN condition takes the first branch
        case Op::IfAbove:
            return x > y;
        default:
            return x == y;
        }
    };
    const int count = cells.count;
    if (!a.at && !b.at)
        return keep(n, arg(n, takesThen(a.all, b.all) ? thenArg : thenArg + 1, cells, column), count);

    unsigned char* taken = slotTaken.data() + static_cast<size_t>(n.slot) * capacity;
    int thenCount = 0;
    for (int k = 0; k < count; ++k) {
        taken[k] = takesThen(valueAt(a, k), valueAt(b, k)) ? 1 : 0;
        thenCount += taken[k];
    }
    if (thenCount == count || thenCount == 0)
        return keep(n, arg(n, thenCount ? thenArg : thenArg + 1, cells, column), count);

    int* thenCells = slotCells.data() + static_cast<size_t>(n.slot) * 4 * capacity;
    int* thenAt = thenCells + capacity;
    int* elseCells = thenAt + capacity;
    int* elseAt = elseCells + capacity;
    int t = 0, e = 0;
    for (int k = 0; k < count; ++k) {
        const int cell = cells.list ? cells.list[k] : k;
        if (taken[k]) {
            thenCells[t] = cell;
            thenAt[t++] = k;
        } else {
            elseCells[e] = cell;
            elseAt[e++] = k;
        }
    }
    // The then-values stay in their slot while the else branch uses only later slots.
    const Values thenValues = arg(n, thenArg, Cells{thenCells, t}, column);
    const Values elseValues = arg(n, thenArg + 1, Cells{elseCells, e}, column);
    float* o = out(n);
    for (int q = 0; q < t; ++q)
        o[thenAt[q]] = valueAt(thenValues, q);
    for (int q = 0; q < e; ++q)
        o[elseAt[q]] = valueAt(elseValues, q);
    return perCell(o);
}

// Stores the assigned values of a block of `count` cells from `column` on.
void ColumnProgram::Impl::store(const Step& step, Values v, int column, int count, bool lastBlock)
{
    if (step.temp < 0) {
        float** mesh = static_cast<float**>(step.target->matrix);
        for (int first = 0; first < count; first += stride, ++column) {
            float* cells = mesh[column];
            for (int k = 0; k < rows; ++k)
                cells[k] = valueAt(v, first + k);
        }
        return;
    }
    Temp& t = temps[static_cast<size_t>(step.temp)];
    const Param& param = *t.param;
    if (lastBlock)
        t.last = valueAt(v, count - 1);
    if (!v.at) {
        t.shared = true;
        t.all = keptValue(param, v.all);
        return;
    }
    t.shared = false;
    float* cells = t.cells.data();
    if (param.type == P_TYPE_DOUBLE) {
        for (int k = 0; k < count; ++k)
            cells[k] = param.clampFloat(v.at[k]);
    } else {
        for (int k = 0; k < count; ++k)
            cells[k] = keptValue(param, v.at[k]);
    }
}

void ColumnProgram::Impl::run(int columnCount)
{
    assert(columnCount == columns && "the program was built for another mesh");
    if (columnCount <= 0)
        return;
    for (int column = 0; column < columns; column += blockColumns) {
        const int inBlock = std::min(blockColumns, columns - column);
        const int count = (inBlock - 1) * stride + rows;
        const Cells all{nullptr, count};
        const bool lastBlock = column + inBlock == columns;
        for (const Step& step : steps)
            store(step, eval(nodes[static_cast<size_t>(step.root)], all, column), column, count, lastBlock);
    }
    for (Param* mesh : meshTargets)
        mesh->matrix_flag = 1;
    for (Temp& t : temps)
        t.param->set(t.last);
}

ColumnProgram::ColumnProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ColumnProgram::~ColumnProgram() = default;

std::unique_ptr<ColumnProgram> ColumnProgram::build(const std::vector<Expr*>& steps, int columns, int rows)
{
    if (columns < 1 || rows < 1)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->columns = columns;
    impl->rows = rows;
    impl->stride = (rows + 3) / 4 * 4;
    if (!impl->build(steps))
        return nullptr;
    return std::unique_ptr<ColumnProgram>(new ColumnProgram(std::move(impl)));
}

void ColumnProgram::run(int columns) { impl_->run(columns); }
