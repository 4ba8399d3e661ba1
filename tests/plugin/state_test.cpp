// The performance as a document: host state, performance files, and the checks
// that keep a damaged document from changing anything.
#include "processor_fixture.h"

#include <cmath>
#include <functional>
#include <limits>

#include "core/cz_bank.h"

using namespace zandrimo::test;
using orbek::nesko::Config;
using orbek::nesko::Layer;
using orbek::nesko::steps;

namespace {

// Changes every kind of field away from its default.
void changeEverything(Processor& p)
{
    // 2041 sits just below 2042, the program number that the damage test expects to be refused.
    p.factory(1, 300);
    p.factory(3, 2041);
    p.edit([](Config& c) {
        c.sync = 1;
        for (int l = 0; l < 4; ++l) {
            Layer& layer = c.layers[l];
            layer.enabled = l != 2;
            layer.solo = l == 1;
            layer.filter = 1;
            // Gives the layers the types 0 to 3, so each accepted filter type is stored once.
            layer.type = l;
            layer.slope = l % 2;
            layer.motion = l % 2;
            // Layers 0 to 3 switch taps 0, 1, 2 and 0, so each tap is synced in at least one
            // layer.
            layer.delays[l % 3].sync = 1;
            for (int k = 0; k < 7; ++k) {
                auto& lane = layer.lanes[k];
                // Gives the 28 lanes the lengths 1 to 28, from layer 0 lane 0 up to 1 + (3 * 7 +
                // 6) = 28. Since no two are equal, lanes that were swapped on restore would show.
                lane.length = 1 + (l * 7 + k) % 32;
                lane.mode = k % 4;
                // Lane 0 takes 1/32, which a document may still hold while 0.03 is refused. The
                // others take 0.5 to 3.
                lane.beats = k == 0 ? 0.03125f : 0.5f * k;
                lane.smooth = 0.1f * k;
                for (int s = 0; s < steps; ++s) {
                    // (s % 5) - 2 runs from -2 to 2. In lane 0 that becomes 24 * -2 / 2 = -24 up
                    // to 24, just inside the pitch step of 25 that is refused below. Lanes 2 to 6
                    // get -1 to 1.
                    lane.values[s] = (k == 0 ? 24.0f : 1.0f) * ((s % 5) - 2) / (k == 1 ? -4.0f : 2.0f);
                    // Lane 1 holds levels, which may not be below 0, so it rises from 0 to 0.03 *
                    // 31 = 0.93 instead.
                    if (k == 1) lane.values[s] = 0.03f * s;
                    // Multiples of 1/8 from 0.125 at step 0 to 4 at step 31. Floats hold these
                    // exactly.
                    lane.durations[s] = 0.125f * (1 + s % 64);
                }
            }
        }
    });
    p.setParam("tempo", 97.5f);
    p.setParam("voices", 9.0f);
    p.setParam("L2_cutoff", 777.0f);
    p.setParam("L3_d1feedback", 1.05f);
    // The window values belong to the processor and not to the Config, so they are set outside the
    // edit.
    p.uiWidth = 1600;
    p.uiHeight = 1000;
    p.uiZoom = 1.25f;
    p.uiKeyboardOctave = 5;
}

// The host state is XML text, so two states can be compared as strings, and a failed comparison
// prints both documents.
std::string stateOf(Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block.toString().toStdString();
}

// Passes the length in UTF-8 bytes, without a terminating zero, as a host hands over a block of
// known size. withUi false stands for a document whose window values are to be ignored.
bool restoreText(Processor& p, const juce::String& text, bool withUi = true)
{
    return p.restore(text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8()), withUi);
}

// Floats are compared exactly, so lane values have to survive the trip through text without loss.
// All steps are compared, also those beyond the lane's length. Continuous settings such as the
// cutoff are not compared here; tests that need them go through the parameters.
void expectSameLayer(const Layer& a, const Layer& b)
{
    EXPECT_EQ(std::memcmp(&a.patch, &b.patch, sizeof a.patch), 0);
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.solo, b.solo);
    EXPECT_EQ(a.filter, b.filter);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.slope, b.slope);
    EXPECT_EQ(a.motion, b.motion);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(a.delays[n].sync, b.delays[n].sync);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(a.lanes[k].length, b.lanes[k].length);
        EXPECT_EQ(a.lanes[k].mode, b.lanes[k].mode);
        EXPECT_EQ(a.lanes[k].beats, b.lanes[k].beats);
        EXPECT_EQ(a.lanes[k].smooth, b.lanes[k].smooth);
        for (int s = 0; s < steps; ++s) {
            EXPECT_EQ(a.lanes[k].values[s], b.lanes[k].values[s]);
            EXPECT_EQ(a.lanes[k].durations[s], b.lanes[k].durations[s]);
        }
    }
}

