// The characters of the model's texts.  A text from a GPX file is UTF-8; a
// text from a receiver is its 8-bit bytes, which are read as ISO 8859-1
// (Latin-1) wherever they do not form UTF-8.  These functions read a text
// that way and write it in the narrower sets that the handhelds' layouts
// and the exchange file's identifiers take.  Pure; no locale is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ground/utf8.h"

namespace zentrek::model {

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0.
using zentrek::utf8_sequence_length;

// The text in ASCII: every other character as its base letters where it
// has them (é→e, Ü→U, ß→ss, æ→ae, Ő→O, ł→l, "€"→"EUR", typographic quotes
// and dashes as ' " -), dropped where it has none (CJK, emoji, symbols).
std::string ascii_base_letters(std::string_view text);

// The text in Latin-1 bytes: every character up to U+00FF as its byte, every
// other one as its base letters where it has them, else "?".  A byte that is
// not part of a UTF-8 sequence is already Latin-1 and stays as it is.
std::string latin1_or_base_letters(std::string_view text);

// Latin-1 bytes as UTF-8 (each byte from 0x80 in two bytes).
std::string utf8_from_latin1(std::string_view bytes);

}  // namespace zentrek::model
