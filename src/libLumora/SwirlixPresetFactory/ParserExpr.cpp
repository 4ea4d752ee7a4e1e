// The expression parser: builds an equation's tree token by token, placing each operator
// by comparing its precedence with the operators already in the tree (a smaller number
// binds tighter) and dropping each operand into the tree's one free slot. The tree shape
// decides the float rounding, so these rules are kept exactly.
#include "SwirlixPresetFactory/Parser.hpp"

#include <cstdio>
#include <cstring>

#include "PrintableText.hpp"
#include "wipemalloc.hpp"
#include "SwirlixPresetFactory/BuiltinFuncs.hpp"
#include "SwirlixPresetFactory/CustomShape.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/Param.hpp"
#include "SwirlixPresetFactory/ParamUtils.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"

namespace {

// TOKEN_RPAREN and TOKEN_COMMA count as ends because a group or an argument is parsed by a nested
// call: the same test ends the inner expression at ")" and the whole equation at the newline.
bool isTerminator(token_t code)
{
    return code == TOKEN_EOL || code == TOKEN_EOF || code == TOKEN_RPAREN || code == TOKEN_COMMA ||
           code == TOKEN_SEMICOLON;
}

// An operator node (not a wrapper) of a tree under construction.
TreeExpr* asOperatorNode(Expr* e)
{
    // Placement by precedence looks only at operator nodes. A wrapper, whose infix_op is null,
    // counts as a leaf, so an operator is never pushed inside a parenthesised group.
    if (!e || e->clazz != TREE)
        return nullptr;
    TreeExpr* node = static_cast<TreeExpr*>(e);
    return node->infix_op ? node : nullptr;
}

InfixOp* operatorFor(token_t code)
{
    // Codes without an operator, such as brackets, "=", TOKEN_TOO_LONG and TOKEN_LINE_FULL, give
    // null, which makes parse_infix_op delete the tree and fail.
    switch (code) {
    case TOKEN_PLUS: return Eval::infix_add;
    case TOKEN_MINUS: return Eval::infix_minus;
    case TOKEN_MULT: return Eval::infix_mult;
    case TOKEN_MOD: return Eval::infix_mod;
    case TOKEN_DIV: return Eval::infix_div;
    case TOKEN_OR: return Eval::infix_or;
    case TOKEN_AND: return Eval::infix_and;
    case TOKEN_POSITIVE: return Eval::infix_positive;
    case TOKEN_NEGATIVE: return Eval::infix_negative;
    default: return nullptr;
    }
}

// The parameter a name means inside an equation of a wave or shape: the object's own
// variable, else the preset's built-in, else a new variable of the object.
template <class Object>
Param* objectParam(Object* object, SwirlixPreset* preset, const char* name)
{
    // The order matters: a variable in param_tree hides a preset built-in of the same name. A
    // variable created by the last step lands in the same param_tree, so later equations of the
    // object find it here.
    auto own = object->param_tree.find(name);
    if (own != object->param_tree.end())
        return own->second;
    if (Param* builtin = preset->builtinParams.find_builtin_param(name))
        return builtin;
    return ParamUtils::find<ParamUtils::AUTO_CREATE>(name, &object->param_tree);
}

} // namespace

Expr* Parser::operand_from_text(char* text, SwirlixPreset* preset)
{
    float number;
    // Numbers are tried first, so text that string_to_float accepts never becomes a variable.
    // After that a current shape takes precedence over a current wave, and the preset's own names
    // are used only when neither is set.
    if (string_to_float(text, &number) == LUMORA_SUCCESS)
        return Expr::const_to_expr(number);
    Param* param;
    if (current_shape)
        param = objectParam(current_shape, preset, text);
    else if (current_wave)
        param = objectParam(current_wave, preset, text);
    else
        param = presetParam(preset, text);
    return param ? Expr::param_to_expr(param) : nullptr;
}

// Ownership of operand passes to the tree only on true. On false the caller still holds it and
// must delete it along with the tree.
bool Parser::insert_operand(Expr* operand, TreeExpr** tree)
{
    if (!*tree) {
        *tree = TreeExpr::create(nullptr, operand, nullptr, nullptr);
        return true;
    }
    return insert_gen_rec(operand, *tree) == 1;
}

