// Undo and redo over whole states: before each edit the state as it was is
// noted; undo goes back to it and keeps the state it leaves for redo.
//
// A noted state becomes a step only once the state has moved on from it, so
// an edit that changed nothing (a knob clicked and let go) leaves no step, and
// only then does a new edit take the redo steps away. At most `depth` steps are
// kept; the oldest go first.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace orbek::nesko {

template <typename State, typename Same>
class History {
public:
    History(std::size_t depth, Same same) : depth(depth), same(std::move(same)) {}

    // An edit begins: `now` is what undo goes back to.
    void begin(const State& now)
    {
        settle(now);
        noted = now;
    }

    bool canUndo(const State& now) const { return !earlier.empty() || moved(now); }
    bool canRedo(const State& now) const { return !later.empty() && !moved(now); }

    // The state to go back to, or none; `now` is kept for redo.
    std::optional<State> undo(const State& now) { return step(now, earlier, later); }
    // The state undo left, or none; `now` is kept for undo.
    std::optional<State> redo(const State& now) { return step(now, later, earlier); }

    std::size_t steps() const { return earlier.size(); }

private:
    bool moved(const State& now) const { return noted && !same(*noted, now); }

    // A noted state the performance has moved on from becomes a step, and the
    // redo steps go; one it has not moved from is dropped.
    void settle(const State& now)
    {
        if (moved(now)) {
            keep(earlier, std::move(*noted));
            later.clear();
        }
        noted.reset();
    }

    void keep(std::deque<State>& side, State s)
    {
        side.push_back(std::move(s));
        while (side.size() > depth) side.pop_front();
    }

    std::optional<State> step(const State& now, std::deque<State>& from, std::deque<State>& to)
    {
        settle(now);
        // Steps that equal the state now (host automation may have led back to
        // one) would change nothing: they are passed over.
        while (!from.empty()) {
            State s = std::move(from.back());
            from.pop_back();
            if (same(s, now)) continue;
            keep(to, now);
            return s;
        }
        return std::nullopt;
    }

    std::size_t depth;
    Same same;
    std::optional<State> noted;
    std::deque<State> earlier;
    std::deque<State> later;
};

} // namespace orbek::nesko
