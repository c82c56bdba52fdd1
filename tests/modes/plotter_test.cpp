// The plotter upload: "$YMWPL" sentences on datum 75, shown with a line feed
// and sent with CR LF, and the run of -Y over an exchange file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "datum/coordinates.h"
#include "datum/datum_shift.h"
#include "model/records.h"
#include "modes/modes.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::program_fixture;

// A waypoint as the reader gives it: the identifier without the blanks that
// fill its six columns, the position in semicircles on the file's datum.
model::waypoint waypoint(const char (&identifier)[7], double latitude, double longitude) {
  model::waypoint w;
  std::string name(identifier, 6);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  w.name = name;
  w.where.latitude = semicircles_toward_zero(latitude);
  w.where.longitude = semicircles_toward_zero(longitude);
  return w;
}

// The default datum of the command line (-D not given).
constexpr int command_line_datum = 100;

std::string sent_text(const program_fixture& f) { return std::string(f.line.sent.begin(), f.line.sent.end()); }

// What the plotter receives for what the screen shows: the line feed
// becomes CR LF.
std::string on_the_line(const std::string& shown) { return shown.substr(0, shown.size() - 1) + "\r\n"; }

struct plotter_case {
  const char* legend;
  int datum;  // the file's datum (display_datum)
  char identifier[7];
  double latitude;   // degrees on that datum
  double longitude;
  const char* shown;
};

const plotter_case plotter_cases[] = {
    {"HOME on datum 75 goes out as it stands", 75, "HOME  ", 51.5, -1.25,
     "$YMWPL,5130.00,N,00115.00,W,HOME\n"},
    {"52 deg 59.9999 min: the hundredths carry into minutes and degrees", 75, "CARRY ",
     52 + 59.9999 / 60, 0.5, "$YMWPL,5300.00,N,00030.00,E,CARR\n"},
    {"the same carry in a western longitude", 75, "WEST  ", 10.0, -(1 + 59.9999 / 60),
     "$YMWPL,1000.00,N,00200.00,W,WEST\n"},
    {"south and east; small degrees and minutes keep their zeros", 75, "S1    ", -5.0175, 7.00166666667,
     "$YMWPL,0501.05,S,00700.10,E,S1  \n"},
    {"a six-character identifier is cut to four", 75, "ABCDEF", 51.5, -1.25,
     "$YMWPL,5130.00,N,00115.00,W,ABCD\n"},
    {"a two-character identifier keeps its two blanks", 75, "AB    ", 51.5, -1.25,
     "$YMWPL,5130.00,N,00115.00,W,AB  \n"},
    // WGS 84 51.477811 -0.001475 is 51.477348 0.000123 on datum 75:
    // 28.64088 minutes, and 0.00738 minutes east (rounded up to 0.01).
    {"datum 100 is converted: the letter comes from the converted position", 100, "GRNW  ",
     51.477811, -0.001475, "$YMWPL,5128.64,N,00000.01,E,GRNW\n"},
};

TEST(PlotterWaypoint, Sentences) {
  for (const plotter_case& c : plotter_cases) {
    SCOPED_TRACE(c.legend);
    testing::scratch_directory dir("plotter-sentence");
    program_fixture f;
    f.open_line();
    const model::waypoint e = waypoint(c.identifier, c.latitude, c.longitude);
    EXPECT_EQ(f.run([&] { send_plotter_waypoint(*f.context.port, f.screen(), e, c.datum); }), -1);
    EXPECT_EQ(f.screen_text(), c.shown);
    EXPECT_EQ(sent_text(f), on_the_line(c.shown));
    EXPECT_EQ(f.error_text(), "");
  }
}

// HOME read as a WGS 84 position: the figures are those of its position on
// datum 75, rounded to hundredths of a minute here, and differ from the
// file's own.
TEST(PlotterWaypoint, Datum100IsShiftedOntoDatum75) {
  testing::scratch_directory dir("plotter-datum100");
  program_fixture f;
  f.open_line();
  const model::waypoint e = waypoint("HOME  ", 51.5, -1.25);
  double latitude = e.where.latitude / semicircle_scale();
  double longitude = e.where.longitude / semicircle_scale();
  datum_shift(shift_direction::from_wgs84, 75, latitude, longitude);
  ASSERT_GT(latitude, 0);
  ASSERT_LT(longitude, 0);
  const long long lat = std::llround(latitude * 6000);  // hundredths of a minute
  const long long lon = std::llround(-longitude * 6000);
  char expected[160];
  std::snprintf(expected, sizeof expected, "$YMWPL,%02lld%02lld.%02lld,N,%03lld%02lld.%02lld,W,HOME\n",
                lat / 6000, lat % 6000 / 100, lat % 100, lon / 6000, lon % 6000 / 100, lon % 100);

  EXPECT_EQ(f.run([&] { send_plotter_waypoint(*f.context.port, f.screen(), e, 100); }), -1);
  EXPECT_EQ(f.screen_text(), expected);
  EXPECT_NE(f.screen_text(), "$YMWPL,5130.00,N,00115.00,W,HOME\n");
  EXPECT_EQ(sent_text(f), on_the_line(expected));
}

