#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "player/ReplayEvents.h"

// Nanoseconds of `ms` milliseconds, which may have a fraction (10.9 is 10,900,000 ns).
constexpr std::int64_t Ms(double ms) {
    return static_cast<std::int64_t>(ms * 1e6 + (ms < 0 ? -0.5 : 0.5));
}

// What the replay loop did, in order, with the clock reading at that moment.
struct ReplayCall {
    enum Kind { Place, Inject };
    Kind kind;
    std::int32_t a;  // x for Place, the action for Inject
    std::int32_t b;  // y for Place, 0 for Inject
    std::int64_t at;  // nanoseconds
};

inline bool operator==(const ReplayCall& l, const ReplayCall& r) {
    return l.kind == r.kind && l.a == r.a && l.b == r.b && l.at == r.at;
}

inline void PrintTo(const ReplayCall& c, std::ostream* os) {
    if (c.kind == ReplayCall::Place) {
        *os << "Place(" << c.a << ", " << c.b << ")";
    } else {
        *os << "Inject(" << c.a << ")";
    }
    *os << " at " << c.at << " ns";
}

// The times are in milliseconds, with a fraction where the instant has one.
inline ReplayCall PlaceAt(std::int32_t x, std::int32_t y, double atMs) {
    return ReplayCall{ReplayCall::Place, x, y, Ms(atMs)};
}
inline ReplayCall InjectAt(std::int32_t action, double atMs) {
    return ReplayCall{ReplayCall::Inject, action, 0, Ms(atMs)};
}

// A nanosecond clock that moves only when the loop waits (or when a callback moves it), a
// stop flag that tests raise from callbacks or after a number of waits, and a log of the
// input the loop would have injected. By default each wait lasts `nsPerPause`, as the
// fallback of 1 ms steps does; with `waitsAsAsked` it ends at the instant the loop asked
// for, plus `nsLatePerWait`, as a timer does.
class FakeReplayEnvironment : public ReplayEnvironment {
public:
    std::int64_t clock = 0;
    std::int64_t nsPerPause = Ms(1);
    bool waitsAsAsked = false;
    std::int64_t nsLatePerWait = 0;
    bool playing = true;
    int stopAfterPauses = -1;  // negative: never

    int pauses = 0;
    int clockReads = 0;
    std::vector<std::int64_t> waitsAsked;  // the due instants, in nanoseconds
    std::vector<ReplayCall> calls;

    std::function<void(FakeReplayEnvironment&)> onNow;
    std::function<void(FakeReplayEnvironment&)> onPause;
    std::function<void(FakeReplayEnvironment&)> onPlace;
    std::function<void(FakeReplayEnvironment&)> onInject;

    std::int64_t Now() override {
        ++clockReads;
        const std::int64_t reading = clock;
        if (onNow) onNow(*this);
        return reading;
    }

    void Wait(std::int64_t dueNs) override {
        ++pauses;
        waitsAsked.push_back(dueNs);
        clock = waitsAsAsked ? dueNs + nsLatePerWait : clock + nsPerPause;
        if (stopAfterPauses >= 0 && pauses >= stopAfterPauses) playing = false;
        if (onPause) onPause(*this);
    }

    bool Playing() override { return playing; }

    void PlaceCursor(std::int32_t x, std::int32_t y) override {
        calls.push_back(ReplayCall{ReplayCall::Place, x, y, clock});
        if (onPlace) onPlace(*this);
    }

    void InjectButton(std::int32_t action) override {
        calls.push_back(ReplayCall{ReplayCall::Inject, action, 0, clock});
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

    // In milliseconds; exact for the whole and tenth milliseconds the tests use, since a
    // quotient is rounded as the literal 11.9 is.
    std::vector<double> PlaceTimes() const {
        std::vector<double> times;
        for (const ReplayCall& c : calls) {
            if (c.kind == ReplayCall::Place) times.push_back(static_cast<double>(c.at) / 1e6);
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
