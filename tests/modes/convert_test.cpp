// -X: rewriting an exchange file on another datum.
//
// Expected coordinate fields come from the datum shift of Ord Srvy Grt
// Britn (Airy 1830, +375 -111 +431 m): at the worked example's point it
// moves a WGS 84 position by -0.000463 degrees of latitude and +0.001598 of
// longitude, and across southern Britain by about -0.0225' of latitude and
// +0.089' of longitude.  The figures below were worked out at high
// precision for points whose ten-thousandths of a minute lie well clear of
// the rounding boundary:
//   WGS 84 N52 12.3456 W001 23.4567  ->  datum 75 N52 12.3231 W001 23.3673
//   WGS 84 N57 08.2000 W002 05.9000  ->  datum 75 N57 08.2069 W002 05.8037
//   datum 75 N52 12.3456 W001 23.4567  ->  WGS 84 N52 12.3681 W001 23.5461
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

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
const std::string datum_100 = "\nD  100\tWGS 84\n";
const std::string datum_75 = "\nD  75\tOrd Srvy Grt Britn\n";

// A W line as a user or a download leaves it in a file, with its line end.
std::string w_in(const std::string& id, const std::string& lat, const std::string& lon,
                 const std::string& when, const std::string& comment) {
  return "W  " + pad(id, 6) + " " + lat + " " + lon + " " + when + " " + comment + "\n";
}

// A W line as the writer puts it: line end first, 40-character comment last.
std::string w_out(const std::string& id, const std::string& lat, const std::string& lon,
                  const std::string& comment) {
  return "\nW  " + pad(id, 6) + " " + lat + " " + lon + " " + date + " " + pad(comment, 40);
}

std::string t_line(const std::string& lat, const std::string& lon, const std::string& when = date) {
  return "T  " + lat + " " + lon + " " + when + "\n";
}

// -X as the driver runs it on the fixture's streams: the named input
// rewritten on the target datum.
void convert(program_fixture& fixture, const std::string& input_name, int target) {
  mode_io io = fixture.io();
  convert_file_datum(io, input_name, target);
}

std::string messages(const std::string& from, const std::string& to) {
  return "\nConverting from " + from + " to " + to + "\n";
}

struct conversion_case {
  const char* legend;
  int target;
  std::string input;
  std::string output;
  std::string error;
};

