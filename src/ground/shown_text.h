// Text from a receiver or a file as it goes to the screen or the error
// stream.  A name or a comment may hold control characters, and an escape
// sequence among them would act on the user's terminal (set its title,
// clear it, remap its keys): each control character shows as "?" instead.
#pragma once

#include <string>
#include <string_view>

namespace zentrek {

// text with each C0 control character (0x01 to 0x1F), DEL (0x7F) and each
// C1 control character as UTF-8 encodes it (0xC2 0x80 to 0xC2 0x9F) shown
// as "?"; every other byte as it is.  NUL (a unit's padding) and TAB (the
// datum line's) stay: a terminal does nothing with the one and only moves
// on with the other.
bool is_terminal_control(unsigned char c);
std::string shown_text(std::string_view text);

// The same for a line as it was read: its line end (LF, or CR LF) stays.
std::string shown_line(std::string_view line);

}  // namespace zentrek
