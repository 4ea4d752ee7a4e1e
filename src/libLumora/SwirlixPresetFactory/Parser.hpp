// The reader of preset texts (".swrl", ".lmra" and the idle preset): a tokenizer that
// lower-cases what it reads and drops spaces, a line parser that reads one statement per
// call into a SwirlixPreset, and the expression parser that builds equation trees.
//
// All reader state is static: one preset is read at a time, on the thread that loads
// presets (the main thread). SwirlixPreset::readIn resets it for every preset, so one
// text never changes how the next is read.
#pragma once

#include <istream>
#include <map>
#include <set>
#include <string>

#include "Common.hpp"
#include "Test.hpp"
#include "SwirlixPresetFactory/CValue.hpp"

class CustomShape;
class CustomWave;
class Expr;
class InfixOp;
class InitCond;
class Param;
class PerFrameEqn;
class SwirlixPreset;
class TreeExpr;

// The code of the character that ended a token (its text is in the caller's buffer).
typedef enum {
    TOKEN_EOL = 0,       // a newline, or a // comment that ended at one
    TOKEN_EOF = 1,       // end of input
    TOKEN_LPAREN = 2,    // (
    TOKEN_RPAREN = 3,    // )
    TOKEN_LBRACKET = 4,  // [
    TOKEN_RBRACKET = 5,  // ]
    TOKEN_EQUALS = 6,    // =
    TOKEN_PLUS = 7,      // +
    TOKEN_MINUS = 8,     // -
    TOKEN_MULT = 9,      // *
    TOKEN_MOD = 10,      // %
    TOKEN_DIV = 11,      // / not followed by /
    TOKEN_OR = 12,       // |
    TOKEN_AND = 13,      // &
    TOKEN_COMMA = 14,    // ,
    TOKEN_POSITIVE = 15, // unary +, made by the expression parser
    TOKEN_NEGATIVE = 16, // unary -, made by the expression parser
    TOKEN_SEMICOLON = 17,
    TOKEN_TOO_LONG = 18,  // the token reached 512 characters (or a continuation failed)
    TOKEN_LINE_FULL = 19, // the statement already read 1023 characters
} token_t;

// How a statement without a known key prefix is read (the kind of the last equation).
enum {
    LINE_MODE_NONE = 0,
    LINE_MODE_PER_FRAME = 1,
    LINE_MODE_PER_PIXEL = 2,
    LINE_MODE_PER_FRAME_INIT = 3,
    LINE_MODE_WAVE_PER_POINT = 5,
    LINE_MODE_WAVE_PER_FRAME = 6,
    LINE_MODE_WAVECODE = 7,
    LINE_MODE_SHAPECODE = 8,
    LINE_MODE_SHAPE_PER_FRAME = 9,
    LINE_MODE_SHAPE_INIT = 10,
    LINE_MODE_WAVE_INIT = 11,
};

class Parser {
public:
    static const int MAX_TOKEN_SIZE = 512;      // token buffer; a token holds at most 511 characters
    static const int STRING_LINE_SIZE = 1024;   // line buffer; a statement reads at most 1023
    static const int MAX_EQN_TYPE_SIZE = 512;

    // Back to the start state: no line mode, empty buffers and prefix, counts 0, no
    // continuation, wave and shape numbers 0, line 1.
    static void reset();

    // Reads one token into buffer (MAX_TOKEN_SIZE chars, zeroed first; may be null).
    static token_t parseToken(std::istream& in, char* buffer);
    // Skips everything up to the first "[": LUMORA_SUCCESS, or LUMORA_PARSE_ERROR when
    // the input or the line buffer ends first.
    static int parse_top_comment(std::istream& in);
    // Reads the token after "[": LUMORA_SUCCESS when it ends with "]".
    static int parse_preset_name(std::istream& in, char* name);
    // Reads one statement into preset: LUMORA_SUCCESS, LUMORA_PARSE_ERROR (skipped) or
    // LUMORA_FAILURE (reading ends; also at the end of input).
    static int parse_line(std::istream& in, SwirlixPreset* preset);

    static PerFrameEqn* parse_per_frame_eqn(std::istream& in, int index, SwirlixPreset* preset);
    static PerFrameEqn* parse_implicit_per_frame_eqn(std::istream& in, char* name, int index,
                                                     SwirlixPreset* preset);
    // Reads "name = expression", evaluates it now and applies it (user variables too).
    // Targets are looked up in params when given (a wave's or shape's), else in the preset.
    static InitCond* parse_per_frame_init_eqn(std::istream& in, SwirlixPreset* preset,
                                              std::map<std::string, Param*>* params);
    // A value statement's condition for the parameter name (not yet applied).
    static InitCond* parse_init_cond(std::istream& in, char* name, SwirlixPreset* preset);
    static int parse_wavecode(char* key, std::istream& in, SwirlixPreset* preset);
    static int parse_shapecode(char* key, std::istream& in, SwirlixPreset* preset);
    static int parse_wave(char* key, std::istream& in, SwirlixPreset* preset);
    static int parse_shape(char* key, std::istream& in, SwirlixPreset* preset);
    static int parse_wave_helper(std::istream& in, SwirlixPreset* preset, int id, char* eqnType, char* name);
    static int parse_wave_per_frame_eqn(std::istream& in, CustomWave* wave, SwirlixPreset* preset);
    static int parse_shape_per_frame_eqn(std::istream& in, CustomShape* shape, SwirlixPreset* preset);
    static int parse_shape_per_frame_init_eqn(std::istream& in, CustomShape* shape, SwirlixPreset* preset);
    static int parse_per_pixel_eqn(std::istream& in, SwirlixPreset* preset, char* name);

