/*
 * Checks scripts for what would go wrong in playback and turns each problem into a line of text.
 * PrintFindings asks FindProblems for the list, which runs FindScriptProblems on one script after
 * another and then adds one finding if loading stopped early; FormatFinding makes the line for
 * each. All of them append to one shared vector, so the pass over a script may reorder only the
 * part it added itself.
 */
#include "mevtool/checks/ScriptFindings.h"

#include <algorithm>
#include <ostream>

#include "model/Pauses.h"
#include "player/PlaybackModes.h"
#include "player/ReplayEvents.h"

namespace {

struct Button {
    const char* name;
    std::int32_t press;
    std::int32_t release;
};
// The row number here is also the index into heldSince in FindScriptProblems, and the loops there
// run to 2, so a new row needs the array and both loops changed with it.
constexpr Button kButtons[] = {
    {"left", MouseAction::LeftDown, MouseAction::LeftUp},
    {"right", MouseAction::RightDown, MouseAction::RightUp},
};

}  // namespace

void FindScriptProblems(const MouseScript& script, std::size_t number, std::vector<Finding>& findings) {
    // The findings of earlier scripts are already in the vector. The sort at the end starts from
    // here, so they keep their places.
    const std::size_t first = findings.size();
    // The event (from 1) whose press holds each button down, 0 while it is up.
    std::uint64_t heldSince[2] = {0, 0};
    for (std::size_t i = 0; i < script.size(); ++i) {
        const MouseEvent& event = script[i];
        const std::uint64_t eventNumber = i + 1;
        if (i > 0) {
            const std::int32_t previous = script[i - 1].time;
            // The difference is unsigned: times 100 then 40 give 4294967236, which is endless,
            // while 2147483647 then -2147483648 give 1, a short pause with no finding.
            if (IsEndlessPause(PauseBetween(previous, event.time))) {
                findings.push_back({number, eventNumber,
                                    "time " + std::to_string(event.time) + " is below the time before it, " +
                                        std::to_string(previous) + "; playback waits here until Esc"});
            }
        }
        if (event.action != MouseAction::Move && !IsButtonAction(event.action)) {
            findings.push_back({number, eventNumber,
                                "action " + std::to_string(event.action) +
                                    " is not a button flag (2, 4, 8 or 16); playback only moves the cursor"});
        }
        for (std::size_t b = 0; b < 2; ++b) {
            const Button& button = kButtons[b];
            if (event.action == button.press) {
                // A second press while the button is down keeps the first number, so presses at
                // events 3 and 5 without a release give one finding, at event 3.
                if (heldSince[b] == 0) heldSince[b] = eventNumber;
            } else if (event.action == button.release) {
                if (heldSince[b] == 0) {
                    findings.push_back({number, eventNumber,
                                        std::string(button.name) + " release with no press before it"});
                }
                // Cleared after a stray release too, so two releases in a row after one press
                // report only the second.
                heldSince[b] = 0;
            }
        }
    }
    // Whether a press stays held is known only after the last event, so these findings are added
    // late with earlier event numbers. That is why the list has to be sorted afterwards.
    for (std::size_t b = 0; b < 2; ++b) {
        if (heldSince[b] != 0) {
            findings.push_back({number, heldSince[b],
                                std::string(kButtons[b].name) +
                                    " press never released; the button stays held when the script ends"});
        }
    }
    if (TakesNoTime(script)) {
        const std::string why = script.empty()       ? "it holds no events"
                                : script.size() == 1 ? "it holds one event"
                                                     : "its " + std::to_string(script.size()) +
                                                           " events are all at time " + std::to_string(script[0].time);
        findings.push_back({number, 0,
                            "takes no time (" + why + "), so a loop or repeat of it, alone or drawn at random, "
                            "is refused"});
    }
    // In the order of the events, a press that stays held among the rest; what is about the
    // whole script first.
    std::stable_sort(findings.begin() + static_cast<std::ptrdiff_t>(first), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.event < b.event; });
}

std::vector<Finding> FindProblems(const MevFileContents& contents) {
    std::vector<Finding> findings;
    for (std::size_t s = 0; s < contents.scripts.size(); ++s) {
        FindScriptProblems(contents.scripts[s], s + 1, findings);
    }
    // Scripts that did load are checked even when the data ends early. This finding is added after
    // theirs and stays last, since the sorting is done within one script only.
    if (contents.result != MevLoadResult::Ok) {
        const TruncationPlace place = PlaceOfTruncation(contents);
        const std::string complete = DescribeCompleteScripts(contents.scripts.size());
        if (place.script == 0) {
            findings.push_back({0, 0, "the data ends before the number of scripts; " + complete});
        } else if (place.event == 0) {
            findings.push_back({place.script, 0, "the data ends in the number of events; " + complete});
        } else {
            findings.push_back({place.script, place.event, "the data ends early, within this event; " + complete});
        }
    }
    return findings;
}

// An event number is shown only together with a script number. Script 2 with event 0 gives "a.mev:
// script 2: " and the text; script 0 gives the file name and the text alone.
std::string FormatFinding(const std::string& fileName, const Finding& finding) {
    std::string line = fileName + ": ";
    if (finding.script != 0) {
        line += "script " + std::to_string(finding.script);
        if (finding.event != 0) line += ", event " + std::to_string(finding.event);
        line += ": ";
    }
    return line + finding.text;
}

// Prints each finding on a line of its own, then how many there were; exit status 1
// when there is any.
int PrintFindings(const std::string& fileName, const MevFileContents& contents, std::ostream& out) {
    const std::vector<Finding> findings = FindProblems(contents);
    for (const Finding& finding : findings) out << FormatFinding(fileName, finding) << '\n';
    if (findings.empty()) {
        out << fileName << ": no findings\n";
        return 0;
    }
    out << fileName << ": " << findings.size() << (findings.size() == 1 ? " finding\n" : " findings\n");
    return 1;
}
