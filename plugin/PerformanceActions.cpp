// Whole performances replacing the current one: INIT, the factory
// performances, and any performance built elsewhere.
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "model/Performances.h"

namespace orbek::nesko {

void Processor::initPerformance() { applyPerformance(makeInitPerformance(), nesko::performanceName(-1), -1); }

void Processor::factoryPerformance(int index)
{
    // makeFactoryPerformance would answer a bad index with INIT, but performanceBank[index] would
    // read outside the array.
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
    markChanged();
    // The next audio block fades out the old sound and then resets the rack.
    resetRequest = true;

    // bind() overwrites the float fields, `voices` and `run` from the parameters, so without this
    // step the loaded values would be replaced by the old ones.
    forEachParameter(config, [this](const juce::String& id, float value) { setParam(id, value); });
    markLoaded(performanceName);
}

} // namespace orbek::nesko
