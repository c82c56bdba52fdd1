// What a decoder found wrong with the bytes it was given.  A decoder never
// stops at a fault: it reads what is there, leaves the rest at its default,
// and lists every fault so the caller can warn, skip or refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrek::layouts {

enum class fault_kind : uint8_t {
  short_record,  // the data ended before the layout did; bytes = how many more it needed
  missing_nul,   // a NUL-terminated text ran to the end of the data; field names it
  extra_bytes,   // the data went on after the layout ended; bytes = how many (the decoder ignored them)
};

struct fault {
  fault_kind kind = fault_kind::short_record;
  std::string field;   // the text field of missing_nul ("ident", "comment"...)
  std::size_t bytes = 0;
  friend bool operator==(const fault& a, const fault& b) {
    return a.kind == b.kind && a.field == b.field && a.bytes == b.bytes;
  }
};

// "short by 3 bytes", "ident without its NUL", "2 bytes after the record".
std::string describe(const fault& f);

// A decoded record with the faults of its bytes (none for a sound record).
template <typename T>
struct decoded {
  T record{};
  std::vector<fault> faults;
  bool sound() const { return faults.empty(); }
};

}  // namespace zentrek::layouts
