// Live fixes (A800): the receiver told to send a fix (D800) once a second
// (command 49), each fix and satellite record handed to a sink as it comes,
// until a key or a terminating signal ends the session; the receiver is
// then told to stop (command 50).  A unit that goes silent brings the
// prompts of every wait; a line that hangs up ends the run as for downloads.
#pragma once

#include "model/records.h"

namespace zentrek {

class garmin_link;
class record_sink;

class live_sink {
 public:
  virtual ~live_sink() = default;
  // False when the fix could not be written (the reader of the output went
  // away): the session ends there, as after a key, and the unit is told to
  // stop.
  virtual bool fix(const model::pvt_fix& f) = 0;
  virtual void satellites(const model::satellite_view& v) = 0;
  // The unit can send live fixes: they are asked for next.
  virtual void started() {}
};

// The session from its product record on.  A unit that does not announce
// A800 with D800 ends the run with a line that says so, before anything is
// asked of it.  Returns when a key (left waiting), a signal or a sink that
// could not write a fix ended it, the unit told to stop.
void run_live(garmin_link& link, record_sink& product_sink, live_sink& sink);

}  // namespace zentrek
