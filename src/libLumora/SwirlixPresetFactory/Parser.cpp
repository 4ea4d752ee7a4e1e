// The line parser of the preset reader: one statement per parse_line call, by the key's
// prefix or, for a key without a known prefix, by the line mode of the last equation.
// Which failures end the reading (LUMORA_FAILURE) and which only skip a statement
// (LUMORA_PARSE_ERROR) is part of the format.
#include "SwirlixPresetFactory/Parser.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "SwirlixPresetFactory/CustomShape.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/FloatToInt.hpp"
#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/Param.hpp"
#include "SwirlixPresetFactory/ParamUtils.hpp"
#include "SwirlixPresetFactory/PerFrameEqn.hpp"
#include "SwirlixPresetFactory/SwirlixPreset.hpp"

namespace {

// Reads a preset one statement per parse_line call and stores each result in the preset or in one
// of its custom waves or shapes. The key before the first '=' chooses a handler; a key without a
// known prefix is read according to line_mode, which earlier calls left behind, so statements have
// to be parsed in file order. Handlers resolve the target parameter, creating user variables on
// demand, then parse a typed value or an expression. Initial conditions keep the first entry for a
// name, while per-frame equations are appended.
bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits key at position into the run of digits there (0 when there is none) and the text
// after the character that follows them. False when fewer than two characters follow
// the digits. A number above the largest object number reads as one past it (no object
// has it), so long digit runs cannot overflow.
bool splitKey(const char* key, size_t position, int* number, const char** rest, std::string* digits = nullptr)
{
    if (std::strlen(key) < position)
        return false;
    const char* s = key + position;
    int value = 0;
    const char* first = s;
    for (; isDigit(*s); ++s)
        if (value <= SwirlixPreset::MAX_CUSTOM_OBJECT_ID)
            value = value * 10 + (*s - '0');
    if (value > SwirlixPreset::MAX_CUSTOM_OBJECT_ID)
        value = SwirlixPreset::MAX_CUSTOM_OBJECT_ID + 1;
    if (digits)
        digits->assign(first, s);
    // One separator and at least one name character must remain: wavecode_2_r at position 9 yields
    // 2 and "r", while wavecode_2_ leaves only the underscore and is refused.
    if (std::strlen(s) < 2)
        return false;
    *number = value;
    *rest = s + 1;
    return true;
}

// Adds cond to tree under its parameter's name unless the name is there (the first
// stays); true when it was added, else cond is deleted.
bool addFirst(std::map<std::string, InitCond*>& tree, InitCond* cond)
{
    // A failed emplace leaves the tree as it was, so cond still belongs here and is freed below;
    // after false the caller must not touch it again.
    if (tree.emplace(cond->param->name, cond).second)
        return true;
    delete cond;
    return false;
}

// rest points into key, so it is valid only as long as the caller's buffer. On failure number and
// rest are left unwritten.
int splitPrefix(const char* prefix, size_t position, char* key, int* number, char** rest)
{
    if (!key || !startsWith(key, prefix))
        return LUMORA_FAILURE;
    const char* after;
    if (!splitKey(key, position, number, &after))
        return LUMORA_FAILURE;
    *rest = const_cast<char*>(after);
    return LUMORA_SUCCESS;
}

} // namespace

// Built-ins come first, so a preset cannot shadow one with a user variable of the same name. Null
// means the name is no built-in and starts like a number.
Param* Parser::presetParam(SwirlixPreset* preset, const char* name)
{
    if (Param* builtin = preset->builtinParams.find_builtin_param(name))
        return builtin;
    return ParamUtils::find<ParamUtils::AUTO_CREATE>(name, &preset->user_param_tree);
}

// The caller owns the returned tree and has to hand it to an equation or free it with
// Expr::delete_expr. The result of optimize takes the place of expr, which must not be used
// afterwards.
Expr* Parser::parse_rhs(std::istream& in, SwirlixPreset* preset)
{
    Expr* expr = _parse_gen_expr(in, nullptr, preset);
    return expr ? Expr::optimize(expr) : nullptr;
}

