// Expression trees from arbitrary bytes: constants with any bit pattern (NaN, infinities,
// huge values) through every operator and every deterministic built-in. Each tree is built
// twice from the same bytes, once with the parser's wrapper nodes and optimised; both must
// evaluate to the same bits (any NaN equal to any NaN), with no undefined behaviour.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../support/ExprBuild.hpp"

using namespace exprbuild;

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    float raw_float()
    {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = (bits << 8) | byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    bool done() const { return pos >= size; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

const char* const kUnary[] = {"int", "abs", "sin", "cos", "tan", "asin", "acos", "atan", "sqr", "sqrt",
                              "exp", "log", "log10", "sign", "bnot", "fact"};
const char* const kBinary[] = {"pow", "min", "max", "sigmoid", "atan2", "band", "bor", "equal", "above",
                               "below", "nchoosek"};

struct Builder {
    Reader in;
    FloatVar* vars;
    bool wrapped;
    int budget = 200;

    Expr* tree(int depth)
    {
        Expr* e = node(depth);
        const bool wrapHere = (in.byte() & 3) == 0;
        return (wrapped && wrapHere) ? wrap(e) : e;
    }

    Expr* node(int depth)
    {
        const uint8_t kind = in.byte();
        if (depth == 0 || --budget <= 0 || in.done() || kind < 64) {
            if (kind & 1)
                return vars[(kind >> 1) & 3].p();
            return K(in.raw_float());
        }
        switch (kind % 4) {
        case 0: {
            InfixOp* ops[] = {Eval::infix_add, Eval::infix_minus, Eval::infix_mod, Eval::infix_div,
                              Eval::infix_mult, Eval::infix_or, Eval::infix_and};
            InfixOp* o = ops[in.byte() % 7];
            Expr* l = tree(depth - 1);
            return op(o, l, tree(depth - 1));
        }
        case 1:
            return call(kUnary[in.byte() % 16], {tree(depth - 1)});
        case 2: {
            const char* name = kBinary[in.byte() % 11];
            Expr* a = tree(depth - 1);
            return call(name, {a, tree(depth - 1)});
        }
        default: {
            Expr* cond = tree(depth - 1);
            Expr* t = tree(depth - 1);
            return call("if", {cond, t, tree(depth - 1)});
        }
        }
    }
};

} // namespace

// Every shape of the recursive builder is a new allocation stack, and ASan keeps each stack
// it has seen for good: at its default depth of 30 frames that store alone grows by about a
// gigabyte per million inputs. Eight frames still name the builder that allocated.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=8";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tables tables; // built once per process, like the preset factory's tables
    FloatVar vars[4] = {FloatVar("a"), FloatVar("b"), FloatVar("c"), FloatVar("d")};
    ExprPtr plain(Builder{Reader(data, size), vars, false}.tree(8));
    ExprPtr optimised(Expr::optimize(Builder{Reader(data, size), vars, true}.tree(8)));
    if (!optimised)
        std::abort();
    const float settings[][4] = {{0.5f, -2.0f, 3e9f, NAN}, {0.0f, -0.0f, 1.0f, -1.0f}, {1e30f, -1e30f, 7.0f, 13.0f}};
    for (const auto& s : settings) {
        for (int k = 0; k < 4; ++k)
            vars[k].value = s[k];
        if (!same_float(plain->eval(-1, -1), optimised->eval(-1, -1)))
            std::abort();
    }
    return 0;
}
