#pragma once
// Runs the event loop until a condition holds. Tests wait on events, never on time; the
// limit only keeps a fault from hanging the run.
#include <functional>

// True once the condition holds, false when limitMs passed first. Each pass runs what is
// queued for up to passMs before the condition is asked again; 0 asks after every single
// pass, for sources that post their next event while the last one is handled (a virtual
// input on a driven clock) and would otherwise run past the condition.
bool PumpUntil(const std::function<bool()> &condition, int limitMs = 10000, int passMs = 20);
