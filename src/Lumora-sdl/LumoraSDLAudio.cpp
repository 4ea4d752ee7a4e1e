// Audio input: SDL capture devices feeding the engine's PCM buffer from SDL's audio
// thread, and generated audio when there is no device to listen to.
#include "LumoraSDL.hpp"

#include "CaptureDevice.hpp"
#include "PCM.hpp"
#include "PrintableText.hpp"

#include <cstring>
#include <vector>

namespace {

// Position i in the result is SDL's device index i. A nameless device keeps its place as an empty
// string, because leaving it out would shift every later index and initAudioInput would open the
// wrong device.
std::vector<std::string> captureDeviceNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        names.push_back(name ? name : "");
    }
    return names;
}

} // namespace

// Leaves the object in one of two states: a device open but still paused, waiting for
// beginAudioCapture (1), or fakeAudio set and no device opened (0).
int LumoraSDL::openAudioInput()
{
    fakeAudio = false;
    numAudioDevices = SDL_GetNumAudioDevices(1);
    toggleIndex = 0;
    if (numAudioDevices <= 0) {
        // A negative count means SDL could not tell (audio not initialised): no devices.
        numAudioDevices = 0;
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "No audio capture devices found");
        useGeneratedAudio("No audio capture devices found: using simulated audio");
        return 0;
    }

    const std::string& wanted = settings().defaultAudioDevice;
    const std::vector<std::string> names = captureDeviceNames(numAudioDevices);
    // The list holds at least one name here, so the result is a valid index and names[chosen]
    // below is in range.
    const int chosen = chooseCaptureDevice(names, wanted);
    // Index 0 means either a match on the first device or no match at all, so the name is searched
    // again before a match is logged. Wanting "USB" with only "Built-in" present gives 0: nothing
    // is logged, yet device 0 is still opened.
    if (wanted.empty() || names[chosen].find(wanted) != std::string::npos)
        SDL_Log("You requested \"%s\" and we found device %d: %s", printableText(wanted).c_str(), chosen,
                printableText(names[chosen]).c_str());
    selectedAudioDevice = chosen;
    if (!initAudioInput()) {
        useGeneratedAudio("Could not open the audio capture device: using simulated audio");
        return 0;
    }
    return 1;
}

// Overwrites audioDeviceId without closing what it held, so a device that is already open must go
// through endAudioCapture first, as toggleAudioInput does.
int LumoraSDL::initAudioInput()
{
    const char* name = SDL_GetAudioDeviceName(selectedAudioDevice, 1);
    if (!name) {
        // A null name would open SDL's default device instead of the one chosen.
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "Failed to open audio capture device: %s",
                        "no device at that index");
        audioDeviceId = 0;
        return 0;
    }
    SDL_AudioSpec want, have;
    std::memset(&want, 0, sizeof want);
    std::memset(&have, 0, sizeof have);
    want.freq = 44100;
    want.format = AUDIO_F32LSB;
    want.channels = 2;
    // In frames: at 44100 Hz one callback covers 2048 / 44100, about 46 ms of sound.
    want.samples = 2048;
    want.callback = audioInputCallbackF32;
    want.userdata = this;

    // The final 0 allows no deviation from `want`: SDL converts whatever the hardware delivers, so
    // the callback can rely on 32-bit floats.
    audioDeviceId = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (audioDeviceId == 0) {
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "Failed to open audio capture device: %s", SDL_GetError());
        return 0;
    }
    SDL_Log("Opened audio capture device index=%i devId=%i: %s", selectedAudioDevice, audioDeviceId,
            printableText(name).c_str());
    setToastMessage(std::string(name) + " selected");
    // SDL opens devices paused, so the callback cannot run and read audioChannels before this
    // store.
    audioChannels = have.channels;
    return 1;
}

void LumoraSDL::beginAudioCapture()
{
    if (audioDeviceId != 0)
        SDL_PauseAudioDevice(audioDeviceId, 0);
}

// Once the close returns, the callback no longer runs, so the PCM buffer may then be destroyed.
// Clearing the id makes a second call do nothing and keeps beginAudioCapture away from a closed
// device.
void LumoraSDL::endAudioCapture()
{
    if (audioDeviceId == 0)
        return;
    SDL_PauseAudioDevice(audioDeviceId, 1);
    SDL_CloseAudioDevice(audioDeviceId);
    audioDeviceId = 0;
}

void LumoraSDL::toggleAudioInput()
{
    if (numAudioDevices == 1) {
        SDL_Log("There is only one audio capture device. There is nothing to toggle at this time.");
        return;
    }
    endAudioCapture();
    selectedAudioDevice = nextCaptureDevice(toggleIndex, numAudioDevices);
    if (numAudioDevices > 0 && initAudioInput()) {
        // An earlier failed toggle may have left generated audio on; a device that opens takes
        // over from it.
        fakeAudio = false;
        beginAudioCapture();
    } else {
        useGeneratedAudio(numAudioDevices > 0 ? "Could not open the audio capture device: using simulated audio"
                                              : "No audio capture devices found: using simulated audio");
    }
}

// `len` is in bytes and `count` is in single floats over both channels, not frames: a stereo block
// of 2048 frames is 16384 bytes and gives 4096. A length of 0 or less gives 0 instead of wrapping
// to a huge size_t.
void LumoraSDL::audioInputCallbackF32(void* userdata, unsigned char* stream, int len)
{
    auto* app = static_cast<LumoraSDL*>(userdata);
    const float* samples = reinterpret_cast<const float*>(stream);
    const size_t count = len > 0 ? static_cast<size_t>(len) / 4 : 0;
    if (app->audioChannels == 2)
        app->pcm()->addPCMfloat_2ch(samples, count);
    else if (app->audioChannels == 1)
        app->pcm()->addPCMfloat(samples, count);
    else
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "Multichannel audio not supported");
}

void LumoraSDL::audioInputCallbackS16(void* userdata, unsigned char* stream, int len)
{
    auto* app = static_cast<LumoraSDL*>(userdata);
    if (app->audioChannels != 2) {
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "Multichannel audio not supported");
        return;
    }
    // Interleaved stereo: 4 bytes a frame.
    const size_t frames = len > 0 ? static_cast<size_t>(len) / 4 : 0;
    app->pcm()->addPCM16Data(reinterpret_cast<const short*>(stream), frames);
}

void LumoraSDL::addFakePCM()
{
    short block[2][512];
    generateFakePCM(block);
    pcm()->addPCM16(block);
}

// Only sets the flag and reports; it closes nothing. Its callers reach it with audioDeviceId at 0,
// after a failed open or with no device present.
void LumoraSDL::useGeneratedAudio(const char* why)
{
    fakeAudio = true;
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", why);
    setToastMessage(why);
}
