// The options gpssim and usbsim share: which unit they play (a fixture, a
// generated one or a profile), how its clock and live fixes behave, and the
// files they record the host's packets and uploads in.  Each program reads
// its own options besides and ends with its own name on a fault.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

namespace gpssim {

struct unit_options {
  std::string fixture_file, generate, profile, record_file, upload_fixture_file;
  std::string clock_set;       // accept, refuse, ignore or keep; "" as the fixture says
  long pvt_interval_ms = -1;   // -1: as the fixture says
  long pvt_repeat = -1;        // -1: as the fixture says
  bool pvt_on = false, pvt_from_track = false, pvt_deaf = false;
};

// s as a whole number from lo to hi, or false.
bool parse_int(const std::string& s, long lo, long hi, long* out);

// When argv[i] is one of the shared options, takes it (and its value, which
// moves i on) into o and returns true; a missing or bad value sets error.
// False for any other option.
bool take_unit_option(int argc, char** argv, int& i, unit_options& o, std::string& error);

// A program's own option: its name, and the value that follows it (each
// call takes the next word).
using own_option = std::function<void(const std::string& option, const std::function<std::string()>& value)>;

// Reads a simulator's command line: the shared options into unit, the
// words after "--" into command, and every other option through own.  A
// shared option's fault, or an own option's missing value, goes to fail,
// which does not return.
void read_options(int argc, char** argv, unit_options& unit, std::vector<std::string>& command, const own_option& own,
                  void (*fail)(const std::string&));

// The fixture the options describe, the clock and live-fix options applied;
// false with error set when it cannot be made.
bool make_unit_fixture(const unit_options& o, fixture* fx, std::string& error);

// The record file and the upload fixture the options name, opened for
// writing (nullptr when not asked for); false with error set when one
// cannot be.
bool open_unit_files(const unit_options& o, FILE** record, FILE** upload, std::string& error);

}  // namespace gpssim
