// Builds the factory bank's generated files from its source:
//   bank_pack [--draft] [source folder] [bank_data.cpp] [Categories.cpp]
// run from the repository root (defaults: tools/bank, core/bank_sysex/bank_data.cpp,
// model/Categories.cpp). Without --draft the source must be the complete
// bank of 2042 tones with its category counts.
#include "bank_emit.h"
#include "bank_packer.h"
#include "bank_source.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Binary mode leaves the line ends as generated, so the same text gives the same file bytes on
// Windows too.
bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    bool draft = false;
    std::vector<std::string> paths;
    // The flag may stand anywhere among the arguments; whatever else is given counts as a path, by
    // position.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--draft") == 0) draft = true;
        else paths.push_back(argv[k]);
    }
    const char* const defaults[3] = {"tools/bank", "core/bank_sysex/bank_data.cpp", "model/Categories.cpp"};
    if (paths.size() > 3) {
        std::fprintf(stderr, "usage: bank_pack [--draft] [source folder] [bank_data.cpp] [Categories.cpp]\n");
        return 2;
    }
    // Paths left out are filled in by position: with only a source folder given, k runs over 1 and
    // 2 and both outputs keep their default places.
    for (size_t k = paths.size(); k < 3; ++k) paths.push_back(defaults[k]);

    try {
        const std::vector<banktool::SourceTone> tones = banktool::readSource(banktool::loadSourceFolder(paths[0]));
        const std::vector<std::string> faults = banktool::checkBank(tones, !draft);
        for (const std::string& f : faults) std::fprintf(stderr, "%s\n", f.c_str());
        // The faults are all printed first, then the run ends before packing, so a faulty source
        // leaves the generated files as they were.
        if (!faults.empty()) return 1;

        // The three lists run in step with the tones: index i is the same tone in the tables, the
        // names and the categories.
        std::vector<banktool::ToneBytes> bytes;
        std::vector<std::string> names;
        std::vector<int> categories;
        for (const banktool::SourceTone& t : tones) {
            bytes.push_back(t.bytes);
            names.push_back(t.name);
            categories.push_back(t.category);
        }
        const banktool::PackedBank bank = banktool::packBank(bytes);
        // The || stops at the first failure, so the message names both paths without saying which
        // one failed.
        if (!writeFile(paths[1], banktool::bankDataSource(bank, names)) ||
            !writeFile(paths[2], banktool::categoriesSource(categories))) {
            std::fprintf(stderr, "cannot write %s or %s\n", paths[1].c_str(), paths[2].c_str());
            return 1;
        }
        const banktool::PackStats s = banktool::packStats(bank);
        std::printf("%zu tones, %zu bytes packed (entries %zu to %zu bytes), %zu roots, "
                    "chains of 1/2/3/4: %zu/%zu/%zu/%zu\n",
                    tones.size(), s.total, s.smallest, s.largest, s.roots, s.chains[1], s.chains[2], s.chains[3],
                    s.chains[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
