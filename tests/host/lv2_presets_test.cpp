// The LV2 bundle's presets as a host's preset menu shows them (through lilv):
// INIT and the 70 factory performances, each in the bank of its browser
// category, and loading one leaves the state the browser's entry leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "plugin/Processor.h"
#include "tools/lv2_host/lv2_host.h"

namespace zandrimo::test {
namespace {

std::unique_ptr<Lv2Host> instrument() { return std::make_unique<Lv2Host>(ZANDRIMO_LV2_BUNDLE, ZANDRIMO_LV2_URI, 48000, 512); }

std::map<std::string, Lv2Preset> byLabel(const std::vector<Lv2Preset>& presets)
{
    std::map<std::string, Lv2Preset> result;
    for (const auto& p : presets) result[p.label] = p;
    return result;
}

// The document the processor saves as its state: JUCE's LV2 wrapper stores
// it as Base64 text under this key.
std::string savedDocument(Lv2Host& host)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding(host.storedText(ZANDRIMO_LV2_URI ":StateString"));
    return block.toString().toStdString();
}

std::string documentOf(orbek::nesko::Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block.toString().toStdString();
}

TEST(Lv2Presets, InitAndTheFactoryPerformancesInTheBrowsersCategories)
{
    const auto presets = instrument()->presets();
    ASSERT_EQ(presets.size(), 71u);
    const auto named = byLabel(presets);
    ASSERT_EQ(named.size(), 71u) << "two presets share a name";

    struct Expected { const char* label; const char* bank; };
    for (const Expected& e : {Expected{"INIT", "INIT"}, Expected{"Blue Velvet", "Pads"},
                              Expected{"Prism Current", "Evolving"}, Expected{"Glass Carousel", "Arps"},
                              Expected{"Bell Canopy", "Keys & Mallets"}, Expected{"Gravity Circuit", "Bass & Pulses"},
                              Expected{"Choir of Glass", "Strings & Voices"}, Expected{"Afterglow", "Atmospheres"}}) {
        SCOPED_TRACE(e.label);
        ASSERT_EQ(named.count(e.label), 1u);
        EXPECT_EQ(named.at(e.label).bank, e.bank);
        EXPECT_EQ(named.at(e.label).comment, e.bank);
    }

    std::map<std::string, int> perBank;
    for (const auto& p : presets) ++perBank[p.bank];
    const std::map<std::string, int> expected = {{"INIT", 1}, {"Pads", 10}, {"Evolving", 10}, {"Arps", 10},
                                                 {"Keys & Mallets", 10}, {"Bass & Pulses", 10},
                                                 {"Strings & Voices", 10}, {"Atmospheres", 10}};
    EXPECT_EQ(perBank, expected);
}

// Each preset, chosen in a fresh instance, leaves the very document a
// processor saves after the browser loads the same entry.
TEST(Lv2Presets, LoadingOneLeavesTheBrowsersState)
{
    const auto named = byLabel(instrument()->presets());
    struct Entry { const char* label; int performance; };   // -1: the INIT row
    for (const Entry& e : {Entry{"INIT", -1}, Entry{"Blue Velvet", 0}, Entry{"Glass Carousel", 20}, Entry{"Afterglow", 69}}) {
        SCOPED_TRACE(e.label);
        ASSERT_EQ(named.count(e.label), 1u);
        auto host = instrument();
        host->loadPreset(named.at(e.label).uri);

        orbek::nesko::Processor browsed;
        if (e.performance < 0) browsed.initPerformance();
        else browsed.factoryPerformance(e.performance);
        EXPECT_EQ(savedDocument(*host), documentOf(browsed));
    }
}

// Hosts that show the parameters' values learn a preset's values from the
// patch:Set messages the plug-in sends with the next block.
TEST(Lv2Presets, LoadingOneAnnouncesTheNewParameterValues)
{
    auto host = instrument();
    host->play({}, 512, 512);
    host->takeAnnounced();
    host->loadPreset(byLabel(host->presets()).at("Glass Carousel").uri);
    host->play({}, 512, 512);
    const auto announced = host->takeAnnounced();
    const std::string plugin = ZANDRIMO_LV2_URI ":";
    // Category "Arps", variant 0: tempo 106, cutoff 6500, motion running, layer D an octave up.
    for (const auto& [id, value] : std::map<std::string, float>{{"tempo", 106}, {"run", 1}, {"L0_cutoff", 6500},
                                                                 {"L3_transpose", 12}, {"L2_reverb", 0.14f}}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(announced.count(plugin + id), 1u);
        EXPECT_NEAR(announced.at(plugin + id), value, 1e-3f * std::max(1.0f, value));
    }
}

} // namespace
} // namespace zandrimo::test
