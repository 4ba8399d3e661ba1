#include "plugin/Documents.h"

#include <limits>

namespace orbek::nesko {

std::unique_ptr<juce::XmlElement> parseDocument(const void* data, std::size_t size)
{
    const auto* text = static_cast<const char*>(data);
    if (text == nullptr || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(text)) {
        text += 3;
        size -= 3;
    }
    const int bytes = static_cast<int>(size);
    if (bytes == 0 || !juce::CharPointer_UTF8::isValidString(text, bytes)) return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text, bytes));
}

} // namespace orbek::nesko
