/*
 * Translates both ways between symbol numbers and their names, and between display colour numbers
 * and theirs. From a number, a symbol is found by binary search in a table whose order is checked
 * at compile time, while a colour number is itself the index into its table. From a name, the
 * tables are scanned from the front with ASCII case ignored. Custom symbols are in no table: their
 * names are built and taken apart by arithmetic on the number. The tables are constant and no call
 * leaves state behind, so the look-ups may be made in any order.
 */
#include "gpx/symbols.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace zentrek::gpx {
namespace {

// One number and name pair, the row type of both the symbol table and the aliases. The rows are
// written as {number, name}, so the order of the two fields must stay as it is.
struct symbol_entry {
  uint16_t number;
  // Views a string literal, which lasts as long as the program, so a row owns no memory.
  std::string_view name;
};

// Ordered by number, so a look-up by number is a binary search.
constexpr std::array symbols = {
    symbol_entry{0, "Anchor"},
    symbol_entry{1, "Bell"},
    symbol_entry{2, "Diamond, Green"},
    symbol_entry{3, "Diamond, Red"},
    symbol_entry{4, "Diver Down Flag 1"},
    symbol_entry{5, "Diver Down Flag 2"},
    symbol_entry{6, "Bank"},
    symbol_entry{7, "Fishing Area"},
    symbol_entry{8, "Gas Station"},
    symbol_entry{9, "Horn"},
    symbol_entry{10, "Residence"},
    symbol_entry{11, "Restaurant"},
    symbol_entry{12, "Light"},
    symbol_entry{13, "Bar"},
    symbol_entry{14, "Skull and Crossbones"},
    symbol_entry{15, "Square, Green"},
    symbol_entry{16, "Square, Red"},
    symbol_entry{17, "Buoy, White"},
    symbol_entry{18, "Waypoint"},
    symbol_entry{19, "Shipwreck"},
    symbol_entry{21, "Man Overboard"},
    symbol_entry{22, "Navaid, Amber"},
    symbol_entry{23, "Navaid, Black"},
    symbol_entry{24, "Navaid, Blue"},
    symbol_entry{25, "Navaid, Green"},
    symbol_entry{26, "Navaid, Green/Red"},
    symbol_entry{27, "Navaid, Green/White"},
    symbol_entry{28, "Navaid, Orange"},
    symbol_entry{29, "Navaid, Red"},
    symbol_entry{30, "Navaid, Red/Green"},
    symbol_entry{31, "Navaid, Red/White"},
    symbol_entry{32, "Navaid, Violet"},
    symbol_entry{33, "Navaid, White"},
    symbol_entry{34, "Navaid, White/Green"},
    symbol_entry{35, "Navaid, White/Red"},
    symbol_entry{36, "Dot, White"},
    symbol_entry{37, "Radio Beacon"},
    symbol_entry{150, "Boat Ramp"},
    symbol_entry{151, "Campground"},
    symbol_entry{152, "Restroom"},
    symbol_entry{153, "Shower"},
    symbol_entry{154, "Drinking Water"},
    symbol_entry{155, "Telephone"},
    symbol_entry{156, "Medical Facility"},
    symbol_entry{157, "Information"},
    symbol_entry{158, "Parking Area"},
    symbol_entry{159, "Park"},
    symbol_entry{160, "Picnic Area"},
    symbol_entry{161, "Scenic Area"},
    symbol_entry{162, "Skiing Area"},
    symbol_entry{163, "Swimming Area"},
    symbol_entry{164, "Dam"},
    symbol_entry{165, "Controlled Area"},
    symbol_entry{166, "Danger Area"},
    symbol_entry{167, "Restricted Area"},
    symbol_entry{168, "Null"},
    symbol_entry{169, "Ball Park"},
    symbol_entry{170, "Car"},
    symbol_entry{171, "Hunting Area"},
    symbol_entry{172, "Shopping Center"},
    symbol_entry{173, "Lodging"},
    symbol_entry{174, "Mine"},
    symbol_entry{175, "Trail Head"},
    symbol_entry{176, "Truck Stop"},
    symbol_entry{177, "Exit"},
    symbol_entry{178, "Flag"},
    symbol_entry{179, "Circle with X"},
    symbol_entry{180, "Open 24 Hours"},
    symbol_entry{181, "Fishing Hot Spot Facility"},
    symbol_entry{182, "Bottom Conditions"},
    symbol_entry{183, "Tide/Current Prediction Station"},
    symbol_entry{184, "Anchor Prohibited"},
    symbol_entry{185, "Beacon"},
    symbol_entry{186, "Coast Guard"},
    symbol_entry{187, "Reef"},
    symbol_entry{188, "Weed Bed"},
    symbol_entry{189, "Dropoff"},
    symbol_entry{190, "Dock"},
    symbol_entry{191, "Marina"},
    symbol_entry{192, "Bait and Tackle"},
    symbol_entry{193, "Stump"},
    symbol_entry{8193, "US hwy"},
    symbol_entry{8194, "State Hwy"},
    symbol_entry{8195, "Mile Marker"},
    symbol_entry{8196, "TracBack Point"},
    symbol_entry{8197, "Golf Course"},
    symbol_entry{8198, "City (Small)"},
    symbol_entry{8199, "City (Medium)"},
    symbol_entry{8200, "City (Large)"},
    symbol_entry{8201, "Intl freeway hwy"},
    symbol_entry{8202, "Intl national hwy"},
    symbol_entry{8203, "City (Capitol)"},
    symbol_entry{8204, "Amusement Park"},
    symbol_entry{8205, "Bowling"},
    symbol_entry{8206, "Car Rental"},
    symbol_entry{8207, "Car Repair"},
    symbol_entry{8208, "Fast Food"},
    symbol_entry{8209, "Fitness Center"},
    symbol_entry{8210, "Movie Theater"},
    symbol_entry{8211, "Museum"},
    symbol_entry{8212, "Pharmacy"},
    symbol_entry{8213, "Pizza"},
    symbol_entry{8214, "Post Office"},
    symbol_entry{8215, "RV Park"},
    symbol_entry{8216, "School"},
    symbol_entry{8217, "Stadium"},
    symbol_entry{8218, "Department Store"},
    symbol_entry{8219, "Zoo"},
    symbol_entry{8220, "Convenience Store"},
    symbol_entry{8221, "Live Theater"},
    symbol_entry{8222, "Ramp intersection"},
    symbol_entry{8223, "Street Intersection"},
    symbol_entry{8226, "Scales"},
    symbol_entry{8227, "Toll Booth"},
    symbol_entry{8228, "Elevation point"},
    symbol_entry{8229, "Exit without services"},
    symbol_entry{8230, "Geographic place name, Man-made"},
    symbol_entry{8231, "Geographic place name, water"},
    symbol_entry{8232, "Geographic place name, land"},
    symbol_entry{8233, "Bridge"},
    symbol_entry{8234, "Building"},
    symbol_entry{8235, "Cemetery"},
    symbol_entry{8236, "Church"},
    symbol_entry{8237, "Civil"},
    symbol_entry{8238, "Crossing"},
    symbol_entry{8239, "Ghost Town"},
    symbol_entry{8240, "Levee"},
    symbol_entry{8241, "Military"},
    symbol_entry{8242, "Oil Field"},
    symbol_entry{8243, "Tunnel"},
    symbol_entry{8244, "Beach"},
    symbol_entry{8245, "Forest"},
    symbol_entry{8246, "Summit"},
    symbol_entry{8247, "Large Ramp intersection"},
    symbol_entry{8248, "Large exit without services"},
    symbol_entry{8249, "Police Station"},
    symbol_entry{8250, "Gambling/casino"},
    symbol_entry{8251, "Ski Resort"},
    symbol_entry{8252, "Ice Skating"},
    symbol_entry{8253, "Wrecker"},
    symbol_entry{8254, "Border Crossing (Port Of Entry)"},
    symbol_entry{8255, "Geocache"},
    symbol_entry{8256, "Geocache Found"},
    symbol_entry{8257, "Contact, Smiley"},
    symbol_entry{8258, "Contact, Ball Cap"},
    symbol_entry{8259, "Contact, Big Ears"},
    symbol_entry{8260, "Contact, Spike"},
    symbol_entry{8261, "Contact, Goatee"},
    symbol_entry{8262, "Contact, Afro"},
    symbol_entry{8263, "Contact, Dreadlocks"},
    symbol_entry{8264, "Contact, Female1"},
    symbol_entry{8265, "Contact, Female2"},
    symbol_entry{8266, "Contact, Female3"},
    symbol_entry{8267, "Contact, Ranger"},
    symbol_entry{8268, "Contact, Kung-Fu"},
    symbol_entry{8269, "Contact, Sumo"},
    symbol_entry{8270, "Contact, Pirate"},
    symbol_entry{8271, "Contact, Biker"},
    symbol_entry{8272, "Contact, Alien"},
    symbol_entry{8273, "Contact, Bug"},
    symbol_entry{8274, "Contact, Cat"},
    symbol_entry{8275, "Contact, Dog"},
    symbol_entry{8276, "Contact, Pig"},
    symbol_entry{8282, "Water Hydrant"},
    symbol_entry{8284, "Flag, Blue"},
    symbol_entry{8285, "Flag, Green"},
    symbol_entry{8286, "Flag, Red"},
    symbol_entry{8287, "Pin, Blue"},
    symbol_entry{8288, "Pin, Green"},
    symbol_entry{8289, "Pin, Red"},
    symbol_entry{8290, "Block, Blue"},
    symbol_entry{8291, "Block, Green"},
    symbol_entry{8292, "Block, Red"},
    symbol_entry{8293, "Bike Trail"},
    symbol_entry{8294, "Circle, Red"},
    symbol_entry{8295, "Circle, Green"},
    symbol_entry{8296, "Circle, Blue"},
    symbol_entry{8299, "Diamond, Blue"},
    symbol_entry{8300, "Oval, Red"},
    symbol_entry{8301, "Oval, Green"},
    symbol_entry{8302, "Oval, Blue"},
    symbol_entry{8303, "Rectangle, Red"},
    symbol_entry{8304, "Rectangle, Green"},
    symbol_entry{8305, "Rectangle, Blue"},
    symbol_entry{8308, "Square, Blue"},
    symbol_entry{8309, "Letter A, Red"},
    symbol_entry{8310, "Letter B, Red"},
    symbol_entry{8311, "Letter C, Red"},
    symbol_entry{8312, "Letter D, Red"},
    symbol_entry{8313, "Letter A, Green"},
    symbol_entry{8314, "Letter C, Green"},
    symbol_entry{8315, "Letter B, Green"},
    symbol_entry{8316, "Letter D, Green"},
    symbol_entry{8317, "Letter A, Blue"},
    symbol_entry{8318, "Letter B, Blue"},
    symbol_entry{8319, "Letter C, Blue"},
    symbol_entry{8320, "Letter D, Blue"},
    symbol_entry{8321, "Number 0, Red"},
    symbol_entry{8322, "Number 1, Red"},
    symbol_entry{8323, "Number 2, Red"},
    symbol_entry{8324, "Number 3, Red"},
    symbol_entry{8325, "Number 4, Red"},
    symbol_entry{8326, "Number 5, Red"},
    symbol_entry{8327, "Number 6, Red"},
    symbol_entry{8328, "Number 7, Red"},
    symbol_entry{8329, "Number 8, Red"},
    symbol_entry{8330, "Number 9, Red"},
    symbol_entry{8331, "Number 0, Green"},
    symbol_entry{8332, "Number 1, Green"},
    symbol_entry{8333, "Number 2, Green"},
    symbol_entry{8334, "Number 3, Green"},
    symbol_entry{8335, "Number 4, Green"},
    symbol_entry{8336, "Number 5, Green"},
    symbol_entry{8337, "Number 6, Green"},
    symbol_entry{8338, "Number 7, Green"},
    symbol_entry{8339, "Number 8, Green"},
    symbol_entry{8340, "Number 9, Green"},
    symbol_entry{8341, "Number 0, Blue"},
    symbol_entry{8342, "Number 1, Blue"},
    symbol_entry{8343, "Number 2, Blue"},
    symbol_entry{8344, "Number 3, Blue"},
    symbol_entry{8345, "Number 4, Blue"},
    symbol_entry{8346, "Number 5, Blue"},
    symbol_entry{8347, "Number 6, Blue"},
    symbol_entry{8348, "Number 7, Blue"},
    symbol_entry{8349, "Number 8, Blue"},
    symbol_entry{8350, "Number 9, Blue"},
    symbol_entry{8351, "Triangle, Blue"},
    symbol_entry{8352, "Triangle, Green"},
    symbol_entry{8353, "Triangle, Red"},
    symbol_entry{8359, "Asian Food"},
    symbol_entry{8360, "Deli"},
    symbol_entry{8361, "Italian food"},
    symbol_entry{8362, "Seafood"},
    symbol_entry{8363, "Steak"},
    symbol_entry{16384, "Airport"},
    symbol_entry{16385, "Intersection"},
    symbol_entry{16386, "Non-directional beacon"},
    symbol_entry{16387, "VHF Omni-range"},
    symbol_entry{16388, "Heliport"},
    symbol_entry{16389, "Private Field"},
    symbol_entry{16390, "Soft Field"},
    symbol_entry{16391, "Tall Tower"},
    symbol_entry{16392, "Short Tower"},
    symbol_entry{16393, "Glider Area"},
    symbol_entry{16394, "Ultralight Area"},
    symbol_entry{16395, "Parachute Area"},
    symbol_entry{16396, "VOR/TACAN"},
    symbol_entry{16397, "VOR-DME"},
    symbol_entry{16398, "First approach fix"},
    symbol_entry{16399, "Localizer Outer Marker"},
    symbol_entry{16400, "Missed approach point"},
    symbol_entry{16401, "TACAN"},
    symbol_entry{16402, "Seaplane Base"},
};

// Other names for a symbol, read but never written.
constexpr std::array aliases = {
    symbol_entry{10, "House"},
    symbol_entry{173, "Hotel"},
    symbol_entry{8198, "Small City"},
    symbol_entry{183, "Tide/Current PRediction Station"},
};

// Compares each row with the one before it. Equal numbers fail as well as falling ones, because a
// binary search would reach just the first of two rows with the same number. Gaps are allowed: 19
// is followed by 21.
constexpr bool ascending() {
  // Starts at 1 because the body reads the row at i - 1.
  for (std::size_t i = 1; i < symbols.size(); ++i)
    if (symbols[i - 1].number >= symbols[i].number) return false;
  return true;
}
// Stops the build when a row is added in the wrong place; without it symbol_name would still
// compile but could miss numbers that are in the table. The aliases need no such check, since they
// are scanned from end to end and may repeat a number of the main table.
static_assert(ascending(), "the symbol table must be ordered by number");

// Both ends belong to the range, so it holds 8191 - 7680 + 1 = 512 symbols. It lies in the table's
// gap between 193 and 8193, so no number has both a table name and a custom name.
constexpr uint16_t custom_first = 7680;
constexpr uint16_t custom_last = 8191;
// The space at the end is part of the prefix: the digits follow it directly, both when a name is
// built and when one is read.
constexpr std::string_view custom_prefix = "Custom ";

// The position of a name is its colour number, so the rows must not be sorted or regrouped. The
// size is fixed at 17: a longer list does not compile, but a shorter one would compile and leave
// empty names at the end.
constexpr std::array<std::string_view, 17> colours = {
    "Black", "DarkRed", "DarkGreen", "DarkYellow", "DarkBlue", "DarkMagenta", "DarkCyan", "LightGray", "DarkGray",
    "Red",   "Green",   "Yellow",    "Blue",       "Magenta",  "Cyan",        "White",    "Transparent"};

// Folds A to Z and passes every other char through, bytes of multi-byte UTF-8 characters included.
// Unlike std::tolower it does not depend on the locale. For 'G' it gives 71 - 65 + 97 = 103, which
// is 'g'.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal takes no end for b and would read
  // past it if b were shorter. It also means that a name which is merely the beginning of another
  // does not match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

}  // namespace

