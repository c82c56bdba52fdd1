// The model's texts read as UTF-8 (with 8-bit bytes as Latin-1) and written
// in the narrower sets of the handhelds and the exchange file.
#include <gtest/gtest.h>

#include "model/characters.h"

namespace zentrek::model {
namespace {

// Runs each sample text through both narrowing conversions and compares the results with the row's
// expected bytes, then checks the widening from Latin-1 to UTF-8 on its own.
struct text_case {
  const char* legend;
  std::string text;
  // A character with no base letter is dropped here, so the CJK row keeps only " Tower".
  std::string ascii;   // ascii_base_letters
  // A character that has neither a Latin-1 byte nor a base form becomes one '?', however many
  // UTF-8 bytes it took.
  std::string latin1;  // latin1_or_base_letters
};

TEST(Characters, BaseLettersAndLatin1) {
  // Literals are split after some escapes because \x takes every hex digit that follows: "\xbc"
  // "beck" would otherwise read on into "bec".
  const std::vector<text_case> rows = {
      {"ASCII passes", "GREENWICH 1-2", "GREENWICH 1-2", "GREENWICH 1-2"},
      {"é is e; Latin-1 keeps its byte", "Caf\xc3\xa9", "Cafe", "Caf\xe9"},
      {"ü and ß", "L\xc3\xbc" "beck Stra\xc3\x9f" "e", "Lubeck Strasse", "L\xfc" "beck Stra\xdf" "e"},
      {"æ Æ ø", "\xc3\xa6 \xc3\x86 \xc3\xb8", "ae AE o", "\xe6 \xc6 \xf8"},
      {"ł and Ő are beyond Latin-1", "\xc5\x82\xc3\xb3" "d\xc5\xba \xc5\x90r", "lodz Or", "l\xf3" "dz Or"},
      {"the euro sign", "5 \xe2\x82\xac", "5 EUR", "5 EUR"},
      {"typographic quotes and dash", "\xe2\x80\x9c" "A\xe2\x80\x9d \xe2\x80\x93 B\xe2\x80\x99" "s", "\"A\" - B's",
       "\"A\" - B's"},
      {"CJK has no base letter", "\xe6\x9d\xb1\xe4\xba\xac Tower", " Tower", "?? Tower"},
      {"an emoji (4 bytes) neither", "Hut \xf0\x9f\x8f\xa0", "Hut ", "Hut ?"},
      {"a byte outside UTF-8 is a Latin-1 character", "Caf\xe9 \xfc", "Cafe u", "Caf\xe9 \xfc"},
      {"a cut sequence is two Latin-1 bytes", "A\xc3", "AA", "A\xc3"},
      {"symbols without a letter", "\xc2\xb0 \xc2\xa9", " ", "\xb0 \xa9"},
  };
  for (const text_case& row : rows) {
    SCOPED_TRACE(row.legend);
    EXPECT_EQ(ascii_base_letters(row.text), row.ascii);
    EXPECT_EQ(latin1_or_base_letters(row.text), row.latin1);
  }
}

TEST(Characters, Latin1BackToUtf8) {
  // Byte E9 becomes two: C0 | (E9 >> 6) = C3, then 80 | (E9 & 3F) = A9.
  EXPECT_EQ(utf8_from_latin1("Caf\xe9 \xdf"), "Caf\xc3\xa9 \xc3\x9f");
  EXPECT_EQ(utf8_from_latin1("plain"), "plain");
}

}  // namespace
}  // namespace zentrek::model
