#include "plugin/Documents.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

namespace orbek::nesko {

namespace {

// UTF-8 in its shortest form: the text is exactly what its characters encode
// to. JUCE reads a character written in more bytes than it needs (C0 A6 for
// '&') as that character, so an overlong '&' or '<' would slip past the
// checks below, which look at the bytes.
bool shortestForm(const char* text, size_t length)
{
    const juce::String read = juce::String::fromUTF8(text, static_cast<int>(length));
    const juce::String written(read.toUTF32());
    return written.getNumBytesAsUTF8() == length && std::memcmp(written.toRawUTF8(), text, length) == 0;
}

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
// is, so one cut short at the end of the text took it past the end; and it
// parses the text of an unknown entity, everything up to the next ';', as
// elements of its own, with the same hazards inside. Our documents hold only
// the five predefined entities and character references closed by ';'.
bool knownReferences(std::string_view text)
{
    static const std::string_view predefined[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    const auto startsWith = [&](size_t at, std::string_view name) {
        if (text.size() - at < name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[at + i])) != name[i]) return false;
        return true;
    };
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        size_t k = at + 1;
        bool known = false;
        for (std::string_view name : predefined) known = known || startsWith(k, name);
        if (known) continue;
        if (k == text.size() || text[k] != '#') return false;
        const bool hex = ++k < text.size() && (text[k] == 'x' || text[k] == 'X');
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
    // The parser stops at the first NUL; what follows it is never read.
    const std::string_view view(text, std::find(text, text + size, '\0') - text);
    if (!shortestForm(view.data(), view.size()) || !onlyLeadingDeclaration(view) || !knownReferences(view)) return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text, bytes));
}

} // namespace orbek::nesko
