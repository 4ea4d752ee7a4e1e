// Construction and destruction of the application object.
#include "LumoraSDL.hpp"

LumoraSDL::LumoraSDL(Lumora::Settings settings, int flags) : Lumora(settings, flags)
{
    initFields();
}

LumoraSDL::LumoraSDL(std::string configFile, int flags) : Lumora(configFile, flags)
{
    initFields();
}

LumoraSDL::~LumoraSDL()
{
    // The capture callback writes into the engine's PCM buffer: it must have stopped
    // before the engine part goes.
    endAudioCapture();
    if (vao != 0)
        glDeleteVertexArrays(1, &vao);
    if (vbo != 0)
        glDeleteBuffers(1, &vbo);
    if (programName != 0)
        glDeleteProgram(programName);
}

void LumoraSDL::initFields()
{
    width = settings().windowWidth;
    height = settings().windowHeight;
}
