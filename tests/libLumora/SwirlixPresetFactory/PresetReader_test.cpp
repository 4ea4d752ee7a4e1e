// The preset-file reader: statement results (which failures end the reading and which
// only skip a statement), line modes and continuation, value readers and numbers, shader
// lines, length limits, and a fresh reader state for every preset.
#include "PresetHarness.hpp"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace lumora::test;

namespace {

// Feeds preset text to the reader and checks what each statement returns, what the variables hold
// after a rendered frame, and what is logged. Table tests go through `readAndRender`, which reads
// the text twice: statement by statement for the result codes, then as a whole preset that is
// rendered. Other tests read a preset directly and look at its waves, shapes or shader source.
// Parser keeps its state in statics, so code that calls it directly has to reset it first.
constexpr int S = LUMORA_SUCCESS;
constexpr int E = LUMORA_PARSE_ERROR;
constexpr int F = LUMORA_FAILURE;

struct Case {
    const char* what;
    std::string text;
    std::vector<int> codes; // every parse_line result, the final LUMORA_FAILURE included
    // Only the names listed are compared; an empty list leaves the case to its result codes.
    std::vector<std::pair<std::string, float>> values; // after one frame
};

} // namespace

class PresetReaderTest : public PresetTest {
protected:
    // Checks the result codes of `text`, then reads it into a preset and renders one frame.
    SwirlixPreset& readAndRender(const std::string& text, const std::vector<int>& codes)
    {
        // The codes are collected on a separate preset so that no statement reaches the rendered
        // one twice. That matters because the first value of a parameter stays. The fixture holds
        // presets by pointer, so this reference survives the next `read`.
        SwirlixPreset& scratch = read("");
        EXPECT_EQ(readCodes(scratch, text), codes);
        SwirlixPreset& preset = read(text);
        // Frame 0 means time 0, with every audio level at 1 and fps 30; expected values such as
        // bass 1 come from here.
        renderFrame(preset, 0);
        return preset;
    }

    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SwirlixPreset& preset = readAndRender(c.text, c.codes);
            // `value` asks for cell (-1, -1), the per-frame scalar, so a per-pixel equation leaves
            // the number seen here unchanged.
            for (const auto& [name, expected] : c.values)
                EXPECT_FLOAT_EQ(value(preset, name), expected) << name;
        }
    }
};

TEST_F(PresetReaderTest, ValueStatements)
{
    // An S right after an E is often the rest of the refused line, read as a statement of its own:
    // `5x=1` fails at the name and the leftover `1` gives S. `nwavemode=2.5` gives no such S,
    // because its value was already consumed when it was refused. S does not promise an effect
    // either: `xamptarg=5` succeeds and the variable still reads 0.
    check({
        {"case and spaces are dropped", "Zoom = 1.5\n", {S, F}, {{"zoom", 1.5f}}},
        {"spaces inside a name too", "z oom=1.5\n", {S, F}, {{"zoom", 1.5f}}},
        {"an alias sets its parameter", "fDecay=0.5\n", {S, F}, {{"decay", 0.5f}}},
        {"the first value of a parameter stays", "decay=0.5\nfdecay=0.7\n", {S, S, F}, {{"decay", 0.5f}}},
        {"empty value at the line end", "zoom=\nrot=0.2\n", {E, S, F}, {{"zoom", 1.0f}, {"rot", 0.2f}}},
        {"sign token", "zoom=-0.5\n", {S, F}, {{"zoom", -0.5f}}},
        {"sign token with a space", "zoom=- 0.5\n", {S, F}, {{"zoom", -0.5f}}},
        {"two signs", "zoom=--0.5\n", {E, S, F}, {{"zoom", 1.0f}}},
        {"trailing text after a number", "zoom=0.5x\n", {S, F}, {{"zoom", 0.5f}}},
        {"an integer must use its whole token", "nwavemode=2.5\n", {E, F}, {{"wave_mode", 0.0f}}},
        {"integers and bools", "nwavemode=3\nbTexWrap=0\nbInvert=-2\n", {S, S, S, F},
         {{"wave_mode", 3.0f}, {"wrap", 0.0f}, {"invert", 1.0f}}},
        {"integer out of range", "nwavemode=99999999999\n", {E, F}, {{"wave_mode", 0.0f}}},
        {"values are clamped when applied", "wave_a=1.5\nnVideoEchoOrientation=9\n", {S, S, F},
         {{"wave_a", 1.0f}, {"echo_orient", 3.0f}}},
        {"an input is refused", "meshx=96\nbass=3\n", {E, S, E, S, F}, {{"meshx", 32.0f}, {"bass", 1.0f}}},
        {"a user variable keeps 0", "xamptarg=5\n", {S, F}, {{"xamptarg", 0.0f}}},
        {"a name that cannot be a variable", "5x=1\n", {E, S, F}, {}},
    });
}

