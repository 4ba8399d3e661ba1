// The programs hosts list in their preset menus: INIT and the factory
// performances, named as the browser names them, loaded through the browser's
// own loaders, and the current one read from the performance itself.
#include "processor_fixture.h"

#include "model/Performances.h"

using namespace zandrimo::test;

namespace {

std::string stateOf(Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block.toString().toStdString();
}

} // namespace

TEST(HostPrograms, InitThenTheFactoryPerformancesInBankOrder)
{
    Processor p;
    ASSERT_EQ(p.getNumPrograms(), 71);
    struct Named { int program; const char* name; };
    for (const Named& n : {Named{0, "INIT"}, Named{1, "Blue Velvet"}, Named{21, "Glass Carousel"},
                           Named{48, "Gravity Circuit"}, Named{70, "Afterglow"}})
        EXPECT_EQ(p.getProgramName(n.program), n.name) << n.program;
    for (int program = 1; program < 71; ++program)
        EXPECT_EQ(p.getProgramName(program), orbek::nesko::performanceBank[program - 1].name) << program;
    for (int outside : {-1, 71, 1000}) EXPECT_TRUE(p.getProgramName(outside).isEmpty()) << outside;
}

// From any performance, choosing a program leaves exactly the state the
// browser's entry leaves: program 0 is its INIT row, program i its
// performance i - 1. The host hears every parameter and sounding notes stop.
TEST(HostPrograms, ChoosingOneLoadsItAsTheBrowserDoes)
{
    for (int program : {0, 1, 34, 70}) {
        SCOPED_TRACE(program);
        auto chosen = preparedProcessor();
        chosen->factoryPerformance(12);
        chosen->setParam("L1_cutoff", 500.0f);
        chosen->resetRequest = false;
        int heard = 0;
        struct Ear : juce::AudioProcessorParameter::Listener {
            int& count;
            explicit Ear(int& c) : count(c) {}
            void parameterValueChanged(int, float) override { ++count; }
            void parameterGestureChanged(int, bool) override {}
        } ear(heard);
        for (auto* param : chosen->getParameters()) param->addListener(&ear);

        chosen->setCurrentProgram(program);

        for (auto* param : chosen->getParameters()) param->removeListener(&ear);
        auto browsed = preparedProcessor();
        if (program == 0) browsed->initPerformance();
        else browsed->factoryPerformance(program - 1);
        EXPECT_EQ(stateOf(*chosen), stateOf(*browsed));
        EXPECT_EQ(chosen->performanceName(), chosen->getProgramName(program));
        EXPECT_TRUE(chosen->resetRequest.load());
        EXPECT_GT(heard, 0);
        EXPECT_EQ(chosen->getCurrentProgram(), program);
    }
}

TEST(HostPrograms, ANumberOutsideTheListChangesNothing)
{
    Processor p;
    p.factoryPerformance(3);
    p.resetRequest = false;
    const std::string before = stateOf(p);
    for (int outside : {-1, 71, 1000}) p.setCurrentProgram(outside);
    EXPECT_EQ(stateOf(p), before);
    EXPECT_FALSE(p.resetRequest.load());
}

// The current program is the one whose name and category the performance
// carries, so a restored project reports what it was saved with; anything
// else reports INIT.
TEST(HostPrograms, TheCurrentOneIsReadFromThePerformance)
{
    Processor p;
    EXPECT_EQ(p.getCurrentProgram(), 0);   // "Untitled"
    p.setCurrentProgram(34);
    p.setParam("master", -6.0f);           // an edited program is still that program
    EXPECT_EQ(p.getCurrentProgram(), 34);

    Processor reopened;
    const std::string saved = stateOf(p);
    ASSERT_TRUE(reopened.restore(saved.data(), static_cast<int>(saved.size()), true));
    EXPECT_EQ(reopened.getCurrentProgram(), 34);

    p.demo();
    EXPECT_EQ(p.getCurrentProgram(), 0);

    // The name of a program with another category is not that program.
    p.initPerformance();
    const juce::File folder = juce::File::createTempFile("programs");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(p.save(folder.getChildFile("Blue Velvet.orbeknesko")));
    EXPECT_EQ(p.performanceName(), "Blue Velvet");
    EXPECT_EQ(p.getCurrentProgram(), 0);
    folder.deleteRecursively();
}
