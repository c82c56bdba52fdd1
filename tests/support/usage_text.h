// The lines the usage text ends with, after its closing blank: the options
// its own columns do not list, in the same columns.  One copy for every test
// that compares the usage byte for byte.
#pragma once

#include <string>

namespace zentrek::testing {

inline const std::string usage_addendum =
    "\n"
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
    "--version\t\tShow the version\n";

}  // namespace zentrek::testing
