#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "player/ReplayEvents.h"

// What the replay loop did, in order, with the clock reading at that moment.
struct ReplayCall {
    enum Kind { Place, Inject };
    Kind kind;
    std::int32_t a;  // x for Place, the action for Inject
    std::int32_t b;  // y for Place, 0 for Inject
    std::uint32_t at;
};

inline bool operator==(const ReplayCall& l, const ReplayCall& r) {
    return l.kind == r.kind && l.a == r.a && l.b == r.b && l.at == r.at;
}

inline void PrintTo(const ReplayCall& c, std::ostream* os) {
    if (c.kind == ReplayCall::Place) {
        *os << "Place(" << c.a << ", " << c.b << ") at " << c.at;
    } else {
        *os << "Inject(" << c.a << ") at " << c.at;
    }
}

inline ReplayCall PlaceAt(std::int32_t x, std::int32_t y, std::uint32_t at) {
    return ReplayCall{ReplayCall::Place, x, y, at};
}
inline ReplayCall InjectAt(std::int32_t action, std::uint32_t at) {
    return ReplayCall{ReplayCall::Inject, action, 0, at};
}

// A clock that moves only when the loop waits (or when a callback moves it), a stop
// flag that tests raise from callbacks or after a number of waits, and a log of the
// input the loop would have injected. By default each wait lasts `msPerPause`, as the
// fallback of 1 ms steps does; with `waitsAsAsked` it lasts what the loop asked for,
// plus `msLatePerWait`, as a timer does.
class FakeReplayEnvironment : public ReplayEnvironment {
public:
    std::uint32_t clock = 0;
    std::uint32_t msPerPause = 1;
    bool waitsAsAsked = false;
    std::uint32_t msLatePerWait = 0;
    bool playing = true;
    int stopAfterPauses = -1;  // negative: never

    int pauses = 0;
    int clockReads = 0;
    std::vector<std::uint32_t> waitsAsked;
    std::vector<ReplayCall> calls;

    std::function<void(FakeReplayEnvironment&)> onNow;
    std::function<void(FakeReplayEnvironment&)> onPause;
    std::function<void(FakeReplayEnvironment&)> onPlace;
    std::function<void(FakeReplayEnvironment&)> onInject;

    std::uint32_t Now() override {
        ++clockReads;
        const std::uint32_t reading = clock;
        if (onNow) onNow(*this);
        return reading;
    }

    void Wait(std::uint32_t ms) override {
        ++pauses;
        waitsAsked.push_back(ms);
        clock += waitsAsAsked ? ms + msLatePerWait : msPerPause;
        if (stopAfterPauses >= 0 && pauses >= stopAfterPauses) playing = false;
        if (onPause) onPause(*this);
    }

    bool Playing() override { return playing; }

    void PlaceCursor(std::int32_t x, std::int32_t y) override {
        calls.push_back(PlaceAt(x, y, clock));
        if (onPlace) onPlace(*this);
    }

    void InjectButton(std::int32_t action) override {
        calls.push_back(InjectAt(action, clock));
        if (onInject) onInject(*this);
    }

    // The positions placed, in order; tests give every event a distinct x.
    std::vector<std::int32_t> PlacedXs() const {
        std::vector<std::int32_t> xs;
        for (const ReplayCall& c : calls) {
            if (c.kind == ReplayCall::Place) xs.push_back(c.a);
        }
        return xs;
    }

    std::vector<std::uint32_t> PlaceTimes() const {
        std::vector<std::uint32_t> times;
        for (const ReplayCall& c : calls) {
            if (c.kind == ReplayCall::Place) times.push_back(c.at);
        }
        return times;
    }

    // Stops the playback once the given number of cursor placements has happened.
    void StopAfterPlacements(int count) {
        onPlace = [count](FakeReplayEnvironment& env) {
            if (static_cast<int>(env.PlacedXs().size()) >= count) env.playing = false;
        };
    }
};

inline MouseEvent Ev(std::int32_t time, std::int32_t x, std::int32_t y = 0,
                     std::int32_t action = MouseAction::Move) {
    return MouseEvent{time, x, y, action};
}
