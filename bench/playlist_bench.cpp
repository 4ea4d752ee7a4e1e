// The playlist scan of a generated 50,000-file preset tree (walk, extension match, names,
// ratings) against `find` listing the same tree.
#include "PresetLoader.hpp"
#include "support/Bench.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 500;

// 100 folders of 500 files: mostly text presets, some compiled ones and other files.
void makeTree(const fs::path& root)
{
    // Chosen by i % 5, so each folder holds 100 files of each extension. The upper-case one makes
    // the scan meet a different spelling.
    const char* extensions[] = {".swrl", ".lmra", ".SWRL", ".so", ".txt"};
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = root / ("pack " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            // The running number keeps names unique within a folder, while the author part repeats
            // after 37 files.
            const std::string name = "Author " + std::to_string(i % 37) + " - preset " + std::to_string(i) +
                                     extensions[i % 5];
            std::ofstream(folder / name).put('x');
        }
    }
}

} // namespace

int main()
{
    // mkdtemp replaces the six X characters in place, which is why the string is not const and is
    // passed through data().
    std::string pattern = (fs::temp_directory_path() / "lumora-playlist-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    makeTree(root);

    {
        PresetLoader loader(32, 24, root.string());
        std::printf("playlist: %zu entries from %d files\n", loader.size(), kFolders * kFilesPerFolder);
        // -L follows symbolic links and the quotes keep a path with spaces in one piece.
        // Discarding the listing leaves the walk, plus the start of a shell and of find, as the
        // reference cost.
        const std::string find = "find -L '" + root.string() + "' -type f > /dev/null";
        const double ref = bench::secondsPerCall([&] {
            if (std::system(find.c_str()) != 0)
                std::fprintf(stderr, "find failed\n");
        });
        // Repeats the scan on the loader built above, so its construction is not timed.
        const double ours = bench::secondsPerCall([&] { loader.rescan(); });
        bench::figure("playlist scan of 50,000 files", "find over the same tree", ours, ref, "<= 1.5x");
    }
    fs::remove_all(root);
    return 0;
}