// Accepts a literal, not an expression, and leaves value untouched on failure. No bounds are
// applied here; any nonzero integer makes a bool true, and a string parameter is a parse error.
int Parser::parse_typed_value(std::istream& in, Param* param, CValue* value)
{
    switch (param->type) {
    case P_TYPE_DOUBLE: {
        float f;
        if (parse_float(in, &f) != LUMORA_SUCCESS)
            return LUMORA_PARSE_ERROR;
        *value = cvalue_float(f);
        return LUMORA_SUCCESS;
    }
    case P_TYPE_INT:
    case P_TYPE_BOOL: {
        int i;
        if (parse_int(in, &i) != LUMORA_SUCCESS)
            return LUMORA_PARSE_ERROR;
        *value = param->type == P_TYPE_INT ? cvalue_int(i) : cvalue_bool(i != 0);
        return LUMORA_SUCCESS;
    }
    default:
        return LUMORA_PARSE_ERROR;
    }
}

// Returns LUMORA_SUCCESS for blank lines and lone semicolons too, so success does not mean that
// something was stored. A caller can tell the normal end of the input from a fatal statement by
// input_ended.
int Parser::parse_line(std::istream& in, SwirlixPreset* preset)
{
    if (!preset)
        return LUMORA_FAILURE;
    // Per-statement state starts afresh here, so a handler that fails with token wrapping still on
    // does not affect the next call. line_mode is not reset, since continuation lines depend on
    // it.
    std::memset(string_line_buffer, 0, sizeof string_line_buffer);
    string_line_buffer_index = 0;
    tokenWrapAroundEnabled = false;
    input_ended = false;
    statement_line = line_number;

    char key[MAX_TOKEN_SIZE];
    switch (parseToken(in, key)) {
    // A blank line ends the current block: the next key without a prefix is an initial condition
    // again.
    case TOKEN_EOL:
        line_mode = LINE_MODE_NONE;
        return LUMORA_SUCCESS;
    case TOKEN_EOF:
        line_mode = LINE_MODE_NONE;
        line_count = 1;
        tokenWrapAroundEnabled = false;
        input_ended = true;
        return LUMORA_FAILURE;
    case TOKEN_SEMICOLON:
        tokenWrapAroundEnabled = false;
        return LUMORA_SUCCESS;
    case TOKEN_EQUALS:
        break;
    default:
        return LUMORA_PARSE_ERROR;
    }

    lastLinePrefix = key;
    if (in.fail())
        return LUMORA_PARSE_ERROR;
    // Looks one character past '='. A line break is consumed, so the next call begins behind it;
    // any other character is put back for the value parser. At the end of input there is none, and
    // the stream's fail bit stays set.
    const int next = in.get();
    if (next == '\r' || next == '\n') {
        // An empty value.
        if (next == '\n')
            ++line_number;
        tokenWrapAroundEnabled = false;
        return LUMORA_PARSE_ERROR;
    }
    if (next != EOF)
        in.unget();

    if (startsWith(key, "warp_")) {
        parse_string_block(in, &preset->presetOutputs().warpShader.programSource);
        return LUMORA_SUCCESS;
    }
    if (startsWith(key, "comp_")) {
        parse_string_block(in, &preset->presetOutputs().compositeShader.programSource);
        return LUMORA_SUCCESS;
    }
    // Must be tested before per_frame_, which is also a prefix of per_frame_init_1.
    if (startsWith(key, "per_frame_init_")) {
        tokenWrapAroundEnabled = true;
        InitCond* cond = parse_per_frame_init_eqn(in, preset, nullptr);
        if (!cond) {
            tokenWrapAroundEnabled = false;
            return LUMORA_PARSE_ERROR;
        }
        addFirst(preset->per_frame_init_eqn_tree, cond);
        line_mode = LINE_MODE_PER_FRAME_INIT;
        return LUMORA_SUCCESS;
    }
    if (startsWith(key, "per_frame_")) {
        tokenWrapAroundEnabled = true;
        line_mode = LINE_MODE_PER_FRAME;
        // Counted before parsing, so a failed equation uses up its index: if the count was 4, it
        // takes 5 and the next one gets 6.
        ++per_frame_eqn_count;
        PerFrameEqn* eqn = parse_per_frame_eqn(in, per_frame_eqn_count, preset);
        if (!eqn) {
            tokenWrapAroundEnabled = false;
            return LUMORA_PARSE_ERROR;
        }
        preset->per_frame_eqn_tree.push_back(eqn);
        return LUMORA_SUCCESS;
    }
    if (startsWith(key, "wavecode_")) {
        line_mode = LINE_MODE_WAVECODE;
        return parse_wavecode(key, in, preset);
    }
    // The digit separates wave_0_init1 from a plain parameter name such as wave_x, which falls
    // through to the line mode below.
    if (startsWith(key, "wave_") && isDigit(key[5]))
        return parse_wave(key, in, preset);
    if (startsWith(key, "shapecode_")) {
        line_mode = LINE_MODE_SHAPECODE;
        return parse_shapecode(key, in, preset);
    }
    if (startsWith(key, "shape_") && isDigit(key[6]))
        return parse_shape(key, in, preset);
    if (startsWith(key, "per_pixel_"))
        return parse_per_pixel_eqn(in, preset, nullptr);

    // A key without a known prefix.
    switch (line_mode) {
    // The key itself is the target here: after per_frame_1=a=1, a statement b=a*2 arrives with the
    // key b and becomes the next per-frame equation.
    case LINE_MODE_PER_FRAME: {
        tokenWrapAroundEnabled = true;
        ++per_frame_eqn_count;
        PerFrameEqn* eqn = parse_implicit_per_frame_eqn(in, key, per_frame_eqn_count, preset);
        if (!eqn) {
            tokenWrapAroundEnabled = false;
            return LUMORA_PARSE_ERROR;
        }
        preset->per_frame_eqn_tree.push_back(eqn);
        return LUMORA_SUCCESS;
    }
    case LINE_MODE_PER_PIXEL:
        return parse_per_pixel_eqn(in, preset, key);
    case LINE_MODE_PER_FRAME_INIT: {
        tokenWrapAroundEnabled = true;
        InitCond* cond = parse_per_frame_init_eqn(in, preset, nullptr);
        if (!cond) {
            tokenWrapAroundEnabled = false;
            return LUMORA_PARSE_ERROR;
        }
        addFirst(preset->per_frame_init_eqn_tree, cond);
        ++per_frame_init_eqn_count;
        line_mode = LINE_MODE_PER_FRAME_INIT;
        return LUMORA_SUCCESS;
    }
    case LINE_MODE_WAVE_PER_POINT: {
        tokenWrapAroundEnabled = true;
        const int result = parse_wave_helper(in, preset, last_custom_wave_id, last_eqn_type, key);
        return result < 0 ? LUMORA_FAILURE : result;
    }
    case LINE_MODE_WAVE_PER_FRAME: {
        tokenWrapAroundEnabled = true;
        CustomWave* wave = preset->find_custom_object(last_custom_wave_id, preset->customWaves);
        return wave ? parse_wave_per_frame_eqn(in, wave, preset) : LUMORA_FAILURE;
    }
    // A key without a prefix directly after these statements ends the reading; a blank line in
    // between would have reset the mode.
    case LINE_MODE_WAVECODE:
    case LINE_MODE_SHAPECODE:
        return LUMORA_FAILURE;
    case LINE_MODE_SHAPE_PER_FRAME: {
        tokenWrapAroundEnabled = true;
        CustomShape* shape = preset->find_custom_object(last_custom_shape_id, preset->customShapes);
        return shape ? parse_shape_per_frame_eqn(in, shape, preset) : LUMORA_FAILURE;
    }
    case LINE_MODE_SHAPE_INIT: {
        tokenWrapAroundEnabled = true;
        CustomShape* shape = preset->find_custom_object(last_custom_shape_id, preset->customShapes);
        return shape ? parse_shape_init(in, shape, preset) : LUMORA_FAILURE;
    }
    // Reached for LINE_MODE_NONE and for modes without a case, such as LINE_MODE_WAVE_INIT. The
    // first value for a name wins: zoom=1 followed by zoom=2 keeps 1.
    default: {
        InitCond* cond = parse_init_cond(in, key, preset);
        if (!cond)
            return LUMORA_PARSE_ERROR;
        addFirst(preset->init_cond_tree, cond);
        return LUMORA_SUCCESS;
    }
    }
}

