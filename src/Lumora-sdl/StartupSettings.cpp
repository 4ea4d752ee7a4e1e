// Start-up rules of the program that need no SDL.
#include "StartupSettings.hpp"

#include <algorithm>

// Turns the drawable size and display refresh rates into start-up values for the engine, the main
// loop and the window. builtInSettings takes its row count from builtInMeshRows and its frame rate
// from the caller, which gets it from fpsFromRefreshRates. These functions share no state, so each
// result depends on the arguments alone.
int builtInMeshRows(int drawW, int drawH)
{
    if (drawW <= 0)
        return 0;
    // The division must be in float: 720 / 1280 in integers is 0, while 0.5625 * 64 gives 36 rows.
    return static_cast<int>(static_cast<float>(drawH) / static_cast<float>(drawW) * 64.0f);
}

int fpsFromRefreshRates(const std::vector<int>& refreshRates)
{
    int best = 0;
    for (int rate : refreshRates)
        best = std::max(best, rate);
    // An empty list leaves best at 0, which this floor lifts to 60.
    return std::max(best, 60);
}

int frameBudgetMs(int fps)
{
    // Integer division rounds down: 60 fps gives 16 ms, and above 1000 fps the budget is 0, so
    // main never delays.
    return 1000 / (fps > 0 ? fps : 60);
}

Lumora::Settings builtInSettings(int drawW, int drawH, int fps, const std::string& dataDir)
{
    Lumora::Settings s;
    s.meshX = 64;
    s.meshY = builtInMeshRows(drawW, drawH);
    s.fps = fps;
    s.windowWidth = drawW;
    s.windowHeight = drawH;
    s.presetPath = dataDir + "presets";
    s.titleFont = dataDir + "fonts/Vera.ttf";
    s.menuFont = dataDir + "fonts/Vera.ttf";
    s.smoothPresetDuration = 3;
    s.presetDuration = 22;
    s.hardCutsEnabled = false;
    s.hardCutDuration = 60;
    s.hardCutSensitivity = 1.0f;
    s.beatSensitivity = 1.0f;
    s.aspectCorrection = true;
    s.shuffleEnabled = true;
    s.softCutRatingsEnabled = true;
    return s;
}

WindowFit fitWindow(int w, int h, int drawW, int drawH)
{
    WindowFit fit;
    if (w < drawW || h < drawH) {
        fit.change = true;
        fit.w = w;
        fit.h = h;
        // Centring 800 on a drawable 1920 wide gives 960 - 400 = 560.
        fit.x = drawW / 2 - w / 2;
        fit.y = drawH / 2 - h / 2;
    } else if (w > drawW || h > drawH) {
        // The position keeps its default of 0, 0 here.
        fit.change = true;
        fit.w = drawW;
        fit.h = drawH;
    }
    return fit;
}

std::string helpText()
{
    std::string text =
        "\nF1: This help menu\nF3: Show preset name\nF4: Show details and statistics\n"
        "F5: Show FPS\nL or SPACE: Lock/Unlock Preset\nR: Random preset\nN: Next preset\n"
        "P: Previous preset\nUP: Increase Beat Sensitivity\nDOWN: Decrease Beat Sensitivity\n"
        "Left Click: Drop Random Waveform on Screen\nRight Click: Remove Random Waveform\n";
    const char* modifier = "CTRL";
    for (const char* line : {"+Right Click: Remove All Random Waveforms\n",
                             "+I: Audio Input (listen to next device)\n", "+M: Change Monitor\n",
                             "+S: Stretch Monitors\n", "+F: Fullscreen\n", "+Q: Quit"})
        text += std::string(modifier) + line;
    return text;
}
