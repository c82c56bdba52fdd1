// The check of a W or T line, column by column, before it is parsed; the
// checker is pure (it returns the fault), validate_line writes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "exchange/text_fields.h"
#include "model/records.h"

namespace zentrek {

enum class line_kind { waypoint, track };

// A fault of a W or T line: the column of the marker (counted from the first
// character after the prefix) and the message, a printf format with the
// line number.
struct line_fault {
  int position;
  const char* message;
};

// Tests the text after the three-character prefix column by column: the
// characters each field holds, then the values (a latitude of at most 90
// degrees, a longitude of at most 180, minutes below 60, a day of its month,
// hours 00 to 23, minutes and seconds 00 to 59).  What follows the last
// field (the year, or a W line's 40-character comment) is not read.
std::optional<line_fault> check_line(const char* text, line_kind kind);

// What check_line works out on its way and the parse of the same line takes
// up again rather than work out twice.
struct line_values {
  model::position where;      // semicircles, as semicircles_toward_zero gives them
  int month = 0;              // month_index of the date
  bool current_time = false;  // "Cur": the date is the clock's, its fields unread
  int64_t day = 0;            // the date's fields as field_text::number_at reads them
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  int64_t year = 0;
};

// check_line of the text after the prefix (its length as strlen gives it);
// values is filled when the line passes.
std::optional<line_fault> check_line(const field_text& line, line_kind kind, line_values& values);

// The column of a line (its first column 0) at which a whole W, T or P
// line begins, the prefix and every field of its layout valid: the line
// end before it is missing (a line appended to a file that ends without
// one).  Nothing when there is none; a text that merely holds "W  " or a
// malformed line is read as it stands.
std::optional<std::size_t> joined_line_column(const char* text, std::size_t length);

// Ends the run, showing the line and a marker under that column, when
// joined_line_column finds one.
void refuse_joined_line(std::FILE* err, const char* text, std::size_t length, int line_number);

// check_line; 0 when the line passes, 1 after writing the line, the marker
// and the message to err.
int validate_line(std::FILE* err, const char* text, int line_number, line_kind kind);

// What validate_line writes for a fault of text.
void write_line_fault(std::FILE* err, const char* text, const line_fault& fault, int line_number);

}  // namespace zentrek