// The key is already consumed, so the next token is the target: per_frame_3=zoom=zoom+0.1 gives
// zoom. The 3 is not used; index comes from the caller's count.
PerFrameEqn* Parser::parse_per_frame_eqn(std::istream& in, int index, SwirlixPreset* preset)
{
    char target[MAX_TOKEN_SIZE];
    if (parseToken(in, target) != TOKEN_EQUALS)
        return nullptr;
    return parse_implicit_per_frame_eqn(in, target, index, preset);
}

PerFrameEqn* Parser::parse_implicit_per_frame_eqn(std::istream& in, char* name, int index, SwirlixPreset* preset)
{
    if (in.fail() || !name || !preset)
        return nullptr;
    // An unknown name is created here and stays in user_param_tree even when the right-hand side
    // then fails.
    Param* param = presetParam(preset, name);
    if (!param || (param->flags & P_FLAG_READ_ONLY))
        return nullptr;
    Expr* expr = parse_rhs(in, preset);
    if (!expr)
        return nullptr;
    return new PerFrameEqn(index, param, expr);
}

// Evaluates the expression once, while loading, and keeps only its value. With params null the
// target belongs to the preset, otherwise to the map given, such as a wave's own.
InitCond* Parser::parse_per_frame_init_eqn(std::istream& in, SwirlixPreset* preset,
                                           std::map<std::string, Param*>* params)
{
    if (!preset || in.fail())
        return nullptr;
    char target[MAX_TOKEN_SIZE];
    if (parseToken(in, target) != TOKEN_EQUALS)
        return nullptr;
    Param* param = params ? ParamUtils::find<ParamUtils::AUTO_CREATE>(target, params) : presetParam(preset, target);
    if (!param || (param->flags & P_FLAG_READ_ONLY))
        return nullptr;
    Expr* expr = parse_rhs(in, preset);
    if (!expr)
        return nullptr;
    // Negative indices stand for no mesh cell, so mesh and array parameters yield their scalars.
    // The tree is freed right after, because no equation takes it.
    const float value = expr->eval(-1, -1);
    Expr::delete_expr(expr);

    CValue init;
    switch (param->type) {
    case P_TYPE_DOUBLE: init = cvalue_float(value); break;
    case P_TYPE_INT: init = cvalue_int(float_to_int32(value)); break;
    case P_TYPE_BOOL: init = cvalue_bool(!std::isnan(value) && value != 0.0f); break;
    default: return nullptr;
    }
    InitCond* cond = new InitCond(param, init);
    // Written at once, user variables included, so that an init equation evaluated later can use
    // it: a=2 followed by b=a*3 gives b the value 6.
    cond->evaluate(true);
    return cond;
}

