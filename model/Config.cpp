#include "model/Config.h"

#include <cstring>

#include "core/cz_bank.h"

namespace orbek::nesko {

Layer::Layer()
{
    std::memset(&patch, 0, sizeof patch);

    const float times[3] = {250.0f, 375.0f, 500.0f};
    const float pans[3] = {-0.5f, 0.5f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        delays[k].time = times[k];
        delays[k].pan = pans[k];
    }

    // Unpack into a scratch record so a bank that cannot deliver tone 0 leaves a
    // zeroed tone instead of a half-written or invalid one.
    CzPatch tone;
    if (cz_factory(0, &tone) == 0) patch = tone;

    for (float& value : lanes[laneLevel].values) value = 1.0f;
}

} // namespace orbek::nesko
