// Whole performances replacing the current one: INIT, the factory
// performances, and any performance built elsewhere.
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "model/Performances.h"

namespace orbek::nesko {

void Processor::initPerformance() { applyPerformance(makeInitPerformance(), nesko::performanceName(-1), -1); }

void Processor::factoryPerformance(int index)
{
    if (index < 0 || index >= performanceCount) return;
    applyPerformance(makeFactoryPerformance(index), performanceBank[index].name, performanceBank[index].category);
}

void Processor::applyPerformance(const Config& config, const juce::String& performanceName, int performanceCategory)
{
    const juce::ScopedLock hold(performanceLock);
    edited = config;
    name = performanceName;
    category = performanceCategory;
    randomUndo.available = false;
    changed = true;
    resetRequest = true;

    const float globals[8] = {config.tempo, config.master, config.movement, config.brightness,
                              config.space, config.morph, static_cast<float>(config.voices),
                              config.run ? 1.0f : 0.0f};
    for (int g = 0; g < 8; ++g) setParam(globalSpecs[g].name, globals[g]);
    for (int l = 0; l < 4; ++l) setLayerParams(l, config.layers[l], true, true);
}

} // namespace orbek::nesko
