// Text presets: construction over borrowed outputs, reading the file or stream, the
// defaults of unset variables, per-pixel equations and destruction. The per-frame
// evaluation is in SwirlixPresetEval.cpp.
#include "SwirlixPresetFactory/SwirlixPreset.hpp"

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <system_error>

#include "PresetFactoryException.hpp"
#include "PrintableText.hpp"
#include "RegularFile.hpp"
#include "SwirlixPresetFactory/ColumnProgram.hpp"
#include "SwirlixPresetFactory/CustomShape.hpp"
#include "SwirlixPresetFactory/CustomWave.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/InitCondUtils.hpp"
#include "SwirlixPresetFactory/Param.hpp"
#include "SwirlixPresetFactory/ParamUtils.hpp"
#include "SwirlixPresetFactory/Parser.hpp"
#include "SwirlixPresetFactory/PerFrameEqn.hpp"
#include "SwirlixPresetFactory/PerPixelEqn.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"

namespace {

// The part of path after its last "/"; empty without one.
std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// Builds the message and throws, so a call to it ends a switch case without a break. The reason is
// copied into the message before the throw, which lets callers pass the c_str() of a temporary
// string.
[[noreturn]] void unreadable(const std::string& path, const char* reason = nullptr)
{
    std::string message = "Problem reading file from path: \"" + path + "\"";
    if (reason)
        message += std::string(": ") + reason;
    throw PresetFactoryException(message);
}

} // namespace

std::string SwirlixPreset::readPresetText(const std::string& path)
{
    namespace fs = std::filesystem;
    // With an error_code the filesystem calls report failure through it instead of throwing, so
    // the caller sees PresetFactoryException and not filesystem_error.
    std::error_code error;
    // A name that is not there (nor any folder on the way) is not found; any other error
    // keeps the name from being looked at (a folder that cannot be searched) and is said.
    const fs::file_status status = fs::status(path, error);
    // Tested before error, which may be set for a missing name too; a missing file is thus
    // reported without a reason.
    if (status.type() == fs::file_type::not_found)
        unreadable(path);
    if (error || !fs::exists(status))
        unreadable(path, error ? error.message().c_str() : nullptr);
    if (fs::is_directory(status))
        unreadable(path, "it is a folder");
    // Rules out FIFOs, sockets and devices by type before the reader is asked to open anything.
    if (!fs::is_regular_file(status))
        unreadable(path, "not a regular file");

    // The reader checks the opened file again (it may have been swapped for a FIFO since)
    // and the cap while the file grows.
    std::string text;
    std::string why;
    // Only the Read case leaves the switch normally; the other cases end in unreadable, which
    // throws.
    switch (readRegularFile(path, static_cast<std::size_t>(SwirlixPreset::MAX_FILE_SIZE), text, why)) {
    case FileReadResult::Read:
        break;
    case FileReadResult::NotOpened:
        if (!fs::exists(path, error))
            unreadable(path); // gone since it was looked at
        unreadable(path, why.c_str());
    case FileReadResult::Refused:
    case FileReadResult::Failed:
        unreadable(path, why.c_str());
    }
    // One NUL anywhere refuses the whole file. UTF-16 text is caught by this as well, since each
    // ASCII character in it carries a zero byte.
    if (text.find('\0') != std::string::npos)
        unreadable(path, "binary data, not a preset text");
    return text;
}

SwirlixPreset::SwirlixPreset(SwirlixPresetFactory* factory, const std::string& absoluteFilePath,
                             const std::string& presetName, PresetOutputs& outputs)
    : Preset(presetName, ""), builtinParams(_presetInputs, outputs), _filename(fileNameOf(absoluteFilePath)),
      _absoluteFilePath(absoluteFilePath), _factory(factory), _presetOutputs(outputs)
{
    // When a constructor throws, the destructor does not run, and the containers of raw pointers
    // would not delete what they point to. The objects parsed so far are therefore freed here
    // before the exception goes on.
    try {
        initialize(absoluteFilePath);
    } catch (...) {
        // The factory takes the outputs back itself when construction fails.
        destroyContents();
        throw;
    }
}

