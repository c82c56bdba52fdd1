// Garmin symbol numbers (the 16-bit symbol enumeration of the receivers'
// waypoint records, 18 = a plain waypoint dot) and the names map programs
// write in a GPX <sym>.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentrek::gpx {

// The name written for a symbol number; custom symbols 7680 to 8191 are
// "Custom 0" to "Custom 511".  Nothing for a number without a name.
std::optional<std::string> symbol_name(uint16_t symbol);

// The symbol number for a name, compared without regard to ASCII case;
// a few names map programs also use ("House", "Hotel", "Small City") are
// accepted as well.  Nothing for an unknown name.
std::optional<uint16_t> symbol_number(std::string_view name);

// Garmin display colours (0 = Black ... 15 = White, 16 = Transparent) and
// their names in gpxx:DisplayColor.
std::optional<std::string_view> colour_name(uint8_t colour);
std::optional<uint8_t> colour_number(std::string_view name);

}  // namespace zentrek::gpx
