// The floating-point-exception signal and the memory failure: their handlers, their reports, and
// the bracket around a write or close call that holds a signal's report until the call is
// counted.
#pragma once

namespace recio::detail {

// Hang-up, interrupt and quit reset to their default action, the file-size-limit signal ignored,
// and the handlers of the floating-point-exception signal and of a memory failure installed.
void install_handlers();

// Brackets a write or close call on a unit's descriptor. A floating-point-exception signal that
// arrives meanwhile is reported only once the call's outcome is counted (end_transfer), so that
// its write-out neither repeats the bytes the call took nor skips the ones it did not.
void begin_transfer();
void end_transfer();

}  // namespace recio::detail
