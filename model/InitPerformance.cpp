// The initial performance: one plain, neutral saw to start a sound from.
#include "model/Performances.h"

#include "core/cz_edit.h"

namespace orbek::nesko {

namespace {

// Each envelope rises at rate 99 to its step-0 level, moves at rate 60 to its
// sustained step-1 level and ends on step 2 at rate 75 (display values).
struct PlainEnvelope {
    unsigned envelope;
    int levels[2];
};

constexpr PlainEnvelope plainEnvelopes[3] = {
    {CZ_ENV_DCA, {99, 80}},
    {CZ_ENV_DCW, {65, 65}},
    {CZ_ENV_DCO, {0, 0}},
};

// The end byte of an envelope; its eight {rate, level} pairs follow it.
uint8_t* endByte(CzPatch& patch, unsigned line, unsigned envelope)
{
    static const int offsets[3] = {CZ_OFF_DCA_END, CZ_OFF_DCW_END, CZ_OFF_DCO_END};
    return reinterpret_cast<uint8_t*>(&patch) + offsets[envelope] + line * CZ_LINE_STRIDE;
}

void shapeEnvelope(CzPatch& patch, unsigned line, const PlainEnvelope& shape)
{
    uint8_t* e = endByte(patch, line, shape.envelope);
    e[0] = 2;
    for (unsigned s = 0; s < 8; ++s) {
        e[1 + 2 * s] = 0;
        e[2 + 2 * s] = 0;
        cz_env_edit(&patch, line, shape.envelope, s, CZ_RATE, 99);
    }
    cz_env_edit(&patch, line, shape.envelope, 0, CZ_LEVEL, shape.levels[0]);
    cz_env_edit(&patch, line, shape.envelope, 1, CZ_LEVEL, shape.levels[1]);
    cz_env_edit(&patch, line, shape.envelope, 1, CZ_RATE, -39);
    cz_env_edit(&patch, line, shape.envelope, 2, CZ_RATE, -24);
    cz_env_sustain(&patch, line, shape.envelope, 1);
}

// Line 1 alone; both line blocks get the saw and the plain envelopes, so
// switching the second line on later gives the same plain sound.
void plainSaw(CzPatch& patch)
{
    patch.line_octave &= ~3u;
    for (unsigned line = 0; line < 2; ++line) {
        cz_wave_set(&patch, line, 0, CZ_WAVE_SAW);
        cz_wave_set(&patch, line, 1, CZ_WAVE_NONE);
        for (const PlainEnvelope& shape : plainEnvelopes) shapeEnvelope(patch, line, shape);
    }
}

} // namespace

Config makeInitPerformance()
{
    Config config;
    config.master = 0.0f;
    for (int i = 0; i < 4; ++i) {
        Layer& layer = config.layers[i];
        layer.enabled = i == 0;
        plainSaw(layer.patch);
    }
    return config;
}

} // namespace orbek::nesko
