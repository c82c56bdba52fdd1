// The date field of the exchange file to receiver time, in universal time.
#pragma once

#include <cstdint>
#include <ctime>

namespace zentrek {

// The receiver time of a date text that begins at the month name; now for
// "Cur".
int month_index(const char* text);
uint32_t parse_date(const char* text, std::time_t now);

// The receiver time of a date's fields (month 0 = January, not "Cur"):
// fields out of range carry into the next larger unit; a year before 1900
// ends the run.
uint32_t receiver_time_of_fields(int64_t year, int month, int64_t day, int64_t hour, int64_t minute, int64_t second);

}  // namespace zentrek
