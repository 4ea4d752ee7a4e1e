// Printed forms of expression trees, a debugging aid.
#include <iostream>

#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/Func.hpp"

// The printing methods stream their children through this operator instead of calling to_string,
// so a missing child prints as a word and is not dereferenced.
std::ostream& operator<<(std::ostream& out, Expr* e)
{
    if (!e)
        return out << "NULL";
    return e->to_string(out);
}

std::ostream& Expr::to_string(std::ostream& out)
{
    std::cout << "nyi";
    return out;
}

std::ostream& ConstantExpr::to_string(std::ostream& out) { return out << constant; }

static const char* op_symbol(int type)
{
    // Indexed by InfixOp::type, so the order must match init_infix_ops: type 4 gives "*".
    static const char* const symbols[] = {"+", "-", "%", "/", "*", "|", "&"};
    return (type >= 0 && type < 7) ? symbols[type] : "infix_op_ERROR";
}

std::ostream& TreeExpr::to_string(std::ostream& out)
{
    if (!infix_op)
        return out << wrapped;
    // The parentheses show the grouping without knowing precedence: the unoptimised 1 + 2 * 3
    // prints as (1 + (2 * 3)).
    return out << "(" << left << " " << op_symbol(infix_op->type) << " " << right << ")";
}

std::ostream& MultConstExpr::to_string(std::ostream& out)
{
    return out << "(" << expr << " * " << factor << ")";
}

std::ostream& MultAndAddExpr::to_string(std::ostream& out)
{
    return out << "(" << a << " * " << b << ") + " << c;
}

const char* PrefunExpr::displayName() const { return func ? func->name.c_str() : "NULL"; }
const char* IfAboveExpr::displayName() const { return "if_above"; }
const char* IfEqualExpr::displayName() const { return "if_equal"; }

std::ostream& PrefunExpr::to_string(std::ostream& out)
{
    out << displayName() << "(";
    // A space precedes the first argument and a comma each later one, as in "if( 1,2,3)".
    for (int k = 0; k < num_args; ++k)
        out << (k == 0 ? " " : ",") << args[k];
    return out << ")";
}

// The LValue pointer converts to Expr*, which overload resolution prefers to void*, so the node is
// printed and not its address.
std::ostream& AssignExpr::to_string(std::ostream& out) { return out << lhs << " = " << rhs; }

std::ostream& AssignMatrixExpr::to_string(std::ostream& out) { return out << lhs << "[i,j] = " << rhs; }
