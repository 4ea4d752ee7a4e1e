// The blur levels preset shaders read: each level is a long horizontal pass (blur program
// 1) into the level's intermediate texture and a short vertical pass (blur program 2)
// into the level texture, each drawn into the framebuffer's lower-left corner and copied
// out. Level 1 reads the main texture, each further level the previous level.
#include "Renderer/ShaderEngine.hpp"

#include "Renderer/TextureManager.hpp"

#include <algorithm>

namespace {

// Horizontal pass: four taps each side (weights and distances in texels); vertical pass:
// two. Both weight sets sum to 36.6 over both sides, hence w_div = 1 / 36.6.
const float kWDiv = 0.027322402f;
const float kHorizontalWeights[4] = {7.8f, 6.4f, 3.1f, 1.0f};
const float kHorizontalDistances[4] = {0.9743589f, 2.90625f, 4.774194f, 6.6f};
const float kVerticalWeightsDistances[4] = {14.2f, 4.1f, 0.9014084f, 2.4878049f};
const float kEdgeDarkenScale = 5.0f;

struct BlurRange {
    float min;
    float max;
};

// Narrow ranges are widened to 0.1 about their midpoint, so the scale stays bounded.
void widen(BlurRange& range)
{
    const float minDistance = 0.1f;
    if (range.max - range.min < minDistance) {
        const float mid = (range.min + range.max) * 0.5f;
        range.min = mid - minDistance * 0.5f;
        range.max = mid + minDistance * 0.5f;
    }
}

// Scale and bias that map each level's stored values back into its range: level 1
// relative to [0, 1], each further level relative to the level it was made from.
struct BlurScaleBias {
    float scale[3];
    float bias[3];
};

BlurScaleBias blurScaleBias(const Pipeline& pipeline)
{
    BlurRange levels[3];
    levels[0] = {pipeline.blur1n, pipeline.blur1x};
    widen(levels[0]);
    levels[1] = {std::max(pipeline.blur2n, levels[0].min), std::min(pipeline.blur2x, levels[0].max)};
    widen(levels[1]);
    levels[2] = {std::max(pipeline.blur3n, levels[1].min), std::min(pipeline.blur3x, levels[1].max)};
    widen(levels[2]);

    BlurScaleBias result;
    result.scale[0] = 1.0f / (levels[0].max - levels[0].min);
    result.bias[0] = -levels[0].min * result.scale[0];
    for (int k = 1; k < 3; ++k) {
        const BlurRange& previous = levels[k - 1];
        const float span = previous.max - previous.min;
        const float lo = (levels[k].min - previous.min) / span;
        const float hi = (levels[k].max - previous.min) / span;
        result.scale[k] = 1.0f / (hi - lo);
        result.bias[k] = -lo * result.scale[k];
    }
    return result;
}

} // namespace

void ShaderEngine::RenderBlurTextures(const Pipeline& pipeline, const PipelineContext& /*pipelineContext*/)
{
    int passes = 0;
    if (blur3_enabled)
        passes = 6;
    else if (blur2_enabled)
        passes = 4;
    else if (blur1_enabled)
        passes = 2;
    else
        return;

    if (!textureManager)
        return;
    const Texture* mainTexture = textureManager->getMainTexture();
    const std::vector<Texture*>& blurTextures = textureManager->getBlurTextures();
    if (!mainTexture || blurTextures.size() < static_cast<size_t>(passes))
        return;

    const BlurScaleBias levels = blurScaleBias(pipeline);

    glBlendFunc(GL_ONE, GL_ZERO);
    glBindVertexArray(vaoBlur);
    glActiveTexture(GL_TEXTURE0);

    for (int i = 0; i < passes; ++i) {
        const bool horizontal = i % 2 == 0;
        Texture* target = blurTextures[static_cast<size_t>(i)];
        const Texture* source = i == 0 ? mainTexture : blurTextures[static_cast<size_t>(i - 1)];

        if (horizontal) {
            glUseProgram(programID_blur1);
            glUniform1i(uniform_blur1_sampler, 0);
        } else {
            glUseProgram(programID_blur2);
            glUniform1i(uniform_blur2_sampler, 0);
        }

        glViewport(0, 0, target->width, target->height);
        glBindTexture(GL_TEXTURE_2D, source->texID);
        // Clamp and linear filtering whatever sampler an earlier draw left on unit 0.
        const Sampler* sampler = source->findSampler(GL_CLAMP_TO_EDGE, GL_LINEAR);
        glBindSampler(0, sampler ? sampler->samplerID : 0);

        const float w = static_cast<float>(source->width);
        const float h = static_cast<float>(source->height);
        if (horizontal) {
            glUniform4f(uniform_blur1_c0, w, h, 1.0f / w, 1.0f / h);
            glUniform4fv(uniform_blur1_c1, 1, kHorizontalWeights);
            glUniform4fv(uniform_blur1_c2, 1, kHorizontalDistances);
            glUniform4f(uniform_blur1_c3, levels.scale[i / 2], levels.bias[i / 2], kWDiv, 0.0f);
        } else {
            glUniform4f(uniform_blur2_c0, w, h, 1.0f / w, 1.0f / h);
            glUniform4fv(uniform_blur2_c5, 1, kVerticalWeightsDistances);
            // Only the first vertical pass darkens the edges.
            if (i == 1)
                glUniform4f(uniform_blur2_c6, kWDiv, 1.0f - pipeline.blur1ed, pipeline.blur1ed, kEdgeDarkenScale);
            else
                glUniform4f(uniform_blur2_c6, kWDiv, 1.0f, 0.0f, kEdgeDarkenScale);
        }

        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        blurCopy_.copy(target->texID, target->width, target->height);
    }

    glBindVertexArray(0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(0, 0);
}
