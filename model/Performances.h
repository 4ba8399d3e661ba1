// Whole performances built by rule: the initial one, the 70 factory ones and
// the demo. Pure functions of their arguments, so the processor, tools and tests
// all get the same values without a processor.
#pragma once

#include "model/Config.h"

namespace orbek::nesko {

constexpr int performanceCount = 70;

// Categories of the factory performances; each has its own rules.
enum PerformanceCategory {
    categoryPads, categoryEvolving, categoryArps, categoryKeys, categoryBass, categoryStrings, categoryAtmospheres
};
constexpr int performanceCategoryCount = categoryAtmospheres + 1;

// What the browser and the hosts' preset menus call each category.
extern const char* const performanceCategoryNames[performanceCategoryCount];

// One factory performance: the rules of its category, tuned by its variant,
// over four factory tones.
struct PerformanceEntry {
    const char* name;
    int category;   // PerformanceCategory
    int tones[4];   // factory tone of layers A, B, C, D
    int variant;    // 0-9
};

// Entry i has category i / 10 and variant i % 10.
extern const PerformanceEntry performanceBank[performanceCount];
// Level factor of each factory performance, evening out the loudness of its tones.
extern const float performanceTrim[performanceCount];

// Name and category a loader shows for performance `index`: the bank entry's
// for 0-69; any other index is the initial performance, "INIT" with category -1,
// as in makeFactoryPerformance.
const char* performanceName(int index);
int performanceCategory(int index);

// The performances hosts offer as the instrument's programs (presets): INIT,
// then the factory performances in bank order. Program p is performance p - 1,
// so program 0 is INIT.
constexpr int programCount = performanceCount + 1;
constexpr int programPerformance(int program) { return program - 1; }

// Name of the demonstration performance; its category is -1.
constexpr const char* demoPerformanceName = "Four Layer Demo";

// Loads factory tone `index` into the layer and records it as the layer's
// program. An index outside the bank, or a tone that does not unpack, leaves the
// layer unchanged and gives false.
bool loadFactoryTone(Layer& layer, int index);

// "INIT": a plain saw on line 1 of layer A alone, motion stopped.
Config makeInitPerformance();

// Factory performance `index` (0-69); any other index gives makeInitPerformance().
Config makeFactoryPerformance(int index);

// The demonstration performance: four factory tones over running motion lanes.
// Its global floats and `voices` are a default Config's; the demo keeps the
// current global parameters, so a loader applies only its layers and `run`.
Config makeDemoPerformance();

} // namespace orbek::nesko
