// -B: the line speed asked of a unit that takes it (the line it runs at is
// named), refuses it, does not answer, or takes a lower one.  The file is the same in every case; the
// simulator's record shows the conversation (tools/gpssim/fixtures/README.md:
// rate_request, rate_change, rate_confirmed lines).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/garmin_run.h"

namespace zentrek::testing {
namespace {

struct rate_case {
  const char* legend;
  const char* unit;                 // gpssim's --rate-change
  std::string message;              // on the error stream before the ending
  std::vector<std::string> record;  // the rate lines of the record, in order
};

void PrintTo(const rate_case& c, std::ostream* os) { *os << c.legend; }

std::vector<std::string> rate_lines(const std::vector<std::string>& record) {
  std::vector<std::string> out;
  for (const std::string& line : record) {
    if (line.rfind("rate_", 0) == 0) out.push_back(line);
  }
  return out;
}

class line_rate : public ::testing::TestWithParam<rate_case> {};

TEST_P(line_rate, ChangesTheLineOnlyWhereTheUnitTakesIt) {
  const rate_case& c = GetParam();
  scratch_directory dir(std::string("e2e-rate-") + c.legend);
  const garmin_run run =
      run_against({"--fixture", e2e_data("receiver.txt"), "--rate-change", c.unit}, {"-B115200", "-W", "out.txt"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(read_file("out.txt"), read_file(e2e_data("download_W.txt")));
  EXPECT_EQ(after_banner(run.result.err), reminder + c.message + all_done);
  EXPECT_EQ(rate_lines(run.record), c.record);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, line_rate,
    ::testing::Values(
        rate_case{"accepted", "accept", "Line speed 115200 baud\n",
                  {"rate_request asked=115200 answer=115200", "rate_change 115200", "rate_confirmed 115200",
                   "rate_request asked=9600 answer=9600", "rate_change 9600", "rate_confirmed 9600"}},
        rate_case{"lower", "accept:57600", "The receiver takes 57600 baud, not 115200\nLine speed 57600 baud\n",
                  {"rate_request asked=115200 answer=57600", "rate_change 57600", "rate_confirmed 57600",
                   "rate_request asked=9600 answer=9600", "rate_change 9600", "rate_confirmed 9600"}},
        rate_case{"refused", "refuse", "The receiver refused 115200 baud; going on at 9600 baud\n",
                  {"rate_request asked=115200 refused"}},
        rate_case{"unanswered", "ignore",
                  "The receiver did not answer the request for 115200 baud; going on at 9600 baud\n",
                  {"rate_request asked=115200 ignored"}}),
    [](const ::testing::TestParamInfo<rate_case>& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace zentrek::testing
