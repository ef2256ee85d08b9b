/*
 * Waits for an instant in two stages: one timer sleep armed early by a learnt lead, then naps and
 * yields over the remainder. Each completed sleep or nap feeds its lateness back, and the latest
 * recent reading sets how early the next one is aimed.
 */
#include "player/EarlyTimerWait.h"

#include <algorithm>

std::int64_t LatestLateness::Ns() const {
    if (m_count == 0) return m_bound;
    return *std::max_element(m_late, m_late + m_count);
}

void LatestLateness::Observe(std::int64_t lateNs) {
    m_late[m_next] = std::min(std::max<std::int64_t>(lateNs, 0), m_bound);
    // Until the ring fills, m_next equals m_count, so Ns() can scan just the first m_count
    // entries; afterwards the oldest reading is overwritten.
    m_next = (m_next + 1) % kKept;
    m_count = std::min(m_count + 1, kKept);
}

void NapLead::Observe(std::int64_t lateNs) {
    m_lateInARow = lateNs > kMaxNapLateNs ? m_lateInARow + 1 : 0;
    if (m_lateInARow >= kLateNapsToGiveUp) m_givenUp = true;
    m_latest.Observe(lateNs);
}

bool WaitEarlyThenYield(std::int64_t dueNs, TimerLead& lead, NapLead& napLead, TimerWaitSteps& steps) {
    std::int64_t now = steps.Now();
    if (now >= dueNs) return true;
    const std::int64_t leadNs = lead.Ns();
    if (dueNs - now > leadNs) {
        const std::int64_t armedFor = dueNs - leadNs;
        switch (steps.SleepUntil(armedFor)) {
        case TimerWaitSteps::SleepEnd::Failed:
            return false;
        case TimerWaitSteps::SleepEnd::Stopped:
            return true;
        case TimerWaitSteps::SleepEnd::Reached:
            break;
        }
        now = steps.Now();
        // Measured from the armed instant, not dueNs, so the lead does not count itself as
        // lateness.
        lead.Observe(now - armedFor);
        // Ended before the lead began: yielding from here could run past the bound.
        if (dueNs - now > leadNs) return true;
    }
    // At most the lead, and so at most kMaxTimerLeadNs, of napping and yielding.
    while (now < dueNs) {
        if (!steps.Playing()) return true;
        // With 400 us left and a 70 us lead, 330 is capped to 250; with 85 us left, 15 is too
        // short and it yields.
        const std::int64_t napFor = std::min(dueNs - now - napLead.Ns(), kMaxNapNs);
        if (!napLead.GivenUp() && napFor >= kMinNapNs && steps.Nap(napFor)) {
            const std::int64_t after = steps.Now();
            napLead.Observe(after - now - napFor);
            now = after;
            continue;
        }
        steps.LetOthersRun();
        now = steps.Now();
    }
    return true;
}
