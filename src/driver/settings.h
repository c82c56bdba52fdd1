// The program-wide settings: one instance, owned by the driver, set by the
// command line and read by every subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zentrek {

// Values that the download letters add to the download set.
namespace download {
constexpr uint16_t proximity = 0x02;  // P
constexpr uint16_t product = 0x04;    // V: the product record once more
constexpr uint16_t routes = 0x08;     // R
constexpr uint16_t clock = 0x10;      // C
constexpr uint16_t track = 0x20;      // T
constexpr uint16_t waypoints = 0x40;  // W
constexpr uint16_t convert = 0x80;    // X, J: no transfer, a file is to be converted
}  // namespace download

enum class run_mode : int {
  transfer = 0,    // Garmin transfer
  plotter = 1,     // -Y
  nmea_log = 2,    // -N
  convert = 3,     // -X
  export_odb = 4,  // -J
};

constexpr std::size_t file_name_size = 128;  // 127 characters and the terminator
constexpr std::size_t receive_buffer_size = 1024;
constexpr uint8_t no_route = 255;

using receive_buffer = std::array<uint8_t, receive_buffer_size>;

struct program_settings {
  int16_t display_datum = 100;     // datum for showing, reading and uploading positions
  int16_t conversion_datum = 100;  // target datum of -X
  char port_char = '1';            // -S with one character
  std::string port_path;           // -S with more than one character: a device path as typed
  uint16_t line_speed = 9600;      // baud; 4800 with -Y or -N
  run_mode mode = run_mode::transfer;
  uint16_t download_set = 0;       // union of the download letters' values
  bool upload = false;             // -U, -Y
  bool turn_off = false;           // -O
  std::array<std::string, 2> file_names;
  int file_count = 0;
  uint8_t current_route = no_route;  // number of the route being written, 255 = none
  bool incomplete = false;  // part of what was asked for could not be done: the run ends with status 1

  FILE* output = stdout;        // exchange-file lines and logs
  bool output_is_file = false;  // output was opened by open_output_file
  std::string output_name;      // its name, for the messages
  FILE* input = nullptr;        // the exchange file being read
  bool input_open = false;
  FILE* error = stderr;         // messages, prompts, totals, usage
  FILE* screen = stdout;        // listings meant for the screen

  std::unique_ptr<receive_buffer> buffer;  // the frame receive buffer, allocated at start-up
};

// The one instance.
program_settings& settings();

// Puts every setting back to its default (start of a run; tests).
void reset_settings();

// The name the operator prompts give the port: "COM1".."COM9" for -S with
// one character, else the device path as typed.
std::string port_name();

}  // namespace zentrek
