// Host commands: playlist reads and edits, ratings, the preset lock, settings changed at
// run time, touch waveforms, toast and help text, and the preset menu with its search.
#include "Lumora.hpp"

#include "PlaylistCursor.hpp"
#include "PresetLoader.hpp"
#include "Renderer/Renderer.hpp"
#include "TimeKeeper.hpp"

#include <cstdio>
#include <iostream>

namespace {

// Ratings are indexed by their kind.
bool checkRatingType(PresetRatingType ratingType, const char* operation)
{
    // The enum comes from the host and can hold a number outside its named kinds, so the range is
    // tested on the plain integer before the loader indexes with it.
    const int kind = static_cast<int>(ratingType);
    if (kind >= 0 && kind < TOTAL_RATING_TYPES)
        return true;
    std::cerr << "[Lumora] " << operation << ": no rating kind " << kind << std::endl;
    return false;
}

} // namespace

// ---- Playlist ----

unsigned int Lumora::getPlaylistSize() const
{
    return static_cast<unsigned int>(m_presetLoader->size());
}

// A bad index yields an empty string, and checkIndex reports it under the name given here.
std::string Lumora::getPresetName(unsigned int index) const
{
    return checkIndex(index, "getPresetName") ? m_presetLoader->getPresetName(index) : std::string();
}

std::string Lumora::getPresetURL(unsigned int index) const
{
    return checkIndex(index, "getPresetURL") ? m_presetLoader->getPresetURL(index) : std::string();
}

int Lumora::getPresetRating(unsigned int index, PresetRatingType ratingType) const
{
    if (!checkIndex(index, "getPresetRating") || !checkRatingType(ratingType, "getPresetRating"))
        return 0;
    return m_presetLoader->getPresetRating(index, ratingType);
}

// The callers in the switching and search code compare the result with the playlist size before
// using it, so a name that matches nothing must stay outside that range.
unsigned int Lumora::getPresetIndex(const std::string& name) const
{
    return m_presetLoader->getPresetIndex(name);
}

// On false the caller's index is left untouched, so only the return value tells whether it was
// set.
bool Lumora::selectedPresetIndex(unsigned int& index) const
{
    if (!presetPositionValid())
        return false;
    index = static_cast<unsigned int>(cursorIndex());
    return true;
}

// A position equal to the playlist size means that no entry is selected. Clearing the list or
// removing the shown entry puts the cursor there.
bool Lumora::presetPositionValid() const
{
    return cursorIndex() < m_presetLoader->size();
}

void Lumora::changePresetName(unsigned int index, std::string name)
{
    if (checkIndex(index, "changePresetName"))
        m_presetLoader->setPresetName(index, std::move(name));
}

void Lumora::changePresetRating(unsigned int index, int rating, PresetRatingType ratingType)
{
    if (!checkIndex(index, "changePresetRating") || !checkRatingType(ratingType, "changePresetRating"))
        return;
    // The rating is stored before presetRatingChanged runs, so whoever is told of the change can
    // already read the new value.
    m_presetLoader->setRating(index, rating, ratingType);
    presetRatingChanged(index, rating, ratingType);
}

void Lumora::addPresetURL(const std::string& presetURL, const std::string& presetName,
                          const std::vector<int>& ratingList)
{
    // This has to be read before the append. With 3 entries and the cursor at 3 (none selected),
    // the new preset takes index 3 and would suddenly count as selected; the cursor therefore
    // moves on to 4.
    const bool atEnd = !presetPositionValid();
    m_presetLoader->addPresetURL(presetURL, presetName, ratingList);
    if (atEnd)
        setCursor(m_presetLoader->size());
}

void Lumora::insertPresetURL(unsigned int index, const std::string& presetURL, const std::string& presetName,
                             const std::vector<int>& ratingList)
{
    const size_t n = m_presetLoader->size();
    // An index equal to the size is accepted and appends. Beyond that, checkIndex is called just
    // for its error message.
    if (index > n) {
        checkIndex(index, "insertPresetURL");
        return;
    }
    const size_t shown = cursorIndex();
    m_presetLoader->insertPresetURL(index, presetURL, presetName, ratingList);
    if (m_presetLoader->size() == n)
        return; // refused by the playlist (ratings of the wrong size)
    // The cursor follows the preset on screen. With 5 entries and entry 2 shown, inserting at 2 or
    // below moves it to 3, while inserting at 4 leaves it at 2. A cursor at 5 (none selected)
    // becomes 6, the new size.
    if (shown >= n)
        setCursor(m_presetLoader->size());
    else if (shown >= index)
        setCursor(shown + 1);
}

void Lumora::clearPlaylist()
{
    m_presetLoader->clear();
    // With the cursor at the size nothing is selected, so a later addPresetURL keeps it past the
    // end. The preset object on screen is not touched here.
    setCursor(m_presetLoader->size());
}

void Lumora::getMeshSize(int* x, int* y) const
{
    *x = _settings.meshX;
    *y = _settings.meshY;
}

// ---- State ----

void Lumora::setPresetLock(bool isLocked)
{
    // The renderer's flag is the one place where the lock is kept, and isPresetLocked reads it
    // back. Both calls need an existing renderer.
    renderer->noSwitch = isLocked;
    std::cout << (isLocked ? "Preset Locked" : "Preset Unlocked") << std::flush;
    setToastMessage(isLocked ? "Preset Locked" : "Unlocked");
}

