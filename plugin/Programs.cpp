// The programs hosts list in their preset menus: INIT, then the 70 factory
// performances. They are the browser's "4 layers" entries under the names the
// browser shows, and choosing one goes through the same loaders.
#include "plugin/Processor.h"
#include "model/Performances.h"

namespace orbek::nesko {

namespace {

bool isProgram(int program) { return program >= 0 && program < programCount; }
const char* nameOf(int program) { return performanceName(programPerformance(program)); }
int categoryOf(int program) { return performanceCategory(programPerformance(program)); }

} // namespace

int Processor::getNumPrograms() { return programCount; }

const juce::String Processor::getProgramName(int program)
{
    return isProgram(program) ? juce::String(nameOf(program)) : juce::String();
}

void Processor::setCurrentProgram(int program)
{
    if (!isProgram(program)) return;
    const int performance = programPerformance(program);
    if (performance < 0) initPerformance();
    else factoryPerformance(performance);
    // Hosts then read every parameter again and count the project as changed.
    updateHostDisplay(ChangeDetails().withProgramChanged(true).withNonParameterStateChanged(true));
}

// A performance that is none of the programs (a user file, the demo, an edited
// name) reports INIT, the program a host shows for a fresh start.
int Processor::getCurrentProgram()
{
    const juce::ScopedLock hold(performanceLock);
    for (int program = 0; program < programCount; ++program)
        if (category == categoryOf(program) && name == nameOf(program)) return program;
    return 0;
}

} // namespace orbek::nesko
