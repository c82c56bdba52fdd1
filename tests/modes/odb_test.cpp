// -J and -Q: the OPL database files written from an exchange file and
// listed back.
//
// The positions on datum 75 are stored as whole semicircles and written as
// those semicircles divided by the scale.  The semicircle values below were
// worked out at high precision from the datum shift of Ord Srvy Grt Britn
// (Airy 1830, +375 -111 +431 m), each well clear of a truncation step; the
// first point lies beside the shift's worked example (WGS 84 51.477811,
// -0.001475 gives 51.477348, 0.000123 on datum 75).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datum/coordinates.h"
#include "link/sample_records.h"
#include "modes/modes.h"
#include "support/fakes.h"
#include "support/shell_run.h"

namespace zentrek {
namespace {

using testing::program_fixture;
using testing::read_file;
using testing::scratch_directory;
using testing::write_file;
using testing::run_zentrek_here;
using testing::ends_with;
using testing::pad;

const std::string date = "Wed Feb 05 14:03:09 1997";

std::string w_in(const std::string& id, const std::string& lat, const std::string& lon,
                 const std::string& comment) {
  return "W  " + pad(id, 6) + " " + lat + " " + lon + " " + date + " " + comment + "\n";
}

// The three waypoints of the file, in file order B, A, AB.
struct point {
  const char* id;
  const char* lat;    // coordinate fields on WGS 84, as in the file
  const char* lon;
  int32_t lat_75;     // the same position on datum 75, semicircles
  int32_t lon_75;
  const char* lat_listed;  // as a W line on datum 75 shows it
  const char* lon_listed;
};
const point point_b = {"B", "N51 28.6687", "W000 00.0885", 614148696, 1464, "N51 28.6409", "E000 00.0074"};
const point point_a = {"A", "N52 12.3456", "W001 23.4567", 622834504, -16576841, "N52 12.3231", "W001 23.3673"};
const point point_ab = {"AB", "N57 08.2000", "W002 05.9000", 681668354, -25014937, "N57 08.2069", "W002 05.8037"};

const std::string comment_40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";

// B has a 40-character comment (34 kept), A none, AB one character; the
// route visits AB, B and A.
const std::string input_with_route =
    "\nD  100\tWGS 84\n" + w_in("B", point_b.lat, point_b.lon, comment_40) +
    w_in("A", point_a.lat, point_a.lon, "") +
    "Route Data\n"
    "R  01 three points\n"
    "\n" +
    w_in("AB", point_ab.lat, point_ab.lon, "x") +
    "WR B     \n"
    "WR A     \n"
    "E  01  End of Route data\n";

const std::string input_without_route = "\nD  100\tWGS 84\n" + w_in("B", point_b.lat, point_b.lon, comment_40) +
                                        w_in("A", point_a.lat, point_a.lon, "") +
                                        w_in("AB", point_ab.lat, point_ab.lon, "x");

// Little-endian pieces of the expected files.
struct bytes {
  std::string b;
  bytes& byte(int v) {
    b += static_cast<char>(v);
    return *this;
  }
  bytes& word(int v) { return byte(v & 0xFF).byte((v >> 8) & 0xFF); }
  bytes& real(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) byte(static_cast<int>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  bytes& text(const std::string& t) {
    byte(static_cast<int>(t.size()));
    b += t;
    return *this;
  }
};

// "OPLDatabaseFile", a zero byte, 0x111F, the header's size 22, 0x110F.
const std::string file_header = std::string("OPLDatabaseFile") + bytes{}.byte(0).word(0x111F).word(22).word(0x110F).b;

std::string database_start() {
  return file_header + bytes{}.byte(0x05).byte(0x20).byte(0).byte(3).byte(2).byte(2).byte(3).b;
}

std::string waypoint_record(int number, const point& p, const std::string& comment) {
  return bytes{}
      .word(0x1000 + 26 + static_cast<int>(comment.size()))
      .word(number)
      .text(pad(p.id, 6))
      .real(p.lat_75 / semicircle_scale())
      .real(p.lon_75 / semicircle_scale())
      .text(comment)
      .b;
}

const std::string comment_34 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";

std::string expected_database() {
  return database_start() + waypoint_record(1, point_a, "") + waypoint_record(2, point_ab, "X") +
         waypoint_record(3, point_b, comment_34);
}

// Three passes: B and A change places (number=0), then B and AB; the second
// pass finds the order.
const std::string sort_progress = "number=0\ntotal=2\ntotal=0\n";

// -J as the driver runs it on the fixture's streams, from "in.txt"; with a
// second name the command line has opened it as the output file first.
void export_from_in_txt(program_fixture& fixture, bool second_name) {
  if (second_name) fixture.context.output.open("wypts.odb");
  mode_io io = fixture.io();
  export_odb(io, "in.txt");
}

// -Q on the fixture's streams.
int list_database(program_fixture& fixture) {
  mode_io io = fixture.io();
  return list_odb(io);
}

struct export_run {
  program_fixture fixture;
  int status = 0;