const conversion_case conversion_cases[] = {
    {"WGS 84 to datum 75: a downloaded file of track and waypoint lines; the input's datum lines "
     "are dropped, the last one counts, and only the new one stands at the top",
     75,
     "\nD  75\tOrd Srvy Grt Britn\n" + datum_100 + "GPS 12 XL Software\n" +
         t_line("N52 12.3456", "W001 23.4567") + t_line("N57 08.2000", "W002 05.9000") + "\n" +
         w_in("A", "N52 12.3456", "W001 23.4567", date, "first") +
         w_in("AB", "N57 08.2000", "W002 05.9000", date, "second"),
     datum_75 + "\n\n" + "GPS 12 XL Software\n" + t_line("N52 12.3231", "W001 23.3673") +
         t_line("N57 08.2069", "W002 05.8037") + "\n" + w_out("A", "N52 12.3231", "W001 23.3673", "FIRST") +
         w_out("AB", "N57 08.2069", "W002 05.8037", "SECOND"),
     messages("WGS 84", "Ord Srvy Grt Britn") + "Conversion done\n"},

    {"datum 75 to WGS 84", 100, datum_75 + w_in("A", "N52 12.3456", "W001 23.4567", date, "x"),
     datum_100 + "\n" + w_out("A", "N52 12.3681", "W001 23.5461", "X"),
     messages("Ord Srvy Grt Britn", "WGS 84") + "Conversion done\n"},

    {"a file on its own datum is still rewritten: comment upper-cased and filled, weekday and "
     "month as the writer spells them, lower-case hemispheres as N/S/E/W",
     75,
     datum_75 + w_in("LOW-1", "n52 12.3456", "w001 23.4567", "Xyz feb 05 14:03:09 1997", "mixed Case") +
         t_line("s33 55.1234", "e018 25.4321", "Xyz FEB 05 14:03:09 1997"),
     datum_75 + "\n" + w_out("LOW-1", "N52 12.3456", "W001 23.4567", "MIXED CASE") + "\n" +
         t_line("S33 55.1234", "E018 25.4321"),
     messages("Ord Srvy Grt Britn", "Ord Srvy Grt Britn") + "Conversion done\n"},

    {"route, proximity, end, other and blank lines are copied byte for byte; a P line and an E "
     "line after a W line stay lines of their own",
     100,
     "Route Data\n"
     "R  01 my route\n"
     "\n" +
         w_in("A", "N52 12.3456", "W001 23.4567", date, "") + "WR B  x\n" +
         w_in("B", "S33 55.1234", "E018 25.4321", date, "") + "E  01  End of Route data\n" +
         w_in("C", "N00 00.0000", "E000 00.0000", date, "") + "P  C      01.5 alarm nm\n" +
         "\r\n"
         "free text\tkept\r\n"
         "\n",
     datum_100 + "Route Data\nR  01 my route\n\n" + w_out("A", "N52 12.3456", "W001 23.4567", "") +
         "\nWR B  x\n" + w_out("B", "S33 55.1234", "E018 25.4321", "") + "\nE  01  End of Route data\n" +
         w_out("C", "N00 00.0000", "E000 00.0000", "") + "\nP  C      01.5 alarm nm\n" +
         "\r\nfree text\tkept\r\n\n",
     messages("WGS 84", "WGS 84") + "Conversion done\n"},

    {"a T line after a W line starts a line of its own; the last W line keeps its open end", 100,
     w_in("A", "N52 12.3456", "W001 23.4567", date, "") + t_line("N52 12.3456", "W001 23.4567") +
         w_in("B", "N52 12.3456", "W001 23.4567", date, "") +
         w_in("C", "N52 12.3456", "W001 23.4567", date, ""),
     datum_100 + w_out("A", "N52 12.3456", "W001 23.4567", "") + "\n" + t_line("N52 12.3456", "W001 23.4567") +
         w_out("B", "N52 12.3456", "W001 23.4567", "") + w_out("C", "N52 12.3456", "W001 23.4567", ""),
     messages("WGS 84", "WGS 84") + "Conversion done\n"},

    {"an empty input gives the new datum line and the two messages", 75, "", datum_75,
     messages("WGS 84", "Ord Srvy Grt Britn") + "Conversion done\n"},

    {"a note line of 300 characters is read in two pieces and passes unchanged", 100,
     std::string(300, 'n') + "\n" + w_in("A", "N52 12.3456", "W001 23.4567", date, ""),
     datum_100 + std::string(300, 'n') + "\n" + w_out("A", "N52 12.3456", "W001 23.4567", ""),
     messages("WGS 84", "WGS 84") + "Conversion done\n"},

    {"a W line's comment of 60 characters: its 40 are written, the rest is not read", 100,
     w_in("A", "N52 12.3456", "W001 23.4567", date, std::string(40, 'c') + std::string(20, 'd')),
     datum_100 + w_out("A", "N52 12.3456", "W001 23.4567", std::string(40, 'C')),
     messages("WGS 84", "WGS 84") + "Conversion done\n"},
};

void PrintTo(const conversion_case& c, std::ostream* os) { *os << c.legend; }

class conversion : public ::testing::TestWithParam<conversion_case> {};

TEST_P(conversion, rewrites_the_file) {
  const conversion_case& c = GetParam();
  scratch_directory dir("convert-" + std::to_string(&c - conversion_cases));
  program_fixture fixture;
  write_file("in.txt", c.input);

  EXPECT_EQ(fixture.run([&] { convert(fixture, "in.txt", c.target); }), -1) << c.legend;
  EXPECT_EQ(fixture.output_text(), c.output) << c.legend;
  EXPECT_EQ(fixture.error_text(), c.error) << c.legend;
}

INSTANTIATE_TEST_SUITE_P(cases, conversion, ::testing::ValuesIn(conversion_cases));

TEST(conversion_errors, a_bad_line_is_named_by_its_line_number_and_the_output_so_far_stays) {
  scratch_directory dir("convert-line-12");
  program_fixture fixture;
  // Lines 1 to 11: an empty line, the datum line, a product line, an empty
  // line and seven W lines; line 12 has X for its latitude hemisphere.
  std::string input = datum_100 + "GPS 12 XL Software\n\n";
  std::string output = datum_75 + "\nGPS 12 XL Software\n\n";
  for (int i = 0; i < 7; ++i) {
    const std::string id = "WP" + std::to_string(i);
    input += w_in(id, "N52 12.3456", "W001 23.4567", date, "");
    output += w_out(id, "N52 12.3231", "W001 23.3673", "");
  }
  const std::string bad = "A      X52 12.3456 W001 23.4567 " + date + " \n";
  input += "W  " + bad + w_in("LATE", "N52 12.3456", "W001 23.4567", date, "");
  write_file("in.txt", input);

  EXPECT_EQ(fixture.run([&] { convert(fixture, "in.txt", 75); }), 1);
  EXPECT_EQ(fixture.error_text(), messages("WGS 84", "Ord Srvy Grt Britn") + bad + "\n" +
                                      "       | Error Should be N or S at LINE 12\n" +
                                      "\nError please correct\n");
  EXPECT_EQ(fixture.output_text(), output);
}