TEST_F(PresetReaderTest, NumbersAreDecimalWithExponents)
{
    // The limits are those of float: 1e39 is above its largest value (about 3.4e38) and is
    // refused, while 1e-60 is below its smallest and becomes 0. Unknown names in an equation
    // become user variables holding 0, so info+nana+1 is 1.
    check({
        {"negative exponent", "zoom=1e-5\n", {S, F}, {{"zoom", 1e-5f}}},
        {"signed exponent, capital E", "zoom=-2.5E+3\n", {S, F}, {{"zoom", -2500.0f}}},
        {"exponent in an equation", "per_frame_1=zoom=1.5e-2*2;\n", {S, S, F}, {{"zoom", 0.03f}}},
        {"exponent without digits is no number", "per_frame_1=zoom=2e-x;\n", {E, S, S, F}, {{"zoom", 1.0f}}},
        {"underflow is 0", "zoom=1e-60\n", {S, F}, {{"zoom", 0.0f}}},
        {"overflow is refused", "zoom=1e39\n", {E, F}, {{"zoom", 1.0f}}},
        {"inf is not a number", "zoom=inf\n", {E, F}, {{"zoom", 1.0f}}},
        {"nan is not a number", "zoom=nan\n", {E, F}, {{"zoom", 1.0f}}},
        {"hex reads its leading 0", "zoom=0x10\n", {S, F}, {{"zoom", 0.0f}}},
        {"info and nana are names", "per_frame_1=zoom=info+nana+1;\n", {S, S, F}, {{"zoom", 1.0f}, {"info", 0.0f}}},
        {"a name may contain e-", "per_frame_1=rate=2;\nper_frame_2=zoom=rate-1;\n", {S, S, S, S, F},
         {{"zoom", 1.0f}}},
    });
}

TEST_F(PresetReaderTest, EquationsContinuationAndLineModes)
{
    // An equation closed by `;` leaves its line end behind, which reads as an empty statement:
    // hence S, S, F for a single equation. Without `;` it runs on into the next line of the same
    // family, whose key and `=` are dropped, so `1` and `2` join to 12. A next line from no known
    // family ends the equation but is read in its mode. The zeroed-inputs case would give
    // 1+1+0+0+30 = 32 if the init equation ran on the frame's inputs.
    check({
        {"a statement split over two lines of one family", "per_frame_1=zoom=zoom+\nper_frame_2=0.1;\n",
         {S, S, F}, {{"zoom", 1.1f}}},
        {"a token split over the line break joins", "per_frame_1=zoom=1\nper_frame_2=2;\n", {S, S, F},
         {{"zoom", 12.0f}}},
        {"the continued key's = is dropped", "per_frame_1=zoom=rot\nper_frame_2=+2;\n", {S, S, F},
         {{"zoom", 2.0f}}},
        {"; ends an equation, the rest of the line is the next", "per_frame_1=zoom=2;rot=0.5;\n", {S, S, S, F},
         {{"zoom", 2.0f}, {"rot", 0.5f}}},
        {"an unfinished equation lends its mode to the next line", "per_frame_1=zoom=2\nrot=0.1\n", {S, S, F},
         {{"zoom", 2.0f}, {"rot", 0.1f}}},
        {"after ; a line without prefix is a value again", "per_frame_1=zoom=2;\nrot=0.1\n", {S, S, S, F},
         {{"rot", 0.1f}}},
        {"a read-only target is skipped, reading goes on", "per_frame_1=x=1;\nzoom=3\n", {E, S, S, S, F},
         {{"zoom", 3.0f}}},
        {"an empty right-hand side before ; fails", "per_frame_1=zoom=;\n", {E, S, F}, {{"zoom", 1.0f}}},
        {"an empty right-hand side at the end of input is 0", "per_frame_1=zoom=\n", {S, F}, {{"zoom", 0.0f}}},
        {"per-pixel", "per_pixel_1=zoom=zoom+0.1;\n", {S, S, F}, {{"zoom", 1.0f}}},
        {"per-pixel mode carries over", "per_pixel_1=warp=0\nrot=0.2;\n", {S, S, S, F}, {}},
        {"a per-pixel equation may not assign an input", "per_pixel_1=meshx=96;\nper_pixel_2=rad=0;\n",
         {E, S, E, S, F}, {{"meshx", 32.0f}}},
        {"per-frame-init", "per_frame_init_1=zoom=3;\n", {S, S, F}, {{"zoom", 3.0f}}},
        {"a value statement wins over per-frame-init", "zoom=2\nper_frame_init_1=zoom=3;\n", {S, S, S, F},
         {{"zoom", 2.0f}}},
        {"per-frame-init of a user variable applies once, while reading",
         "per_frame_init_1=a=5;\nper_frame_1=zoom=a;\n", {S, S, S, S, F}, {{"zoom", 5.0f}}},
        {"per-frame-init sees zeroed inputs", "per_frame_init_1=a=bass+treb+time+progress+fps;\nper_frame_1=zoom=a;\n",
         {S, S, S, S, F}, {{"zoom", 0.0f}}},
        {"per-frame-init truncates ints", "per_frame_init_1=wave_mode=6.9;\n", {S, S, F}, {{"wave_mode", 6.0f}}},
    });
}