bool Lumora::isPresetLocked() const
{
    return renderer->noSwitch;
}

bool Lumora::isTextInputActive(bool flag) const
{
    if (!renderer->showsearch)
        return false;
    // With flag set, an open search box is enough. Otherwise two typed characters are needed, the
    // same threshold at which populatePresetMenu starts to filter.
    return flag || renderer->m_searchText.size() > 1;
}

void Lumora::toggleSearchText()
{
    // This and the following toast, help and touch calls do nothing until there is a renderer, so
    // a host may make them early.
    if (renderer)
        renderer->toggleSearchText();
}

void Lumora::setToastMessage(const std::string& toastMessage)
{
    if (renderer)
        renderer->setToastMessage(toastMessage);
}

void Lumora::setHelpText(const std::string& helpText)
{
    if (renderer)
        renderer->setHelpText(helpText);
}

void Lumora::touch(float x, float y, int pressure, int touchtype)
{
    if (renderer)
        renderer->touch(x, y, pressure, touchtype);
}

void Lumora::touchDrag(float x, float y, int pressure)
{
    if (renderer)
        renderer->touchDrag(x, y, pressure);
}

void Lumora::touchDestroy(float x, float y)
{
    if (renderer)
        renderer->touchDestroy(x, y);
}

void Lumora::touchDestroyAll()
{
    if (renderer)
        renderer->touchDestroyAll();
}

void Lumora::changeBeatSensitivity(bool up)
{
    _settings.beatSensitivity = static_cast<float>(_settings.beatSensitivity + (up ? 0.05 : -0.05));
    std::printf("Changed beat sensitivity to %.2f\n", _settings.beatSensitivity);
}

void Lumora::changeHardcutDuration(int seconds)
{
    timeKeeper->ChangeHardcutDuration(seconds);
}

void Lumora::changePresetDuration(int seconds)
{
    timeKeeper->ChangePresetDuration(seconds);
}

// ---- Menu and search ----

void Lumora::populatePresetMenu()
{
    // While the menu is hidden the list keeps its former rows.
    if (!renderer || !renderer->showmenu)
        return;
    std::vector<Renderer::preset>& list = renderer->m_presetList;
    list.clear();
    const size_t n = m_presetLoader->size();
    const int pageSize = renderer->textMenuPageSize;
    const std::string text = renderer->m_searchText;

    // One character is too short to search, so the page listing is shown instead. The match is a
    // case-sensitive substring test.
    if (renderer->showsearch && text.size() > 1) {
        // The first hits, numbered from 1.
        for (size_t i = 0; i < n && static_cast<int>(list.size()) < pageSize; ++i) {
            const std::string& name = m_presetLoader->getPresetName(i);
            if (name.find(text) != std::string::npos)
                list.push_back({static_cast<int>(list.size()) + 1, name, ""});
        }
        // The search branch leaves m_activePresetID alone, because searchStep and searchSwitch
        // choose the active hit themselves.
        return;
    }

    // The page holding the playlist position, numbered by playlist index.
    renderer->m_activePresetID = static_cast<int>(cursorIndex());
    // Guards the division below, and keeps a negative size from turning into a huge unsigned one.
    if (pageSize <= 0)
        return;
    const size_t c = presetPositionValid() ? cursorIndex() : 0;
    const size_t page = static_cast<size_t>(pageSize);
    // Integer division rounds down to the start of the page: position 27 with 10 rows gives 27 /
    // 10 * 10 = 20, so rows 20 to 29 are listed.
    const size_t first = c / page * page;
    for (size_t i = first; i < first + page && i < n; ++i)
        list.push_back({static_cast<int>(i), m_presetLoader->getPresetName(i), ""});
}

// After an edit of the search text: refill the menu and show its first entry.
bool Lumora::searchSwitch()
{
    populatePresetMenu();
    if (renderer->m_presetList.empty())
        return false;
    // Hits are numbered from 1, so this marks the first one. If the text is too short to search,
    // the next fill sets the playlist position again.
    renderer->m_activePresetID = 1;
    if (m_presetLoader->size() == 0)
        return false;
    populatePresetMenu();
    if (renderer->m_presetList.empty())
        return false;
    // A hit's id is its place among the hits, not its playlist index, so the entry is found again
    // by name.
    const size_t index = m_presetLoader->getPresetIndex(renderer->m_presetList.front().name);
    return checkIndex(index, "search") && switchToIndex(index, true);
}

void Lumora::setSearchText(const std::string& searchKey)
{
    // The text must change first, since searchSwitch filters by what the renderer holds. The
    // delete and reset calls below keep the same order.
    renderer->setSearchText(searchKey);
    searchSwitch();
}

void Lumora::deleteSearchText()
{
    renderer->deleteSearchText();
    searchSwitch();
}

void Lumora::resetSearchText()
{
    renderer->resetSearchText();
    searchSwitch();
}

int Lumora::getSearchIndex(const std::string& name) const
{
    for (const Renderer::preset& entry : renderer->m_presetList) {
        if (entry.name == name)
            return entry.id;
    }
    // Search hits start at 1, which leaves 0 free to mean no match among them.
    return 0;
}
