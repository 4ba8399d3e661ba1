/*
 * Drives an engine through MIDI, rendering, panic and reset at four sample rates and expects the
 * heap count to stay unchanged. A small test first shows that the counter does react, without
 * which a count of zero would mean little. Whatever needs the heap, such as the engine, the tone
 * dump and the output buffers, is built before the watch starts, so the count covers only the
 * calls into the engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "core/cz_bank.h"
#include "tests/support/held_tone.h"
#include "engine/Engine.h"

using orbek::Engine;
using zandrimo::test::AllocationWatch;

namespace {

CzPatch heldTone() { return zandrimo::test::heldTone(2); }

// Sends each byte of the tone as two, low half first, because data bytes inside a system exclusive
// message must stay below 0x80: 0x63 becomes 0x03, 0x06.
std::vector<uint8_t> toneDump(const CzPatch& tone)
{
    std::vector<uint8_t> msg = {0xF0, 0x44, 0x00, 0x00, 0x73, 0x00};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&tone);
    for (size_t k = 0; k < sizeof(CzPatch); ++k) {
        msg.push_back(bytes[k] & 0x0F);
        msg.push_back(bytes[k] >> 4);
    }
    msg.push_back(0xF7);
    return msg;
}

} // namespace

TEST(AllocationCounter, SeesAllocations)
{
    // One allocation comes from make_unique and one from the vector's storage.
    AllocationWatch watch;
    auto value = std::make_unique<int>(3);
    std::vector<float> buffer(100);
    EXPECT_EQ(watch.count(), 2u);
}

// Everything the audio thread asks of an engine: MIDI of every kind, rendering on
// both paths with motion, the tone check picking up a dumped tone, panic and reset.
TEST(EngineRealtime, MidiAndRenderingNeverAllocate)
{
    for (double rate : {44100.0, 48000.0, 96000.0, 8000.0}) {
        auto engine = std::make_unique<Engine>();
        engine->prepare(rate);
        engine->core.channels[0].patch = heldTone();
        engine->core.channels[0].send1 = 100;
        const std::vector<uint8_t> dump = toneDump(heldTone());
        // A program number past the end of the bank, sent in three parts: the bits from 14 up in
        // controller 0, the next seven in controller 32 and the low seven in the program change.
        // The number 300, for instance, would go out as 0, 2 and 44.
        const unsigned beyond = cz_bank_count + 5;
        const uint8_t messages[][3] = {
            {0x90, 60, 100}, {0x90, 64, 90},  {0xB0, 1, 127},    {0xE0, 0x00, 0x50},
            {0xB0, 0, 0},    {0xB0, 32, 0},   {0xC0, 3, 0},      {0xB0, 0, uint8_t(beyond >> 14)},
            {0xB0, 32, uint8_t((beyond >> 7) & 127)}, {0xC0, uint8_t(beyond & 127), 0},
            {0xB0, 74, 40},  {0x80, 60, 0},   {0xB0, 123, 0},    {0xD0, 50, 0},
        };
        std::vector<float> left(512), right(512);

        AllocationWatch watch;
        engine->motionPitch = 0.7f;
        engine->motionTimbre = -0.3f;
        engine->lineBalance = 0.4f;
        int block = 0;
        for (const auto& msg : messages) {
            // The table pads each message to three bytes, but program change and channel pressure
            // have only two.
            engine->midi(msg, (msg[0] & 0xF0) == 0xC0 || (msg[0] & 0xF0) == 0xD0 ? 2 : 3);
            // Block lengths run from 64 to 64 + 37 * 8 = 360 frames, within the 512 of the
            // buffers.
            engine->render(left.data(), right.data(), 64 + 37 * (block++ % 9));
        }
        engine->midi(dump.data(), static_cast<unsigned>(dump.size()));
        engine->midi(messages[0], 3);
        engine->render(left.data(), right.data(), 512);
        engine->panic();
        engine->midi(messages[1], 3);
        engine->render(left.data(), right.data(), 300);
        engine->reset();
        engine->render(left.data(), right.data(), 300);
        EXPECT_EQ(watch.count(), 0u) << rate;
    }
}
