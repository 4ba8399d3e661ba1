// Rendering for the renderer's and the audits' tests: a temporary folder, a
// whole rendering kept in memory, and the zandrimo-render program run as a
// user runs it.
#pragma once

#include "render/render.h"
#include "render/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zandrimo::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder {
    juce::File path = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("zandrimo-render-test-" + juce::Uuid().toString());
    TempFolder() { path.createDirectory(); }
    ~TempFolder() { path.deleteRecursively(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

struct Rendered {
    std::vector<float> left, right;
    render::Outcome outcome;
    float peak() const
    {
        float p = 0.0f;
        for (const auto* side : {&left, &right})
            for (float v : *side) p = std::max(p, std::fabs(v));
        return p;
    }
};

inline Rendered renderSound(const render::Sound& sound, const render::Phrase& phrase, const render::Settings& settings)
{
    auto processor = render::makeProcessor(settings);
    Rendered r;
    const juce::Result loaded = render::loadSound(*processor, sound);
    EXPECT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
    const auto keep = [&](const float* const* channels, int frames) {
        r.left.insert(r.left.end(), channels[0], channels[0] + frames);
        r.right.insert(r.right.end(), channels[1], channels[1] + frames);
        return true;
    };
    const juce::Result rendered = render::renderPhrase(*processor, phrase, settings, keep, r.outcome);
    EXPECT_TRUE(rendered.wasOk()) << rendered.getErrorMessage();
    return r;
}

} // namespace zandrimo::test
