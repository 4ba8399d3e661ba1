// Any bytes as the host's state: a refused document changes nothing; an
// accepted one saves back to a document that restores to the same state.
#include "fuzz/processor_host.h"

using namespace zandrimo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();
    const juce::MemoryBlock before = stateOf(p);
    if (!p.restore(data, static_cast<int>(size), true)) {
        FUZZ_CHECK(stateOf(p) == before);
        return 0;
    }
    const juce::MemoryBlock saved = stateOf(p);
    FUZZ_CHECK(p.restore(saved.getData(), static_cast<int>(saved.getSize()), true));
    FUZZ_CHECK(stateOf(p) == saved);
    return 0;
}