InitCond* Parser::parse_init_cond(std::istream& in, char* name, SwirlixPreset* preset)
{
    if (!name || !preset)
        return nullptr;
    Param* param = presetParam(preset, name);
    if (!param || (param->flags & P_FLAG_READ_ONLY))
        return nullptr;
    CValue value;
    if (parse_typed_value(in, param, &value) != LUMORA_SUCCESS)
        return nullptr;
    return new InitCond(param, value);
}

// name is null for a per_pixel_ key, whose target is the next token, and is the key itself on a
// continuation line.
int Parser::parse_per_pixel_eqn(std::istream& in, SwirlixPreset* preset, char* name)
{
    tokenWrapAroundEnabled = true;
    char target[MAX_TOKEN_SIZE];
    if (!name) {
        line_mode = LINE_MODE_PER_PIXEL;
        if (parseToken(in, target) != TOKEN_EQUALS) {
            tokenWrapAroundEnabled = false;
            return LUMORA_PARSE_ERROR;
        }
        name = target;
    }
    Expr* expr = parse_rhs(in, preset);
    if (!expr)
        return LUMORA_PARSE_ERROR;
    // The tree passes to the preset only on success; a refused one still has to be freed here.
    if (preset->add_per_pixel_eqn(name, expr) != LUMORA_SUCCESS) {
        Expr::delete_expr(expr);
        return LUMORA_PARSE_ERROR;
    }
    return LUMORA_SUCCESS;
}

