// The median of a set of measurements: the middle value, or the mean of the
// two middle values of an even count; 0 for none.
#pragma once

#include <vector>

namespace media {

double median(std::vector<double> values);

} // namespace media
