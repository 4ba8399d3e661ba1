#include "model/Fields.h"

namespace orbek::nesko {

namespace {

// Notes whether any pair of fields differs.
struct Sameness {
    bool same = true;
    template <typename T>
    void operator()(const FieldPlace&, const T& a, const T& b)
    {
        same = same && a == b;
    }
};

} // namespace

bool sameLayer(const Layer& a, const Layer& b)
{
    Sameness s;
    eachField(a, b, -1, s);
    return s.same;
}

bool samePerformance(const Config& a, const Config& b)
{
    Sameness s;
    eachField(a, b, s);
    return s.same;
}

} // namespace orbek::nesko
