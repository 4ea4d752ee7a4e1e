// The frame recorder. Placeholder bodies until the recorder lands: the switch flips and
// no frame is written yet.
#include "Lumora.hpp"

#include <string>

void Lumora::toggleRecording()
{
    _settings.wantToWrite = !_settings.wantToWrite;
}

void Lumora::initWrite() {}

void Lumora::writeToFile() {}

std::string Lumora::getTimeString()
{
    return std::string();
}

void Lumora::threadedWrite(std::string /*path*/, short /*width*/, short /*height*/, double /*diff*/, char* pixels)
{
    delete[] pixels;
}
