#include "mevtool/play/PlayScripts.h"

#include "player/HeldButtons.h"

namespace {
// Counts the events released for the progress line; the count is the only thing it adds
// between events.
class CountingEnvironment : public ReplayEnvironment {
public:
    CountingEnvironment(ReplayEnvironment& env, PlayProgress& progress) : m_env(env), m_progress(progress) {}

    std::int64_t Now() override { return m_env.Now(); }
    void Wait(std::int64_t dueNs) override { m_env.Wait(dueNs); }
    bool Playing() override { return m_env.Playing(); }
    void PlaceCursor(std::int32_t x, std::int32_t y) override {
        m_env.PlaceCursor(x, y);
        m_progress.released.fetch_add(1, std::memory_order_relaxed);
    }
    void InjectButton(std::int32_t action) override { m_env.InjectButton(action); }

private:
    ReplayEnvironment& m_env;
    PlayProgress& m_progress;
};
}  // namespace

std::optional<std::size_t> ScriptRepeatedWithoutPause(const ScriptList& scripts, const PlayPlan& plan) {
    if (plan.passes == 1) return std::nullopt;
    if (plan.script) {
        if (TakesNoTime(scripts[*plan.script])) return plan.script;
        return std::nullopt;
    }
    return FirstTakingNoTime(scripts);
}

bool PlayScripts(const ScriptList& scripts, const PlayPlan& plan, const IndexChooser& chooseIndex,
                 ReplayEnvironment& env, PlayProgress& progress) {
    CountingEnvironment counted(env, progress);
    HeldButtons play(counted);
    const auto count = static_cast<std::int32_t>(scripts.size());
    // lastTick carries over, so each pass begins right after the previous one ended.
    std::int64_t lastTick = 0;
    bool complete = true;
    for (std::uint64_t pass = 1; plan.passes == 0 || pass <= plan.passes; ++pass) {
        if (!play.Playing()) {
            complete = false;
            break;
        }
        const std::size_t index = plan.script ? *plan.script : static_cast<std::size_t>(chooseIndex(count));
        // A stop that came during the choice must not start another pass.
        if (!play.Playing()) {
            complete = false;
            break;
        }
        progress.script = index;
        progress.released = 0;
        progress.pass = pass;
        ReplayEvents(scripts[index], lastTick, play);
    }
    if (!play.Playing()) complete = false;
    play.ReleaseAll();
    return complete;
}
