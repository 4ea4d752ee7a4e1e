// The uniform interface of a translated preset shader, for tests and benchmarks that
// build a stand-in program and read back (or time) what the shader engine uploads.
#pragma once

#include <string>

namespace lumora::test {

// The rotation matrices (mat3x4), in the engine's order: 0..19 animated, 20..23 random.
extern const char* const kPresetRotationUniforms[24];
// The vec4 uniforms: rand_frame, rand_preset, _c0 .. _c13, then the q banks _qa .. _qh.
extern const char* const kPresetVectorUniforms[24];

// A "#version 330" fragment shader declaring every uniform above, the samplers main,
// fw_main, noisevol_lq (3D) and rand00 with their texsize_<name> vectors (and one texsize
// without a sampler), and using all of them so none is optimised away. texcoord0Type: "vec4" for the warp stage, "vec2" for the composite stage.
std::string presetLikeFragment(const char* texcoord0Type);

} // namespace lumora::test
