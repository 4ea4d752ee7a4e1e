// Parameters (bounds, meshes, arrays), name lookups, initial conditions and the
// default conditions of unset built-ins.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/InitCondUtils.hpp"
#include "SwirlixPresetFactory/ParamUtils.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "support/ExprBuild.hpp"

using namespace exprbuild;

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

// Feeds each input to four parameters with different types and bounds. The factory functions take
// the upper bound before the lower one, followed by the default.
TEST(Param, SetClampsByType)
{
    float f = 0.5f;
    int n = 3, wide = 0;
    bool b = false;
    ParamPtr fp(Param::new_param_float("wave_a", 0, &f, nullptr, 1.0f, 0.0f, 1.0f));
    ParamPtr ip(Param::new_param_int("wave_mode", 0, &n, 7, 0, 0));
    ParamPtr wp(Param::new_param_int("frame", 0, &wide, 10000000, -10000000, 0));
    ParamPtr bp(Param::new_param_bool("wrap", 0, &b, true, false, true));
    struct Case {
        float in;
        float asFloat;
        int asInt, asWide;
        bool asBool;
    };
    // NaN goes to the lower bound. Ints round down, not towards zero: -0.5 becomes -1 in the wide
    // range and is then clamped to 0 in the range 0 to 7. Huge values must be clamped before
    // conversion, since converting 1e20 to int is undefined. A bool is true for anything above 0,
    // so 0.25 counts as true while -2 does not.
    const Case cases[] = {
        {1.5f, 1.0f, 1, 1, true},
        {-2.0f, 0.0f, 0, -2, false},
        {kNaN, 0.0f, 0, -10000000, false},
        {-0.5f, 0.0f, 0, -1, false},
        {1e20f, 1.0f, 7, 10000000, true},
        {-1e20f, 0.0f, 0, -10000000, false},
        {kInf, 1.0f, 7, 10000000, true},
        {-kInf, 0.0f, 0, -10000000, false},
        {0.25f, 0.25f, 0, 0, true},
        {2.9f, 1.0f, 2, 2, true},
        {9.0f, 1.0f, 7, 9, true},
        {0.0f, 0.0f, 0, 0, false},
        {-1.0f, 0.0f, 0, -1, false},
        {0.3f, 0.3f, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        fp->set(c.in);
        ip->set(c.in);
        wp->set(c.in);
        bp->set(c.in);
        // The parameters write straight into the variables they were built on, so each result is
        // checked both there and through eval.
        EXPECT_EQ(c.asFloat, f);
        EXPECT_EQ(c.asInt, n);
        EXPECT_EQ(c.asWide, wide);
        EXPECT_EQ(c.asBool, b);
        EXPECT_EQ(c.asFloat, fp->eval(-1, -1));
        // An int parameter has no mesh, so cell indexes make no difference to what it reads.
        EXPECT_EQ(static_cast<float>(c.asInt), ip->eval(3, 4));
        EXPECT_EQ(c.asBool ? 1.0f : 0.0f, bp->eval(-1, -1));
        // Without a matrix set_matrix is set.
        bp->set_matrix(2, 3, c.in);
        EXPECT_EQ(c.asBool, b);
    }
}

// The type picks the class first. For doubles the per-pixel flag then leads to the mesh class, the
// per-point flag to the points class, and neither to the plain float.
TEST(Param, CreateChoosesTheConcreteClass)
{
    float f = 0, mesh_scalar = 0, points_scalar = 0, points[8] = {};
    int n = 0;
    bool b = false;
    std::string s;
    float** mesh = alloc_mesh(4, 4);
    ParamPtr pf(Param::create("f", P_TYPE_DOUBLE, 0, &f, nullptr, CValue(), cvalue_float(1), cvalue_float(0)));
    ParamPtr pm(Param::create("m", P_TYPE_DOUBLE, P_FLAG_PER_PIXEL | P_FLAG_ALWAYS_MATRIX, &mesh_scalar, mesh,
                              CValue(), cvalue_float(1), cvalue_float(0)));
    ParamPtr pp(Param::create("p", P_TYPE_DOUBLE, P_FLAG_PER_POINT, &points_scalar, points, CValue(),
                              cvalue_float(1), cvalue_float(0)));
    ParamPtr pi(Param::create("i", P_TYPE_INT, 0, &n, nullptr, CValue(), cvalue_int(1), cvalue_int(0)));
    ParamPtr pb(Param::create("b", P_TYPE_BOOL, 0, &b, nullptr, CValue(), cvalue_bool(1), cvalue_bool(0)));
    ParamPtr ps(Param::new_param_string("s", 0, &s));
    EXPECT_NE(nullptr, dynamic_cast<_FloatParam*>(pf.get()));
    EXPECT_NE(nullptr, dynamic_cast<_MeshParam*>(pm.get()));
    EXPECT_NE(nullptr, dynamic_cast<_PointsParam*>(pp.get()));
    EXPECT_NE(nullptr, dynamic_cast<_IntParam*>(pi.get()));
    EXPECT_NE(nullptr, dynamic_cast<_BoolParam*>(pb.get()));
    EXPECT_NE(nullptr, dynamic_cast<_StringParam*>(ps.get()));
    // The always-matrix flag makes the mesh current from the start; the per-point parameter still
    // begins with its scalar current.
    EXPECT_EQ(1, pm->matrix_flag);
    EXPECT_EQ(0, pp->matrix_flag);
    EXPECT_EQ(PARAMETER, pf->clazz);
    EXPECT_FALSE(pf->isConstant());
    // A string has no numeric value and reads as 0.
    EXPECT_EQ(0.0f, ps->eval(-1, -1));
    ps->set(5); // strings ignore numbers
    EXPECT_EQ("", s);
    // A tree never deletes a parameter.
    Expr::delete_expr(Expr::create_assignment(pf.get(), K(1)));
    // Even when given the parameter itself, delete_expr must leave it alone: the next line still
    // reads it, and pf deletes it at the end of the scope.
    Expr::delete_expr(pf.get());
    EXPECT_EQ(0.0f, pf->eval(-1, -1));
    // The mesh belongs to the test. It is freed while pm still exists, so destroying a parameter
    // must not touch its mesh.
    free_mesh(mesh);
}

// A mesh parameter has two stores, the scalar and the mesh, and matrix_flag tells which one a read
// with cell indexes uses.
TEST(Param, MeshMatrixFlagLifeCycle)
{
    float scalar = 0.0f;
    float** mesh = alloc_mesh(4, 5);
    // Planted directly in the mesh, behind the parameter's back, to show later which store a read
    // of this cell uses.
    mesh[1][1] = 7.0f;
    ParamPtr p(Param::new_param_float("zoom", P_FLAG_PER_PIXEL, &scalar, mesh, 1.0f, 0.0f, 1.0f));
    // Fresh: the scalar is current.
    EXPECT_EQ(0, p->matrix_flag);
    p->set(0.75f);
    EXPECT_EQ(0.75f, p->eval(2, 3));
    // A per-pixel write makes the mesh current, unclamped.
    p->set_matrix(2, 3, 5.0f);
    EXPECT_EQ(1, p->matrix_flag);
    EXPECT_EQ(5.0f, mesh[2][3]);
    EXPECT_EQ(5.0f, p->eval(2, 3));
    // The flag covers the whole mesh, not single cells: after one write to (2, 3), cell (1, 1)
    // also reads its stored 7 and no longer the scalar 0.75.
    EXPECT_EQ(7.0f, p->eval(1, 1));
    EXPECT_EQ(0.75f, p->eval(-1, -1)); // per-frame reads keep the scalar
    // One negative index is enough to select the scalar.
    EXPECT_EQ(0.75f, p->eval(2, -1));
    // A per-frame set switches back to the scalar.
    p->set(1.0f);
    EXPECT_EQ(0, p->matrix_flag);
    // The mesh cell keeps its 5, but it is no longer what a read returns.
    EXPECT_EQ(1.0f, p->eval(2, 3));
    // A negative index has no cell: the value goes to the scalar and no memory outside the
    // mesh is touched (ASan checks the latter).
    p->set_matrix(2, -1, 0.5f);
    EXPECT_EQ(0.5f, scalar);
    EXPECT_EQ(0, p->matrix_flag);
    p->set_matrix(-1, -1, 0.25f);
    EXPECT_EQ(0.25f, scalar);
    // An initial condition also makes the scalar current.
    p->set_matrix(0, 0, 3.0f);
    // Confirms that the mesh is current first; otherwise a flag of 0 after the initial condition
    // would prove nothing.
    ASSERT_EQ(1, p->matrix_flag);
    InitCond(p.get(), cvalue_float(0.5f)).evaluate();
    EXPECT_EQ(0, p->matrix_flag);
    EXPECT_EQ(0.5f, p->eval(0, 0));
    free_mesh(mesh);
}

TEST(Param, PointsArrayLifeCycle)
{
    float scalar = 2.0f;
    float samples[8] = {};
    ParamPtr p(Param::new_param_float("r", P_FLAG_PER_POINT, &scalar, samples, 1.0f, 0.0f, 0.0f));
    // Construction does not write the default into the variable: the default passed is 0, yet the
    // read gives the 2 that was already there.
    EXPECT_EQ(2.0f, p->eval(4, -1));
    p->set_matrix(4, -1, 9.0f);
    EXPECT_EQ(9.0f, samples[4]);
    EXPECT_EQ(9.0f, p->eval(4, -1));
    // As with meshes, index -1 reads the scalar even while the array is current.
    EXPECT_EQ(2.0f, p->eval(-1, -1));
    p->set_matrix(-1, -1, 0.5f);
    EXPECT_EQ(0.5f, scalar);
    p->set(0.3f);
    // samples[4] still holds 9, but set made the scalar current again.
    EXPECT_EQ(0.3f, p->eval(4, -1));
#ifndef NDEBUG
    // A point array has one dimension, so the second index must be -1. This is enforced by an
    // assert, which NDEBUG removes, hence the guard around the check.
    EXPECT_DEATH(p->eval(4, 0), "mesh_j == -1");
#endif
}

TEST(Param, NameValidity)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The first character decides: a digit, sign or dot would start a number and is refused. Null
    // is refused too, while an empty name and ",a" pass.
    const Case cases[] = {{"x1", true}, {"_q", true}, {"", true}, {",a", true}, {"zoom", true},
                          {"1x", false}, {"-a", false}, {"+a", false}, {".5", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(c.valid, Param::is_valid_param_string(c.text));
    }
}

// Lookup with AUTO_CREATE adds a missing variable to the tree and returns that same object from
// then on, so expressions sharing a name share its value.
TEST(ParamUtils, FindCreatesUserVariablesOnce)
{
    std::map<std::string, Param*> tree;
    Param* v = ParamUtils::find<ParamUtils::AUTO_CREATE>("xamptarg", &tree);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(v, ParamUtils::find<ParamUtils::AUTO_CREATE>("xamptarg", &tree));
    EXPECT_EQ(P_FLAG_USER, v->flags);
    EXPECT_EQ(P_TYPE_DOUBLE, v->type);
    EXPECT_EQ(0.0f, v->eval(-1, -1));
    EXPECT_EQ(10000000.0f, v->upper_bound.float_val);
    EXPECT_EQ(-10000000.0f, v->lower_bound.float_val);
    // A user variable is not bound to an outside variable; its clamped value is kept in
    // local_value.
    v->set(1e20f);
    EXPECT_EQ(10000000.0f, v->local_value);
    // An invalid name gives null and adds nothing, and NO_CREATE does not add a missing one, so
    // the tree still has one entry.
    EXPECT_EQ(nullptr, ParamUtils::find<ParamUtils::AUTO_CREATE>("2x", &tree));
    EXPECT_EQ(nullptr, ParamUtils::find<ParamUtils::NO_CREATE>("other", &tree));
    EXPECT_EQ(1u, tree.size());

    std::unique_ptr<Param> twin(Param::createUser("xamptarg"));
    // A duplicate name is refused, so twin stays out of the tree and is freed by its unique_ptr
    // alone.
    EXPECT_FALSE(ParamUtils::insert(twin.get(), &tree));
    std::unique_ptr<Param> fresh(Param::createUser("fresh"));
    EXPECT_TRUE(ParamUtils::insert(fresh.get(), &tree));
    EXPECT_EQ(fresh.get(), tree["fresh"]);
    // The tree holds a raw pointer that fresh also owns. Without this erase the loop below would
    // delete it and the unique_ptr would delete it again.
    tree.erase("fresh");
    for (auto& entry : tree)
        delete entry.second;
}

TEST(InitCond, EvaluateWritesClampedValuesAndSkipsUserVariables)
{
    float f = 0;
    int n = 0;
    bool b = false;
    ParamPtr fp(Param::new_param_float("decay", 0, &f, nullptr, 1.0f, 0.0f, 0.98f));
    ParamPtr ip(Param::new_param_int("wave_mode", 0, &n, 7, 0, 0));
    ParamPtr bp(Param::new_param_bool("wrap", 0, &b, true, false, true));
    ParamPtr user(Param::createUser("u"));

    struct FloatCase {
        float init, stored;
    };
    // Initial values obey the same bounds as set: 3 is stored as 1, and NaN as the lower bound 0.
    for (FloatCase c : {FloatCase{0.5f, 0.5f}, {3.0f, 1.0f}, {-1.0f, 0.0f}, {kNaN, 0.0f}}) {
        InitCond(fp.get(), cvalue_float(c.init)).evaluate();
        EXPECT_EQ(c.stored, f);
    }
    struct IntCase {
        int init, stored;
    };
    for (IntCase c : {IntCase{3, 3}, {9, 7}, {-4, 0}, {INT_MIN, 0}}) {
        InitCond(ip.get(), cvalue_int(c.init)).evaluate();
        EXPECT_EQ(c.stored, n);
    }
    struct BoolCase {
        CValue init;
        bool stored;
    };
    // An int given to a bool parameter is not tested for being nonzero: 3 counts as true but 2 as
    // false, as their lowest bits would have it.
    for (BoolCase c : {BoolCase{cvalue_bool(true), true}, {cvalue_bool(false), false}, {cvalue_int(3), true},
                       {cvalue_int(2), false}}) {
        InitCond(bp.get(), c.init).evaluate();
        EXPECT_EQ(c.stored, b);
    }

    InitCond onUser(user.get(), cvalue_float(4.0f));
    // By default a user variable keeps its current value; passing true makes evaluate write it as
    // well.
    onUser.evaluate();
    EXPECT_EQ(0.0f, user->local_value);
    onUser.evaluate(true);
    EXPECT_EQ(4.0f, user->local_value);
}

TEST(InitCond, ToStringAppendsLinesToTheBuffer)
{
    float f = 0;
    int n = 0;
    bool b = false;
    std::string s;
    ParamPtr fp(Param::new_param_float("zoom", 0, &f, nullptr, 10.0f, 0.0f, 1.0f));
    ParamPtr ip(Param::new_param_int("wave_mode", 0, &n, 7, 0, 0));
    ParamPtr bp(Param::new_param_bool("wrap", 0, &b, true, false, true));
    ParamPtr sp(Param::new_param_string("name", 0, &s));
    // The buffer and its index are static and shared, so the test starts from 0 and puts the index
    // back to 0 at the end.
    InitCond::init_cond_string_buffer_index = 0;
    InitCond(fp.get(), cvalue_float(1.5f)).init_cond_to_string();
    InitCond(ip.get(), cvalue_int(3)).init_cond_to_string();
    InitCond(bp.get(), cvalue_bool(true)).init_cond_to_string();
    InitCond(sp.get(), CValue()).init_cond_to_string();
    // Each entry keeps its terminating zero and the index moves past it: 15 + 13 + 8 = 36 bytes,
    // the last zero being the literal's own. The string parameter adds nothing.
    const char expected[] = "zoom=1.500000\n\0wave_mode=3\n\0wrap=1\n";
    ASSERT_EQ(static_cast<int>(sizeof expected), InitCond::init_cond_string_buffer_index);
    // memcmp is needed because a string comparison would stop at the first embedded zero.
    EXPECT_EQ(0, std::memcmp(expected, InitCond::init_cond_string_buffer, sizeof expected));

    // A line that does not fit is dropped.
    InitCond::init_cond_string_buffer_index = InitCond::INIT_COND_STRING_BUFFER_SIZE - 10;
    // The line needs 15 bytes with its terminator and 10 are left, so neither a part of it nor a
    // moved index may remain.
    InitCond(fp.get(), cvalue_float(1.5f)).init_cond_to_string();
    EXPECT_EQ(InitCond::INIT_COND_STRING_BUFFER_SIZE - 10, InitCond::init_cond_string_buffer_index);
    InitCond::init_cond_string_buffer_index = 0;
}

TEST(InitCondUtils, LoadUnspecInitCondAddsDefaultsOnlyForUnsetWritableBuiltins)
{
    float zoom = 0, rot = 0, time = 0, q1 = 0, decay = 0;
    ParamPtr pz(Param::new_param_float("zoom", 0, &zoom, nullptr, 10.0f, 0.0f, 1.0f));
    ParamPtr pr(Param::new_param_float("rot", 0, &rot, nullptr, 10.0f, -10.0f, 0.0f));
    ParamPtr pt(Param::new_param_float("time", P_FLAG_READ_ONLY, &time, nullptr, 10.0f, 0.0f, 0.0f));
    ParamPtr pq(Param::new_param_float("q1", P_FLAG_Q, &q1, nullptr, 10.0f, 0.0f, 0.0f));
    ParamPtr pd(Param::new_param_float("decay", 0, &decay, nullptr, 1.0f, 0.0f, 0.98f));
    ParamPtr user(Param::createUser("u"));

    std::map<std::string, InitCond*> initConds, perFrameInit;
    InitCond* existing = new InitCond(pr.get(), cvalue_float(2.0f));
    initConds["rot"] = existing;
    perFrameInit["decay"] = new InitCond(pd.get(), cvalue_float(0.5f));

    // Of the six parameters just zoom qualifies: rot has an initial condition, decay has a
    // per-frame one, time is read-only, q1 carries the Q flag and u is a user variable.
    InitCondUtils::LoadUnspecInitCond load(initConds, perFrameInit);
    for (Param* p : {pz.get(), pr.get(), pt.get(), pq.get(), pd.get(), user.get()})
        load(p);

    ASSERT_EQ(2u, initConds.size());
    EXPECT_EQ(existing, initConds["rot"]);
    // Checked before the lookups below, since operator[] on a missing name would insert a null
    // pointer.
    ASSERT_EQ(1u, initConds.count("zoom"));
    EXPECT_EQ(pz.get(), initConds["zoom"]->param);
    initConds["zoom"]->evaluate();
    // The added condition holds the parameter's default of 1, not the 0 that the variable had when
    // the condition was made.
    EXPECT_EQ(1.0f, zoom);
    EXPECT_EQ(1u, perFrameInit.size());
    for (auto* tree : {&initConds, &perFrameInit})
        for (auto& entry : *tree)
            delete entry.second;
}

TEST(ParamSelfCheck, ParamTestPasses)
{
    std::unique_ptr<::Test> t(Param::test());
    EXPECT_EQ("ParamTest", t->name);
    EXPECT_TRUE(t->test());
}
