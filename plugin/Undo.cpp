// Undo and redo of the user's edits, and the name row's record of what was
// loaded last, which both go back with an undo.
#include "model/Fields.h"
#include "plugin/Parameters.h"
#include "plugin/Processor.h"

namespace orbek::nesko {

namespace {

// The performance an edit changes: everything but "run", which only starts and
// stops the motion clocks.
bool sameEdit(Config a, const Config& b)
{
    a.run = b.run;
    return samePerformance(a, b);
}

} // namespace

// Only a change of the performance makes a step: a save renames it, a failed
// load changes the name row, and neither is an edit to take back.
bool Processor::sameMoment(const Moment& a, const Moment& b) { return sameEdit(a.performance, b.performance); }

Processor::Moment Processor::moment() const
{
    Moment m{snapshot(), {}, -1, {}};
    const juce::ScopedLock hold(performanceLock);
    m.name = name;
    m.category = category;
    m.loaded = loaded;
    return m;
}

void Processor::remember()
{
    history.begin(moment());
    ++revision;
}
bool Processor::undo() { return recall(history.undo(moment())); }
bool Processor::redo() { return recall(history.redo(moment())); }
bool Processor::canUndo() const { return history.canUndo(moment()); }
bool Processor::canRedo() const { return history.canRedo(moment()); }

bool Processor::recall(const std::optional<Moment>& m)
{
    if (!m) return false;
    {
        const juce::ScopedLock hold(performanceLock);
        edited = m->performance;
        name = m->name;
        category = m->category;
        loaded = m->loaded;
        markChanged();
    }
    forEachParameter(m->performance, [this](const juce::String& id, float value) {
        if (id != "run" && param(id) != value) setParam(id, value);
    });
    return true;
}

void Processor::markLoaded(const juce::String& title, int layer)
{
    auto now = std::make_shared<const Loaded>(Loaded{title, snapshot(), layer});
    const juce::ScopedLock hold(performanceLock);
    loaded = std::move(now);
    ++revision;
}

juce::String Processor::loadedTitle() const
{
    const juce::ScopedLock hold(performanceLock);
    return loaded != nullptr ? loaded->title : name;
}

bool Processor::modified() const
{
    std::shared_ptr<const Loaded> then;
    {
        const juce::ScopedLock hold(performanceLock);
        then = loaded;
    }
    if (then == nullptr || then->layer == nothingToCompare) return false;
    const Config now = snapshot();
    if (then->layer >= 0 && then->layer < 4) return !sameLayer(now.layers[then->layer], then->performance.layers[then->layer]);
    return !sameEdit(now, then->performance);
}

} // namespace orbek::nesko
