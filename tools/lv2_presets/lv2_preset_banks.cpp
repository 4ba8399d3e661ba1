// Groups the LV2 bundle's presets into the browser's categories. JUCE's LV2
// wrapper writes one preset per program into the bundle's manifest; run after
// it, this writes presets.ttl, which puts each preset into a bank (pset:bank)
// named after its category and gives it that name as its comment (hosts such
// as Ardour list presets with a comment as the plug-in's own), and points the
// manifest at that file from every preset.
//
//     lv2_preset_banks BUNDLE-FOLDER PLUGIN-URI
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "model/Performances.h"

using namespace orbek::nesko;

namespace {

const char* const presetsFile = "presets.ttl";

// The preset JUCE's wrapper writes for a program: the plug-in's URI, ":preset"
// and the program's number counted from 1.
std::string presetUri(const std::string& plugin, int program) { return plugin + ":preset" + std::to_string(program + 1); }

// Bank 0 holds INIT, as the browser's "INIT" category; bank c + 1 category c.
int bankOf(int program) { return performanceCategory(programPerformance(program)) + 1; }
std::string bankUri(const std::string& plugin, int bank) { return plugin + ":bank" + std::to_string(bank); }
std::string bankLabel(int bank) { return bank == 0 ? performanceName(-1) : performanceCategoryNames[bank - 1]; }

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string banksText(const std::string& plugin)
{
    std::ostringstream ttl;
    ttl << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (int bank = 0; bank <= performanceCategoryCount; ++bank)
        ttl << "\n<" << bankUri(plugin, bank) << ">\n\ta pset:Bank ;\n\trdfs:label " << quoted(bankLabel(bank)) << " .\n";
    for (int program = 0; program < programCount; ++program)
        ttl << "\n<" << presetUri(plugin, program) << ">\n\tpset:bank <" << bankUri(plugin, bankOf(program))
            << "> ;\n\trdfs:comment " << quoted(bankLabel(bankOf(program))) << " .\n";
    return ttl.str();
}

// Full URIs, so the lines stand whatever prefixes the manifest declares.
std::string seeAlsoText(const std::string& plugin)
{
    std::ostringstream ttl;
    ttl << "\n";
    for (int program = 0; program < programCount; ++program)
        ttl << "<" << presetUri(plugin, program) << "> <http://www.w3.org/2000/01/rdf-schema#seeAlso> <" << presetsFile
            << "> .\n";
    return ttl.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: lv2_preset_banks BUNDLE-FOLDER PLUGIN-URI\n";
        return 2;
    }
    const std::string bundle = std::string(argv[1]) + "/";
    const std::string plugin = argv[2];

    std::ifstream in(bundle + "manifest.ttl");
    if (!in) {
        std::cerr << "lv2_preset_banks: cannot read " << bundle << "manifest.ttl\n";
        return 1;
    }
    const std::string manifest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (manifest.find(presetUri(plugin, programCount - 1) + ">") == std::string::npos) {
        std::cerr << "lv2_preset_banks: the manifest lists no preset " << presetUri(plugin, programCount - 1) << "\n";
        return 1;
    }

    std::ofstream banks(bundle + presetsFile, std::ios::trunc);
    banks << banksText(plugin);
    // JUCE writes the manifest afresh on every link; a second run adds nothing.
    const bool linked = manifest.find(std::string("<") + presetsFile + ">") != std::string::npos;
    std::ofstream out(bundle + "manifest.ttl", std::ios::app);
    if (!linked) out << seeAlsoText(plugin);
    if (!banks || !out) {
        std::cerr << "lv2_preset_banks: cannot write into " << bundle << "\n";
        return 1;
    }
    return 0;
}