    // Appends the rest of the line to text, raw (case and spaces kept, backquotes and //
    // comments dropped, one newline at the end unless the text already ends with one).
    static void parse_string_block(std::istream& in, std::string* text);
    static void readStringUntil(std::istream& in, std::string* text, bool wrapAround, const std::set<char>& skip);

    // Value readers: an optional sign token, then the value token; LUMORA_SUCCESS or
    // LUMORA_PARSE_ERROR.
    static int parse_float(std::istream& in, float* value);
    static int parse_int(std::istream& in, int* value);
    // The leading decimal number of text (C locale; no inf, nan or hex): LUMORA_SUCCESS,
    // else value 0 and LUMORA_PARSE_ERROR.
    static int string_to_float(char* text, float* value);

    // The expression parser: continues tree (null to start) with what follows in the
    // stream; the finished tree, a constant 0 for an empty expression, or null on failure
    // (tree deleted then). The caller optimises the result.
    static Expr* _parse_gen_expr(std::istream& in, TreeExpr* tree, SwirlixPreset* preset);
    static Expr* parse_infix_op(std::istream& in, token_t code, TreeExpr* tree, SwirlixPreset* preset);
    static int insert_infix_rec(InfixOp* op, TreeExpr* root);
    static int insert_gen_rec(Expr* operand, TreeExpr* root);
    static TreeExpr* insert_infix_op(InfixOp* op, TreeExpr** tree);
    static TreeExpr* insert_gen_expr(Expr* operand, TreeExpr** tree);
    static Expr* parse_gen_expr(std::istream& in, TreeExpr* tree, SwirlixPreset* preset);
    static Expr** parse_prefix_args(std::istream& in, int n, SwirlixPreset* preset);

    // The trimmed comparison of key with lastLinePrefix behind continuation.
    static bool wrapsToNextLine(const std::string& key);
    // After a first "/": true (the rest of the line skipped) when a second one follows.
    static bool scanForComment(std::istream& in);
    static int parse_wavecode_prefix(char* key, int* number, char** rest);
    static int parse_shapecode_prefix(char* key, int* number, char** rest);
    static int parse_wave_prefix(char* key, int* number, char** rest);
    static int parse_shape_prefix(char* key, int* number, char** rest);
    // Position of the first non-blank character after the first "="; -1 without one.
    static int get_string_prefix_len(char* text);

    static Test* test();

    static char string_line_buffer[STRING_LINE_SIZE];
    static int string_line_buffer_index;
    static int line_mode;
    static std::string lastLinePrefix; // key of the last statement that ended in "="
    static bool tokenWrapAroundEnabled;
    static int line_count;
    static int last_token_size;
    static int per_frame_eqn_count;
    static int per_frame_init_eqn_count;
    static int last_custom_wave_id;
    static int last_custom_shape_id;
    static char last_eqn_type[MAX_EQN_TYPE_SIZE + 1];
    static CustomWave* current_wave;   // set while an equation of that wave is parsed
    static CustomShape* current_shape; // set while an equation of that shape is parsed

    // For messages: the line being read (1-based), the line the current statement began
    // on, and whether the last parse_line met the end of the input.
    static int line_number;
    static int statement_line;
    static bool input_ended;

private:
    // At a newline inside a continued statement: true when the next line continues it
    // (its key dropped); false with the code to return otherwise.
    static bool continueAcrossNewline(std::istream& in, token_t* result);
    // A name of an equation or value statement of the preset: built-in, else a user
    // variable (created when new); null for an invalid name.
    static Param* presetParam(SwirlixPreset* preset, const char* name);
    // Reads a value for param by its type into value.
    static int parse_typed_value(std::istream& in, Param* param, CValue* value);
    // Reads an equation's right-hand side and optimises it; null on failure.
    static Expr* parse_rhs(std::istream& in, SwirlixPreset* preset);
    // An operand for text: a number, or the parameter the name resolves to; null when the
    // name cannot be a variable.
    static Expr* operand_from_text(char* text, SwirlixPreset* preset);
    // Puts an operand into *tree (a new wrapper when *tree is null); false when there is
    // no slot.
    static bool insert_operand(Expr* operand, TreeExpr** tree);
    static int parse_shape_init(std::istream& in, CustomShape* shape, SwirlixPreset* preset);
};

class ParserTest : public Test {
public:
    ParserTest() : Test("ParserTest") {}
    bool test() override;
};
