// The per-pixel program run a mesh column at a time against the same program run cell by
// cell: every value a frame leaves (meshes with their padding, variables, mesh flags, q
// values, waves and shapes) is compared bit for bit. (A NaN only has to be a NaN: which of
// two NaN operands a sum passes on is the compiler's choice in either evaluator.) Programs
// in which a value carries from cell to cell, or that call rand or print, must stay cell
// by cell: their results are checked against values worked out here in cell order.
#include "PresetHarness.hpp"

#include "SwirlixPresetFactory/IdlePresets.hpp"
#include "support/ShippedPresets.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

void appendMesh(std::vector<float>& s, float** mesh, int gx, int gy)
{
    const int padded = (gy + 3) / 4 * 4;
    for (int i = 0; i < gx; ++i)
        s.insert(s.end(), mesh[i], mesh[i] + padded);
}

template <class Table>
void appendParams(std::vector<float>& s, const Table& params)
{
    for (const auto& entry : params) {
        s.push_back(entry.second->eval(-1, -1));
        s.push_back(static_cast<float>(entry.second->matrix_flag));
    }
}

// Everything a frame leaves behind that a preset, the warp or the renderer can read.
std::vector<float> snapshot(SwirlixPreset& p)
{
    const PresetOutputs& o = p.presetOutputs();
    std::vector<float> s;
    for (float** mesh : {o.zoom_mesh, o.zoomexp_mesh, o.rot_mesh, o.warp_mesh, o.sx_mesh, o.sy_mesh, o.dx_mesh,
                         o.dy_mesh, o.cx_mesh, o.cy_mesh, o.x_mesh, o.y_mesh})
        appendMesh(s, mesh, o.gx, o.gy);
    appendParams(s, p.builtinParams.builtin_param_tree);
    appendParams(s, p.user_param_tree);
    s.insert(s.end(), o.q, o.q + 32);
    for (CustomWave* w : p.customWaves)
        appendParams(s, w->param_tree);
    for (CustomShape* sh : p.customShapes)
        appendParams(s, sh->param_tree);
    return s;
}

// Bit for bit, except that any NaN matches any NaN.
size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0 && !(std::isnan(a[k]) && std::isnan(b[k])))
            return k;
    return a.size();
}

FrameInput levels(int frame)
{
    FrameInput in;
    in.bass = 1.0f + 0.8f * std::sin(0.4f * static_cast<float>(frame));
    in.treb = 1.0f + 0.8f * std::cos(0.3f * static_cast<float>(frame));
    in.mid_att = 0.5f + 0.01f * static_cast<float>(frame);
    return in;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text presets shipped with the program and with the benchmarks.
std::vector<fs::path> presetFiles()
{
    return lumora::test::textPresetFiles({"presets", "bench/presets"});
}

} // namespace

class ColumnProgramTest : public PresetTest {
protected:
    // Reads text twice, runs one copy a column at a time where it can and the other cell
    // by cell, and requires every frame to leave the same bits. Returns whether the first
    // copy ran a column at a time.
    bool sameBothWays(const std::string& text, int frames, int gx = 4, int gy = 3)
    {
        // Init equations run while the text is read and may draw random numbers too.
        std::srand(1);
        SwirlixPreset& columns = read(text, gx, gy);
        std::srand(1);
        SwirlixPreset& cells = read(text, gx, gy);
        cells.per_pixel_cell_by_cell = true;
        for (int f = 0; f < frames; ++f) {
            std::srand(static_cast<unsigned>(1000 + f)); // the same draws for both
            renderFrame(columns, f, levels(f));
            std::srand(static_cast<unsigned>(1000 + f));
            renderFrame(cells, f, levels(f));
            const std::vector<float> a = snapshot(columns), b = snapshot(cells);
            if (a.size() != b.size()) {
                ADD_FAILURE() << "frame " << f << ": " << a.size() << " values vs " << b.size();
                break;
            }
            const size_t k = firstDifference(a, b);
            if (k < a.size()) {
                ADD_FAILURE() << "frame " << f << ": value " << k << " is " << a[k] << " a column at a time, "
                              << b[k] << " cell by cell";
                break;
            }
        }
        EXPECT_EQ(cells.per_pixel_columns != nullptr, columns.per_pixel_columns != nullptr);
        return columns.per_pixel_columns != nullptr;
    }

    static float cellX(int i, int gx) { return static_cast<float>(i) * (1.0f / static_cast<float>(gx - 1)); }
    static float cellY(int j, int gy) { return 1.0f - static_cast<float>(j) * (1.0f / static_cast<float>(gy - 1)); }
};

