/*
 * Prints the program's fixed greeting and option summary on the error stream, which leaves
 * standard output free for records. Both texts are tables of strings that one helper puts out in
 * order and then flushes. The greeting returns to its caller, while the usage text ends the run
 * and hands its last part over as the ending text.
 */
#include "driver/banner.h"

#include <cstdio>
#include <iterator>

#include "ground/ending.h"

namespace zentrek {

namespace {

// Each line is its own write, as the operator sees it appear.
void write_lines(FILE* error, const char* const* lines, std::size_t count) {
  // fputs adds no line break, so each string must carry its own.
  for (std::size_t i = 0; i < count; ++i) std::fputs(lines[i], error);
  // One flush after the loop is enough to push out a buffered stream.
  std::fflush(error);
}

}  // namespace

// run calls this before it opens the port or the output file, so the greeting stands above a
// refusal from either.
void print_banner(FILE* error) {
  static const char* const lines[] = {
      "\nWelcome to zentrek. This version will download & Upload all the Waypoints\n",
      "Track, Routes & Proximity WP held in the garmin using port COM1 or COM2.\n",
      "Please See readme\n",
      "Pressing any key will return to DOS.\n\n",
  };
  write_lines(error, lines, std::size(lines));
  // Not flushed here; the flush after the closing lines covers it.
  std::fprintf(error, "zentrek %s\n", program_version);
  static const char* const closing[] = {
      "Documentation: README.md and the manual page zentrek.1\n",
      "On Linux -S also takes a device path, e.g. -S/dev/ttyUSB0\n",
  };
  write_lines(error, closing, std::size(closing));
}

// Callers print the banner first; this function does not.
void print_usage(FILE* error) {
  static const char* const lines[] = {
      "\n\nZentrek {opt} filename\n",
      "-U\t\t\tUpload file\n",
      "-T\t\t\tDownload Track\n",
      "-W\t\t\tDownload Waypoints\n",
      "-R\t\t\tDownload Routes\n",
      "-Q\t\t\tDownload Current Position\n",
      "-P\t\t\tDownload Proximity Waypoints\n",
      "-C\t\t\tDownload Garmin time\n",
      "-O\t\t\tTurn off Garmin\n",
      "-Y\t\t\tUpload Waypoints to Yemon Ploter\n",
      "-N\t\t\tLog NMEA 183\n",
      "-X{num} {infile} {outfile}\tChange files datum\n",
      "-J{num} {infile} {outfile}\tConvert zentrek to odb default datum 75\n",
      "-S{num}\t\t\tSet serial port 1 or 2\n",
      "-D{num}\t\t\tSet Datum number D? for list\n",
      "ie Zentrek  -T -S2 [ download track using COM2 ]\n",
      "   Zentrek  -W -D75 my.way [ download waypoints display using datum\n",
      "                           Ord Srvy Grt Britn & output to file my.way]\n",
      "Garmin (sm) is a trademark of GARMIN Interational",
  };
  // The last string in the table has no line break, so the " \n" that opens the ending text
  // completes that line. Descriptions start at column 24 with 8-column tabs: a name under 8
  // characters takes three tabs ("-V"), one of 8 to 15 takes two ("-Susb:{num}" is 11). end_run
  // writes this text once the run has unwound, so nothing placed after the call would execute.
  write_lines(error, lines, std::size(lines));
  // After the usage and its closing blank, the options it does not list,
  // in its columns.
  finish(" \n"
         "-V\t\t\tFetch the product record once more\n"
         "-H or -?\t\tShow this text\n"
         "-B{rate}\t\tAsk the unit for a line speed, e.g. -B115200\n"
         "-Susb:{num}\t\tA Garmin unit on USB: the first, or the num-th from 0\n"
         "-I\t\t\tIdentify the unit: product, protocols, layouts\n"
         "-L [file]\t\tLive fixes as NMEA 0183 (file.gpx: a GPX track)\n"
         "--pty=PATH\t\tWith -L: the NMEA on a pseudo-terminal at PATH\n"
         "-K\t\t\tSet Garmin time to the computer's UTC time\n"
         "name.gpx\t\tA file named .gpx is GPX 1.1 (download, -U, -X)\n"
         "--trace\t\t\tShow every packet on the error stream\n"
         "--wait=SECONDS\t\tGive up when the unit is silent for SECONDS\n"
         "--help\t\t\tShow this text\n"
         "--version\t\tShow the version\n",
         exit_status::done);
}

}  // namespace zentrek