TEST_F(PresetReaderTest, WaveAndShapeStatements)
{
    // A lone F means the very first statement ended the reading, so the `zoom=2` after it is never
    // seen and zoom stays 1. Shapes differ for an unknown kind: E for the key, S for the leftover
    // `1`, S for the zoom line, then F at the end of input. An object number that is out of range
    // ends the reading too.
    check({
        {"a read-only wave target ends the reading", "wave_0_per_frame1=sample=1;\nzoom=2\n", {F},
         {{"zoom", 1.0f}}},
        {"an unknown wave kind ends the reading", "wave_0_foo=1\nzoom=2\n", {F}, {{"zoom", 1.0f}}},
        {"a wave key without kind ends the reading", "wave_1=1\nzoom=2\n", {F}, {{"zoom", 1.0f}}},
        {"after a wavecode value ending at a comma nothing follows", "wavecode_0_r=0.5,zoom=1\n", {S, F}, {}},
        {"after a shapecode value ending at a comma nothing follows", "shapecode_0_sides=5,zoom=2\n", {S, F},
         {{"zoom", 1.0f}}},
        {"a short wavecode key", "wavecode_0=1\n", {E, S, F}, {}},
        {"an unknown shape kind is skipped", "shape_0_foo=1\nzoom=2\n", {E, S, S, F}, {{"zoom", 2.0f}}},
        {"a wave number beyond 99 finds no wave", "wavecode_100_enabled=1\nzoom=2\n", {F}, {{"zoom", 1.0f}}},
        {"a huge wave number does not overflow", "wave_99999999999999999999_per_frame1=t1=1;\n", {F}, {}},
        {"a huge shape number does not overflow", "shapecode_123456789012345678901_sides=4\n", {F}, {}},
    });
}