TEST_F(ColumnProgramTest, WhatCarriesFromCellToCellKeepsTheProgramCellByCell)
{
    const struct {
        const char* text;
        bool columns;
    } cases[] = {
        {"per_pixel_1=zoom=zoom*1.1+rad;\nper_pixel_2=rot=zoom-rot;\n", true}, // mesh variables never carry
        {"per_pixel_1=t=x*2;\nper_pixel_2=dx=t+y;\n", true},                   // written before read
        {"per_pixel_1=dx=t+y;\nper_pixel_2=t=x*2;\n", false},                  // read before written
        {"per_pixel_1=t=t+1;\nper_pixel_2=dx=t;\n", false},
        {"per_pixel_1=q1=q1+rad;\n", false},
        {"per_pixel_1=t=1;\nper_pixel_2=t=if(above(x,0.5),t,u);\nper_pixel_3=u=t;\n", false},
        {"per_pixel_1=dx=if(above(x,0.5),t,0);\nper_pixel_2=t=y;\n", false}, // a read in a branch counts
        {"per_pixel_1=decay=x;\nper_pixel_2=wrap=y-0.5;\nper_pixel_3=wave_mode=x*9;\n", true},
        {"per_frame_1=q2=0.5;\nper_pixel_1=dx=q2*x+time;\n", true}, // read, never written
        {"per_pixel_1=dx=rand(5);\n", false},
        {"per_pixel_1=dx=if(below(x,2),0,rand(2));\n", false},
        {"per_pixel_1=t=1;\nper_pixel_2=dx=t+sin(t);\nper_pixel_3=t=t*2;\nper_pixel_4=dy=t;\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sameBothWays(c.text, 3), c.columns);
    }
}

TEST_F(ColumnProgramTest, ACounterCopiedIntoTheMeshCountsCellsInColumnOrder)
{
    SwirlixPreset& p = read("per_pixel_1=n=n+1;\nper_pixel_2=dx=n;\n", 4, 3);
    for (int frame = 0; frame < 2; ++frame) {
        renderFrame(p, frame);
        EXPECT_EQ(p.per_pixel_columns, nullptr);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(p.presetOutputs().dx_mesh[i][j], static_cast<float>(frame * 12 + i * 3 + j + 1))
                    << i << ", " << j;
        EXPECT_EQ(value(p, "n"), static_cast<float>(frame * 12 + 12));
    }
}

TEST_F(ColumnProgramTest, QAccumulatedOverCellsSumsInColumnOrder)
{
    SwirlixPreset& p = read("per_frame_1=q1=0.25;\nper_pixel_1=q1=q1+rad*rad;\nper_pixel_2=dx=q1;\n", 4, 3);
    renderFrame(p, 0);
    const PresetInputs& in = p.presetInputs();
    float sum = 0.25f;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            sum = sum + in.origrad[i][j] * in.origrad[i][j];
            EXPECT_EQ(p.presetOutputs().dx_mesh[i][j], sum) << i << ", " << j;
        }
    EXPECT_EQ(value(p, "q1"), sum);
}

TEST_F(ColumnProgramTest, ScalarsWrittenPerCellReadBackClampedAndKeepTheLastCell)
{
    // decay (0..1), wave_mode (int 0..7, floored) and wrap (bool) per cell: each cell reads
    // its own stored value back, and the frame keeps the last cell's.
    const char* text = "per_pixel_1=decay=(y*0.5+x)*1.1;\nper_pixel_2=dx=decay;\n"
                       "per_pixel_3=wave_mode=x*9-1.5;\nper_pixel_4=dy=wave_mode;\n"
                       "per_pixel_5=wrap=y-0.5;\nper_pixel_6=rot=wrap;\n";
    EXPECT_TRUE(sameBothWays(text, 2));
    SwirlixPreset& p = read(text, 4, 3);
    renderFrame(p, 0);
    ASSERT_NE(p.per_pixel_columns, nullptr);
    const PresetOutputs& o = p.presetOutputs();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << i << ", " << j);
            const float x = cellX(i, 4), y = cellY(j, 3);
            EXPECT_EQ(o.dx_mesh[i][j], std::min(1.0f, (y * 0.5f + x) * 1.1f));
            EXPECT_EQ(o.dy_mesh[i][j], std::clamp(std::floor(x * 9.0f - 1.5f), 0.0f, 7.0f));
            EXPECT_EQ(o.rot_mesh[i][j], y - 0.5f > 0.0f ? 1.0f : 0.0f);
        }
    EXPECT_EQ(o.screenDecay, 1.0f) << "the last cell (x 1, y 0) gives 1.1, clamped";
    EXPECT_EQ(o.wave.mode, 7);
    EXPECT_FALSE(o.textureWrap);
    EXPECT_EQ(p.builtinParams.find_builtin_param("decay")->matrix_flag, 0);
}

