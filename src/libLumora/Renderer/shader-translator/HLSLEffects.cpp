// Parser: effect-file constructs (techniques, passes, pipelines, stages, sampler states)
// and the state tables their assignments are looked up in.
#include "Renderer/shader-translator/HLSLParser.hpp"

namespace Vx {

// Parses the effect-file parts of a shader program into tree nodes: techniques with their passes,
// pipelines, stages and sampler states. Apart from stages, these parsers read a braced body and
// chain its children in source order while counting them. Passes, pipelines and sampler states go
// through ParseStateAssignment, which finds the state's name in one of three tables and hands the
// entry to ParseStateValue. That entry's value table, in part by its mere address, decides how the
// value is read. The parsers share the tokenizer's current token, so each step must leave it where
// the next one expects it.
struct EffectStateValue {
    // A null name closes a value table. The tables differ in length and are reached through a bare
    // pointer, so FindValue would run past the end of one that lacked this entry.
    const char* name;
    int value;
};

// One assignable state: the spelling stored in the tree, the number copied to the assignment node,
// and the table that decides how the value is parsed. Pipeline states and compile states have 0 as
// their number, so they are told apart by name.
struct EffectState {
    const char* name;
    int d3dRenderState;
    const EffectStateValue* values; // null: a compile statement
};

namespace {

// clang-format off
const EffectStateValue textureFilteringValues[] = {
    {"None", 0}, {"Point", 1}, {"Linear", 2}, {"Anisotropic", 3}, {nullptr, 0},
};
const EffectStateValue textureAddressingValues[] = {
    {"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4}, {"MirrorOnce", 5}, {nullptr, 0},
};
// ParseStateValue recognises this table by address and then also takes the reserved words and
// integer literals, not just these two names.
const EffectStateValue booleanValues[] = {
    {"False", 0}, {"True", 1}, {nullptr, 0},
};
const EffectStateValue cullValues[] = {
    {"None", 1}, {"CW", 2}, {"CCW", 3}, {nullptr, 0},
};
const EffectStateValue cmpValues[] = {
    {"Never", 1}, {"Less", 2}, {"Equal", 3}, {"LessEqual", 4}, {"Greater", 5}, {"NotEqual", 6},
    {"GreaterEqual", 7}, {"Always", 8}, {nullptr, 0},
};
const EffectStateValue blendValues[] = {
    {"Zero", 1}, {"One", 2}, {"SrcColor", 3}, {"InvSrcColor", 4}, {"SrcAlpha", 5}, {"InvSrcAlpha", 6},
    {"DestAlpha", 7}, {"InvDestAlpha", 8}, {"DestColor", 9}, {"InvDestColor", 10}, {"SrcAlphaSat", 11},
    {"BothSrcAlpha", 12}, {"BothInvSrcAlpha", 13}, {"BlendFactor", 14}, {"InvBlendFactor", 15},
    {"SrcColor2", 16}, {"InvSrcColor2", 17}, {nullptr, 0},
};
const EffectStateValue blendOpValues[] = {
    {"Add", 1}, {"Subtract", 2}, {"RevSubtract", 3}, {"Min", 4}, {"Max", 5}, {nullptr, 0},
};
const EffectStateValue fillModeValues[] = {
    {"Point", 1}, {"Wireframe", 2}, {"Solid", 3}, {nullptr, 0},
};
const EffectStateValue stencilOpValues[] = {
    {"Keep", 1}, {"Zero", 2}, {"Replace", 3}, {"IncrSat", 4}, {"DecrSat", 5}, {"Invert", 6}, {"Incr", 7},
    {"Decr", 8}, {nullptr, 0},
};
// The values are bits to be combined: Red | Green | Blue gives 1 | 2 | 4 = 7. X, Y, Z and W name
// the same four bits again. ParseStateValue picks this table out by address because its states
// take several terms.
const EffectStateValue colorMaskValues[] = {
    {"False", 0}, {"Red", 1}, {"Green", 2}, {"Blue", 4}, {"Alpha", 8}, {"X", 1}, {"Y", 2}, {"Z", 4}, {"W", 8},
    {nullptr, 0},
};
// Markers told apart by identity: the value is a literal, not a name.
const EffectStateValue integerValues[] = {{nullptr, 0}};
// Has the same content as integerValues but must stay a separate object, since its address is what
// makes ParseStateValue ask for a float literal.
const EffectStateValue floatValues[] = {{nullptr, 0}};

// Pipelines number their values differently from passes: LessEqual is 0 here but 4 in cmpValues,
// so the two tables cannot stand in for each other.
const EffectStateValue dravelDepthFuncValues[] = {
    {"LessEqual", 0}, {"Less", 1}, {"Equal", 2}, {"Greater", 3}, {"Always", 4}, {nullptr, 0},
};
const EffectStateValue dravelStencilModeValues[] = {
    {"Disabled", 0}, {"Set", 1}, {"Test", 2}, {nullptr, 0},
};
const EffectStateValue dravelCullModeValues[] = {
    {"None", 0}, {"Back", 1}, {"Front", 2}, {nullptr, 0},
};
const EffectStateValue dravelFillModeValues[] = {
    {"Solid", 0}, {"Wireframe", 1}, {nullptr, 0},
};
const EffectStateValue dravelBlendModeValues[] = {
    {"Disabled", 0}, {"AlphaBlend", 1}, {"Add", 2}, {"Mixed", 3}, {"Multiply", 4}, {"Multiply2", 5}, {nullptr, 0},
};

// The numbers are separate from those of effectStates: 7 is MipFilter here and ZEnable there. A
// d3dRenderState can be read correctly only if the kind of block it came from is known.
const EffectState samplerStates[] = {
    {"AddressU", 1, textureAddressingValues},
    {"AddressV", 2, textureAddressingValues},
    {"AddressW", 3, textureAddressingValues},
    {"MagFilter", 5, textureFilteringValues},
    {"MinFilter", 6, textureFilteringValues},
    {"MipFilter", 7, textureFilteringValues},
    {"MipMapLodBias", 8, floatValues},
    {"MaxMipLevel", 9, integerValues},
    {"MaxAnisotropy", 10, integerValues},
    {"sRGBTexture", 11, booleanValues},
};

const EffectState effectStates[] = {
    {"VertexShader", 0, nullptr},
    {"PixelShader", 0, nullptr},
    {"AlphaBlendEnable", 27, booleanValues},
    {"SrcBlend", 19, blendValues},
    {"DestBlend", 20, blendValues},
    {"BlendOp", 171, blendOpValues},
    {"SeparateAlphaBlendEanble", 206, booleanValues},
    {"SrcBlendAlpha", 207, blendValues},
    {"DestBlendAlpha", 208, blendValues},
    {"BlendOpAlpha", 209, blendOpValues},
    {"AlphaTestEnable", 15, booleanValues},
    {"AlphaRef", 24, integerValues},
    {"AlphaFunc", 25, cmpValues},
    {"CullMode", 22, cullValues},
    {"ZEnable", 7, booleanValues},
    {"ZWriteEnable", 14, booleanValues},
    {"ZFunc", 23, cmpValues},
    {"StencilEnable", 52, booleanValues},
    {"StencilFail", 53, stencilOpValues},
    {"StencilZFail", 54, stencilOpValues},
    {"StencilPass", 55, stencilOpValues},
    {"StencilFunc", 56, cmpValues},
    {"StencilRef", 57, integerValues},
    {"StencilMask", 58, integerValues},
    {"StencilWriteMask", 59, integerValues},
    {"TwoSidedStencilMode", 185, booleanValues},
    {"CCW_StencilFail", 186, stencilOpValues},
    {"CCW_StencilZFail", 187, stencilOpValues},
    {"CCW_StencilPass", 188, stencilOpValues},
    {"CCW_StencilFunc", 189, cmpValues},
    {"ColorWriteEnable", 168, colorMaskValues},
    {"FillMode", 8, fillModeValues},
    {"MultisampleAlias", 161, booleanValues},
    {"MultisampleMask", 162, integerValues},
    {"ScissorTestEnable", 174, booleanValues},
    {"SlopeScaleDepthBias", 175, floatValues},
    {"DepthBias", 195, floatValues},
    // The correctly spelled name of state 206, accepted beside the table's historical one.
    {"SeparateAlphaBlendEnable", 206, booleanValues},
};

// CullMode and FillMode also stand in effectStates, with other value tables. The same text
// therefore gives different numbers: CullMode = None stores 0 in a pipeline and 1 in a pass.
const EffectState pipelineStates[] = {
    {"VertexShader", 0, nullptr},
    {"PixelShader", 0, nullptr},
    {"DepthWrite", 0, booleanValues},
    {"DepthEnable", 0, booleanValues},
    {"DepthFunc", 0, dravelDepthFuncValues},
    {"StencilMode", 0, dravelStencilModeValues},
    {"CullMode", 0, dravelCullModeValues},
    {"FillMode", 0, dravelFillModeValues},
    {"MultisampleEnable", 0, booleanValues},
    {"PolygonOffset", 0, booleanValues},
    {"BlendMode", 0, dravelBlendModeValues},
    {"ColorWrite", 0, booleanValues},
    {"AlphaWrite", 0, booleanValues},
    {"AlphaTest", 0, booleanValues},
};
// clang-format on

template <size_t N> const EffectState* FindState(const EffectState (&table)[N], const char* name)
{
    // The array's size comes from the template parameter, so the state tables, unlike the value
    // tables, need no closing null entry.
    for (const EffectState& state : table) {
        if (String_EqualNoCase(state.name, name)) return &state;
    }
    return nullptr;
}

const EffectStateValue* FindValue(const EffectStateValue* values, const char* name)
{
    // For integerValues and floatValues the first entry is already the end, so a lookup in them
    // would give null.
    for (const EffectStateValue* value = values; value->name != nullptr; ++value) {
        if (String_EqualNoCase(value->name, name)) return value;
    }
    return nullptr;
}

// The first entry of the chosen table named name, in any case, or null.
const EffectState* GetEffectState(const char* name, bool isSamplerState, bool isPipeline)
{
    // The sampler flag is tested first and wins if both flags are set; with neither set, the name
    // is looked up among the states of a pass.
    if (isSamplerState) return FindState(samplerStates, name);
    if (isPipeline) return FindState(pipelineStates, name);
    return FindState(effectStates, name);
}

} // namespace

// NotHere means the current token is something else and nothing was consumed, so the caller can
// try another construct. After the keyword is taken, any mismatch is Failed, and statement is set
// only once the closing brace has been read.
HLSLParser::ParseResult HLSLParser::ParseTechnique(HLSLStatement*& statement)
{
    if (!Accept(HLSLToken_Technique)) return ParseResult_NotHere;
    const char* name = nullptr;
    if (!ExpectIdentifier(name) || !Expect('{')) return ParseResult_Failed;

    HLSLTechnique* technique = m_tree->AddNode<HLSLTechnique>(GetFileName(), GetLineNumber());
    technique->name = name;
    HLSLPass* lastPass = nullptr;
    while (!Accept('}')) {
        // Without this test, input that ends inside the body would never supply the closing brace
        // the loop waits for.
        if (CheckForUnexpectedEndOfStream('}')) return ParseResult_Failed;
        HLSLPass* pass = nullptr;
        ParseResult result = ParsePass(pass);
        // ParsePass reports NotHere without an error of its own. The Expect below fails on the
        // same token and so produces the message.
        if (result == ParseResult_NotHere) {
            // Only passes belong in a technique.
            Expect(HLSLToken_Pass);
            return ParseResult_Failed;
        }
        if (result == ParseResult_Failed) return ParseResult_Failed;
        // The first pass becomes the head of the list and later ones hang on the previous pass,
        // which keeps source order without walking the list. An empty technique keeps its list
        // head as the node was created.
        if (lastPass == nullptr) technique->passes = pass;
        else lastPass->nextPass = pass;
        lastPass = pass;
        ++technique->numPasses;
    }
    statement = technique;
    return ParseResult_Parsed;
}

// Unlike a technique, a pass may be unnamed. The pass pointer is set before the body is read, so
// after Failed it can point to a half-filled node, which ParseTechnique does not link in.
HLSLParser::ParseResult HLSLParser::ParsePass(HLSLPass*& pass)
{
    if (!Accept(HLSLToken_Pass)) return ParseResult_NotHere;
    const char* name = nullptr;
    // The result is ignored on purpose: with no identifier here, name stays null and the brace is
    // expected next.
    AcceptIdentifier(name);
    if (!Expect('{')) return ParseResult_Failed;

    pass = m_tree->AddNode<HLSLPass>(GetFileName(), GetLineNumber());
    pass->name = name;
    HLSLStateAssignment* last = nullptr;
    while (!Accept('}')) {
        if (CheckForUnexpectedEndOfStream('}')) return ParseResult_Failed;
        HLSLStateAssignment* assignment = nullptr;
        // Both flags are false, which selects effectStates. The call reads one whole assignment
        // including its semicolon, so the loop resumes at the next state name or the closing
        // brace.
        if (!ParseStateAssignment(assignment, false, false)) return ParseResult_Failed;
        if (last == nullptr) pass->stateAssignments = assignment;
        else last->nextStateAssignment = assignment;
        last = assignment;
        ++pass->numStateAssignments;
    }
    return ParseResult_Parsed;
}

// Works like ParsePass, with an optional name and a chain of assignments, but looks states up in
// pipelineStates and yields a statement of its own instead of a child of a technique.
HLSLParser::ParseResult HLSLParser::ParsePipeline(HLSLStatement*& statement)
{
    // The word is matched by its text here, where technique and pass are matched by token
    // constants.
    if (!Accept("pipeline")) return ParseResult_NotHere;
    const char* name = nullptr;
    AcceptIdentifier(name);
    if (!Expect('{')) return ParseResult_Failed;

    HLSLPipeline* pipeline = m_tree->AddNode<HLSLPipeline>(GetFileName(), GetLineNumber());
    pipeline->name = name;
    HLSLStateAssignment* last = nullptr;
    while (!Accept('}')) {
        if (CheckForUnexpectedEndOfStream('}')) return ParseResult_Failed;
        HLSLStateAssignment* assignment = nullptr;
        if (!ParseStateAssignment(assignment, false, true)) return ParseResult_Failed;
        if (last == nullptr) pipeline->stateAssignments = assignment;
        else last->nextStateAssignment = assignment;
        last = assignment;
        ++pipeline->numStateAssignments;
    }
    statement = pipeline;
    return ParseResult_Parsed;
}

// A stage needs a name and holds ordinary statements rather than state assignments, so its body
// goes to ParseBlock instead of the state tables.
HLSLParser::ParseResult HLSLParser::ParseStage(HLSLStatement*& statement)
{
    if (!Accept("stage")) return ParseResult_NotHere;
    const char* name = nullptr;
    if (!ExpectIdentifier(name) || !Expect('{')) return ParseResult_Failed;

    // The statements stand between one pair of braces: stage S { ... }.
    HLSLStage* stage = m_tree->AddNode<HLSLStage>(GetFileName(), GetLineNumber());
    stage->name = name;
    // The scope is opened before the block is parsed and closed after it, so that names declared
    // in the stage do not outlive it.
    BeginScope();
    if (!ParseBlock(stage->statement, HLSLType(HLSLBaseType_Void))) return ParseResult_Failed;
    EndScope();
    statement = stage;
    return ParseResult_Parsed;
}

// Returns a plain bool since the caller must already know that a sampler state comes next: a
// missing keyword is an error here, not a NotHere. The result is handed back as an expression, and
// only after the whole body has been read.
bool HLSLParser::ParseSamplerState(HLSLExpression*& expression)
{
    if (!Expect(HLSLToken_SamplerState)) return false;
    HLSLSamplerState* samplerState = m_tree->AddNode<HLSLSamplerState>(GetFileName(), GetLineNumber());
    if (!Expect('{')) return false;
    HLSLStateAssignment* last = nullptr;
    while (!Accept('}')) {
        if (CheckForUnexpectedEndOfStream('}')) return false;
        HLSLStateAssignment* assignment = nullptr;
        if (!ParseStateAssignment(assignment, true, false)) return false;
        if (last == nullptr) samplerState->stateAssignments = assignment;
        else last->nextStateAssignment = assignment;
        last = assignment;
        ++samplerState->numStateAssignments;
    }
    expression = samplerState;
    return true;
}

// Reads one assignment of the form name = value; and fills a new node. The node is handed out
// before anything is checked, so it is complete only if the result is true.
bool HLSLParser::ParseStateAssignment(HLSLStateAssignment*& stateAssignment, bool isSamplerState, bool isPipeline)
{
    stateAssignment = m_tree->AddNode<HLSLStateAssignment>(GetFileName(), GetLineNumber());
    const EffectState* state = nullptr;
    const char* name = nullptr;
    if (!ParseStateName(isSamplerState, isPipeline, name, state)) return false;
    // The table's spelling is stored, not the source's: zenable in a pass is kept as ZEnable, so
    // later code need not ignore case.
    stateAssignment->stateName = state->name;
    stateAssignment->d3dRenderState = state->d3dRenderState;
    // The order of the three calls is the order of the tokens. ParseStateValue must therefore stop
    // exactly at the semicolon.
    return Expect('=') && ParseStateValue(state, stateAssignment) && Expect(';');
}

bool HLSLParser::ParseStateName(bool isSamplerState, bool isPipelineState, const char*& name, const EffectState*& state)
{
    (void)name;
    if (m_tokenizer.GetToken() != HLSLToken_Identifier) {
        char near[HLSLTokenizer::s_maxIdentifier];
        m_tokenizer.GetTokenName(near);
        m_tokenizer.Error("Syntax error: expected identifier near '%s'", near);
        return false;
    }
    // The lookup must come before Next below, because GetIdentifier gives the text of the current
    // token. On failure the token is left in place for the error message.
    state = GetEffectState(m_tokenizer.GetIdentifier(), isSamplerState, isPipelineState);
    if (state == nullptr) {
        m_tokenizer.Error("Syntax error: unexpected identifier '%s'", m_tokenizer.GetIdentifier());
        return false;
    }
    m_tokenizer.Next();
    return true;
}

// The address of the state's value table chooses the grammar: null for a compile statement, then
// integer, float, boolean and color mask, and otherwise one name from the table. On success the
// current token is the first one after the value.
bool HLSLParser::ParseStateValue(const EffectState* state, HLSLStateAssignment* stateAssignment)
{
    const EffectStateValue* values = state->values;
    // Cleared first so that a compile statement, which stores no value, leaves 0.
    stateAssignment->iValue = 0;
    int token = m_tokenizer.GetToken();

    if (values == nullptr) {
        if (token != HLSLToken_Identifier) {
            char near[HLSLTokenizer::s_maxIdentifier];
            m_tokenizer.GetTokenName(near);
            m_tokenizer.Error("Syntax error: expected identifier near '%s'", near);
            return false;
        }
        if (!String_Equal(m_tokenizer.GetIdentifier(), "compile")) {
            m_tokenizer.Error("Syntax error: unexpected identifier '%s' expected compile statement",
                              m_tokenizer.GetIdentifier());
            return false;
        }
        // The shader named by the compile statement is not kept.
        while (m_tokenizer.GetToken() != ';' && m_tokenizer.GetToken() != HLSLToken_EndOfStream) m_tokenizer.Next();
        return true;
    }
    if (values == integerValues) {
        if (token != HLSLToken_IntLiteral) {
            m_tokenizer.Error("Syntax error: expected integer near '%s'", m_tokenizer.GetIdentifier());
            return false;
        }
        stateAssignment->iValue = m_tokenizer.GetInt();
    } else if (values == floatValues) {
        if (token != HLSLToken_FloatLiteral) {
            m_tokenizer.Error("Syntax error: expected float near '%s'", m_tokenizer.GetIdentifier());
            return false;
        }
        // This case stores to fValue instead of iValue. An integer literal token does not pass the
        // test above, so the value has to be written as a float.
        stateAssignment->fValue = m_tokenizer.GetFloat();
    } else if (values == booleanValues) {
        // True/False in any case; true and false are reserved words with tokens of their own.
        if (token == HLSLToken_True || token == HLSLToken_False) {
            stateAssignment->iValue = token == HLSLToken_True ? 1 : 0;
        } else if (token == HLSLToken_Identifier && FindValue(booleanValues, m_tokenizer.GetIdentifier()) != nullptr) {
            stateAssignment->iValue = FindValue(booleanValues, m_tokenizer.GetIdentifier())->value;
        } else if (token == HLSLToken_IntLiteral) {
            // Any nonzero integer counts as true and is stored as 1, so a value of 5 also becomes
            // 1.
            stateAssignment->iValue = m_tokenizer.GetInt() != 0 ? 1 : 0;
        } else {
            m_tokenizer.Error("Syntax error: expected bool near '%s'", m_tokenizer.GetIdentifier());
            return false;
        }
    } else if (values == colorMaskValues) {
        int mask = 0;
        if (!ParseColorMask(mask)) {
            m_tokenizer.Error("Syntax error: expected color mask near '%s'", m_tokenizer.GetIdentifier());
            return false;
        }
        stateAssignment->iValue = mask;
        // ParseColorMask has already moved past its last term. Falling through to the Next at the
        // end would swallow the semicolon that ParseStateAssignment expects.
        return true;
    } else {
        if (token != HLSLToken_Identifier) {
            char near[HLSLTokenizer::s_maxIdentifier];
            m_tokenizer.GetTokenName(near);
            m_tokenizer.Error("Syntax error: expected identifier near '%s'", near);
            return false;
        }
        // The name is matched in any case, and only within this state's own table: SrcAlpha is
        // accepted for SrcBlend but is an error for ZFunc.
        const EffectStateValue* value = FindValue(values, m_tokenizer.GetIdentifier());
        if (value == nullptr) {
            m_tokenizer.Error("Syntax error: unexpected value '%s' for state '%s'", m_tokenizer.GetIdentifier(),
                              state->name);
            return false;
        }
        stateAssignment->iValue = value->value;
    }
    m_tokenizer.Next();
    return true;
}

// Reads terms joined by | and ors them together. Numbers and names may be mixed: Red | 8 gives 1 |
// 8 = 9. At least one term is needed, and a | must be followed by another.
bool HLSLParser::ParseColorMask(int& mask)
{
    mask = 0;
    for (;;) {
        int token = m_tokenizer.GetToken();
        if (token == HLSLToken_IntLiteral) {
            mask |= m_tokenizer.GetInt();
        } else if (token == HLSLToken_False) {
            // false, like False, adds nothing.
        } else if (token == HLSLToken_Identifier) {
            const EffectStateValue* value = FindValue(colorMaskValues, m_tokenizer.GetIdentifier());
            if (value != nullptr) mask |= value->value;
        } else {
            return false;
        }
        m_tokenizer.Next();
        // Accept consumes the | when it is there. When it is not, the token after the last term
        // stays current for the caller.
        if (!Accept('|')) return true;
    }
}

} // namespace Vx
