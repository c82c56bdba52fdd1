// What one run owns: its streams, files, keyboard, capture file and serial
// line (or USB unit).  The driver builds it, hands each part what it needs, and ends the
// run through it.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>

#include "ground/console.h"
#include "ground/ending.h"
#include "ground/files.h"
#include "model/records.h"
#include "serial/capture.h"
#include "serial/serial.h"
#include "usb/usb_line.h"

namespace zentrek {

struct run_context {
  run_context(std::FILE* error_stream, std::FILE* screen_stream, console& console_in_use)
      : error(error_stream), screen(screen_stream), keyboard(console_in_use), output(error_stream),
        input(error_stream) {}

  std::FILE* error;   // messages, prompts, totals, usage
  std::FILE* screen;  // listings meant for the screen
  console& keyboard;
  output_stream output;
  input_stream input;
  capture_file capture;
  std::unique_ptr<serial_line> line;  // the real line, once selected
  std::unique_ptr<usb_line> usb;      // the Garmin unit on USB, when -Susb: chose it
  serial_port* port = nullptr;        // the serial line in use (the real one, or a test's); none on USB
  std::optional<model::collection> read_ahead;  // a GPX input read when the inputs were checked
};

// The ending, in its one order: the text on the error stream, the output
// written out and closed ("Could not write NAME: REASON" and status 1 when it
// could not be), the screen flushed, the input closed, the capture file
// closed, the serial line restored (which adds "\nProgram Terminated.\n\n"),
// the terminal put back.  Returns the exit status.
int end_run(run_context& context, const run_ending& ending);

}  // namespace zentrek
