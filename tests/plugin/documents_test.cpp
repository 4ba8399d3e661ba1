// Documents from outside (host state, performance and sound files) are parsed
// only when their bytes are UTF-8 in its shortest form and hold no processing
// instruction but the opening declaration and no entity but the predefined
// ones and closed character references: JUCE's parser steps over a character
// by the length its first byte announces and over the character after a
// hexadecimal reference, so either cut short at the end of the text took it
// past the buffer; it parsed the name of an unknown entity as elements, with
// the same hazards inside; and it looped for ever on an instruction before
// text inside an element.
#include "processor_fixture.h"

#include "plugin/Documents.h"

using namespace zandrimo::test;
using orbek::nesko::Config;
using orbek::nesko::parseDocument;

namespace {

std::string bytesOf(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
}

const std::string bom = "\xEF\xBB\xBF";

bool sameTone(const CzPatch& a, const CzPatch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(Documents, OnlyWellFormedDocumentsAreParsed)
{
    struct Case { const char* what; std::string bytes; bool parses; };
    const Case cases[] = {
        {"plain", "<A b=\"1\"/>", true},
        {"two-, three- and four-byte characters", "<A b=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9\"/>", true},
        {"a byte-order mark", bytesOf({bom, "<A b=\"1\"/>"}), true},
        {"a four-byte lead at the end of an open quote", "<A b=\"\xF5", false},
        {"a three-byte lead at the end", "<A b=\"1\"/>\xE2", false},
        {"a character cut short", "<A b=\"\xE2\x82\"/>", false},
        {"a lone continuation byte", "<A b=\"\x80\"/>", false},
        {"a byte that never starts a character", "<A b=\"\xFF\"/>", false},
        {"an '&' in two bytes", "<O>\xC0\xA6#x", false},
        {"a '<' in three bytes", "<A>\xE0\x80\xBC?</A>", false},
        {"a five-byte character", "<A b=\"\xF8\x88\x80\x80\x80\"/>", false},
        {"a byte-order mark alone", bom, false},
        {"the declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<A b=\"1\"/>", true},
        {"an instruction before text in an element", "<A><?" "?>x</A>", false},
        {"an instruction after the declaration", "<?xml version=\"1.0\"?><?x?><A/>", false},
        {"an unterminated declaration", "<?xml <A/>", false},
        {"character references", "<A b=\"&#65;&#x41;&#X6a;&amp;&lt;\">&#13;&#x263A;</A>", true},
        {"a hexadecimal reference cut short at the end", "<N>A&#X", false},
        {"a hexadecimal reference without its ';'", "<A b=\"&#x41\"/>", false},
        {"a reference without digits", "<A>&#;</A>", false},
        {"a decimal reference with a letter", "<A>&#6a;</A>", false},
        {"an unknown entity", "<A>&b;</A>", false},
        {"an unknown entity holding elements", "<O>&<O>&#Xb;", false},
        {"an ampersand alone", "<A>a & b</A>", false},
        {"not XML", "hello", false},
    };
    for (const Case& c : cases) {
        const auto root = parseDocument(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(root != nullptr, c.parses) << c.what;
        if (root != nullptr) EXPECT_TRUE(root->hasTagName("A")) << c.what;
    }
    EXPECT_EQ(parseDocument(nullptr, 4), nullptr);
}

TEST(Documents, MalformedStateAndSoundFilesAreRefusedAndChangeNothing)
{
    auto p = preparedProcessor();
    p->factoryPerformance(20);
    juce::MemoryBlock state;
    p->getStateInformation(state);
    const std::string valid = state.toString().toStdString();

    // The same valid document with a malformed name, and cut short after a lead byte.
    std::string badName = valid;
    badName.insert(badName.find("performanceName=\"") + 17, "\xF5");
    const std::string cut = valid.substr(0, valid.find("performanceName=\"") + 17) + "\xF5";

    Processor target;
    juce::MemoryBlock before;
    target.getStateInformation(before);
    for (const std::string& doc : {badName, cut}) {
        EXPECT_FALSE(target.restore(doc.data(), static_cast<int>(doc.size()), true));
        juce::MemoryBlock after;
        target.getStateInformation(after);
        EXPECT_EQ(after, before);
    }
    EXPECT_TRUE(target.restore(valid.data(), static_cast<int>(valid.size()), true));

    // A sound file: refused with a malformed byte, read with a byte-order mark.
    juce::TemporaryFile sound(".orbeksound");
    ASSERT_TRUE(p->exportSound(2, sound.getFile()));
    const std::string text = sound.getFile().loadFileAsString().toStdString();
    const Config start = target.snapshot();
    const std::string malformed = text + "\xF5";
    sound.getFile().replaceWithData(malformed.data(), malformed.size());
    EXPECT_FALSE(target.importSound(0, sound.getFile()));
    EXPECT_TRUE(sameTone(target.snapshot().layers[0].patch, start.layers[0].patch));

    sound.getFile().replaceWithData((bom + text).data(), bom.size() + text.size());
    EXPECT_TRUE(target.importSound(0, sound.getFile()));
    EXPECT_TRUE(sameTone(target.snapshot().layers[0].patch, p->snapshot().layers[2].patch));
}
