#include "plugin/Documents.h"

#include <cctype>
#include <limits>
#include <string_view>

namespace orbek::nesko {

namespace {

// JUCE's parser never gets past a processing instruction that stands before
// text inside an element: it goes back to the instruction for ever. Our
// documents hold none but the declaration that opens them.
bool onlyLeadingDeclaration(std::string_view text)
{
    size_t from = text.find_first_not_of(" \t\r\n");
    if (from != std::string_view::npos && text.compare(from, 5, "<?xml") == 0) {
        const size_t end = text.find("?>", from);
        if (end == std::string_view::npos) return false;
        from = end + 2;
    } else {
        from = 0;
    }
    return text.find("<?", from) == std::string_view::npos;
}

// JUCE's parser reads the character after a hexadecimal reference whatever it
// is, so one cut short at the end of the text takes it past the end. A
// reference is well formed when its digits are closed by ';'.
bool wellFormedReferences(std::string_view text)
{
    for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        size_t k = at + 2;
        const bool hex = k < text.size() && (text[k] == 'x' || text[k] == 'X');
        if (hex) ++k;
        const size_t digits = k;
        while (k < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[k])) : std::isdigit(static_cast<unsigned char>(text[k]))))
            ++k;
        if (k == digits || k == text.size() || text[k] != ';') return false;
    }
    return true;
}

} // namespace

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
    const std::string_view view(text, size);
    if (!onlyLeadingDeclaration(view) || !wellFormedReferences(view)) return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text, bytes));
}

} // namespace orbek::nesko
