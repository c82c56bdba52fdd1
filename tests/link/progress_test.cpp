// The progress line of a transfer: drawn on a terminal at most ten times a
// second, erased at the end and before any message, never written when the
// error stream is not a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link/garmin_link.h"
#include "link/progress.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::fake_console;
using testing::program_fixture;

std::string text_of(std::FILE* f) {
  std::fflush(f);
  std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  return text;
}

TEST(progress_line, is_drawn_ten_times_a_second_at_most_and_erased_at_the_end) {
  fake_console clock;
  std::FILE* out = std::tmpfile();
  {
    progress_line line(out, true, clock);
    line.start("waypoints", 3);
    line.step();                 // at 0 ms: the first is drawn
    clock.now_us += 50000;
    line.step();                 // 50 ms later: not yet
    clock.now_us += 100000;
    line.step();                 // the last of the count is always drawn
    line.clear();
  }
  // Rates: 1 record in 0 ms counts as 0 a second; 3 in 150 ms are 20.
  EXPECT_EQ(text_of(out),
            "\rwaypoints 1 of 3, 0 a second\033[K"
            "\rwaypoints 3 of 3, 20 a second\033[K"
            "\r\033[K");
  std::fclose(out);
}

TEST(progress_line, writes_nothing_when_the_stream_is_no_terminal) {
  fake_console clock;
  std::FILE* out = std::tmpfile();
  {
    progress_line line(out, false, clock);
    line.start("track records", 1000);
    for (int i = 0; i < 1000; ++i) {
      clock.now_us += 200000;
      line.step();
    }
  }
  EXPECT_EQ(text_of(out), "");
  std::fclose(out);
}

TEST(progress_line, an_unknown_count_is_left_out_and_a_run_cut_short_leaves_no_line) {
  fake_console clock;
  std::FILE* out = std::tmpfile();
  {
    progress_line line(out, true, clock);
    line.start("records", -1);
    clock.now_us += 500000;
    line.step();
  }  // destroyed while drawn, as when the run ends in the middle
  EXPECT_EQ(text_of(out), "\rrecords 1, 2 a second\033[K\r\033[K");
  std::fclose(out);
}

TEST(progress_line, a_message_of_the_link_erases_the_line_first) {
  program_fixture f;
  f.open_line();
  garmin_link link(*f.context.port, f.keyboard, f.error(), "COM1", true);
  link.progress().start("waypoints", 2);
  link.progress().step();
  std::fputs("a message\n", link.error());
  EXPECT_EQ(f.error_text(), "\rwaypoints 1 of 2, 0 a second\033[K\r\033[Ka message\n");
}

}  // namespace
}  // namespace zentrek