TEST(conversion_errors, a_missing_input_file_ends_after_the_new_datum_line) {
  scratch_directory dir("convert-missing");
  program_fixture fixture;

  EXPECT_EQ(fixture.run([&] { convert(fixture, "absent.txt", 75); }), 1);
  EXPECT_EQ(fixture.error_text(), "errno=2 in file absent.txt\nNo such file or directory\nCant open Input file ");
  EXPECT_EQ(fixture.output_text(), datum_75);
}

// The built program: -X with two names reads the first and writes the
// second; with one name the result goes to the standard output.  The device
// path does not exist: the conversion needs no line.
TEST(conversion_program, two_names_convert_into_the_second) {
  scratch_directory dir("convert-binary-two");
  const conversion_case& c = conversion_cases[0];
  write_file("in.txt", c.input);
  EXPECT_EQ(run_zentrek_here("-S/nonexistent/tty -X75 in.txt out.txt"), 0);
  EXPECT_EQ(read_file("out.txt"), c.output);
  EXPECT_EQ(read_file("stdout.txt"), "");
  const std::string error = read_file("stderr.txt");
  EXPECT_TRUE(ends_with(error, c.error + "All done please come again soon\nProgram Terminated.\n\n")) << error;
}

TEST(conversion_program, one_name_converts_onto_the_standard_output) {
  scratch_directory dir("convert-binary-one");
  const conversion_case& c = conversion_cases[0];
  write_file("in.txt", c.input);
  EXPECT_EQ(run_zentrek_here("-S/nonexistent/tty -x75 in.txt"), 0);
  EXPECT_EQ(read_file("stdout.txt"), c.output);
  EXPECT_EQ(read_file("in.txt"), c.input);
}

TEST(conversion_program, a_file_without_records_is_converted_to_its_datum_line) {
  scratch_directory dir("convert-binary-empty");
  for (const std::string& input : {std::string(), std::string("GPS Clock 5/2/1997 09:03:07\nsome words\n")}) {
    SCOPED_TRACE(input);
    write_file("in.txt", input);
    EXPECT_EQ(run_zentrek_here("-S/nonexistent/tty -X75 in.txt out.txt"), 0);
    EXPECT_EQ(read_file("out.txt"), datum_75 + input);
    const std::string error = read_file("stderr.txt");
    EXPECT_TRUE(ends_with(error, messages("WGS 84", "Ord Srvy Grt Britn") +
                                     "Conversion done\nAll done please come again soon\nProgram Terminated.\n\n"))
        << error;
  }
}

TEST(conversion_program, an_input_that_cannot_be_read_again_is_named) {
  scratch_directory dir("convert-binary-pipe");
  write_file("in.txt", w_in("A", "N52 12.3456", "W001 23.4567", date, ""));
  const std::string command = std::string("cat in.txt | '") + ZENTREK_BINARY +
                              "' -S/nonexistent/tty -X75 /dev/stdin out.txt >stdout.txt 2>stderr.txt";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  EXPECT_EQ(read_file("stderr.txt"),
            "\n/dev/stdin cannot be read again (Illegal seek): the exchange file is read in several passes, so it "
            "must be a file, not a pipe\n\nSorry I have a file error\n");
  EXPECT_NE(access("out.txt", F_OK), 0) << "nothing is written";
}

TEST(conversion_program, a_gpx_document_through_a_pipe_converts_as_the_same_file_named_gpx) {
  // GPX is read in one pass, so a pipe can carry it.  The name /dev/stdin
  // says nothing: the first tag does.
  scratch_directory dir("convert-binary-gpx-pipe");
  write_file("in.gpx",
             "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
             "<wpt lat=\"51.5\" lon=\"-0.1\"><time>2000-01-01T00:00:00Z</time><name>HOME</name></wpt>\n"
             "</gpx>\n");
  for (const char* out : {"out.wpt", "out.gpx"}) {
    SCOPED_TRACE(out);
    const std::string named = std::string("'") + ZENTREK_BINARY + "' -S/nonexistent/tty -X100 in.gpx named-" + out +
                              " >stdout.txt 2>stderr.txt";
    ASSERT_EQ(WEXITSTATUS(std::system(named.c_str())), 0) << read_file("stderr.txt");
    const std::string piped = std::string("cat in.gpx | '") + ZENTREK_BINARY + "' -S/nonexistent/tty -X100 /dev/stdin " +
                              out + " >stdout.txt 2>stderr.txt";
    const int rc = std::system(piped.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << read_file("stderr.txt");
    EXPECT_EQ(read_file(out), read_file(std::string("named-") + out));
  }
  // The W line as the exchange file lays it out.
  EXPECT_NE(read_file("out.wpt").find("\nW  HOME   N51 30.0000 W000 06.0000 Sat Jan 01 00:00:00 2000 "), std::string::npos)
      << read_file("out.wpt");
}

}  // namespace
}  // namespace zentrek