// A valid document with one change made to its XML.
juce::String damaged(const std::string& valid, const std::function<void(juce::XmlElement&)>& damage)
{
    // Parses the text anew on each call, so the valid document stays as it is and the damage of
    // one case never carries over into the next.
    auto root = juce::parseXML(juce::String(valid));
    damage(*root);
    return root->toString();
}

// Counts from 0 and only children with this tag, so the third Delay is index 2 wherever the lanes
// stand. Too high an index throws, which gtest reports as a failure; a test therefore cannot go on
// with a change that was never made.
juce::XmlElement& child(juce::XmlElement& e, const char* tag, int index)
{
    int seen = 0;
    for (auto* c : e.getChildIterator())
        if (c->hasTagName(tag) && seen++ == index) return *c;
    throw std::runtime_error("no such child");
}

juce::XmlElement& params(juce::XmlElement& root) { return *root.getChildByName("ORBEK_NESKO_PARAMS"); }
// Takes the layer first and then the lane, both counted from 0.
juce::XmlElement& lane(juce::XmlElement& root, int layer, int index) { return child(child(root, "Layer", layer), "Lane", index); }

// Every number attribute of a document that reads as NaN or infinite.
juce::StringArray nonFiniteNumbers(const std::string& text)
{
    juce::StringArray found;
    // A std::function and not auto, because the lambda calls itself through the reference it
    // captures. The attributes patch, performanceName and id are left out since they hold text,
    // and text that begins with nan or inf could read as such a number. An entry looks like "PARAM
    // L0_volume value=nan".
    const std::function<void(const juce::XmlElement&)> visit = [&](const juce::XmlElement& e) {
        for (int a = 0; a < e.getNumAttributes(); ++a) {
            const juce::String name = e.getAttributeName(a), value = e.getAttributeValue(a);
            if (name != "patch" && name != "performanceName" && name != "id" && !std::isfinite(value.getDoubleValue()))
                found.add(e.getTagName() + " " + e.getStringAttribute("id") + " " + name + "=" + value);
        }
        for (const auto* c : e.getChildIterator()) visit(*c);
    };
    visit(*juce::parseXML(juce::String(text)));
    return found;
}

// Two processors hold the same performance, parameters and name.
void expectSameState(Processor& a, Processor& b, const char* what)
{
    // Meant for two processors restored from nearly the same document, so even the parameters are
    // compared exactly, without the tolerance the round trip test allows.
    const Config x = a.snapshot(), y = b.snapshot();
    for (int l = 0; l < 4; ++l) expectSameLayer(x.layers[l], y.layers[l]);
    EXPECT_EQ(x.sync, y.sync) << what;
    for (auto* param : a.getParameters()) {
        // getParameters gives the base type, which has no paramID, hence the cast.
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->paramID;
        EXPECT_EQ(a.param(id), b.param(id)) << what << " " << id;
    }
    EXPECT_EQ(a.performanceName(), b.performanceName()) << what;
}

juce::TemporaryFile::OptionFlags tempFlags() { return juce::TemporaryFile::OptionFlags::useHiddenFile; }

} // namespace

TEST(State, RoundTripRestoresEveryField)
{
    Processor original;
    changeEverything(original);
    const std::string text = stateOf(original);

    // A fresh processor, so whatever it holds afterwards came out of the document.
    Processor copy;
    ASSERT_TRUE(restoreText(copy, juce::String(text)));
    const Config a = original.snapshot(), b = copy.snapshot();
    for (int l = 0; l < 4; ++l) expectSameLayer(a.layers[l], b.layers[l]);
    // sync belongs to the Config and not to a layer, so expectSameLayer does not cover it.
    EXPECT_EQ(b.sync, 1);
    for (auto* param : original.getParameters()) {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->paramID;
        // The tolerance grows with the value: about 0.0008 for the cutoff of 777, and never less
        // than 0.000001 for values below 1.
        EXPECT_NEAR(copy.param(id), original.param(id), 1e-6f * std::max(1.0f, std::abs(original.param(id)))) << id;
    }
    EXPECT_EQ(copy.uiWidth.load(), 1600);
    EXPECT_EQ(copy.uiHeight.load(), 1000);
    EXPECT_EQ(copy.uiZoom.load(), 1.25f);
    EXPECT_EQ(copy.uiKeyboardOctave.load(), 5);
    // A restore that succeeds asks for a reset. The refused documents in the next tests must not.
    EXPECT_TRUE(copy.resetRequest.load());
    // And the copy saves the same document again.
    EXPECT_EQ(stateOf(copy), text);
}