// ---------------------------------------------------------------------------
// -Y over a file: datum line, total, one sentence per waypoint, "Upload done".

const std::string home_line =
    "W  HOME   N51 30.0000 W001 15.0000 Sun Jan 05 12:03:09 1997 FRONT DOOR";
const std::string shed_line =
    "W  HOMESH N51 30.0100 W001 15.0000 Sun Jan 05 12:03:09 1997 SHED";

struct upload_case {
  const char* legend;
  std::string file;
  std::string output;  // the datum line written after the file's datum is known
  std::string error;
  std::string shown;
};

const upload_case upload_cases[] = {
    {"one waypoint on datum 75", "\nD  75\tOrd Srvy Grt Britn\n" + home_line + "\n",
     "\nD  75\tOrd Srvy Grt Britn\n",
     "\n Total number of waypoint to upload is 1\nUpload done",
     "$YMWPL,5130.00,N,00115.00,W,HOME\n"},
    {"two waypoints whose names differ only after four characters, in file order",
     "\nD  75\tOrd Srvy Grt Britn\n" + shed_line + "\n" + home_line + "\n",
     "\nD  75\tOrd Srvy Grt Britn\n",
     "\n Total number of waypoint to upload is 2\nUpload done",
     "$YMWPL,5130.01,N,00115.00,W,HOME\n$YMWPL,5130.00,N,00115.00,W,HOME\n"},
    {"the last datum line counts", "\nD  4\tAfgooye\n\nD  75\tOrd Srvy Grt Britn\n" + home_line,
     "\nD  75\tOrd Srvy Grt Britn\n",
     "\n Total number of waypoint to upload is 1\nUpload done",
     "$YMWPL,5130.00,N,00115.00,W,HOME\n"},
    {"a file without waypoints sends nothing", "\nD  75\tOrd Srvy Grt Britn\nR  01 ROUTE\n",
     "\nD  75\tOrd Srvy Grt Britn\n",
     "\n Total number of waypoint to upload is 0\nUpload done", ""},
    {"a file without a datum line keeps the command line's datum", "just a note\n",
     "\nD  100\tWGS 84\n",
     "\n Total number of waypoint to upload is 0\nUpload done", ""},
};

TEST(PlotterUpload, Files) {
  for (const upload_case& c : upload_cases) {
    SCOPED_TRACE(c.legend);
    testing::scratch_directory dir("plotter-upload");
    testing::write_file("plot.txt", c.file);
    program_fixture f;
    f.open_line();
    EXPECT_EQ(f.run([&] {
      mode_io io = f.io();
      plotter_upload(io, *f.context.port, "plot.txt", command_line_datum);
    }),
              -1);
    EXPECT_EQ(f.output_text(), c.output);
    EXPECT_EQ(f.error_text(), c.error);
    EXPECT_EQ(f.screen_text(), c.shown);
    std::string line;
    for (std::size_t at = 0; at < c.shown.size();) {
      const std::size_t lf = c.shown.find('\n', at);
      line += c.shown.substr(at, lf - at) + "\r\n";
      at = lf + 1;
    }
    EXPECT_EQ(sent_text(f), line);
  }
}

TEST(PlotterUpload, MissingFileEndsBeforeSending) {
  testing::scratch_directory dir("plotter-missing");
  program_fixture f;
  f.open_line();
  EXPECT_EQ(f.run([&] {
    mode_io io = f.io();
    plotter_upload(io, *f.context.port, "absent.txt", command_line_datum);
  }),
            1);
  EXPECT_EQ(f.error_text(), "errno=2 in file absent.txt\nNo such file or directory\nCant open Input file \nProgram Terminated.\n\n");
  EXPECT_TRUE(f.line.sent.empty());
  EXPECT_EQ(f.screen_text(), "");
}

}  // namespace
}  // namespace zentrek