// Gives the main table's name for a number and never an alias. The writer leaves out the sym
// element when the result is empty, so a number without a name is dropped from the GPX text rather
// than written as digits.
std::optional<std::string> symbol_name(uint16_t symbol) {
  // Handled ahead of the search because these numbers have no rows. The index counts from the
  // start of the range: 7695 gives 7695 - 7680 = 15, hence "Custom 15".
  if (symbol >= custom_first && symbol <= custom_last)
    return std::string(custom_prefix) + std::to_string(symbol - custom_first);
  // Finds the first row whose number is not below the wanted one. The comparison takes the row
  // first and the number second, the order in which std::lower_bound passes them.
  const auto found = std::lower_bound(symbols.begin(), symbols.end(), symbol,
                                      [](const symbol_entry& e, uint16_t n) { return e.number < n; });
  // The search yields a position even when the number is absent, so the row has to be checked. For
  // 20 it stops at the row of 21 and the numbers differ; for 65535 it stops at the end, which must
  // be tested first because there is no row to read there.
  if (found == symbols.end() || found->number != symbol) return std::nullopt;
  // Copied into a string because the custom names are built on the spot and need an owner, and
  // both cases share one return type.
  return std::string(found->name);
}

// Tries the main table, then the aliases, then the custom form, and takes the first match. A
// number with a name comes back unchanged from symbol_name and this function in turn, but a name
// need not: "Hotel" is read as 173, which is written as "Lodging".
std::optional<uint16_t> symbol_number(std::string_view name) {
  // A plain scan, since the rows are ordered by number and not by name. An empty name matches no
  // row, because no row has an empty name.
  for (const symbol_entry& e : symbols)
    if (same_ignoring_case(e.name, name)) return e.number;
  for (const symbol_entry& e : aliases)
    if (same_ignoring_case(e.name, name)) return e.number;
  // The name must be longer than the prefix, so "Custom " with no digits is refused. The size test
  // also keeps substr from yielding a shorter piece, and the prefix is matched without regard to
  // case like the other names.
  if (name.size() > custom_prefix.size() && same_ignoring_case(name.substr(0, custom_prefix.size()), custom_prefix)) {
    const std::string_view digits = name.substr(custom_prefix.size());
    unsigned index = 0;
    // For an unsigned type std::from_chars skips no spaces and takes no sign, so "Custom -1" and
    // "Custom +1" fail here. A number too large for unsigned is reported as an error and does not
    // wrap.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The whole rest of the name must be digits, so "Custom 12x" is refused, and the index may be
    // at most 511, which keeps the sum inside the range and within 16 bits. "Custom 12" gives 7680
    // + 12 = 7692; leading zeros are accepted, so "Custom 012" gives the same.
    if (error == std::errc() && end == digits.data() + digits.size() && index <= custom_last - custom_first)
      return static_cast<uint16_t>(custom_first + index);
  }
  return std::nullopt;
}

// The view returned refers to a string literal and stays valid for the whole run, so callers may
// keep it. The writer leaves out the track's colour extension when the result is empty.
std::optional<std::string_view> colour_name(uint8_t colour) {
  // Accepts 0 to 16; 17 and above would index past the array.
  if (colour >= colours.size()) return std::nullopt;
  return colours[colour];
}

// The reverse of colour_name: the position of the matching name is the answer, so "darkred" gives
// 1.
std::optional<uint8_t> colour_number(std::string_view name) {
  // At most 17 positions are visited, so the cast to 8 bits loses nothing.
  for (std::size_t i = 0; i < colours.size(); ++i)
    if (same_ignoring_case(colours[i], name)) return static_cast<uint8_t>(i);
  return std::nullopt;
}

}  // namespace zentrek::gpx