TEST(State, DocumentHasTheExpectedShape)
{
    Processor p;
    const std::string text = stateOf(p);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    auto root = juce::parseXML(juce::String(text));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->hasTagName("ORBEK_NESKO"));
    // The order counts too, since states are compared as text.
    const char* order[] = {"format", "performanceName", "performanceCategory", "uiWidth",
                           "uiHeight", "uiZoom", "uiKeyboardOctave", "sync"};
    ASSERT_EQ(root->getNumAttributes(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(root->getAttributeName(i), order[i]);
    EXPECT_EQ(root->getStringAttribute("performanceName"), "INIT");
    EXPECT_EQ(params(*root).getNumChildElements(), 136);
    // The parameter element and the four layers.
    EXPECT_EQ(root->getNumChildElements(), 5);
    // The last lane of the last layer. Reaching it proves that four layers with seven lanes are
    // there, since child() throws otherwise. All 32 steps are written, whatever length the lane
    // plays.
    EXPECT_EQ(lane(*root, 3, 6).getNumChildElements(), 32);
}

TEST(State, DamagedDocumentsAreRefusedAndChangeNothing)
{
    Processor source;
    changeEverything(source);
    const std::string valid = stateOf(source);

    using Damage = std::function<void(juce::XmlElement&)>;
    // The text names the case when an expectation fails.
    struct Case { const char* what; Damage damage; };
    // Each case breaks one rule and leaves the rest of the document valid. Limits are tried just
    // outside, such as length 33, mode 4 or program 2042. The repeated PARAM renames an existing
    // one, so the count stays at 136 and only a check of the ids can find it; the extra one makes
    // 137.
    const Case cases[] = {
        {"a missing PARAM", [](auto& r) { params(r).removeChildElement(params(r).getChildElement(5), true); }},
        {"an unknown PARAM", [](auto& r) { params(r).createNewChildElement("PARAM")->setAttribute("id", "L4_cutoff"); }},
        {"a repeated PARAM", [](auto& r) { params(r).getChildElement(3)->setAttribute("id", "tempo"); }},
        {"an extra repeated PARAM", [](auto& r) { params(r).addChildElement(new juce::XmlElement(*params(r).getChildElement(0))); }},
        {"tempo above its range", [](auto& r) { params(r).getChildElement(0)->setAttribute("value", 300.5); }},
        {"a PARAM without value", [](auto& r) { params(r).getChildElement(0)->removeAttribute("value"); }},
        {"no parameters", [](auto& r) { r.removeChildElement(&params(r), true); }},
        {"a lane of 31 steps", [](auto& r) { lane(r, 0, 2).removeChildElement(lane(r, 0, 2).getChildElement(0), true); }},
        {"a lane of 33 steps", [](auto& r) { lane(r, 1, 2).createNewChildElement("Step")->setAttribute("v", 0); }},
        {"beats 0.03", [](auto& r) { lane(r, 2, 3).setAttribute("beats", 0.03); }},
        {"beats above 8", [](auto& r) { lane(r, 2, 3).setAttribute("beats", 8.5); }},
        // Read digit by digit into an int, these came out as 0.5 and 0.
        {"beats with a ten-digit exponent", [](auto& r) { lane(r, 2, 3).setAttribute("beats", "0.5e4294967296"); }},
        {"a ten-digit program", [](auto& r) { child(r, "Layer", 0).setAttribute("program", "4294967296"); }},
        {"a tempo with a ten-digit exponent", [](auto& r) { params(r).getChildElement(0)->setAttribute("value", "1.2e4294967298"); }},
        {"length 33", [](auto& r) { lane(r, 0, 0).setAttribute("length", 33); }},
        {"mode 4", [](auto& r) { lane(r, 0, 0).setAttribute("mode", 4); }},
        {"smooth missing", [](auto& r) { lane(r, 0, 0).removeAttribute("smooth"); }},
        {"a pitch step of 25", [](auto& r) { lane(r, 0, 0).getChildElement(4)->setAttribute("v", 25); }},
        {"a level step below 0", [](auto& r) { lane(r, 3, 1).getChildElement(4)->setAttribute("v", -0.1); }},
        {"a step duration of 0.1", [](auto& r) { lane(r, 3, 5).getChildElement(0)->setAttribute("d", 0.1); }},
        {"a step without value", [](auto& r) { lane(r, 3, 5).getChildElement(0)->removeAttribute("v"); }},
        {"a step of another name", [](auto& r) { lane(r, 3, 5).getChildElement(7)->setTagName("Stop"); }},
        {"bad Base64", [](auto& r) { child(r, "Layer", 1).setAttribute("patch", "!!not base64!!"); }},
        {"a 127-byte tone", [](auto& r) {
             // The Base64 is well formed here, so the length is what differs from a readable
             // patch.
             uint8_t bytes[127] = {};
             child(r, "Layer", 1).setAttribute("patch", juce::Base64::toBase64(bytes, sizeof bytes));
         }},
        {"an invalid tone", [](auto& r) {
             CzPatch tone;
             // Starts from a valid factory tone and changes one byte. Size and encoding stay
             // right, so only a check of the tone's content can refuse it.
             cz_factory(0, &tone);
             reinterpret_cast<uint8_t*>(&tone)[20] = 8;
             child(r, "Layer", 2).setAttribute("patch", juce::Base64::toBase64(&tone, sizeof tone));
         }},
        {"program 2042", [](auto& r) { child(r, "Layer", 0).setAttribute("program", 2042); }},
        {"filter type 4", [](auto& r) { child(r, "Layer", 0).setAttribute("type", 4); }},
        {"slope missing", [](auto& r) { child(r, "Layer", 0).removeAttribute("slope"); }},
        {"a fourth tap", [](auto& r) { child(r, "Layer", 0).createNewChildElement("Delay"); }},
        {"two taps", [](auto& r) { child(r, "Layer", 0).removeChildElement(&child(child(r, "Layer", 0), "Delay", 2), true); }},
        {"an eighth lane", [](auto& r) { child(r, "Layer", 0).addChildElement(new juce::XmlElement(lane(r, 0, 1))); }},
        {"a layer without children", [](auto& r) { child(r, "Layer", 1).deleteAllChildElements(); }},
        {"a fifth layer", [](auto& r) { r.addChildElement(new juce::XmlElement(child(r, "Layer", 0))); }},
        {"three layers", [](auto& r) { r.removeChildElement(&child(r, "Layer", 3), true); }},
        {"sync 2", [](auto& r) { r.setAttribute("sync", 2); }},
        {"sync missing", [](auto& r) { r.removeAttribute("sync"); }},
        {"format 2", [](auto& r) { r.setAttribute("format", 2); }},
        {"format missing", [](auto& r) { r.removeAttribute("format"); }},
        {"a wrong root", [](auto& r) { r.setTagName("ORBEK_SOUND"); }},
    };

    Processor target;
    changeEverything(target);
    // The source was filled by the same function, so without a difference a document that was
    // partly applied would leave no trace. With the volume at 0.3, a volume taken over from the
    // source changes the state.
    target.setParam("L0_volume", 0.3f);
    target.edit([](Config& c) { c.layers[0].lanes[4].values[3] = 0.5f; });
    const std::string before = stateOf(target);
    // The setup may have raised the flag. It is cleared so that the check after the loop speaks
    // only of the refused documents.
    target.resetRequest = false;
    // One target takes all the cases in turn and is compared with the same text after each, so
    // even a small change by one of them is caught at that case.
    for (const Case& c : cases) {
        EXPECT_FALSE(restoreText(target, damaged(valid, c.damage))) << c.what;
        EXPECT_EQ(stateOf(target), before) << c.what;
    }
    EXPECT_FALSE(target.resetRequest.load());
    EXPECT_EQ(target.lastError(), "Could not read this document; nothing was changed.");

    // Empty, not XML, and one byte more than 4 MiB.
    const std::string bytes[] = {"", "not xml at all", std::string(4 * 1024 * 1024 + 1, ' ')};
    for (const auto& b : bytes) EXPECT_FALSE(target.restore(b.data(), static_cast<int>(b.size()), true));
    // A null pointer is refused even when the size claims there are bytes behind it.
    EXPECT_FALSE(target.restore(nullptr, 10, true));
    EXPECT_EQ(stateOf(target), before);

    // The tolerated variations still read: lanes before taps, beats of 1/32.
    EXPECT_TRUE(restoreText(target, damaged(valid, [](auto& r) {
        auto& layer = child(r, "Layer", 0);
        // The copy is made before the removal, which deletes the original. Added again at the end,
        // the tap stands behind the lanes, and the new parent owns it.
        auto* tap = new juce::XmlElement(child(layer, "Delay", 0));
        layer.removeChildElement(&child(layer, "Delay", 0), true);
        layer.addChildElement(tap);
        // 0.03125 is 1/32 and is accepted, while the 0.03 tried above is refused.
        lane(r, 1, 1).setAttribute("beats", 0.03125);
    })));
}

// Unlike parameters and lanes, window values, name and category do not make a document unreadable
// when they are out of range. They are brought into range and the restore goes on.
TEST(State, WindowValuesAreLimitedAndOnlyTakenFromHostState)
{
    Processor source;
    auto text = damaged(stateOf(source), [](auto& r) {
        r.setAttribute("uiWidth", 5000);
        r.setAttribute("uiHeight", -3);
        r.setAttribute("uiZoom", 3.0);
        r.setAttribute("uiKeyboardOctave", 9);
        r.setAttribute("performanceName", juce::String::repeatedString("x", 150));
        r.setAttribute("performanceCategory", 12);
    });
    Processor p;
    ASSERT_TRUE(restoreText(p, text));
    EXPECT_EQ(p.uiWidth.load(), 3840);
    EXPECT_EQ(p.uiHeight.load(), 0);
    // A zoom out of range becomes 0 and is not moved to the nearest limit, as the width of 5000 is
    // to 3840.
    EXPECT_EQ(p.uiZoom.load(), 0.0f);
    EXPECT_EQ(p.uiKeyboardOctave.load(), 7);
    EXPECT_EQ(p.performanceName().length(), 120);
    EXPECT_EQ(p.performanceCategory(), 6);

    Processor q;
    q.uiWidth = 900;
    q.uiZoom = 0.75f;
    // The same document without its window values: the width and zoom set before stay.
    ASSERT_TRUE(restoreText(q, text, false));
    EXPECT_EQ(q.uiWidth.load(), 900);
    EXPECT_EQ(q.uiZoom.load(), 0.75f);
    // Never set on this processor, so it still has its initial octave and not the 7 that the
    // document would give.
    EXPECT_EQ(q.uiKeyboardOctave.load(), 2);
}

TEST(PerformanceFiles, SaveAndLoadNameThePerformanceAfterTheFile)
{
    const juce::TemporaryFile folder("", tempFlags());
    const juce::File dir = folder.getFile();
    ASSERT_TRUE(dir.createDirectory());

    Processor p;
    // This also sets the window values, so they would show up in the file if save wrote them.
    changeEverything(p);
    const juce::File pad = dir.getChildFile("My Pad.orbeknesko");
    ASSERT_TRUE(p.save(pad));
    // Saving renames the performance in memory as well as in the file, after the file name without
    // its extension.
    EXPECT_EQ(p.performanceName(), "My Pad");
    auto saved = juce::parseXML(pad);
    ASSERT_NE(saved, nullptr);
    // Host state carries these four; a performance file does not, so that opening one leaves the
    // window as it is.
    for (const char* ui : {"uiWidth", "uiHeight", "uiZoom", "uiKeyboardOctave"}) EXPECT_FALSE(saved->hasAttribute(ui));
    EXPECT_EQ(saved->getStringAttribute("performanceName"), "My Pad");
    // Only the saved file is there, with no visible leftover from writing it.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles), 1);

    Processor q;
    q.uiWidth = 1000;
    q.uiKeyboardOctave = 4;
    const juce::File renamed = dir.getChildFile("Renamed.orbeknesko");
    // The copy still says "My Pad" inside, so the name "Renamed" below can only come from the file
    // name.
    ASSERT_TRUE(pad.copyFileTo(renamed));
    ASSERT_TRUE(q.load(renamed));
    EXPECT_EQ(q.performanceName(), "Renamed");
    EXPECT_EQ(q.uiWidth.load(), 1000);
    EXPECT_EQ(q.uiKeyboardOctave.load(), 4);
    for (int l = 0; l < 4; ++l) expectSameLayer(q.snapshot().layers[l], p.snapshot().layers[l]);

    const juce::String longName = juce::String::repeatedString("n", 200);
    const juce::File longFile = dir.getChildFile(longName + ".orbeknesko");
    // A file system may refuse so long a name, so the cut to 120 characters is checked only where
    // the save works.
    if (p.save(longFile)) EXPECT_EQ(p.performanceName(), longName.substring(0, 120));
}

TEST(PerformanceFiles, FailuresLeaveFilesAndPerformanceAsTheyWere)
{
    const juce::TemporaryFile folder("", tempFlags());
    const juce::File dir = folder.getFile();
    ASSERT_TRUE(dir.createDirectory());

    Processor p;
    changeEverything(p);
    const juce::File existing = dir.getChildFile("Keep.orbeknesko");
    // This save names the performance "Keep", the name that the failed saves below must not
    // replace.
    ASSERT_TRUE(p.save(existing));
    const juce::String kept = existing.loadFileAsString();

    // A target that cannot be written: a folder inside a folder that does not exist.
    EXPECT_FALSE(p.save(dir.getChildFile("missing/deeper/X.orbeknesko")));
    // A target the move cannot replace (a folder holding a file) stays as it
    // was, and no temporary file is left beside it.
    const juce::File occupied = dir.getChildFile("Occupied.orbeknesko");
    ASSERT_TRUE(occupied.createDirectory());
    ASSERT_TRUE(occupied.getChildFile("inside").replaceWithText("keep"));
    EXPECT_FALSE(p.save(occupied));
    EXPECT_EQ(occupied.getChildFile("inside").loadFileAsString(), "keep");
    EXPECT_EQ(existing.loadFileAsString(), kept);
    // The name follows a save only once it has succeeded.
    EXPECT_EQ(p.performanceName(), "Keep");
    // Keep.orbeknesko and the Occupied folder. The search does not go into folders, so the file
    // inside is not counted.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"), 2);
    // The count above skips hidden files, so a leftover whose name begins with a dot is looked for
    // separately.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, ".*"), 0);

    Processor q;
    const std::string before = stateOf(q);
    const juce::File broken = dir.getChildFile("Broken.orbeknesko");
    // Root and format are right, but parameters and layers are absent.
    broken.replaceWithText("<ORBEK_NESKO format=\"1\"/>");
    EXPECT_FALSE(q.load(broken));
    EXPECT_FALSE(q.load(dir.getChildFile("absent.orbeknesko")));
    const juce::File huge = dir.getChildFile("Huge.orbeknesko");
    {
        // The inner block closes the stream, so the whole file is on disk before load sees it.
        juce::FileOutputStream out(huge);
        out.writeRepeatedByte(' ', 4 * 1024 * 1024 + 1);
    }
    EXPECT_FALSE(q.load(huge));
    EXPECT_EQ(stateOf(q), before);
    EXPECT_EQ(q.performanceName(), "INIT");
}

// A host that hands a parameter NaN must not cost the user the session: the
// parameter keeps its last good value, so the saved document holds no number
// that is not finite and restores whole.
TEST(State, ANonFiniteHostValueNeverReachesTheDocument)
{
    Processor p;
    p.factoryPerformance(0);
    // Read before the NaN arrives; this is the value the parameter has to keep.
    const float volume = p.param("L0_volume");
    auto* param = p.parameters.getParameter("L0_volume");
    // The call passes the value on through the parameter and its listeners, the way a change
    // normally travels.
    param->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    // The tree JUCE keeps beside the parameters may be handed one too.
    p.parameters.state.getChildWithProperty("id", "L1_cutoff").setProperty("value", INFINITY, nullptr);
    // Read after the tree was handed infinity. What the parameter holds at this moment is what the
    // document has to save.
    const float cutoff = p.param("L1_cutoff");

    const std::string text = stateOf(p);
    // Compared with an empty list and not by its size, so a failure prints the attributes at
    // fault.
    EXPECT_EQ(nonFiniteNumbers(text), juce::StringArray());

    Processor reopened;
    ASSERT_TRUE(restoreText(reopened, juce::String(text)));
    // Nothing had to be replaced by a default, so the document was already whole when it was
    // saved.
    EXPECT_EQ(reopened.lastError(), "");
    EXPECT_EQ(reopened.param("L0_volume"), volume);
    EXPECT_EQ(reopened.param("L1_cutoff"), cutoff);
    EXPECT_EQ(reopened.performanceName(), p.performanceName());
}

// The one fault a document is forgiven: a number that is not finite, which
// older versions wrote where a host had handed them one. That field restores
// at its default, everything else as saved, and the last-error text says which.
TEST(State, NonFiniteNumbersRestoreAtTheirDefaultsAndSaySo)
{
    Processor source;
    changeEverything(source);
    // Differs from the default of 0.7, so falling back to the default can be told from keeping the
    // saved value.
    source.setParam("L0_volume", 0.3f);
    const std::string valid = stateOf(source);

    using Edit = std::function<void(juce::XmlElement&, const juce::String&)>;
    // text is the spelling written into the document, edit puts a value into one field, field is
    // the name the message uses, and def is the default that is expected there.
    struct Case { const char* text; Edit edit; const char* field; const char* def; };
    const auto param = [](const char* id) {
        // id is captured by value because the returned lambda outlives the call that made it.
        return [id](juce::XmlElement& r, const juce::String& v) {
            for (auto* e : params(r).getChildIterator())
                if (e->getStringAttribute("id") == id) e->setAttribute("value", v);
        };
    };
    // Both signs of infinity, two spellings of nan, and 1e999, which is written like a number but
    // is too large for a double and reads as infinity. Several defaults differ from what was
    // saved: lane 1 step 4 held 0.03 * 4 = 0.12 and has to come back as 1. Lanes and steps in the
    // names count from 0.
    const Case cases[] = {
        {"nan", param("L0_volume"), "L0_volume", "0.7"},
        {"inf", param("tempo"), "tempo", "124"},
        {"-inf", param("L3_d2feedback"), "L3_d2feedback", "0.35"},
        {"NaN", param("voices"), "voices", "16"},
        {"1e999", param("master"), "master", "0"},
        {"nan", [](auto& r, auto& v) { lane(r, 2, 3).setAttribute("beats", v); }, "L2 lane 3 beats", "0.25"},
        {"inf", [](auto& r, auto& v) { lane(r, 0, 5).setAttribute("smooth", v); }, "L0 lane 5 smooth", "0.3"},
        {"nan", [](auto& r, auto& v) { lane(r, 1, 1).getChildElement(4)->setAttribute("v", v); }, "L1 lane 1 step 4 value", "1"},
        {"-inf", [](auto& r, auto& v) { lane(r, 3, 0).getChildElement(31)->setAttribute("d", v); }, "L3 lane 0 step 31 duration", "1"},
    };
    for (const Case& c : cases) {
        // The second processor reads the same document with the default written out in full. If
        // both end up equal, the field got its default and the rest was restored as saved.
        Processor mended, expected;
        ASSERT_TRUE(restoreText(mended, damaged(valid, [&](auto& r) { c.edit(r, c.text); }))) << c.field;
        ASSERT_TRUE(restoreText(expected, damaged(valid, [&](auto& r) { c.edit(r, c.def); }))) << c.field;
        expectSameState(mended, expected, c.field);
        // Saving again writes the default, so the fault does not live on in the next document.
        EXPECT_EQ(nonFiniteNumbers(stateOf(mended)), juce::StringArray()) << c.field;
        EXPECT_EQ(mended.lastError(), "Values that were not numbers were set to their defaults: " + juce::String(c.field) + ".");
        // A mended document counts as restored, so the reset is requested as for a whole one.
        EXPECT_TRUE(mended.resetRequest.load());
    }

    // Two at once are both named; a clean restore afterwards clears the text.
    Processor p;
    ASSERT_TRUE(restoreText(p, damaged(valid, [&](auto& r) {
        // param returns the edit, which is called here at once.
        param("tempo")(r, "nan");
        lane(r, 0, 0).setAttribute("beats", "inf");
    })));
    // Parameters are named before lanes, separated by commas.
    EXPECT_EQ(p.lastError(), "Values that were not numbers were set to their defaults: tempo, L0 lane 0 beats.");
    // The same processor reads on, so an empty text afterwards shows that a clean restore clears
    // the old message.
    ASSERT_TRUE(restoreText(p, juce::String(valid)));
    EXPECT_EQ(p.lastError(), "");
}