// The file name and path stay empty for a stream, so describe() falls back to the display name and
// no shader file name is set on the outputs.
SwirlixPreset::SwirlixPreset(SwirlixPresetFactory* factory, std::istream& in, const std::string& presetName,
                             PresetOutputs& outputs)
    : Preset(presetName, ""), builtinParams(_presetInputs, outputs), _factory(factory), _presetOutputs(outputs)
{
    try {
        readIn(in);
        postloadInitialize();
    } catch (...) {
        destroyContents();
        throw;
    }
}

SwirlixPreset::~SwirlixPreset()
{
    // The contents are deleted while the outputs are still on loan, and only then does the factory
    // get them back. A preset made without a factory skips the second step.
    destroyContents();
    if (_factory)
        _factory->releasePreset(this);
}

// Each container is emptied and the program pointer nulled after its deletions, so a second call
// finds nothing left to free. The built-in parameters and the inputs are members and outlive this
// body.
void SwirlixPreset::destroyContents()
{
    for (auto pos = init_cond_tree.begin(); pos != init_cond_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
    init_cond_tree.clear();
    for (auto pos = per_frame_init_eqn_tree.begin(); pos != per_frame_init_eqn_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
    per_frame_init_eqn_tree.clear();
    for (auto pos = per_pixel_eqn_tree.begin(); pos != per_pixel_eqn_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
    per_pixel_columns.reset();
    per_pixel_eqn_tree.clear();
    Expr::delete_expr(per_pixel_program);
    per_pixel_program = nullptr;
    for (auto pos = per_frame_eqn_tree.begin(); pos != per_frame_eqn_tree.end(); ++pos) {
        assert(*pos);
        delete *pos;
    }
    per_frame_eqn_tree.clear();
    // User variables go after the preset's own equations, which hold pointers to them as
    // assignment targets.
    for (auto pos = user_param_tree.begin(); pos != user_param_tree.end(); ++pos) {
        assert(pos->second);
        delete pos->second;
    }
    user_param_tree.clear();
    for (auto pos = customWaves.begin(); pos != customWaves.end(); ++pos) {
        assert(*pos);
        delete *pos;
    }
    customWaves.clear();
    for (auto pos = customShapes.begin(); pos != customShapes.end(); ++pos) {
        assert(*pos);
        delete *pos;
    }
    customShapes.clear();
}

Pipeline& SwirlixPreset::pipeline() { return _presetOutputs; }

void SwirlixPreset::initialize(const std::string& path)
{
    loadPresetFile(path);
    postloadInitialize();
    // The shader names are set only after parsing, because readIn clears both program sources and
    // the text may or may not fill them again. A preset without a shader leaves the file name as
    // it was.
    if (!_presetOutputs.compositeShader.programSource.empty())
        _presetOutputs.compositeShaderFilename = path;
    if (!_presetOutputs.warpShader.programSource.empty())
        _presetOutputs.warpShaderFilename = path;
}

void SwirlixPreset::initialize(std::istream& in)
{
    readIn(in);
    postloadInitialize();
}

int SwirlixPreset::loadPresetFile(const std::string& path)
{
    // The whole file is read and checked before parsing starts, so an unreadable file throws
    // without touching the parser state or the outputs.
    std::istringstream text(readPresetText(path));
    readIn(text);
    return LUMORA_SUCCESS;
}

std::string SwirlixPreset::describe() const
{
    return _absoluteFilePath.empty() ? Preset::name() : _absoluteFilePath;
}

int SwirlixPreset::readIn(std::istream& source)
{
    // The parser keeps its state in static members, so what an earlier preset left there must be
    // reset first. The shader sources are cleared because the outputs are borrowed and could still
    // hold text from before.
    Parser::reset();
    _presetOutputs.compositeShader.programSource.clear();
    _presetOutputs.warpShader.programSource.clear();

    // The reader pushes text back and rewinds, so it works on its own copy of the text.
    std::istringstream in{std::string(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>())};
    // clear() comes before seekg because seeking fails on a stream whose fail bit is set, as it
    // can be after reading to the end. The line number restarts too, or the lines read twice would
    // be counted twice.
    const auto rewind = [&in] {
        in.clear();
        in.seekg(0);
        Parser::line_number = 1;
    };
    // The leading comment and preset name are optional. If either is missing, reading restarts at
    // the first byte so that text consumed by the attempt is parsed as statements. A name that is
    // found is only skipped: the display name was given to the constructor.
    if (Parser::parse_top_comment(in) == LUMORA_SUCCESS) {
        char name[Parser::MAX_TOKEN_SIZE];
        if (Parser::parse_preset_name(in, name) != LUMORA_SUCCESS) {
            std::fprintf(stderr, "[Preset::readIn] loading of preset name failed\n");
            rewind();
        }
    } else {
        rewind();
    }

    // The parser stores each statement in this preset through the pointer it is given. The loop
    // ends at the first failure, which means either the end of the text or a statement that could
    // not be read.
    while (Parser::parse_line(in, this) != LUMORA_FAILURE) {
    }
    // input_ended tells those two cases apart. A bad statement is only reported: everything before
    // it is kept, the rest of the text is ignored, and the preset still loads.
    if (!Parser::input_ended)
        std::fprintf(stderr, "[Preset::readIn] %s: reading stopped at line %d, at the statement \"%s\"\n",
                     printableText(describe()).c_str(), Parser::statement_line,
                     printableText(Parser::lastLinePrefix).c_str());
    return LUMORA_SUCCESS;
}

void SwirlixPreset::preloadInitialize() {}

// Must run after the text has been read, since only then is it known which variables were left
// without an initial value.
void SwirlixPreset::postloadInitialize()
{
    per_frame_eqn_count = 0;
    per_frame_init_eqn_count = 0;
    loadBuiltinParamsUnspecInitConds();
    loadCustomWaveUnspecInitConds();
    loadCustomShapeUnspecInitConds();
}

void SwirlixPreset::loadBuiltinParamsUnspecInitConds()
{
    // The functor works on both trees, so it can see what the text already set and add the missing
    // defaults. User variables pass through it as the built-ins do, including those created by an
    // equation that assigns them.
    InitCondUtils::LoadUnspecInitCond fun(init_cond_tree, per_frame_init_eqn_tree);
    builtinParams.apply(fun);
    for (auto& entry : user_param_tree)
        fun(entry.second);
}

void SwirlixPreset::loadCustomWaveUnspecInitConds()
{
    for (CustomWave* wave : customWaves)
        wave->loadUnspecInitConds();
}

void SwirlixPreset::loadCustomShapeUnspecInitConds()
{
    for (CustomShape* shape : customShapes)
        shape->loadUnspecInitConds();
}

int SwirlixPreset::add_per_pixel_eqn(char* name, Expr* expression)
{
    assert(expression && "gen_expr");
    assert(name && "name");
    // Built-in names are looked up first, so a user variable cannot hide one. An unknown name
    // creates a user variable, which stays in user_param_tree.
    Param* param = builtinParams.find_builtin_param(name);
    if (!param)
        param = ParamUtils::find<ParamUtils::AUTO_CREATE>(name, &user_param_tree);
    // Inputs are refused as in every other equation kind: they are bound to the
    // preset's own input meshes.
    if (!param || (param->flags & P_FLAG_READ_ONLY))
        return LUMORA_FAILURE;

    // Equations are not removed one by one, so the size is the next free index: the third equation
    // gets 2. The map iterates by index, which keeps the equations in file order.
    const int index = static_cast<int>(per_pixel_eqn_tree.size());
    PerPixelEqn* eqn = new PerPixelEqn(static_cast<unsigned long>(index), param, expression);
    if (!per_pixel_eqn_tree.emplace(index, eqn).second) {
        std::printf("failed to add per pixel eqn!\n");
        // The expression stays the caller's.
        static_cast<AssignExpr*>(eqn->assign_expr)->rhs = nullptr;
        delete eqn;
        return LUMORA_FAILURE;
    }
    // A program built before this equation would miss it.
    per_pixel_columns.reset();
    // Both forms are dropped together; evalPerPixelEqns builds them again at the next frame when
    // it finds the program null.
    Expr::delete_expr(per_pixel_program);
    per_pixel_program = nullptr;
    return LUMORA_SUCCESS;
}
