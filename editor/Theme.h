// The look of every standard widget in the window, in the panel's five
// colours: buttons, sliders, lists, pop-up menus, text fields, tooltips, the
// on-screen keyboard and the file dialogs JUCE draws itself.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace orbek::nesko {

class Theme : public juce::LookAndFeel_V4 {
public:
    Theme();
};

} // namespace orbek::nesko
