// XML documents that come from outside: the host's state, performance files
// and sound files.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace orbek::nesko {

// The document held in `size` bytes (a UTF-8 byte-order mark is skipped), or
// nullptr when the bytes are not UTF-8 in its shortest form, hold a processing
// instruction after the opening declaration, an entity other than the five
// predefined ones or a character reference not closed by ';', or are not XML.
// JUCE's parser steps over a character by the length its first byte announces
// and over the character after a hexadecimal reference, so either cut short
// at the end took it past the text; it parses the name of an unknown entity as
// elements; and it loops for ever on an instruction before text inside an
// element.
std::unique_ptr<juce::XmlElement> parseDocument(const void* data, std::size_t size);

} // namespace orbek::nesko