int Parser::parse_wavecode(char* key, std::istream& in, SwirlixPreset* preset)
{
    if (!preset || !key || in.fail())
        return LUMORA_FAILURE;
    if (std::strlen(key) < 10)
        return LUMORA_PARSE_ERROR;
    int id;
    const char* name;
    std::string digits;
    if (!splitKey(key, 9, &id, &name, &digits))
        return LUMORA_PARSE_ERROR;
    last_custom_wave_id = id;
    CustomWave* wave = preset->find_custom_object(id, preset->customWaves);
    if (!wave) {
        std::fprintf(stderr, "parse_wavecode: failed to load (or create) custom wave (id = %s)!\n\n", digits.c_str());
        return LUMORA_FAILURE;
    }
    // Looked up in the wave's own map, so the same user name in two waves gives two variables. A
    // refused name ends the reading, whereas a bad value below only skips the statement.
    Param* param = ParamUtils::find<ParamUtils::AUTO_CREATE>(name, &wave->param_tree);
    if (!param)
        return LUMORA_FAILURE;
    CValue value;
    if (parse_typed_value(in, param, &value) != LUMORA_SUCCESS)
        return LUMORA_PARSE_ERROR;
    addFirst(wave->init_cond_tree, new InitCond(param, value));
    // Set after the value: the newline that ended it reset the mode.
    line_mode = LINE_MODE_WAVECODE;
    return LUMORA_SUCCESS;
}

int Parser::parse_shapecode(char* key, std::istream& in, SwirlixPreset* preset)
{
    if (!preset || !key || in.fail())
        return LUMORA_FAILURE;
    if (std::strlen(key) < 11)
        return LUMORA_PARSE_ERROR;
    int id;
    const char* name;
    if (!splitKey(key, 10, &id, &name))
        return LUMORA_PARSE_ERROR;
    last_custom_shape_id = id;
    CustomShape* shape = preset->find_custom_object(id, preset->customShapes);
    if (!shape)
        return LUMORA_FAILURE;

    // Text properties are tried first, so their names do not become numeric user variables below.
    auto text = shape->text_properties_tree.find(name);
    if (text != shape->text_properties_tree.end()) {
        // One word, raw, from the rest of this line only.
        std::string word;
        // Characters are peeked before they are taken, so the line break stays for the next call.
        // Using >> would skip line breaks and take a word from a later line.
        int c = in.peek();
        while (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
            in.get();
            c = in.peek();
        }
        while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
            word.push_back(static_cast<char>(in.get()));
            c = in.peek();
        }
        if (word.empty())
            return LUMORA_PARSE_ERROR;
        *static_cast<std::string*>(text->second->engine_val) = word;
        return LUMORA_SUCCESS;
    }

    Param* param = ParamUtils::find<ParamUtils::AUTO_CREATE>(name, &shape->param_tree);
    if (!param)
        return LUMORA_FAILURE;
    CValue value;
    if (parse_typed_value(in, param, &value) != LUMORA_SUCCESS)
        return LUMORA_PARSE_ERROR;
    addFirst(shape->init_cond_tree, new InitCond(param, value));
    line_mode = LINE_MODE_SHAPECODE; // after the value, as for wavecode_
    return LUMORA_SUCCESS;
}

