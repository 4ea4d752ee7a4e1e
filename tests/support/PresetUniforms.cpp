/*
 * Generates the source of a fragment shader from tables of uniform names. Two strings grow side by
 * side: one collects the declarations, the other a single vec4 sum that uses each declared name.
 * The sum becomes the body of main at the very end, so a new uniform has to be added to both, or
 * the linker may drop it and its location reads as -1.
 */
#include "support/PresetUniforms.hpp"

namespace lumora::test {

const char* const kPresetRotationUniforms[24] = {
    "rot_s1",  "rot_s2",  "rot_s3",  "rot_s4",  "rot_d1",    "rot_d2",    "rot_d3",    "rot_d4",
    "rot_f1",  "rot_f2",  "rot_f3",  "rot_f4",  "rot_vf1",   "rot_vf2",   "rot_vf3",   "rot_vf4",
    "rot_uf1", "rot_uf2", "rot_uf3", "rot_uf4", "rot_rand1", "rot_rand2", "rot_rand3", "rot_rand4",
};

const char* const kPresetVectorUniforms[24] = {
    "rand_frame", "rand_preset", "_c0",  "_c1",  "_c2",  "_c3",  "_c4",  "_c5",  "_c6",  "_c7",  "_c8",  "_c9",
    "_c10",       "_c11",        "_c12", "_c13", "_qa",  "_qb",  "_qc",  "_qd",  "_qe",  "_qf",  "_qg",  "_qh"};

namespace {

const char* const kTexsizeUniforms[] = {"texsize_main",   "texsize_fw_main", "texsize_noisevol_lq",
                                        "texsize_rand00", "texsize_clouds",  "texsize_pc_unused"};

} // namespace

std::string presetLikeFragment(const char* texcoord0Type)
{
    std::string text = std::string("#version 330\nin vec4 frag_COLOR;\nin ") + texcoord0Type +
                       " frag_TEXCOORD0;\nin vec2 frag_TEXCOORD1;\n";
    // Taking .xy keeps this term valid for both a vec2 and a vec4 texcoord0Type.
    std::string sum = "frag_COLOR + vec4(frag_TEXCOORD0.xy, frag_TEXCOORD1)";
    for (const char* name : kPresetVectorUniforms) {
        text += std::string("uniform vec4 ") + name + ";\n";
        sum += std::string(" + ") + name;
    }
    for (const char* name : kPresetRotationUniforms) {
        text += std::string("uniform mat3x4 ") + name + ";\n";
        // A mat3x4 has three columns of four rows, so multiplying by a vec3 gives the vec4 the sum
        // needs.
        sum += std::string(" + ") + name + " * vec3(1.0)";
    }
    for (const char* name : kTexsizeUniforms) {
        text += std::string("uniform vec4 ") + name + ";\n";
        sum += std::string(" + ") + name;
    }
    text += "uniform sampler2D sampler_main;\nuniform sampler2D sampler_fw_main;\n"
            "uniform sampler3D sampler_noisevol_lq;\nuniform sampler2D sampler_rand00;\n";
    // The 3D sampler takes a vec3 coordinate, so a fixed depth of 0.5 is added to the two texture
    // coordinates.
    sum += " + texture(sampler_main, frag_TEXCOORD1) + texture(sampler_fw_main, frag_TEXCOORD1)"
           " + texture(sampler_noisevol_lq, vec3(frag_TEXCOORD0.xy, 0.5)) + texture(sampler_rand00, frag_TEXCOORD1)";
    text += "out vec4 rast_FragData[1];\nvoid main(){ rast_FragData[0] = " + sum + "; }\n";
    return text;
}

} // namespace lumora::test
