/*
 * Finds the median by partly ordering its own copy of the values, without a full sort.
 */
#include "median.h"

#include <algorithm>

namespace media {

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(mid), values.end());
    if (values.size() % 2) return values[mid];
    const double upper = values[mid];
    // Nothing before mid exceeds values[mid], so the largest there is the lower middle: 4, 1, 3, 2
    // gives (2 + 3) / 2 = 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + long(mid));
    return 0.5 * (lower + upper);
}

} // namespace media