Expr* Parser::_parse_gen_expr(std::istream& in, TreeExpr* tree, SwirlixPreset* preset)
{
    // Each operator, group and argument nests another call with its own buffer, so stack use grows
    // with the length of the expression times MAX_TOKEN_SIZE.
    char text[MAX_TOKEN_SIZE];
    const token_t code = parseToken(in, text);
    // A token is the text before the code that ended it: "a+" gives text "a" with TOKEN_PLUS,
    // "sin(" gives "sin" with TOKEN_LPAREN, and "(" alone gives empty text. Empty text is what
    // tells a group from a call and a sign from a binary operator.
    const bool hasText = text[0] != '\0';

    // A terminator with text before it, as in "b)", passes through this chain to the operand code
    // at the end.
    if (isTerminator(code)) {
        if (!hasText) {
            if (tree)
                return parse_infix_op(in, code, tree, preset);
            // An empty expression is 0; an empty operand before ")", "," or ";" is an error.
            return code == TOKEN_EOL || code == TOKEN_EOF ? Expr::const_to_expr(0.0f) : nullptr;
        }
    } else if (code == TOKEN_LPAREN) {
        Expr* operand;
        if (hasText) {
            Func* func = BuiltinFuncs::find_func(text);
            if (!func) {
                std::fprintf(stderr, "token prefix is %s\n", printableText(std::string_view(text, 1)).c_str());
                Expr::delete_expr(tree);
                return nullptr;
            }
            Expr** args = static_cast<Expr**>(wipemalloc(sizeof(Expr*) * static_cast<size_t>(func->num_args)));
            if (!args) {
                Expr::delete_expr(tree);
                return nullptr;
            }
            for (int k = 0; k < func->num_args; ++k) {
                // The null tree gives the argument a tree of its own, so its operators never mix
                // with those around the call. The nested call also consumes the "," or ")" that
                // ends the argument.
                Expr* arg = _parse_gen_expr(in, nullptr, preset);
                if (!arg) {
                    // Only the first k slots have been filled; the rest of the array is
                    // uninitialised and must not be touched.
                    for (int m = 0; m < k; ++m)
                        Expr::delete_expr(args[m]);
                    wipefree(args);
                    Expr::delete_expr(tree);
                    return nullptr;
                }
                args[k] = Expr::optimize(arg);
            }
            operand = Expr::prefun_to_expr(func, args);
            // When prefun_to_expr returns null, the arguments and their array still belong to this
            // call, so both are released here.
            if (!operand) {
                for (int m = 0; m < func->num_args; ++m)
                    Expr::delete_expr(args[m]);
                wipefree(args);
                Expr::delete_expr(tree);
                return nullptr;
            }
        } else {
            Expr* group = _parse_gen_expr(in, nullptr, preset);
            if (!group) {
                Expr::delete_expr(tree);
                return nullptr;
            }
            // Once inserted, the group sits in a wrapper. For "(a+b)*c" the "*" therefore finds no
            // operator at the root and takes the whole sum as its left side, instead of taking b
            // alone.
            operand = Expr::optimize(group);
        }
        // What follows the call or group; any text before that code is dropped.
        const token_t follower = parseToken(in, text);
        if (!insert_operand(operand, &tree)) {
            Expr::delete_expr(operand);
            Expr::delete_expr(tree);
            return nullptr;
        }
        // The group's own ")" was consumed by the nested call, so a follower of ")" belongs to an
        // enclosing level. In "((a))" the second ")" arrives here and ends the outer group.
        return parse_infix_op(in, follower, tree, preset);
    } else if ((code == TOKEN_PLUS || code == TOKEN_MINUS) && !hasText) {
        // Unary: the expression goes on as 0 + x or 0 - x.
        Expr* zero = Expr::const_to_expr(0.0f);
        if (!insert_operand(zero, &tree)) {
            Expr::delete_expr(zero);
            Expr::delete_expr(tree);
            return nullptr;
        }
        // The sign is then placed by its precedence like any other operator, with the zero just
        // inserted as the nearest left operand. How much of the following text it covers depends
        // on that precedence.
        return parse_infix_op(in, code == TOKEN_PLUS ? TOKEN_POSITIVE : TOKEN_NEGATIVE, tree, preset);
    } else if (!hasText && code != TOKEN_PLUS && code != TOKEN_MINUS) {
        // An operator, bracket, "=" or overlong token without an operand before it.
        Expr::delete_expr(tree);
        return nullptr;
    }

    // The text is an operand, and code finishes it.
    Expr* operand = operand_from_text(text, preset);
    if (!operand) {
        Expr::delete_expr(tree);
        return nullptr;
    }
    if (!insert_operand(operand, &tree)) {
        Expr::delete_expr(operand);
        Expr::delete_expr(tree);
        return nullptr;
    }
    return parse_infix_op(in, code, tree, preset);
}

