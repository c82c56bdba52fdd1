// Text from a receiver or a file as it goes to the screen or the error
// stream.  A name or a comment may hold control characters, and an escape
// sequence among them would act on the user's terminal (set its title,
// clear it, remap its keys): each control character shows as "?" instead.
//
// A text is read as UTF-8 where its bytes form a well-formed sequence, and
// each other byte as Latin-1 (a receiver's 8-bit text), so the C1 controls
// are both U+0080 to U+009F in UTF-8 (0xC2 0x80 to 0xC2 0x9F) and a lone
// byte 0x80 to 0x9F.
#pragma once

#include <string>
#include <string_view>

namespace zentrek {

// True for a C0 control character (0x01 to 0x1F) and DEL (0x7F).  NUL (a
// unit's padding) and TAB (the datum line's) are not: a terminal does
// nothing with the one and only moves on with the other.
bool is_terminal_control(unsigned char c);

// text with each control character (C0 as above, DEL, C1) shown as one "?";
// every other byte as it is.
std::string shown_text(std::string_view text);

// The same, but each byte of a control character becomes a "?", so that the
// text keeps its length in bytes (the exchange file's fixed columns).
std::string shown_text_same_length(std::string_view text);

// shown_text for a line as it was read: its line end (LF, or CR LF) stays.
std::string shown_line(std::string_view line);

}  // namespace zentrek
