// zandrimo-syx: the bank librarian on the command line.
//
//     zandrimo-syx list FILE        one line per dump: place, byte offset, status
//     zandrimo-syx split FILE DIR   every tone of the bank as a sound file in DIR (a new folder)
//     zandrimo-syx join DIR FILE    the sound files of DIR as one bank of dumps
//
// A bad file gives a one-line error and exit status 1, a wrong command line
// exit status 2; nothing is left half-written.
#include <juce_core/juce_core.h>

#include <cstdio>

#include "plugin/Librarian.h"

namespace {

using orbek::nesko::BankImport;

int usage()
{
    std::fputs("usage: zandrimo-syx list FILE | split FILE DIR | join DIR FILE\n", stderr);
    return 2;
}

int fail(const juce::String& reason)
{
    std::fprintf(stderr, "zandrimo-syx: %s\n", reason.toRawUTF8());
    return 1;
}

juce::File argument(const char* path) { return juce::File::getCurrentWorkingDirectory().getChildFile(path); }

int list(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile()) return fail("no such file: " + file.getFullPathName());
    if (file.getSize() > orbek::nesko::maxBankBytes) return fail("larger than 4 MiB: " + file.getFileName());
    if (!file.loadFileAsData(bytes)) return fail("cannot read " + file.getFullPathName());
    const auto dumps = orbek::nesko::scanBank(bytes);
    if (dumps.empty()) return fail("no CZ tone dump in " + file.getFileName());
    for (size_t k = 0; k < dumps.size(); ++k)
        std::printf("%zu %zu %s\n", k + 1, dumps[k].offset, orbek::nesko::dumpStatusText(dumps[k].status).toRawUTF8());
    return 0;
}

int split(const juce::File& bank, const juce::File& folder)
{
    const BankImport result = orbek::nesko::splitBank(bank, folder);
    if (result.error.isNotEmpty()) return fail(result.error);
    std::printf("%s\n", result.report().toRawUTF8());
    return 0;
}

int join(const juce::File& folder, const juce::File& bank)
{
    const juce::String error = orbek::nesko::joinBank(folder, bank);
    return error.isEmpty() ? 0 : fail(error);
}

} // namespace

int main(int argc, char** argv)
{
    const juce::String command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 3) return list(argument(argv[2]));
    if (command == "split" && argc == 4) return split(argument(argv[2]), argument(argv[3]));
    if (command == "join" && argc == 4) return join(argument(argv[2]), argument(argv[3]));
    return usage();
}