TEST_F(ColumnProgramTest, ValuesOutOfRangeReadBackClampedWhetherSharedOrPerCell)
{
    // "<target>=<value>" then "dx=<target>": dx holds what the target reads back, in the
    // left two columns (x < 0.5) and the right two. A value without x is the same in every
    // cell and computed once for the mesh; sqrt(-1) is NaN, which clamps to the lower bound.
    const struct {
        const char* target;
        const char* value;
        float left, right;
    } cases[] = {
        {"decay", "2", 1, 1},
        {"decay", "q2+1", 1, 1}, // from a per-frame value
        {"decay", "-0.5", 0, 0},
        {"decay", "sqrt(-1)", 0, 0},
        {"q1", "1e8", 1e7f, 1e7f},
        {"q1", "-1e8", -1e7f, -1e7f},
        {"q1", "sqrt(-1)", -1e7f, -1e7f},
        {"t", "1e8", 1e7f, 1e7f}, // a user variable
        {"wave_mode", "9.5", 7, 7},
        {"wave_mode", "2.7", 2, 2},
        {"wave_mode", "-3", 0, 0},
        {"wave_mode", "sqrt(-1)", 0, 0},
        {"wrap", "0.5", 1, 1},
        {"wrap", "-2", 0, 0},
        {"wrap", "sqrt(-1)", 0, 0},
        // The same per cell: one branch for each half.
        {"decay", "if(above(x,0.5),2,sqrt(-1))", 0, 1},
        {"q1", "if(above(x,0.5),-1e8,sqrt(-1))", -1e7f, -1e7f},
        {"wave_mode", "if(above(x,0.5),9.5,sqrt(-1))", 0, 7},
        {"wrap", "if(above(x,0.5),sqrt(-1),0.5)", 1, 0},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("per_frame_1=q2=0.25;\nper_pixel_1=") + c.target + "=" + c.value +
                                 ";\nper_pixel_2=dx=" + c.target + ";\n";
        SCOPED_TRACE(text);
        EXPECT_TRUE(sameBothWays(text, 2));
        SwirlixPreset& p = read(text, 4, 3);
        renderFrame(p, 0);
        std::vector<float> dx, expected;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                dx.push_back(p.presetOutputs().dx_mesh[i][j]);
                expected.push_back(i < 2 ? c.left : c.right);
            }
        EXPECT_EQ(dx, expected) << "dx by column";
        EXPECT_EQ(value(p, c.target), c.right) << "the last cell's value";
    }
}

TEST_F(ColumnProgramTest, RandAndPrintRunInCellOrder)
{
    SwirlixPreset& p = read("per_pixel_1=dx=rand(1000);\nper_pixel_2=dy=print(x*10+y);\n", 4, 3);
    std::srand(7);
    std::vector<float> expected;
    for (int k = 0; k < 12; ++k)
        expected.push_back(static_cast<float>(std::rand() % 1000));
    std::srand(7);
    testing::internal::CaptureStdout();
    renderFrame(p, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.per_pixel_columns, nullptr);
    std::ostringstream lines;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(p.presetOutputs().dx_mesh[i][j], expected[static_cast<size_t>(i * 3 + j)]) << i << ", " << j;
            lines << cellX(i, 4) * 10.0f + cellY(j, 3) << "\n";
        }
    EXPECT_EQ(printed, lines.str());
}

TEST_F(ColumnProgramTest, NaNConditionsChooseAsCellByCell)
{
    // sqrt(y - 0.5) over the three rows: sqrt(0.5), 0, NaN. A NaN condition of `if` takes
    // the first branch; NaN is neither above nor equal to anything.
    const char* text = "per_pixel_1=dx=if(sqrt(y-0.5),1,2);\nper_pixel_2=dy=if(above(sqrt(y-0.5),0.1),1,2);\n"
                       "per_pixel_3=rot=if(equal(sqrt(y-0.5),sqrt(y-0.5)),1,2);\n"
                       "per_pixel_4=cx=if(sqrt(time-100),x,y);\n";
    EXPECT_TRUE(sameBothWays(text, 2));
    SwirlixPreset& p = read(text, 4, 3);
    renderFrame(p, 0);
    const PresetOutputs& o = p.presetOutputs();
    const float dx[] = {1, 2, 1}, dy[] = {1, 2, 2}, rot[] = {1, 1, 2};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << i << ", " << j);
            EXPECT_EQ(o.dx_mesh[i][j], dx[j]);
            EXPECT_EQ(o.dy_mesh[i][j], dy[j]);
            EXPECT_EQ(o.rot_mesh[i][j], rot[j]);
            EXPECT_EQ(o.cx_mesh[i][j], cellX(i, 4));
        }
}