// A wavecode_ or shapecode_ value leaves its line mode behind, past the line end: a line
// without a known prefix right after it ends the reading, a blank line first resets the mode.
TEST_F(PresetReaderTest, AWavecodeOrShapecodeLineLeavesItsModeForTheNextLine)
{
    struct ModeCase {
        const char* what;
        std::string text;
        std::vector<int> codes;
        std::vector<std::pair<std::string, float>> values;
        const char* stop; // the early-stop log names this line and key; null: no log
    } cases[] = {
        {"wavecode, then a value line", "wavecode_1_g=0.75\nrot=0.5\nper_frame_2=b=2;\n", {S, F}, {{"rot", 0.0f}},
         "line 2, at the statement \"rot\""},
        {"shapecode, then a value line", "shapecode_0_x=0.375\ncx=0.5\nzoom=2\n", {S, F}, {{"cx", 0.0f}, {"zoom", 1.0f}},
         "line 2, at the statement \"cx\""},
        {"shapecode with CR LF", "shapecode_0_x=0.375\r\ncx=0.5\r\nzoom=2\r\n", {S, F}, {{"cx", 0.0f}, {"zoom", 1.0f}},
         "line 2, at the statement \"cx\""},
        {"wavecode with CR LF", "wavecode_0_enabled=1\r\nzoom=2\r\n", {S, F}, {{"zoom", 1.0f}},
         "line 2, at the statement \"zoom\""},
        {"a blank line resets the mode", "wavecode_0_r=0.25\n\nzoom=1.25\n", {S, S, S, F}, {{"zoom", 1.25f}}, nullptr},
        {"a blank CR LF line resets it too", "shapecode_0_x=0.375\r\n\r\ncx=0.25\r\n", {S, S, S, F},
         {{"cx", 0.25f}}, nullptr},
        {"prefixed statements still read", "wavecode_0_r=0.25\nshapecode_0_x=0.5\nper_frame_1=zoom=2;\n",
         {S, S, S, S, F}, {{"zoom", 2.0f}}, nullptr},
        {"an image name keeps its own line", "shapecode_0_imageurl=a.png\nzoom=1.25\n", {S, S, S, F},
         {{"zoom", 1.25f}}, nullptr},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture spans the scratch reading, the preset's own reading and the render, so a
        // case with a null `stop` requires all three to be silent. It is closed before the checks
        // because GoogleTest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        SwirlixPreset& preset = readAndRender(c.text, c.codes);
        const std::string err = testing::internal::GetCapturedStderr();
        for (const auto& [name, expected] : c.values)
            EXPECT_FLOAT_EQ(value(preset, name), expected) << name;
        // Only the first case assigns b, on the line after the stop, so its absence shows that
        // nothing was read past that point.
        EXPECT_EQ(preset.user_param_tree.count("b"), 0u);
        if (c.stop)
            EXPECT_NE(err.find(c.stop), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

// An unfinished equation of each remaining kind, then a line without a known prefix: the
// line is read in the kind's line mode.
TEST_F(PresetReaderTest, EveryEquationKindLendsItsModeToTheNextLine)
{
    // The modes differ in what they do with the next line's key. Per-frame-init drops it, so
    // `k=rot=0.3` assigns rot. Per-point takes the key as its target, and since `5x` cannot be
    // one, the reading ends there and zoom stays 1.
    check({
        {"per-frame-init: the key is dropped", "per_frame_init_1=zoom=2\nk=rot=0.3\n", {S, S, F},
         {{"zoom", 2.0f}, {"rot", 0.3f}}},
        {"wave init: the next line is a value statement", "wave_0_init1=t1=5\nzoom=2\n", {S, S, F},
         {{"zoom", 2.0f}}},
        {"wave per-point: a refused target ends the reading", "wave_0_per_point1=x=0.5\n5x=1\nzoom=2\n",
         {S, F}, {{"zoom", 1.0f}}},
    });

    // Fields of waves and shapes are out of reach of `value`, so these cases compare one text
    // built from the objects.
    struct ObjectCase {
        const char* what;
        std::string text;
        std::vector<int> codes;
        std::string expected; // fields after one frame
    } cases[] = {
        {"wave per-point: the key is the target", "wave_0_per_point1=x=0.5\ny=0.25\n", {S, S, F},
         "wave 0: 2 per-point"},
        {"shape per-frame: the key is dropped", "shape_0_per_frame1=x=0.25\nk=y=0.75\n", {S, S, F},
         "shape 0: 2 per-frame, x 0.25 y 0.75 t1 0 t2 0"},
        {"shape init: the key is dropped", "shape_0_init1=t1=5\nk=t2=3\n", {S, S, F}, "shape 0: 0 per-frame, x 0.5 y 0.5 t1 5 t2 3"},
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.what);
        SwirlixPreset& p = readAndRender(c.text, c.codes);
        std::ostringstream fields;
        // Every wave and shape is printed, so an object created by mistake changes the text as
        // well. Init equations do not count as per-frame ones, which is why the shape init case
        // expects 0 per-frame.
        for (CustomWave* w : p.customWaves)
            fields << "wave " << w->id << ": " << w->per_point_eqn_tree.size() << " per-point";
        for (CustomShape* sh : p.customShapes)
            fields << "shape " << sh->id << ": " << sh->per_frame_eqn_tree.size() << " per-frame, x " << sh->x
                   << " y " << sh->y << " t1 " << sh->t1 << " t2 " << sh->t2;
        EXPECT_EQ(fields.str(), c.expected);
    }
}

TEST_F(PresetReaderTest, WavesAndShapesExistFromTheirFirstStatement)
{
    // An object's position in the container is not its number: wave 5 alone sits at index 0, and
    // no waves 0 to 4 are made for it.
    SwirlixPreset& five = read("wavecode_5_enabled=1\n");
    ASSERT_EQ(five.customWaves.size(), 1u);
    EXPECT_EQ(five.customWaves[0]->id, 5);
    EXPECT_TRUE(five.customShapes.empty());

    // Objects are kept in the order of their first statement, so shape 2 comes before shape 0. The
    // second wave_1 line finds the existing wave and adds to it.
    SwirlixPreset& both = read("shape_2_per_frame1=x=0.25;\nwave_1_per_point1=y=0.5;\nshapecode_0_sides=7\n"
                               "wave_1_per_frame1=t1=2;\n");
    ASSERT_EQ(both.customShapes.size(), 2u);
    EXPECT_EQ(both.customShapes[0]->id, 2);
    EXPECT_EQ(both.customShapes[1]->id, 0);
    ASSERT_EQ(both.customWaves.size(), 1u);
    EXPECT_EQ(both.customWaves[0]->per_point_eqn_tree.size(), 1u);
    EXPECT_EQ(both.customWaves[0]->per_frame_eqn_tree.size(), 1u);
    // The equations take effect only in a frame, so x and t1 are checked after this call.
    renderFrame(both, 0);
    EXPECT_FLOAT_EQ(both.customShapes[0]->x, 0.25f);
    EXPECT_EQ(both.customShapes[1]->sides, 7);
    EXPECT_FLOAT_EQ(both.customWaves[0]->t1, 2.0f);
}

TEST_F(PresetReaderTest, ShapeAndWaveInitEquationsAreKeptAndAppliedEveryFrame)
{
    // Each object uses its init value and then clears it. In every frame t1 = 5 gives x = 0.5
    // before t1 becomes 0, so if the init ran just once, the second frame would give x = 0.
    SwirlixPreset& p = read("shape_0_init1=t1=5;\nshape_0_per_frame1=x=t1*0.1;\nshape_0_per_frame2=t1=0;\n"
                            "wave_0_init1=t2=3;\nwave_0_per_frame1=t3=t2;\nwave_0_per_frame2=t2=0;\n"
                            "wave_0_init2=sep=-1.5;\n");
    ASSERT_EQ(p.customShapes.size(), 1u);
    ASSERT_EQ(p.customWaves.size(), 1u);
    // One frame could not tell an init applied once from one applied every frame.
    for (int frame = 0; frame < 3; ++frame) {
        renderFrame(p, frame);
        EXPECT_FLOAT_EQ(p.customShapes[0]->x, 0.5f) << frame;
        EXPECT_FLOAT_EQ(p.customWaves[0]->t3, 3.0f) << frame;
        // Rounding down would give -2 for -1.5.
        EXPECT_EQ(p.customWaves[0]->sep, -1) << "init values truncate toward zero";
    }
}

TEST_F(PresetReaderTest, ImageUrlTakesOneWordFromItsOwnLine)
{
    // The key ignores case but the file name keeps it; leading spaces and the second word are
    // dropped. Shape 1 has nothing on its line and must not take `next.tga` from the following
    // one. The CR of the last line must not end up in the name.
    SwirlixPreset& p = read("shapecode_0_ImageURL=  My_Pic.tga extra\nshapecode_1_imageurl= \nnext.tga\n"
                            "shapecode_2_imageurl=last.png\r\n");
    ASSERT_EQ(p.customShapes.size(), 3u);
    EXPECT_EQ(p.customShapes[0]->imageUrl, "My_Pic.tga");
    EXPECT_EQ(p.customShapes[1]->imageUrl, "");
    EXPECT_EQ(p.customShapes[2]->imageUrl, "last.png");
    SwirlixPreset& scratch = read("");
    // An empty image name gives E and leaves its line end unread. That line end is the first S,
    // and the zoom statement the second.
    EXPECT_EQ(readCodes(scratch, "shapecode_1_imageurl= \nzoom=2\n"), (std::vector<int>{E, S, S, F}));
}

TEST_F(PresetReaderTest, ShaderLinesAreRaw)
{
    // The text after the backquote is taken as it stands and gets one line feed, unless it is
    // empty or the input ends without one. Lines are joined in file order, so comp_9 before comp_1
    // gives `one` first. Removing a comment keeps the space before it, hence `x ` with its
    // trailing blank.
    struct ShaderCase {
        const char* what;
        std::string text;
        std::string warp, comp;
    } cases[] = {
        {"one line per statement", "warp_1=`a\nwarp_2=`b\n", "a\nb\n", ""},
        {"an empty line adds nothing", "warp_1=`a\nwarp_2=`\nwarp_3=`b\n", "a\nb\n", ""},
        {"a comment is dropped, the line kept", "warp_1=`a\nwarp_2=`b\nwarp_3=`\nwarp_4=`x // note\n",
         "a\nb\nx \n", ""},
        {"case, spaces and = kept", "comp_1=`  Float4 X = tex2D(s, uv);\n", "", "  Float4 X = tex2D(s, uv);\n"},
        {"CRLF lines read like LF lines", "warp_1=`a\r\nwarp_2=`\r\nwarp_3=`b / 2\r\n", "a\nb / 2\n", ""},
        {"numbers only keep keys apart", "comp_9=`one\ncomp_1=`two\n", "", "one\ntwo\n"},
        {"the last line without a line end", "warp_1=`a\nwarp_2=`b", "a\nb", ""},
    };
    for (const ShaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        SwirlixPreset& p = read(c.text);
        // The source is in place once the text is read, so no frame is rendered here.
        EXPECT_EQ(p.presetOutputs().warpShader.programSource, c.warp);
        EXPECT_EQ(p.presetOutputs().compositeShader.programSource, c.comp);
    }
}

TEST_F(PresetReaderTest, TokenAndStatementLimits)
{
    // A token holds 511 characters; the 512th gives TOKEN_TOO_LONG.
    for (int length : {511, 512, 2000}) {
        SCOPED_TRACE(length);
        // `parseToken` is called without a preset, so nothing else clears what the previous round
        // left in Parser.
        Parser::reset();
        std::istringstream in(std::string(static_cast<size_t>(length), 'a') + "=1\n");
        char token[Parser::MAX_TOKEN_SIZE];
        const token_t code = Parser::parseToken(in, token);
        if (length <= 511) {
            EXPECT_EQ(code, TOKEN_EQUALS);
            EXPECT_EQ(std::string(token), std::string(static_cast<size_t>(length), 'a'));
        } else {
            EXPECT_EQ(code, TOKEN_TOO_LONG);
            // An overlong token still leaves a terminated string in the buffer, cut to its first
            // 511 characters.
            EXPECT_EQ(std::strlen(token), 511u);
        }
    }

    // A statement reads at most 1023 characters, continuation lines included; the rest is
    // read by the statements that follow, and reading goes on.
    std::string sum = "1";
    // Two characters are added at a time, ending at 1101 characters and a sum of 551. Zoom would
    // read 551 if the equation were stored, and it keeps its default 1 instead.
    while (sum.size() < 1100)
        sum += "+1";
    SwirlixPreset& p = read("per_frame_1=zoom=" + sum + ";\nrot=0.3;\n");
    EXPECT_TRUE(p.per_frame_eqn_tree.size() <= 2u);
    renderFrame(p, 0);
    EXPECT_FLOAT_EQ(value(p, "rot"), 0.3f);
    EXPECT_FLOAT_EQ(value(p, "zoom"), 1.0f) << "the overlong equation is not stored";

    std::string continued = "per_frame_1=zoom=1";
    // No single line here is long. 198 continuation lines add 10 characters each, 1980 in all, so
    // the limit has to hold for the joined statement and not per line.
    for (int k = 2; k < 200; ++k)
        continued += "\nper_frame_" + std::to_string(k) + "=+1+1+1+1+1";
    SwirlixPreset& q = read(continued + ";\nper_frame_500=rot=0.4;\n");
    renderFrame(q, 0);
    EXPECT_FLOAT_EQ(value(q, "zoom"), 1.0f);
    EXPECT_FLOAT_EQ(value(q, "rot"), 0.4f);

    // Deep nesting within the limit.
    const std::string nested = std::string(480, '(') + "2" + std::string(480, ')');
    SwirlixPreset& n = read("per_frame_1=zoom=" + nested + ";\n");
    renderFrame(n, 0);
    EXPECT_FLOAT_EQ(value(n, "zoom"), 2.0f);
}

TEST_F(PresetReaderTest, HeaderAndTopComment)
{
    // Text before the first `[` is a comment, but only if that `[` turns up within the length
    // limit. With 1100 characters in front, the reading falls back to the start, and `zoom=3`
    // applies although it stands before the header.
    struct HeaderCase {
        const char* what;
        std::string text;
        float zoom, rot;
        bool nameMessage;
    } cases[] = {
        {"no [ at all: read from the first line", "zoom=2\nrot=1\n", 2.0f, 1.0f, false},
        {"the top comment is skipped", "zoom=5 is only a comment\n[preset00]\nrot=1\n", 1.0f, 1.0f, false},
        {"a name that does not end with ]", "[my preset (1)]\nzoom=2\n", 2.0f, 0.0f, true},
        {"an overlong top comment: read from the start", std::string(1100, 'c') + "\nzoom=3\n[preset00]\n",
         3.0f, 0.0f, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        SwirlixPreset& p = read(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the presence of this one message is compared; other log output does not fail the
        // case.
        EXPECT_EQ(err.find("[Preset::readIn] loading of preset name failed\n") != std::string::npos, c.nameMessage)
            << err;
        renderFrame(p, 0);
        EXPECT_FLOAT_EQ(value(p, "zoom"), c.zoom);
        EXPECT_FLOAT_EQ(value(p, "rot"), c.rot);
    }
}

TEST_F(PresetReaderTest, AnEarlyStopIsLoggedWithKeyAndLine)
{
    testing::internal::CaptureStderr();
    SwirlixPreset& p = read("[preset00]\nzoom=2\n\nwave_0_foo=1\nrot=1\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 4"), std::string::npos) << err;
    EXPECT_NE(err.find("\"wave_0_foo\""), std::string::npos) << err;
    renderFrame(p, 0);
    // What was read before the stop stays in force, and rot, which comes after it, keeps its
    // default 0.
    EXPECT_FLOAT_EQ(value(p, "zoom"), 2.0f);
    EXPECT_FLOAT_EQ(value(p, "rot"), 0.0f);

    testing::internal::CaptureStderr();
    read("[preset00]\nzoom=2\nper_frame_1=rot=1;\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "reading to the end logs nothing";
}

TEST_F(PresetReaderTest, OnePresetsTextNeverChangesHowTheNextIsRead)
{
    // B alone: the top comment is skipped, and the line after wave 0's unfinished equation
    // is another equation of wave 0 (its key dropped).
    const std::string b = "zoom=5\n[preset00]\nwave_0_per_frame1=t1=1\nnext=t2=2;\n";
    // A ends with a long statement (its characters would count against B's top comment),
    // names wave 3 last and leaves a line mode and a continuation prefix behind.
    std::string longSum = "1";
    // Ends at 1001 characters. With its key the last statement of A comes to 1016, just under the
    // statement limit, and it has no closing `;`, so it is still open when the input ends.
    while (longSum.size() < 1000)
        longSum += "+1";
    const std::string a = "[preset00]\nwavecode_3_enabled=1\nshapecode_2_sides=4\nper_frame_7=q1=" + longSum;

    // Renders a frame and sums up the preset as text, so that two readings can be compared with
    // one string.
    auto shape = [this](SwirlixPreset& p) {
        renderFrame(p, 0);
        std::ostringstream s;
        s << "zoom " << value(p, "zoom") << " waves " << p.customWaves.size();
        for (CustomWave* w : p.customWaves)
            s << " [" << w->id << ": " << w->per_frame_eqn_tree.size() << " eqns, t1 " << w->t1 << " t2 " << w->t2
              << "]";
        s << " shapes " << p.customShapes.size() << " init " << p.init_cond_tree.size();
        return s.str();
    };
    // Taken before A is read, to serve as the yardstick. `read` does not call Parser::reset,
    // unlike `readCodes`, so the match below depends on the preset's own reading starting from a
    // fresh state.
    const std::string alone = shape(read(b));
    // `rfind` at position 0 tests for a prefix. Zoom 1 shows that the top comment was skipped, and
    // the two equations show that `next=` was dropped and t2=2 went to wave 0.
    EXPECT_EQ(alone.rfind("zoom 1 waves 1 [0: 2 eqns, t1 1 t2 2]", 0), 0u) << alone;
    read(a);
    EXPECT_EQ(shape(read(b)), alone);
}
