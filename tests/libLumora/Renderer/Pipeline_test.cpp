// Frame data: the warp mesh's identity points and contexts, pipeline defaults and meshes,
// and the render-item base's GL objects.
#include "Renderer/PerPixelMesh.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/RenderContext.hpp"
#include "Renderer/RenderItem.hpp"
#include "support/GlContext.hpp"

#include <cmath>
#include <type_traits>

namespace {

TEST(PerPixelMesh, TwoByTwoCornersInRowMajorOrder)
{
    PerPixelMesh mesh(2, 2);
    ASSERT_EQ(mesh.size, 4);
    const float pi = 3.14159265f;
    struct Corner {
        float x, y, theta;
        int i, j;
    };
    // Index k is j * 2 + i, with row 0 at the top (y = 1). Theta is the angle of the offset from
    // (0.5, 0.5): corner (0, 1) has offset (-0.5, 0.5), which gives 3 * pi / 4.
    const Corner corners[4] = {
        {0, 1, 3 * pi / 4, 0, 0}, {1, 1, pi / 4, 1, 0}, {0, 0, -3 * pi / 4, 0, 1}, {1, 0, -pi / 4, 1, 1}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(mesh.p[k].x, corners[k].x);
        EXPECT_EQ(mesh.p[k].y, corners[k].y);
        EXPECT_EQ(mesh.p_original[k].y, corners[k].y);
        EXPECT_EQ(mesh.identity[k].x, corners[k].x);
        EXPECT_EQ(mesh.identity[k].y, corners[k].y);
        EXPECT_EQ(mesh.identity[k].i, corners[k].i);
        EXPECT_EQ(mesh.identity[k].j, corners[k].j);
        EXPECT_FLOAT_EQ(mesh.identity[k].theta, corners[k].theta);
        EXPECT_FLOAT_EQ(mesh.identity[k].rad, float(std::sqrt(2.0) * 0.7071067));
        // The radius comes to about 0.9999999. The float comparison above would also accept 1.0,
        // so staying strictly below 1 needs its own check.
        EXPECT_LT(mesh.identity[k].rad, 1.0f);
    }
}

TEST(PerPixelMesh, OddMeshCentreAndReset)
{
    PerPixelMesh mesh(9, 7);
    // With both counts odd a point falls exactly on the centre: column 4 of 9, row 3 of 7, index
    // 31.
    const PerPixelContext& centre = mesh.identity[3 * 9 + 4];
    EXPECT_EQ(centre.i, 4);
    EXPECT_EQ(centre.j, 3);
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    EXPECT_NEAR(centre.rad, 0.0f, 1e-7);
    EXPECT_NEAR(centre.theta, 0.0f, 1e-6);
    // Row j, column i: y falls from 1 at the top row.
    EXPECT_FLOAT_EQ(mesh.p[1 * 9 + 2].x, 2.0f / 8.0f);
    // Steps are count minus one, 8 across and 6 down, so index 11 (column 2, row 1) lies at x =
    // 0.25, y = 0.8333.
    EXPECT_FLOAT_EQ(mesh.p[1 * 9 + 2].y, 1.0f - 1.0f / 6.0f);

    const std::vector<PixelPoint> before = mesh.p;
    // Moves every point but (0, 0), which maps onto itself; (0.5, 0.5) becomes (1.5, -0.5). Reset
    // has to bring all of them back to the copy taken before.
    for (PixelPoint& point : mesh.p)
        point = PixelPoint(point.y * 3, -point.x);
    mesh.Reset();
    for (size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(mesh.p[k].x, before[k].x);
        EXPECT_EQ(mesh.p[k].y, before[k].y);
    }
    // One zero side is enough to leave no points, whatever the other side is.
    PerPixelMesh empty(0, 5);
    EXPECT_TRUE(empty.p.empty());
}

TEST(Pipeline, DefaultsAndStaticMeshes)
{
    // Checked at compile time: a memberwise copy would leave two pipelines pointing at the same
    // meshes.
    static_assert(!std::is_copy_constructible<Pipeline>::value, "a pipeline owns raw meshes");
    static_assert(!std::is_copy_assignable<Pipeline>::value, "a pipeline owns raw meshes");
    {
        // The inner block ends this pipeline's life while its meshes are still unset, so
        // destruction is exercised in that state as well as after setStaticPerPixel below.
        Pipeline pipeline;
        EXPECT_FALSE(pipeline.staticPerPixel);
        EXPECT_EQ(pipeline.gx, 0);
        EXPECT_EQ(pipeline.gy, 0);
        EXPECT_EQ(pipeline.x_mesh, nullptr);
        for (float blur : {pipeline.blur1n, pipeline.blur2n, pipeline.blur3n, pipeline.blur1x, pipeline.blur2x,
                           pipeline.blur3x, pipeline.blur1ed})
            EXPECT_EQ(blur, 1.0f);
        EXPECT_TRUE(pipeline.drawables.empty());
        EXPECT_TRUE(pipeline.compositeDrawables.empty());
        EXPECT_TRUE(pipeline.warpShader.programSource.empty());
        EXPECT_TRUE(pipeline.warpShader.textures.empty());

        // The base PerPixel hands the point back unchanged.
        const PixelPoint moved = pipeline.PerPixel(PixelPoint(0.25f, 0.75f), PerPixelContext(0, 0, 0, 0, 0, 0));
        EXPECT_EQ(moved.x, 0.25f);
        EXPECT_EQ(moved.y, 0.75f);
    }
    {
        Pipeline pipeline;
        pipeline.setStaticPerPixel(5, 3);
        pipeline.setStaticPerPixel(4, 6); // released again, not leaked (ASan)
        EXPECT_TRUE(pipeline.staticPerPixel);
        EXPECT_EQ(pipeline.gx, 4);
        EXPECT_EQ(pipeline.gy, 6);
        ASSERT_NE(pipeline.x_mesh, nullptr);
        ASSERT_NE(pipeline.y_mesh, nullptr);
        // The last valid element of the 4 x 6 mesh: the first index runs to gx, the second to gy.
        // Column 5 did not exist in the earlier 5 x 3 shape, so this write needs the second
        // allocation.
        pipeline.x_mesh[3][5] = 0.5f;
        pipeline.y_mesh[0][0] = 0.25f;
        // Still zero after the write to y_mesh[0][0], so new meshes start cleared and the two do
        // not share storage.
        EXPECT_EQ(pipeline.x_mesh[0][0], 0.0f);
    }

    RenderContext context;
    EXPECT_EQ(context.time, 0.0f);
    // ItemPrograms::context() sets no texsize and relies on this default.
    EXPECT_EQ(context.texsize, 512);
    EXPECT_EQ(context.aspectRatio, 1.0f);
    EXPECT_FALSE(context.aspectCorrect);
}

class CountingItem : public RenderItem {
public:
    // Init is called from this constructor's body, where virtual calls already reach the override
    // below. The zero initialisers of boundVao and boundVbo have run by then, so they cannot wipe
    // what it records.
    CountingItem() { Init(); }
    void InitVertexAttrib() override
    {
        // Asks GL what is bound at the moment of the call, which shows whether Init binds its
        // objects first. The attribute pointer below needs that too: its null pointer means offset
        // 0 in the bound buffer.
        GLint vao = 0, vbo = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &vbo);
        boundVao = GLuint(vao);
        boundVbo = GLuint(vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    void Draw(RenderContext&) override {}
    GLuint boundVao = 0, boundVbo = 0;
};

class RenderItemGl : public lumora::test::GlTest {};

TEST_F(RenderItemGl, InitBindsItsObjectsAndDestructionDeletesThem)
{
    // Kept outside the block because the names are tested again once the item is gone.
    GLuint vao = 0, vbo = 0;
    {
        CountingItem item;
        EXPECT_EQ(item.masterAlpha, 1.0f);
        vao = item.m_vaoID;
        vbo = item.m_vboID;
        EXPECT_NE(vao, 0u);
        EXPECT_EQ(item.boundVao, vao);
        EXPECT_EQ(item.boundVbo, vbo);
        // A generated name counts as a vertex array only after its first bind, so this proves more
        // than a non-zero id.
        EXPECT_EQ(glIsVertexArray(vao), GL_TRUE);
        // Starts at -1 so that a query that writes nothing cannot pass for "nothing bound".
        GLint bound = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
    }
    EXPECT_EQ(glIsVertexArray(vao), GL_FALSE);
    EXPECT_EQ(glIsBuffer(vbo), GL_FALSE);
}

} // namespace
