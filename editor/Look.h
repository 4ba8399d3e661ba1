// The panel's five colours, its design size and the font helper shared by
// every part of the editor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orbek::nesko {

inline const juce::Colour ink{0xff163b4a};     // text
inline const juce::Colour blue{0xff067ca0};    // accents, buttons that are on, slider fills, selected row
inline const juce::Colour paper{0xffe7f2f2};   // window and panel background
inline const juce::Colour lcd{0xffc9e9ee};     // lists, combos, search box, curve background
inline const juce::Colour dark{0xff102d3d};    // header band, buttons that are off, step editor

// Every panel position is given on a surface of this size; the window shows it scaled.
constexpr int designWidth = 1440;
constexpr int designHeight = 1035;
constexpr int topBarHeight = 38;

// A plain font of the given height, on JUCE 7 and 8 alike.
inline juce::Font font(float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(height));
#else
    return juce::Font(height);
#endif
}

} // namespace orbek::nesko
