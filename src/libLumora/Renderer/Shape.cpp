// Custom shape drawing: fan fill (plain or textured) and line-loop outline, rebuilt
// every frame in drawing space (a preset's y is drawn at height 1 - y).
#include "Renderer/Shape.hpp"

#include "Renderer/DrawUtil.hpp"
#include "Renderer/RenderContext.hpp"
#include "Renderer/TextureManager.hpp"

#include <cmath>

namespace {

// Describes struct_data to the bound vertex array, taking the data from whichever buffer is bound
// to GL_ARRAY_BUFFER, so both must be bound before the call. The offsets are bytes into the
// 32-byte vertex: two position floats put the colour at 8, and four colour floats put the texture
// coordinates at 24.
void fillLayout(bool withTexture)
{
    const GLsizei stride = sizeof(Shape::struct_data);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    if (withTexture) {
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
        glEnableVertexAttribArray(2);
    }
}

void makeFillObjects(GLuint& vao, GLuint& vbo, bool withTexture)
{
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    fillLayout(withTexture);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

constexpr float kPi = 3.1415926535897932f;

} // namespace

Shape::Shape()
{
    makeFillObjects(m_vaoID_texture, m_vboID_texture, true);
    makeFillObjects(m_vaoID_not_texture, m_vboID_not_texture, false);
    // Called from the constructor body, where virtual calls resolve to Shape's own overrides, not
    // to those of a deriving class.
    Init();
}

Shape::~Shape()
{
    glDeleteBuffers(1, &m_vboID_texture);
    glDeleteVertexArrays(1, &m_vaoID_texture);
    glDeleteBuffers(1, &m_vboID_not_texture);
    glDeleteVertexArrays(1, &m_vaoID_not_texture);
}

void Shape::InitVertexAttrib() { RenderUtil::positionOnlyLayout(); }

void Shape::bindFillTexture(RenderContext& context)
{
    glActiveTexture(GL_TEXTURE0);
    if (imageUrl.empty()) {
        const Texture* main = context.textureManager ? context.textureManager->getMainTexture() : nullptr;
        if (main == nullptr)
            return;
        glBindTexture(GL_TEXTURE_2D, main->texID);
        // The texture's own wrap setting must count, not a sampler left on the unit.
        glBindSampler(0, 0);
        // This changes the texture object itself, so the repeat mode outlasts this draw. It
        // matters once coordinates leave 0..1: a tex_zoom of 0.5 lets them run from -0.5 to 1.5.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return;
    }
    if (context.textureManager == nullptr)
        return;
    TextureSamplerDesc desc = context.textureManager->getTexture(imageUrl, GL_CLAMP_TO_EDGE, GL_LINEAR);
    if (desc.first == nullptr)
        return; // drawn with whatever texture is bound
    glBindTexture(GL_TEXTURE_2D, desc.first->texID);
    glBindSampler(0, desc.second ? desc.second->samplerID : 0);
    // Images keep their own proportions, for this and every later item of the frame.
    context.aspectRatio = 1.0f;
}

void Shape::Draw(RenderContext& context)
{
    // Also keeps the divisions by sides below away from zero.
    if (sides < 1)
        return;

    const float rad = static_cast<float>(static_cast<double>(radius) * 0.3675289727199999);
    if (additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        RenderUtil::restBlend();
    if (textured)
        bindFillTexture(context);
    // Read only after bindFillTexture, which may just have set the ratio to 1 for an image.
    const float k = context.aspectCorrect ? context.aspectRatio : 1.0f;

    const float top = 1.0f - y;
    const float step = 2.0f * kPi * (1.0f / static_cast<float>(sides));
    // One centre, one vertex per corner and a repeat of the first corner that closes the fan: 4
    // sides give 6 vertices, or 192 bytes.
    fill_.resize(static_cast<size_t>(sides) + 2);
    fill_[0] = {x, top, r, g, b, masterAlpha * a, 0.5f, 0.5f};
    for (int n = 1; n <= sides + 1; ++n) {
        // The eighth-turn offset makes a square with ang 0 stand on a level side. With 4 sides,
        // theta runs over 45, 135, 225, 315 and 405 degrees, the last meeting the first.
        const float theta = static_cast<float>(n - 1) * step + kPi / 4.0f;
        struct_data& v = fill_[static_cast<size_t>(n)];
        v.point_x = static_cast<float>(x + static_cast<double>(k) * rad * std::cos(theta + ang));
        v.point_y = top + rad * std::sin(theta + ang);
        v.color_r = r2;
        v.color_g = g2;
        v.color_b = b2;
        v.color_a = masterAlpha * a2;
        if (textured) {
            // Corners sample a circle of radius 0.5 / tex_zoom around the texture centre. At a
            // zoom of 2 and k of 1 the radius is 0.25, so less of the image fills the shape and it
            // looks larger.
            v.tex_x = 0.5f + 0.5f * std::cos(theta + tex_ang) * k / tex_zoom;
            v.tex_y = 0.5f + 0.5f * std::sin(theta + tex_ang) / tex_zoom;
        } else {
            v.tex_x = v.tex_y = 0.0f;
        }
    }
    const GLsizeiptr fillBytes = static_cast<GLsizeiptr>(fill_.size() * sizeof(struct_data));
    if (textured) {
        // Each vertex array remembers its own buffer, so the buffer filled here and the array
        // bound below must be of the same pair.
        RenderUtil::uploadDynamic(m_vboID_texture, fillBytes, fill_.data());
        RenderUtil::useTexturedProgram(context, context.mat_ortho);
        glBindVertexArray(m_vaoID_texture);
    } else {
        RenderUtil::uploadDynamic(m_vboID_not_texture, fillBytes, fill_.data());
        RenderUtil::useColoredProgram(context, context.mat_ortho);
        glBindVertexArray(m_vaoID_not_texture);
    }
    glDrawArrays(GL_TRIANGLE_FAN, 0, sides + 2);
    glBindVertexArray(0);

    // Two floats per corner, without centre or repeated corner, because GL_LINE_LOOP joins the
    // last point to the first.
    outline_.resize(static_cast<size_t>(sides) * 2);
    for (int m = 0; m < sides; ++m) {
        // Starting at m - 1 only shifts the order: 4 sides give -45, 45, 135 and 225 degrees, the
        // same corners as the fill.
        const float angle = static_cast<float>(m - 1) * 2.0f * kPi / static_cast<float>(sides) + kPi / 4.0f + ang;
        outline_[static_cast<size_t>(m) * 2] = static_cast<float>(x + static_cast<double>(k) * rad * std::cos(angle));
        outline_[static_cast<size_t>(m) * 2 + 1] = top + rad * std::sin(angle);
    }
    RenderUtil::uploadDynamic(m_vboID, static_cast<GLsizeiptr>(outline_.size() * sizeof(float)), outline_.data());
    RenderUtil::useColoredProgram(context, context.mat_ortho);
    // The outline layout has no colour array, so this constant value of attribute 1 colours every
    // vertex.
    glVertexAttrib4f(1, border_r, border_g, border_b, masterAlpha * border_a);

    const int t = context.texsize;
    // Integer division gives whole widths: a texsize of 1024 draws at 4 and is put back to 2 at
    // the end, while 800 draws at 3 and goes back to 1.
    if (thickOutline)
        RenderUtil::setLineWidth(t >= 512 ? static_cast<float>(t / 256) : 1.0f);
    glBindVertexArray(m_vaoID);
    glDrawArrays(GL_LINE_LOOP, 0, sides);
    glBindVertexArray(0);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(0, 0);
    if (thickOutline)
        RenderUtil::setLineWidth(t >= 512 ? static_cast<float>(t / 512) : 1.0f);
}
