// Field-by-field comparison of performances for test messages: the first
// field in which two performances differ.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/Ranges.h"
#include "model/Fields.h"

namespace zandrimo::test {

inline testing::AssertionResult sameConfig(const orbek::nesko::Config& a, const orbek::nesko::Config& b)
{
    std::string first;
    orbek::nesko::eachField(a, b, [&first](const orbek::nesko::FieldPlace& place, const auto& x, const auto& y) {
        // The walk over the fields cannot stop early, so once a difference is noted the rest are
        // passed over.
        if (!first.empty() || x == y) return;
        std::ostringstream text;
        // A negative layer, part or index means that it does not apply to this field and is left
        // out of the text.
        if (place.layer >= 0) text << "layers[" << place.layer << "].";
        text << place.name;
        if (place.part >= 0) text << " " << place.part;
        if (place.index >= 0) text << "[" << place.index << "]";
        // The unary plus turns a uint8_t into an int, so 65 prints as 65 and not as the letter A.
        text << ": " << +x << " vs " << +y;
        first = text.str();
    });
    if (first.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "first difference at " << first;
}

} // namespace zandrimo::test
