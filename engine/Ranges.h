// How the rack holds an incoming performance to the ranges of model/Ranges.h
// before it plays it.
#pragma once

#include "model/Ranges.h"

namespace orbek::nesko {

// `held` becomes `incoming`, with every float setting limited to its range. A
// setting that is not finite (NaN or an infinity) keeps the value `held` had
// before, or takes its default when that was not finite either: one bad value
// must neither reach the smoothers, which never leave a NaN, nor jump the sound.
// The other fields are taken as they come; the rack's consumers limit them.
void holdToRanges(Config& held, const Config& incoming);

// The default performance the settings fall back to. Built on first use; the
// rack asks for it once when it is constructed so the audio thread never builds it.
const Config& defaultPerformance();

} // namespace orbek::nesko
