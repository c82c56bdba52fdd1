// The progress of a transfer on a terminal: one line, rewritten in place
// at most ten times a second, with the kind, the records done of the count
// announced and the rate; erased at the end and before any message.  Off
// when the error stream is not a terminal: nothing is written then.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zentrek {

class console;

class progress_line {
 public:
  progress_line(std::FILE* out, bool enabled, console& keyboard) : out_(out), on_(enabled), keyboard_(keyboard) {}
  // A run that ends in the middle of a transfer leaves no progress behind
  // its closing message.
  ~progress_line() { clear(); }
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  // A transfer of total records (-1 when not known) begins.
  void start(const char* kind, int total);
  // One more record.
  void step();
  // Erases the line, if one is shown, and ends the transfer's progress.
  void clear();

 private:
  void draw(int64_t now_ms);

  std::FILE* out_;
  bool on_;
  console& keyboard_;
  const char* kind_ = nullptr;  // nullptr: no transfer under way
  int total_ = -1;
  int done_ = 0;
  int64_t started_ms_ = 0;
  int64_t drawn_ms_ = -1;  // when the line was last drawn, -1 none shown
};

}  // namespace zentrek
