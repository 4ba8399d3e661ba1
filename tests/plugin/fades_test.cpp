// Changes that end a sound while it plays fade it out rather than cut it: a
// performance loaded or restored, PANIC, the host releasing its resources, and
// controller 120 (all sound off). No step they make is larger than the
// music's own.
#include "clicks.h"

#include <functional>

#include "model/Performances.h"

using namespace zandrimo::test;

namespace {

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int heldBlocks = 150;    // 0.8 s: the delays and the reverb have filled
constexpr int afterBlocks = 40;    // 0.2 s after the change

const std::initializer_list<Event> chord = {noteOn(48), noteOn(55), noteOn(60), noteOn(64),
                                            noteOn(67), noteOn(71), noteOn(74), noteOn(79)};

// Factory performance `index` with an 8-note chord held; `change` (if any) runs
// between two blocks after heldBlocks.
Played play(int index, const std::function<void(Processor&)>& change)
{
    auto p = preparedProcessor(rate, block);
    p->factoryPerformance(index);
    Played out;
    playBlock(*p, block, chord, &out);
    for (int b = 1; b < heldBlocks; ++b) playBlock(*p, block, {}, &out);
    if (change) change(*p);
    for (int b = 0; b < afterBlocks; ++b) playBlock(*p, block, {}, &out);
    return out;
}

constexpr size_t changeAt = static_cast<size_t>(heldBlocks) * block;
constexpr size_t ms(double milliseconds) { return static_cast<size_t>(milliseconds * rate / 1000.0); }

std::string stateOf(Processor& p)
{
    juce::MemoryBlock data;
    p.getStateInformation(data);
    return data.toString().toStdString();
}

} // namespace

TEST(Fades, PerformanceChangesFadeTheOldSoundOut)
{
    struct Case { const char* what; std::function<void(Processor&)> change; };
    const Case cases[] = {
        {"the same state restored", [](Processor& p) {
             const std::string s = stateOf(p);
             p.setStateInformation(s.data(), static_cast<int>(s.size()));
         }},
        {"a factory performance", [](Processor& p) { p.factoryPerformance(33); }},
        {"INIT", [](Processor& p) { p.initPerformance(); }},
        {"PANIC", [](Processor& p) { p.resetRequest = true; }},
        {"the host releasing its resources", [](Processor& p) { p.releaseResources(); }},
        // A second change while the first still fades.
        {"two changes in a row", [](Processor& p) {
             p.factoryPerformance(5);
             playBlock(p, 64);
             p.factoryPerformance(33);
         }},
    };
    for (const int index : {0, 62}) {   // a pad, an atmosphere with long tails
        const Played music = play(index, {});
        const float own = largestStep(music, ms(50), music.left.size());
        ASSERT_GT(largestStep(music, changeAt, changeAt + ms(20)), 0.0f);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", performance " + std::to_string(index));
            const Played changed = play(index, c.change);
            ASSERT_TRUE(changed.finite());
            EXPECT_LE(largestStep(changed, changeAt, changeAt + ms(30)), own);
            // The old sound is still there at first, then gone within 10 ms.
            EXPECT_GT(peakOf(changed, changeAt, changeAt + ms(1)), 0.25f * peakOf(music, changeAt, changeAt + ms(1)));
            EXPECT_EQ(peakOf(changed, changeAt + ms(10), changed.left.size()), 0.0f);
        }
    }
}