int Parser::parse_wave(char* key, std::istream& in, SwirlixPreset* preset)
{
    tokenWrapAroundEnabled = true;
    if (!preset || !key || in.fail())
        return LUMORA_FAILURE;
    int id;
    const char* kind;
    // wave_1 alone has no kind and ends the reading, while the same failure in parse_shape skips
    // only the statement.
    if (!splitKey(key, 5, &id, &kind))
        return LUMORA_FAILURE;
    // Copied because kind points into the caller's key buffer, while continuation lines need it in
    // later calls. snprintf cuts a longer kind to the buffer's size.
    std::snprintf(last_eqn_type, sizeof last_eqn_type, "%s", kind);
    return parse_wave_helper(in, preset, id, last_eqn_type, nullptr);
}

// Only the start of eqnType is compared, so per_point1 and per_point27 are handled alike. name is
// the target on a continuation line and null when the target must still be read.
int Parser::parse_wave_helper(std::istream& in, SwirlixPreset* preset, int id, char* eqnType, char* name)
{
    CustomWave* wave = preset->find_custom_object(id, preset->customWaves);
    if (!wave)
        return LUMORA_FAILURE;

    if (startsWith(eqnType, "init")) {
        InitCond* cond = parse_per_frame_init_eqn(in, preset, &wave->param_tree);
        if (!cond)
            return LUMORA_PARSE_ERROR;
        if (addFirst(wave->per_frame_init_eqn_tree, cond))
            cond->evaluate(true);
        line_mode = LINE_MODE_WAVE_INIT;
        return LUMORA_SUCCESS;
    }
    if (startsWith(eqnType, "per_frame"))
        return parse_wave_per_frame_eqn(in, wave, preset);
    if (startsWith(eqnType, "per_point")) {
        char target[MAX_TOKEN_SIZE];
        if (name) {
            std::snprintf(target, sizeof target, "%s", name);
        } else if (parseToken(in, target) != TOKEN_EQUALS) {
            return LUMORA_PARSE_ERROR;
        }
        // current_wave is set only around the parse and the store, and each way out below clears
        // it; a new exit has to do the same.
        current_wave = wave;
        Expr* expr = parse_rhs(in, preset);
        if (!expr) {
            current_wave = nullptr;
            return LUMORA_PARSE_ERROR;
        }
        if (wave->add_per_point_eqn(target, expr) < 0) {
            Expr::delete_expr(expr);
            current_wave = nullptr;
            return LUMORA_PARSE_ERROR;
        }
        current_wave = nullptr;
        line_mode = LINE_MODE_WAVE_PER_POINT;
        return LUMORA_SUCCESS;
    }
    return LUMORA_FAILURE;
}

int Parser::parse_wave_per_frame_eqn(std::istream& in, CustomWave* wave, SwirlixPreset* preset)
{
    char target[MAX_TOKEN_SIZE];
    if (parseToken(in, target) != TOKEN_EQUALS)
        return LUMORA_PARSE_ERROR;
    Param* param = ParamUtils::find<ParamUtils::AUTO_CREATE>(target, &wave->param_tree);
    // A read-only target ends the reading here; the shape counterpart answers with a parse error.
    if (!param || (param->flags & P_FLAG_READ_ONLY))
        return LUMORA_FAILURE;
    current_wave = wave;
    Expr* expr = parse_rhs(in, preset);
    current_wave = nullptr;
    if (!expr)
        return LUMORA_PARSE_ERROR;
    // The count grows only once the expression has parsed, so a failed equation leaves no gap in
    // the indices.
    wave->per_frame_eqn_tree.push_back(new PerFrameEqn(wave->per_frame_count++, param, expr));
    line_mode = LINE_MODE_WAVE_PER_FRAME;
    return LUMORA_SUCCESS;
}

