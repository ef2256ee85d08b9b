#pragma once

#include <cstdint>

#include "player/ReplayEvents.h"

// Passes a play's calls on to its environment and keeps track of the buttons the play has
// pressed and not yet released. A play stopped in the middle of a drag, or a script that ends
// with a press, would otherwise leave that button held for the whole desktop.
class HeldButtons : public ReplayEnvironment {
public:
    explicit HeldButtons(ReplayEnvironment& env) : m_env(env) {}

    std::int64_t Now() override { return m_env.Now(); }
    void Wait(std::int64_t dueNs) override { m_env.Wait(dueNs); }
    bool Playing() override { return m_env.Playing(); }
    void PlaceCursor(std::int32_t x, std::int32_t y) override { m_env.PlaceCursor(x, y); }
    void InjectButton(std::int32_t action) override;

    // Releases each button that is still down, once, where the cursor is: left, then right.
    void ReleaseAll();

private:
    ReplayEnvironment& m_env;
    bool m_leftDown = false;
    bool m_rightDown = false;
};