TEST_F(ColumnProgramTest, BranchesComputeOnlyTheirOwnCells)
{
    // Nested branches split the column into uneven sets of rows; each branch's cells come
    // back to their own rows, and a mesh read inside a branch reads the cell's own value.
    const char* text = "per_pixel_1=zoom=x+y*10;\nper_pixel_2=t2=y*3-x;\n"
                       "per_pixel_3=dx=if(above(y,0.4),if(below(x,0.5),zoom*2,sin(zoom)),"
                       "if(equal(x,1),zoom,pow(zoom,1.5)+t2));\n"
                       "per_pixel_4=t2=dx*3;\nper_pixel_5=dy=if(above(x,0.2),t2,0)+if(0,1,zoom);\n"
                       "per_pixel_6=rot=if(above(t2,1),if(above(t2,2),t2,x),if(below(t2,-1),y,1));\n"
                       // one branch for every cell, then a sibling reusing the branch's buffers
                       "per_pixel_7=cx=if(above(x,-1),x*2,0)+sin(y*3+x);\n"
                       "per_pixel_8=cy=if(time+1,x*2,0)+sin(y*3+x);\n";
    EXPECT_TRUE(sameBothWays(text, 2, 5, 7));
    EXPECT_TRUE(sameBothWays(text, 2, 3, 25));
    EXPECT_TRUE(sameBothWays(text, 2, 3, 300)) << "one column at a time";
}

TEST_F(ColumnProgramTest, EveryOperatorAndFunctionGivesTheSameBits)
{
    // Operands per cell (A, B, and N, which is NaN in half the columns), per frame (q1, q2)
    // and computed once for the whole mesh (sqrt(q1 - 1), NaN).
    const std::string A = "((x*3-1)*2.5)", B = "((y*2-1)*1.5)", N = "sqrt(x-0.5)", U = "sqrt(q1-1)";
    const char* unary[] = {"int", "abs", "sin", "cos", "tan", "asin", "acos", "atan", "sqr", "sqrt",
                           "exp", "log", "log10", "sign", "bnot", "fact"};
    const char* binary[] = {"pow", "min", "max", "sigmoid", "atan2", "band", "bor", "equal", "above", "below",
                            "nchoosek"};
    const char* infix[] = {"+", "-", "*", "/", "%", "|", "&"};
    std::vector<std::string> programs;
    for (const char* f : unary)
        programs.push_back(std::string("per_pixel_1=dx=") + f + "(" + A + ");\nper_pixel_2=dy=" + f + "(" + B +
                           ");\nper_pixel_3=rot=" + f + "(" + N + ");\nper_pixel_4=cx=" + f + "(q2)+" + f + "(" +
                           U + ");\nper_pixel_5=cy=" + f + "(" + A + "*100);\n");
    auto pairs = [&](const std::string& head, const std::string& mid, const std::string& tail) {
        std::string s;
        const std::string operands[][2] = {{A, B}, {B, A}, {N, B}, {A, "q1"}, {"q1", "q2"}, {B, N}, {U, A}};
        const char* targets[] = {"dx", "dy", "rot", "cx", "cy", "sx", "sy"};
        for (int k = 0; k < 7; ++k)
            s += "per_pixel_" + std::to_string(k + 1) + "=" + targets[k] + "=" + head + operands[k][0] + mid +
                 operands[k][1] + tail + ";\n";
        return s;
    };
    for (const char* f : binary)
        programs.push_back(pairs(std::string(f) + "(", ",", ")"));
    for (const char* op : infix)
        programs.push_back(pairs("(", std::string(")") + op + "(", ")"));
    programs.push_back(pairs("(", ")*(", ")+" + N));   // product and sum fused
    programs.push_back(pairs("(", ")*3+(", ")*0.5")); // products by constants
    programs.push_back(pairs("if(", ",", "," + A + ")"));
    programs.push_back(pairs("if(", "," + B + ",", ")"));
    for (const std::string& text : programs) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(sameBothWays("per_frame_1=q1=0.75;\nper_frame_2=q2=-3;\n" + text, 1));
    }
}

TEST_F(ColumnProgramTest, ShippedPresetsAndTheIdlePresetGiveTheSameBits)
{
    std::vector<std::pair<std::string, std::string>> texts = {{"idle", IdlePresets::presetText()}};
    for (const fs::path& file : presetFiles())
        texts.emplace_back(file.filename().string(), fileText(file));
    ASSERT_GT(texts.size(), 2u);
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        const bool perPixel = text.find("per_pixel_") != std::string::npos;
        EXPECT_EQ(sameBothWays(text, 100, kGx, kGy), perPixel);
        EXPECT_EQ(sameBothWays(text, 5, 7, 5), perPixel) << "a mesh whose rows are padded";
    }
}