int Parser::parse_shape(char* key, std::istream& in, SwirlixPreset* preset)
{
    tokenWrapAroundEnabled = true;
    if (!key || !preset || in.fail())
        return LUMORA_FAILURE;
    if (std::strlen(key) < 7)
        return LUMORA_PARSE_ERROR;
    int id;
    const char* kind;
    if (!splitKey(key, 6, &id, &kind))
        return LUMORA_PARSE_ERROR;
    CustomShape* shape = preset->find_custom_object(id, preset->customShapes);
    if (!shape)
        return LUMORA_FAILURE;
    if (startsWith(kind, "init"))
        return parse_shape_init(in, shape, preset);
    if (startsWith(kind, "per_frame"))
        return parse_shape_per_frame_eqn(in, shape, preset);
    return LUMORA_PARSE_ERROR;
}

int Parser::parse_shape_init(std::istream& in, CustomShape* shape, SwirlixPreset* preset)
{
    InitCond* cond = parse_per_frame_init_eqn(in, preset, &shape->param_tree);
    if (!cond)
        return LUMORA_PARSE_ERROR;
    // Kept like a wave's, so the value is set again at the start of every frame.
    if (addFirst(shape->per_frame_init_eqn_tree, cond))
        cond->evaluate(true);
    line_mode = LINE_MODE_SHAPE_INIT;
    return LUMORA_SUCCESS;
}

int Parser::parse_shape_per_frame_init_eqn(std::istream& in, CustomShape* shape, SwirlixPreset* preset)
{
    return parse_shape_init(in, shape, preset);
}

int Parser::parse_shape_per_frame_eqn(std::istream& in, CustomShape* shape, SwirlixPreset* preset)
{
    char target[MAX_TOKEN_SIZE];
    if (parseToken(in, target) != TOKEN_EQUALS)
        return LUMORA_PARSE_ERROR;
    Param* param = ParamUtils::find<ParamUtils::AUTO_CREATE>(target, &shape->param_tree);
    if (!param)
        return LUMORA_FAILURE;
    if (param->flags & P_FLAG_READ_ONLY)
        return LUMORA_PARSE_ERROR;
    // Cleared before expr is tested, so a failed parse leaves no shape set.
    current_shape = shape;
    Expr* expr = parse_rhs(in, preset);
    current_shape = nullptr;
    if (!expr)
        return LUMORA_PARSE_ERROR;
    shape->per_frame_eqn_tree.push_back(new PerFrameEqn(shape->per_frame_count++, param, expr));
    line_mode = LINE_MODE_SHAPE_PER_FRAME;
    return LUMORA_SUCCESS;
}

// Splits a key without touching parser state: wavecode_3_x gives 3 and "x".
int Parser::parse_wavecode_prefix(char* key, int* number, char** rest)
{
    if (!key || std::strlen(key) < 10)
        return LUMORA_FAILURE;
    return splitPrefix("wavecode_", 9, key, number, rest);
}

int Parser::parse_shapecode_prefix(char* key, int* number, char** rest)
{
    if (!key || std::strlen(key) < 11)
        return LUMORA_FAILURE;
    return splitPrefix("shapecode_", 10, key, number, rest);
}

int Parser::parse_wave_prefix(char* key, int* number, char** rest)
{
    return splitPrefix("wave_", 5, key, number, rest);
}

// shape_0_init1 gives 0 and "init1"; shape_0 alone gives LUMORA_FAILURE.
int Parser::parse_shape_prefix(char* key, int* number, char** rest)
{
    if (!key || std::strlen(key) < 7)
        return LUMORA_FAILURE;
    return splitPrefix("shape_", 6, key, number, rest);
}
