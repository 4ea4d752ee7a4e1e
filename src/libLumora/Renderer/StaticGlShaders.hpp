// The built-in GLSL programs and the dialect they are written in. One process-wide instance
// asks the driver once which shading language it speaks and hands out every built-in source
// with the matching #version line, plus the HLSL header of preset shaders and the GLSL
// version the translator must write for them.
#pragma once

#include "Renderer/shader-translator/GLSLGeneratorVersion.hpp"

#include <memory>
#include <string>

struct GlslVersion {
    int major;
    int minor;
};

class StaticGlShaders {
public:
    // The shared instance, made on the first call as StaticGlShaders(false); that first call
    // needs a current GL context. Safe to call from any thread.
    static std::shared_ptr<StaticGlShaders> Get();

    // Queries the driver's version (needs a current GL context) and chooses the dialect:
    // GLES gives "#version 300 es", a major version above 2 "#version 330", else "#version 120".
    explicit StaticGlShaders(bool use_gles);

    // Same choice for a given version, without asking the driver.
    StaticGlShaders(bool use_gles, GlslVersion version);

    // The shading-language version of the current context: the first run of digits of
    // GL_SHADING_LANGUAGE_VERSION as major, the digits after a following "." as minor;
    // 3.0 when the string is missing or empty, has no digit, or its major is 0.
    static GlslVersion QueryGlslVersion();

    // The parsing rule of QueryGlslVersion applied to a given string (null allowed).
    static GlslVersion ParseGlslVersion(const char* versionString);

    // version line + "\n" + source.
    std::string AddVersionHeader(const std::string& source) const;

    // The built-in sources with their version line, in the chosen dialect's flavour.
    std::string GetPresetWarpVertexShader() const;
    std::string GetPresetCompVertexShader() const;
    std::string GetV2fC4fVertexShader() const;
    std::string GetV2fC4fFragmentShader() const;
    std::string GetV2fC4fT2fVertexShader() const;
    std::string GetV2fC4fT2fFragmentShader() const;
    std::string GetBlurVertexShader() const;
    std::string GetBlur1FragmentShader() const;
    std::string GetBlur2FragmentShader() const;

    // The HLSL header put in front of every preset shader; no version line, the same text
    // in every dialect.
    std::string GetPresetShaderHeader() const;

    // The GLSL version the translator writes preset shaders in.
    Vx::GLSLGeneratorVersion::Version GetGlslGeneratorVersion() const { return glsl_generator_version_; }

    bool UsesGles() const { return use_gles_; }
    GlslVersion Version() const { return version_; }
    const std::string& VersionHeader() const { return version_header_; }

private:
    void ChooseDialect();
    // The 3.30 texts serve GLES too; the 1.20 texts only drivers older than 3.
    bool UseGlsl330() const { return use_gles_ || version_.major > 2; }
    std::string Pick(const char* glsl120, const char* glsl330) const;

    bool use_gles_;
    GlslVersion version_;
    std::string version_header_;
    Vx::GLSLGeneratorVersion::Version glsl_generator_version_;
};
