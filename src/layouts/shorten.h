// Fitting names and comments to what a layout can hold: its width and its
// characters.  Names are also made unique, since a unit keeps one waypoint
// (or route, or track) per name; every change is listed so the caller can
// tell the user.  Deterministic: the same input gives the same output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentrek::layouts {

struct text_rules {
  std::size_t width;         // most characters
  std::string_view allowed;  // the characters the field takes; empty: any but NUL
  bool upper_case;           // fold a-z (and a UTF-8 text's Latin-1 small letters) to capitals before checking `allowed`
};

// The character sets the Garmin document gives for the fixed-width fields
// of the classic layouts (D101-D103, D107 idents; D104 idents also take a
// blank; the D101-D104 and D107 comments and D201's take blank and hyphen
// too), and the NUL-terminated texts of D108-D110, which take any
// character.  D100 takes what the exchange file's W line holds (see
// exchange_identifier; its comment any character in capitals).
constexpr std::string_view upper_and_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view upper_digits_blank = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr std::string_view upper_digits_blank_hyphen = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -";

constexpr text_rules classic_ident{6, upper_and_digits, true};            // D101-D103, D107, D400, D403
constexpr text_rules d104_ident{6, upper_digits_blank, true};             // D104
constexpr text_rules classic_comment{40, upper_digits_blank_hyphen, true};  // D101-D104, D107
// The identifier of the exchange file's W line, which the classic D100 upload
// has always taken: upper-case letters, digits and hyphens.
constexpr std::string_view upper_digits_hyphen = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
constexpr text_rules exchange_identifier{6, upper_digits_hyphen, true};
constexpr text_rules d201_comment{20, upper_digits_blank_hyphen, true};     // D201 route comment
constexpr text_rules long_ident{50, {}, false};                             // D108-D110 ident, D202, D210, D310, D312
constexpr text_rules long_comment{50, {}, false};                           // D108-D110 comment

// Where a text's bytes come from.  A receiver's text, and an exchange
// file's, is the unit's own 8-bit bytes and is sent as it is.  A GPX file's
// is UTF-8: the free-text fields get it in ISO 8859-1 (a character beyond
// it as its base letters, else "?"), the fields of a restricted set get
// base letters before anything is dropped ("Lübeck" is "LUBECK").
enum class text_source { unit_bytes, utf8 };

// One text changed to fit: `to` as the user reads it (UTF-8 for a UTF-8
// source), not the bytes sent.
struct renaming {
  std::string from;
  std::string to;
  friend bool operator==(const renaming& a, const renaming& b) { return a.from == b.from && a.to == b.to; }
};

// A text in the layout's characters and width, as the bytes to send: read
// from its source (above), lower case folded if the rules say so, other
// characters dropped, blanks at either end dropped (the fixed-width fields
// pad with blanks), then cut to the width.  The text is one byte a
// character by then, so no cut falls inside a character.
std::string fit_text(std::string_view text, const text_rules& rules,
                     text_source source = text_source::unit_bytes);

// The bytes fit_text gave, as the user reads them: UTF-8 for a UTF-8
// source, the bytes themselves for the unit's.
std::string as_read(std::string_view fitted, text_source source);

struct shortened {
  std::vector<std::string> names;  // in the input's order
  std::vector<renaming> changes;   // every name that changed, in the input's order
};

// Unique names fitted by fit_text.  A name that already fits keeps it if no
// earlier name took it; any other name gets a number at its end, within the
// width ("LONGNA", "LONGN1", "LONGN2"), the lowest free one.  A name that
// fits to nothing is numbered too ("1").  In time linear in the names: each
// shortened prefix keeps the next number to try.
shortened shorten_names(const std::vector<std::string>& names, const text_rules& rules,
                        text_source source = text_source::unit_bytes);

}  // namespace zentrek::layouts
