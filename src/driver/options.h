// What the command line asks for.  Built by the two passes over the
// arguments, owned by the run, handed to the parts that need it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zentrek {

enum class run_mode : int {
  transfer = 0,    // Garmin transfer
  plotter = 1,     // -Y
  nmea_log = 2,    // -N
  convert = 3,     // -X
  export_odb = 4,  // -J
  live = 5,        // -L: live fixes as NMEA sentences
};

constexpr std::size_t file_name_size = 128;  // 127 characters and the terminator

struct run_options {
  int16_t display_datum = 100;     // datum for showing, reading and uploading positions
  int16_t conversion_datum = 100;  // target datum of -X
  char port_char = '1';            // -S with one character
  std::string port_path;           // -S with more than one character: a device path as typed
  uint16_t line_speed = 9600;      // baud; 4800 with -Y or -N
  uint32_t line_rate = 0;          // -B{rate}: the line speed asked for, 0 when not asked
  run_mode mode = run_mode::transfer;
  uint16_t download_set = 0;       // union of the download letters' values
  bool upload = false;             // -U, -Y
  bool turn_off = false;           // -O
  bool set_clock = false;          // -K: the receiver's clock set from the computer's
  std::string pty_path;            // --pty=PATH: -L's sentences on a pseudo-terminal linked there
  std::array<std::string, 2> file_names;
  int file_count = 0;
};

// The name the operator prompts give the port: "COM1".."COM9" for -S with
// one character, else the device path as typed.
std::string port_name(const run_options& options);

}  // namespace zentrek
