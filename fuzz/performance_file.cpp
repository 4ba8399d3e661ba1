// Any bytes as a performance file: a refused file changes nothing; an accepted
// one names the performance after the file and leaves the window values alone.
#include "fuzz/processor_host.h"

using namespace zandrimo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.uiWidth = 1111;
    p.uiZoom = 0.75f;
    const juce::MemoryBlock before = stateOf(p);
    const juce::TemporaryFile temp(".orbeknesko");
    if (!p.load(fileWith(temp, data, size))) {
        FUZZ_CHECK(stateOf(p) == before);
        return 0;
    }
    FUZZ_CHECK(p.performanceName() == temp.getFile().getFileNameWithoutExtension().substring(0, 120));
    FUZZ_CHECK(p.uiWidth.load() == 1111 && p.uiZoom.load() == 0.75f);
    return 0;
}
