// The GLSL versions the translator's generator can write. Kept apart from the generator so
// the renderer can choose a dialect without depending on the whole translator; the
// generator derives from this struct, so Vx::GLSLGenerator::Version_330 names the same value.
#pragma once

namespace Vx {

struct GLSLGeneratorVersion {
    enum Version {
        Version_110 = 0,
        Version_120 = 1,
        Version_140 = 2,
        Version_150 = 3,
        Version_330 = 4,
        Version_100_ES = 5,
        Version_300_ES = 6,
    };
};

} // namespace Vx