  export_run(const std::string& input, bool second_name) {
    write_file("in.txt", input);
    status = fixture.run([&] { export_from_in_txt(fixture, second_name); });
  }
};

TEST(odb_export, one_name_puts_the_database_on_the_output_and_the_progress_on_the_error_stream) {
  scratch_directory dir("odb-one-name");
  export_run run(input_with_route, false);

  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.fixture.output_text(), expected_database());
  // The sort's progress is shown only on a terminal.
  EXPECT_EQ(run.fixture.error_text(), "\n Total number of waypoint to upload is 3\n"
                                          "\n Total number of routes to download is 1\n");
  EXPECT_EQ(run.fixture.screen_text(), "");
}

TEST(odb_export, two_names_write_the_database_file_and_show_the_progress_on_the_screen) {
  scratch_directory dir("odb-two-names");
  export_run run(input_with_route, true);

  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(read_file("wypts.odb"), expected_database());
  EXPECT_EQ(run.fixture.screen_text(), "");
  EXPECT_EQ(run.fixture.error_text(),
            "\n Total number of waypoint to upload is 3\n"
            "\n Total number of routes to download is 1\n");
  // Closed once, by the export: nothing is left for the ending to close,
  // and the output is the standard output again (the fixture's stands for
  // it: what goes to the output now lands there).
  EXPECT_FALSE(run.fixture.context.output.is_file());
  std::fputs("standard output", run.fixture.context.output.get());
  EXPECT_EQ(run.fixture.output_text(), "standard output");
}

TEST(odb_export, the_records_hold_datum_75_positions_beside_the_worked_example) {
  scratch_directory dir("odb-example");
  export_run run(input_with_route, true);
  const std::string db = read_file("wypts.odb");
  ASSERT_EQ(db, expected_database());
  // Record 3 (B) starts after the start and the records of A (28 bytes) and
  // AB (29 bytes); its doubles follow the header, number and name.
  // Its 40-character comment is cut to 34: 60 data bytes, header word 0x103C.
  EXPECT_EQ(static_cast<uint8_t>(db[29 + 28 + 29]), 0x3C);
  EXPECT_EQ(static_cast<uint8_t>(db[29 + 28 + 29 + 1]), 0x10);
  const std::size_t at = 29 + 28 + 29 + 2 + 2 + 7;
  double lat, lon;
  std::memcpy(&lat, db.data() + at, 8);
  std::memcpy(&lon, db.data() + at + 8, 8);
  // The file's point lies 0.0000007 degrees north of the example's.
  EXPECT_NEAR(lat, 51.477348 + 0.0000007, 1e-6);
  EXPECT_NEAR(lon, 0.000123, 1e-6);
}

TEST(odb_export, a_route_of_three_waypoints_gives_its_route_file) {
  scratch_directory dir("odb-route");
  export_run run(input_with_route, true);

  const std::string route = read_file("1.rte");
  EXPECT_EQ(route.size(), 26u + 2 + 1 + 7 + 2 + 3 * 5);
  const std::string expected = file_header + bytes{}
                                                 .byte(0x02).byte(0x20).byte(3).byte(0)
                                                 .word(0x1000 + 3 + 7).text("Route 1").word(1)
                                                 .word(0x1003).text("").word(2)   // AB
                                                 .word(0x1003).text("").word(3)   // B
                                                 .word(0x1003).text("").word(1)   // A
                                                 .b;
  EXPECT_EQ(route, expected);
  EXPECT_EQ(read_file("2.rte"), "");
}

TEST(odb_export, a_file_without_routes_writes_no_route_file) {
  scratch_directory dir("odb-no-route");
  export_run run(input_without_route, true);

  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(read_file("wypts.odb"), expected_database());
  EXPECT_EQ(run.fixture.error_text(),
            "\n Total number of waypoint to upload is 3\n"
            "\n Total number of routes to download is 0\n");
  FILE* f = std::fopen("1.rte", "rb");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

TEST(odb_export, a_key_during_the_sort_ends_before_any_record_is_written) {
  scratch_directory dir("odb-key");
  program_fixture fixture;
  fixture.keyboard.key_pressed = true;
  write_file("in.txt", input_without_route);
  EXPECT_EQ(fixture.run([&] { export_from_in_txt(fixture, true); }), 1);
  EXPECT_EQ(fixture.screen_text(), "");
  EXPECT_EQ(fixture.error_text(), "key pressed");
  // The database was only begun: nothing is left under its name or beside it.
  EXPECT_EQ(std::fopen("wypts.odb", "rb"), nullptr);
  EXPECT_EQ(std::fopen("wypts.odb.partial", "rb"), nullptr);
}

TEST(odb_export, one_waypoint_is_sorted_in_a_single_pass_without_comparisons) {
  scratch_directory dir("odb-single");
  export_run run("W  A      N52 12.3456 W001 23.4567 " + date + " \n", false);
  EXPECT_EQ(run.fixture.output_text(), database_start() + waypoint_record(1, point_a, ""));
  EXPECT_EQ(run.fixture.error_text(),
            "\n Total number of waypoint to upload is 1\n"
            "\n Total number of routes to download is 0\n");
}

// The listing's W line: datum 75, the time of the listing (the fake clock
// stands at 1997-01-05 12:03:09 UTC, a Sunday), the comment filled to 40.
std::string listed(const point& p, const std::string& comment) {
  return "\nW  " + pad(p.id, 6) + " " + p.lat_listed + " " + p.lon_listed + " Sun Jan 05 12:03:09 1997 " +
         pad(comment, 40);
}

// The listing begins with the datum line of the datum it is written on.
const std::string datum_line_75 = "\nD  75\tOrd Srvy Grt Britn\n";

const std::string full_listing = listed(point_a, "") + listed(point_ab, "X") + listed(point_b, comment_34);

TEST(odb_listing, lists_what_the_export_wrote_on_datum_75_in_record_order) {
  scratch_directory dir("odb-list");
  { export_run run(input_with_route, true); }
  program_fixture fixture;
  int result = 0;
  EXPECT_EQ(fixture.run([&] { result = list_database(fixture); }), -1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fixture.output_text(), datum_line_75 + full_listing);
  EXPECT_EQ(fixture.error_text(), "");
}

TEST(odb_listing, a_missing_database_is_reported) {
  scratch_directory dir("odb-list-missing");
  program_fixture fixture;
  int result = 0;
  EXPECT_EQ(fixture.run([&] { result = list_database(fixture); }), -1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(fixture.error_text(), "\n\nCannot open file: wypts.odb\n");
  EXPECT_EQ(fixture.output_text(), "");
}

TEST(odb_listing, a_name_longer_than_six_characters_is_listed_with_its_first_six) {
  scratch_directory dir("odb-list-long-name");
  const std::string record = bytes{}
                                 .word(0x1000 + 2 + 1 + 9 + 16 + 1 + 3)
                                 .word(1)
                                 .text("LONGNAME9")
                                 .real(point_a.lat_75 / semicircle_scale())
                                 .real(point_a.lon_75 / semicircle_scale())
                                 .text("abc")
                                 .b;
  write_file("wypts.odb", database_start() + record);
  program_fixture fixture;
  int result = 0;
  fixture.run([&] { result = list_database(fixture); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fixture.output_text(), datum_line_75 + "\nW  LONGNA " + std::string(point_a.lat_listed) + " " + point_a.lon_listed +
                                       " Sun Jan 05 12:03:09 1997 " + pad("ABC", 40));
}

struct damaged_case {
  const char* legend;
  std::size_t keep;        // bytes of the full database kept
  std::size_t poke_at;     // 0, or a byte to overwrite
  int poke_value;
  std::string listed;
  int result;
};

// Record 1 (A) spans bytes 29 to 56, record 2 (AB) 57 to 85, record 3 (B)
// 86 to 147.
const damaged_case damaged_cases[] = {
    {"cut inside the file's start", 20, 0, 0, "", -1},
    {"cut after the start: an empty database", 29, 0, 0, "", 0},
    {"cut at the end of the first record", 57, 0, 0, listed(point_a, ""), 0},
    {"cut inside the second record's header", 58, 0, 0, listed(point_a, ""), -1},
    {"cut inside the second record's data", 70, 0, 0, listed(point_a, ""), -1},
    {"cut one byte before the end", 147, 0, 0, listed(point_a, "") + listed(point_ab, "X"), -1},
    {"the second record's name length runs past its data", 148, 57 + 4, 200, listed(point_a, ""), -1},
    {"the second record's comment length runs past its data", 148, 57 + 27, 3, listed(point_a, ""), -1},
    {"the first record's data length runs past the file", 57, 29, 60, "", -1},
};

void PrintTo(const damaged_case& c, std::ostream* os) { *os << c.legend; }

class damaged_database : public ::testing::TestWithParam<damaged_case> {};

TEST_P(damaged_database, is_listed_up_to_its_last_whole_record) {
  const damaged_case& c = GetParam();
  scratch_directory dir("odb-damaged-" + std::to_string(&c - damaged_cases));
  std::string db = expected_database();
  ASSERT_EQ(db.size(), 148u);
  db.resize(c.keep);
  if (c.poke_at) db[c.poke_at] = static_cast<char>(c.poke_value);
  write_file("wypts.odb", db);

  program_fixture fixture;
  int result = 0;
  fixture.run([&] { result = list_database(fixture); });
  EXPECT_EQ(result, c.result) << c.legend;
  // The datum line comes once the database's start has been read.
  EXPECT_EQ(fixture.output_text(), (c.keep >= 29 ? datum_line_75 : "") + c.listed) << c.legend;
  EXPECT_EQ(fixture.error_text(), c.result == 0 ? "" : "\n\nFile error in file: wypts.odb\n") << c.legend;
}

INSTANTIATE_TEST_SUITE_P(cases, damaged_database, ::testing::ValuesIn(damaged_cases));

// The built program (the device path does not exist: -J needs no line).
TEST(odb_program, export_to_a_named_file_then_list_it) {
  scratch_directory dir("odb-binary");
  write_file("in.txt", input_with_route);
  EXPECT_EQ(run_zentrek_here("-S/nonexistent/tty -J in.txt wypts.odb"), 0);
  EXPECT_EQ(read_file("wypts.odb"), expected_database());
  EXPECT_EQ(read_file("stdout.txt"), "");
  EXPECT_TRUE(ends_with(read_file("stderr.txt"), "\n Total number of waypoint to upload is 3\n"
                                                  "\n Total number of routes to download is 1\n"
                                                  "All done please come again soon\nProgram Terminated.\n\n"));
  EXPECT_EQ(read_file("1.rte").size(), 53u);

  EXPECT_EQ(run_zentrek_here("-q"), 0);
  const std::string listing = read_file("stdout.txt");
  // The datum line, then three W lines of 101 characters with their
  // leading line ends.
  ASSERT_EQ(listing.size(), datum_line_75.size() + 3u * 101) << listing;
  EXPECT_EQ(listing.substr(0, datum_line_75.size()), datum_line_75);
  for (int i = 0; i < 3; ++i) {
    const std::string shown = listing.substr(datum_line_75.size() + 101 * i, 101);
    const std::string expected = full_listing.substr(101 * i, 101);
    EXPECT_EQ(shown.substr(0, 35), expected.substr(0, 35));   // identifier and position
    EXPECT_EQ(shown.substr(60), expected.substr(60));         // comment
  }
}

TEST(odb_program, a_file_without_records_gives_an_empty_database) {
  scratch_directory dir("odb-binary-empty");
  write_file("in.txt", "\nD  100\tWGS 84\nGPS 38 Softwar\n");
  EXPECT_EQ(run_zentrek_here("-S/nonexistent/tty -J in.txt wypts.odb"), 0);
  EXPECT_EQ(read_file("wypts.odb"), database_start());
  EXPECT_TRUE(ends_with(read_file("stderr.txt"), "\n Total number of waypoint to upload is 0\n"
                                                  "\n Total number of routes to download is 0\n"
                                                  "All done please come again soon\nProgram Terminated.\n\n"))
      << read_file("stderr.txt");
}

TEST(odb_program, one_name_puts_the_database_on_the_standard_output) {
  scratch_directory dir("odb-binary-one");
  write_file("in.txt", input_with_route);
  EXPECT_EQ(run_zentrek_here("-S/nonexistent/tty -j in.txt"), 0);
  EXPECT_EQ(read_file("stdout.txt"), expected_database());
  EXPECT_EQ(read_file("stderr.txt").find(sort_progress), std::string::npos) << "not a terminal";
}

TEST(odb_program, listing_without_a_database_ends_with_its_message) {
  scratch_directory dir("odb-binary-missing");
  run_zentrek_here("-Q");
  EXPECT_TRUE(ends_with(read_file("stderr.txt"), "\n\nCannot open file: wypts.odb\nDone")) << read_file("stderr.txt");
  EXPECT_EQ(read_file("stdout.txt"), "");
}

}  // namespace
}  // namespace zentrek
