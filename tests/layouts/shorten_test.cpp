// Fitting names to a layout: its characters, its width, one name per waypoint.
#include <gtest/gtest.h>

#include "layouts/shorten.h"

#include <set>

namespace zentrek::layouts {
namespace {

// The names are fitted as one list because the result for one depends on the others; `expected`
// keeps the order of `names`.
struct shorten_case {
  const char* legend;
  text_rules rules;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};

// With a width of 6, LONGNAMES is cut to LONGNA, which is taken, so it gives up another character
// to make room for the digit and becomes LONGN1.
TEST(Shorten, Names) {
  const std::vector<shorten_case> rows = {
      {"collisions get the lowest free number within the width", classic_ident,
       {"LONGNAME", "LONGNAMES", "LONGNAMED"}, {"LONGNA", "LONGN1", "LONGN2"}},
      {"a name that fits keeps it; the shortened one moves", classic_ident, {"LONGNAME", "LONGNA"},
       {"LONGN1", "LONGNA"}},
      {"lower case folded, other characters dropped", classic_ident, {"my-wpt!", "Caf\xe9"}, {"MYWPT", "CAF"}},
      {"D104 idents keep inner blanks", d104_ident, {"my way", " ab "}, {"MY WAY", "AB"}},
      {"duplicates are numbered after the first", classic_ident, {"HOME", "HOME", "HOME"}, {"HOME", "HOME1", "HOME2"}},
      {"a name of nothing is numbered", classic_ident, {"***", ""}, {"1", "2"}},
      {"long idents take any character up to 50", long_ident, {std::string(55, 'a'), "Olathe HQ"},
       {std::string(50, 'a'), "Olathe HQ"}},
  };
  for (const shorten_case& row : rows) {
    SCOPED_TRACE(row.legend);
    // Compares the fitted names only; the list of changes is checked by the next test.
    EXPECT_EQ(shorten_names(row.names, row.rules).names, row.expected);
  }
}

TEST(Shorten, ListsEveryChange) {
  shortened s = shorten_names({"Home", "OK", "LONGNAME"}, classic_ident);
  // OK comes through unaltered and is not listed, while Home is listed although only its case
  // changed.
  std::vector<renaming> expected = {{"Home", "HOME"}, {"LONGNAME", "LONGNA"}};
  EXPECT_EQ(s.changes, expected);
}

TEST(Shorten, CommentsFitWithoutNumbers) {
  // Comments lose the comma and brackets here but keep the hyphen in the next check, which idents
  // drop. There, "X-" and 38 letters fill the width of 40.
  EXPECT_EQ(fit_text("Bridge, north side (old)", classic_comment), "BRIDGE NORTH SIDE OLD");
  EXPECT_EQ(fit_text("x-" + std::string(50, 'y'), classic_comment), "X-" + std::string(38, 'Y'));
  EXPECT_EQ(fit_text("a route comment longer", d201_comment), "A ROUTE COMMENT LONG");
}

// A GPX file's UTF-8 names: base letters where the layout's set is
// restricted, Latin-1 where it takes any character, the width counted in
// the unit's characters.
TEST(Shorten, Utf8NamesInTheUnitsCharacters) {
  const std::vector<shorten_case> rows = {
      {"accents as base letters before the set drops anything", classic_ident,
       {"Cr\xc3\xaaperie", "L\xc3\xbc" "beck", "Stra\xc3\x9f" "e", "\xc3\x86gir"},
       {"CREPER", "LUBECK", "STRASS", "AEGIR"}},
      {"the exchange identifier keeps hyphens", exchange_identifier, {"\xc5\x81\xc3\xb3" "d\xc5\xba-1"}, {"LODZ-1"}},
      {"CJK and emoji dropped, then numbered", classic_ident, {"\xe6\x9d\xb1\xe4\xba\xac", "\xf0\x9f\x8f\xa0"},
       {"1", "2"}},
      {"Latin-1 bytes in a long ident; beyond it base letters or ?", long_ident,
       {"Caf\xc3\xa9 de la Gare", "\xc5\x81\xc3\xb3" "d\xc5\xba \xe2\x82\xac \xe6\x9d\xb1"},
       {"Caf\xe9 de la Gare", "L\xf3" "dz EUR ?"}},
      {"cut at 50 characters, not 50 UTF-8 bytes", long_ident, {std::string(30, 'a') + [] {
         std::string s;
         for (int i = 0; i < 30; ++i) s += "\xc3\xa9";
         return s;
       }()},
       {std::string(30, 'a') + std::string(20, '\xe9')}},
  };
  for (const shorten_case& row : rows) {
    SCOPED_TRACE(row.legend);
    EXPECT_EQ(shorten_names(row.names, row.rules, text_source::utf8).names, row.expected);
  }
}

TEST(Shorten, Utf8ChangesListedAsTheUserReadsThem) {
  shortened s = shorten_names({"Caf\xc3\xa9", "\xc5\x82\xc3\xb3" "d\xc5\xba"}, long_ident, text_source::utf8);
  std::vector<renaming> expected = {{"\xc5\x82\xc3\xb3" "d\xc5\xba", "l\xc3\xb3" "dz"}};
  EXPECT_EQ(s.changes, expected);
}

// Many long names of one prefix, and real names among the numbers: each
// gets the next free number, as a search from 1 for every name would give.
TEST(Shorten, NumbersInOrderPastTakenNames) {
  std::vector<std::string> names = {"LONGN2", "LONG12"};
  for (int i = 0; i < 20000; ++i) names.push_back("LONGNAME" + std::to_string(i));
  const shortened s = shorten_names(names, classic_ident);
  EXPECT_EQ(s.names[2], "LONGNA");
  EXPECT_EQ(s.names[3], "LONGN1");
  EXPECT_EQ(s.names[4], "LONGN3");  // LONGN2 is a real name
  EXPECT_EQ(s.names[10], "LONGN9");
  EXPECT_EQ(s.names[11], "LONG10");
  EXPECT_EQ(s.names[12], "LONG11");
  EXPECT_EQ(s.names[13], "LONG13");  // LONG12 is a real name
  EXPECT_EQ(s.names[100], "LON100");  // after 8 of one digit and 89 of two
  EXPECT_EQ(s.names.back(), "L20001");
  std::set<std::string> distinct(s.names.begin(), s.names.end());
  EXPECT_EQ(distinct.size(), names.size());
}

}  // namespace
}  // namespace zentrek::layouts
