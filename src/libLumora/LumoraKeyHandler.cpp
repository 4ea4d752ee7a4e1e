// Key commands: a host forwards engine key codes, and presses become preset switches,
// menu and search navigation, rating changes and the renderer's display flags.
#include "Lumora.hpp"

#include "Renderer/BeatDetect.hpp"
#include "Renderer/Renderer.hpp"

#include <algorithm>
#include <string>

// Gates key_handler: presses pass for values above 2 except 4, so 3 lets them through while 0, 1,
// 2 and 4 block them. A negative value also passes, since the test converts it to unsigned.
int current_interface = 3;

void Lumora::key_handler(LumoraEvent event, LumoraKeycode keycode, LumoraModifier /*modifier*/)
{
    if (event == EVENT_KEYDOWN && static_cast<unsigned>(current_interface) > 2 && current_interface != 4)
        default_key_handler(event, keycode);
}

// Acts on presses only and ignores codes outside the engine's range, or any key while there is no
// renderer.
void Lumora::default_key_handler(LumoraEvent event, LumoraKeycode keycode)
{
    if (event != EVENT_KEYDOWN || !renderer || keycode < 0 || keycode > KEYCODE_RATING_UP_ALT)
        return;
    Renderer& r = *renderer;
    // Keys that would act on letters typed into the search box wait while it is shown.
    const bool textInput = isTextInputActive(true);
    // While this holds, the page keys do nothing, and Home and End move through the listed search
    // entries instead of the whole playlist.
    const bool typing = isTextInputActive(false);
    const unsigned int size = getPlaylistSize();

    // The cast to int lets enum codes and plain character literals share one switch.
    switch (static_cast<int>(keycode)) {
    case KEYCODE_RETURN:
        // The toggle comes first, so the branches below see the new state. Opening saves the
        // shuffle setting and turns shuffle off; closing puts the saved value back.
        r.toggleSearchText();
        if (r.showsearch) {
            r.shuffletrack = _settings.shuffleEnabled;
            _settings.shuffleEnabled = false;
            r.showhelp = false;
            r.showmenu = true;
            r.showstats = false;
            populatePresetMenu();
        } else {
            _settings.shuffleEnabled = r.shuffletrack;
            r.showmenu = false;
        }
        break;
    case KEYCODE_UP:
    case KEYCODE_DOWN:
        if (r.showmenu) {
            if (keycode == KEYCODE_UP)
                selectPrevious(true);
            else
                selectNext(true);
        } else if (beatDetect) {
            // A reference, so the change acts on the beat detector at once; _settings keeps the
            // configured value. Each press moves it by 0.01, held between 0 and 5.
            float& sensitivity = beatDetect->beatSensitivity;
            if (keycode == KEYCODE_UP)
                sensitivity = std::min(static_cast<float>(sensitivity + 0.01), 5.0f);
            else
                sensitivity = std::max(static_cast<float>(sensitivity - 0.01), 0.0f);
            setToastMessage("Beat Sensitivity: " + round_float(sensitivity));
        }
        break;
    case KEYCODE_PAGEUP:
    case KEYCODE_PAGEDOWN:
        if (r.showmenu && !typing && size > 0) {
            // Moves half a page and wraps at the ends. With 25 presets and a page of 10, Page Up
            // from 3 gives -2 and lands on 24, while Page Down from 22 gives 27 and lands on 0.
            const float half = r.textMenuPageSize / 2.0f;
            const float cursor = static_cast<float>(cursorIndex());
            long i = static_cast<long>(keycode == KEYCODE_PAGEUP ? cursor - half : cursor + half);
            if (i < 0)
                i = static_cast<long>(size) - 1;
            if (i > static_cast<long>(size) - 1)
                i = 0;
            selectPreset(static_cast<unsigned int>(i), true);
        }
        break;
    case KEYCODE_ESCAPE:
        // Only a search that was shown saved the shuffle setting.
        if (r.showsearch)
            _settings.shuffleEnabled = r.shuffletrack;
        r.showsearch = false;
        r.showmenu = false;
        break;
    case KEYCODE_HOME:
    case KEYCODE_END:
        if (!r.showmenu)
            break;
        if (!typing) {
            // The size is unsigned, so without this test End on an empty playlist would wrap to a
            // huge index.
            if (size > 0)
                selectPreset(keycode == KEYCODE_HOME ? 0 : size - 1, true);
        } else if (!r.m_presetList.empty()) {
            const bool home = keycode == KEYCODE_HOME;
            // m_activePresetID counts from 1: with 7 entries Home sets 1 and End sets 7. The
            // switch goes by name because a place in this list need not be the playlist index.
            r.m_activePresetID = home ? 1 : static_cast<int>(r.m_presetList.size());
            selectPresetByName(home ? r.m_presetList.front().name : r.m_presetList.back().name, true);
        }
        break;
    case KEYCODE_PREVIOUS_SOFT:
        // False asks for a soft transition and true for a hard cut, so capital N, P and R blend
        // while the small letters cut.
        selectPrevious(false);
        break;
    case KEYCODE_F1:
    case 'h':
        if (!textInput) {
            r.showhelp = !r.showhelp;
            r.showmenu = false;
            r.showstats = false;
        }
        break;
    case KEYCODE_F2:
        r.showtitle = !r.showtitle;
        break;
    case KEYCODE_F3:
        if (!textInput) {
            r.showpreset = !r.showpreset;
            // The preset name and the fps display exclude each other: F3 and F5 each hide the
            // other when they turn their own on.
            if (r.showpreset)
                r.showfps = false;
        }
        break;
    case KEYCODE_F4:
        if (!textInput) {
            r.showstats = !r.showstats;
            if (r.showstats) {
                r.showhelp = false;
                r.showmenu = false;
            }
        }
        break;
    case KEYCODE_F5:
        if (!textInput) {
            r.showfps = !r.showfps;
            // Both timestamps are set to now and the frame count to zero, so a new measurement
            // does not include time from before the key press.
            r.lastTimeFPS = r.currentTimeFPS = Renderer::nowMilliseconds();
            r.totalframes = 0;
            if (r.showfps)
                r.showpreset = false;
        }
        break;
    case KEYCODE_F9:
    case 's':
        r.studio = !r.studio;
        break;
    // Capital H belongs to the menu; only small h toggles the help.
    case 'H':
    case 'M':
    case 'm':
        if (!textInput) {
            r.showmenu = !r.showmenu;
            if (r.showmenu) {
                r.showhelp = false;
                r.showstats = false;
                populatePresetMenu();
            }
        }
        break;
    case 'N':
        if (!textInput)
            selectNext(false);
        break;
    case 'P':
        selectPrevious(false);
        break;
    case 'R':
        if (!textInput)
            selectRandom(false);
        break;
    case 'a':
        r.correction = !r.correction;
        break;
    case 'l':
        if (!textInput)
            setPresetLock(!isPresetLocked());
        break;
    case 'n':
        if (!textInput)
            selectNext(true);
        break;
    case 'p':
        selectPrevious(true);
        break;
    case 'r':
        if (!textInput)
            selectRandom(true);
        break;
    case 'y':
        if (!textInput) {
            // Blocked during text input, since closing the search would overwrite the change with
            // the saved setting.
            _settings.shuffleEnabled = !_settings.shuffleEnabled;
            setToastMessage(_settings.shuffleEnabled ? "Shuffle Enabled" : "Shuffle Disabled");
        }
        break;
    case KEYCODE_RATING_UP:
    case KEYCODE_RATING_UP_ALT:
    case KEYCODE_RATING_DOWN: {
        unsigned int index = 0;
        // With no preset selected there is nothing to rate, and the key is ignored.
        if (!selectedPresetIndex(index))
            break;
        const int rating = getPresetRating(index, RATING_HARD_CUT);
        // The limits keep the keys within 1 to 6: a 5 can still rise to 6, where it stops, and a 2
        // can fall to 1. Only the hard-cut rating changes.
        if (keycode != KEYCODE_RATING_DOWN && rating <= 5)
            changePresetRating(index, rating + 1, RATING_HARD_CUT);
        else if (keycode == KEYCODE_RATING_DOWN && rating >= 2)
            changePresetRating(index, rating - 1, RATING_HARD_CUT);
        break;
    }
    default:
        break;
    }
}

// Cuts the number to two decimals without rounding: 1.256 becomes "1.256000", the point is at
// index 1, and the first four characters give "1.25".
std::string Lumora::round_float(float number)
{
    const std::string text = std::to_string(number);
    const std::string::size_type point = text.find('.');
    return text.substr(0, point == std::string::npos ? 2 : point + 3);
}

// The renderer's refreshConsole callback, set in Lumora_init and replaceRenderer, ends here and
// does nothing.
void Lumora::refreshConsole() {}
