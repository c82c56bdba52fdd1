// Faults found by fuzzing the exchange-file readers, each with the input that
// showed it.
#include <gtest/gtest.h>

#include <cstdint>

#include "exchange/dates.h"
#include "support/fakes.h"

namespace zentrek {
namespace {

using testing::program_fixture;

// A date field is capped at twelve digits; the seconds of year 999999999999
// do not fit in 64 bits, and their sum once overflowed (undefined behaviour).
// The receiver time is the count modulo 2^32, so 400 years further on (the
// Gregorian cycle, 146097 days) it moves by 146097 * 86400 = 12622780800
// seconds, which is 4032846208 modulo 2^32, however large the year.
TEST(parse_date_regression, years_at_the_digit_cap_wrap_instead_of_overflowing) {
  program_fixture f;
  struct row {
    const char* legend;
    const char* later;
    const char* earlier;
  };
  const row rows[] = {
      {"year at the cap", "Feb 05 14:03:09 999999999999", "Feb 05 14:03:09 999999999599"},
      {"hours past a day as well", "Feb 05 99:99:99 999999999999", "Feb 05 99:99:99 999999999599"},
  };
  for (const row& r : rows) {
    uint32_t later = 0;
    uint32_t earlier = 0;
    EXPECT_EQ(f.run([&] {
      later = parse_date(r.later, f.keyboard.clock());
      earlier = parse_date(r.earlier, f.keyboard.clock());
    }),
              -1)
        << r.legend;
    EXPECT_EQ(static_cast<uint32_t>(later - earlier), 4032846208u) << r.legend;
  }
}

}  // namespace
}  // namespace zentrek