Expr* Parser::parse_infix_op(std::istream& in, token_t code, TreeExpr* tree, SwirlixPreset* preset)
{
    if (isTerminator(code))
        return tree;
    InfixOp* op = operatorFor(code);
    if (!op) {
        Expr::delete_expr(tree);
        return nullptr;
    }
    TreeExpr* root = asOperatorNode(tree);
    // The test is strict, so operators of equal precedence group from the left: in "a-b-c" the
    // second "-" becomes the new root over (a-b). The result of insert_infix_rec can be ignored
    // because root is known to be an operator node.
    if (root && op->precedence < root->infix_op->precedence)
        insert_infix_rec(op, root);
    else
        tree = TreeExpr::create(op, nullptr, tree, nullptr);
    // The operator just placed has an empty right slot, which the next operand fills.
    return _parse_gen_expr(in, tree, preset);
}

int Parser::insert_infix_rec(InfixOp* op, TreeExpr* root)
{
    TreeExpr* node = asOperatorNode(root);
    // Walks down the right edge to where the tighter operator belongs. For "a+b*c" the tree is a+b
    // when "*" arrives; b is a leaf, so "*" takes b as its left side and becomes the right side of
    // "+", giving a+(b*_).
    while (node) {
        if (!node->left) {
            node->left = TreeExpr::create(op, nullptr, nullptr, nullptr);
            return 1;
        }
        TreeExpr* right = asOperatorNode(node->right);
        // Descends only past operators that bind more loosely than op. At equal precedence it
        // stops, and the existing right side becomes op's left operand, which keeps left-to-right
        // grouping here too.
        if (right && right->infix_op->precedence > op->precedence) {
            node = right;
            continue;
        }
        node->right = TreeExpr::create(op, nullptr, static_cast<TreeExpr*>(node->right), nullptr);
        return 1;
    }
    // Reached only when root itself is not an operator node, since the walk moves on only to
    // another operator.
    return -1;
}

int Parser::insert_gen_rec(Expr* operand, TreeExpr* root)
{
    if (!root)
        return -1;
    // A node's own slots are tried before its subtrees, left before right. In a+(b*_) the "+" is
    // full and the wrapper of a has no slot, so c ends up to the right of "*".
    if (root->infix_op && !root->left) {
        root->left = TreeExpr::create(nullptr, operand, nullptr, nullptr);
        return 1;
    }
    if (root->infix_op && !root->right) {
        root->right = TreeExpr::create(nullptr, operand, nullptr, nullptr);
        return 1;
    }
    if (root->left && root->left->clazz == TREE && insert_gen_rec(operand, static_cast<TreeExpr*>(root->left)) == 1)
        return 1;
    if (root->right && root->right->clazz == TREE)
        return insert_gen_rec(operand, static_cast<TreeExpr*>(root->right));
    return -1;
}

// Applies the same placement rule as parse_infix_op without reading on; a change to one needs the
// same change in the other, or the tree shapes will differ.
TreeExpr* Parser::insert_infix_op(InfixOp* op, TreeExpr** tree)
{
    if (!op || !tree)
        return nullptr;
    TreeExpr* root = asOperatorNode(*tree);
    if (root && op->precedence < root->infix_op->precedence)
        insert_infix_rec(op, root);
    else
        *tree = TreeExpr::create(op, nullptr, *tree, nullptr);
    return *tree;
}

TreeExpr* Parser::insert_gen_expr(Expr* operand, TreeExpr** tree)
{
    if (!operand || !tree)
        return nullptr;
    return insert_operand(operand, tree) ? *tree : nullptr;
}

Expr* Parser::parse_gen_expr(std::istream& in, TreeExpr* tree, SwirlixPreset* preset)
{
    // Optimising waits until the whole expression is read, because placement relies on the
    // operator nodes and free slots of the tree being built.
    Expr* expr = _parse_gen_expr(in, tree, preset);
    return expr ? Expr::optimize(expr) : nullptr;
}

Expr** Parser::parse_prefix_args(std::istream& in, int n, SwirlixPreset* preset)
{
    // Null therefore means either that no arguments were asked for or that reading failed. A
    // non-null array belongs to the caller: each entry goes to Expr::delete_expr and the array
    // itself to wipefree.
    if (n <= 0)
        return nullptr;
    Expr** args = static_cast<Expr**>(wipemalloc(sizeof(Expr*) * static_cast<size_t>(n)));
    if (!args)
        return nullptr;
    for (int k = 0; k < n; ++k) {
        args[k] = parse_gen_expr(in, nullptr, preset);
        if (!args[k]) {
            for (int m = 0; m < k; ++m)
                Expr::delete_expr(args[m]);
            wipefree(args);
            return nullptr;
        }
    }
    return args;
}
