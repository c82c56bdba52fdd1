// Fitting names to a layout: its characters, its width, one name per waypoint.
#include <gtest/gtest.h>

#include "layouts/shorten.h"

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

}  // namespace
}  // namespace zentrek::layouts
