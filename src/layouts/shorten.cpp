#include "layouts/shorten.h"

#include <unordered_map>
#include <unordered_set>

#include "model/characters.h"

namespace zentrek::layouts {

namespace {

// a-z to A-Z; for a text converted to Latin-1 also its small letters with
// a capital (à-þ but ÷; ß and ÿ have none).
char fold(char c, bool upper_case, bool latin1) {
  if (!upper_case) return c;
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  const auto u = static_cast<unsigned char>(c);
  if (latin1 && u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
  return c;
}

bool allowed(char c, const text_rules& rules) {
  if (c == '\0') return false;
  return rules.allowed.empty() || rules.allowed.find(c) != std::string_view::npos;
}

std::string trim_blanks(std::string s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// The next number to try after a prefix of a given count of digits.
struct numbering {
  std::unordered_map<std::string, unsigned long> next;

  // The lowest free name of `base` cut to leave room for a number, taken;
  // empty when every number that fits the width is taken.
  std::string take(const std::string& base, std::size_t width, std::unordered_set<std::string>& taken) {
    unsigned long first = 1, end = 10;  // the numbers of `digits` digits
    // At most nine digits, as many as any upload could need.
    for (std::size_t digits = 1; digits <= width && digits <= 9; ++digits, first = end, end *= 10) {
      const std::string prefix = base.substr(0, width - digits);
      unsigned long& n = next[prefix + '\0' + std::to_string(digits)];
      if (n < first) n = first;
      for (; n < end; ++n) {
        std::string name = prefix + std::to_string(n);
        if (taken.insert(name).second) {
          ++n;
          return name;
        }
      }
    }
    return {};
  }
};

}  // namespace

std::string fit_text(std::string_view text, const text_rules& rules, text_source source) {
  std::string converted;
  if (source == text_source::utf8) {
    converted = rules.allowed.empty() ? model::latin1_or_base_letters(text) : model::ascii_base_letters(text);
    text = converted;
  }
  std::string out;
  for (char c : text) {
    char f = fold(c, rules.upper_case, source == text_source::utf8);
    if (allowed(f, rules)) out.push_back(f);
  }
  out = trim_blanks(std::move(out));
  if (out.size() > rules.width) out = trim_blanks(out.substr(0, rules.width));
  return out;
}

std::string as_read(std::string_view fitted, text_source source) {
  return source == text_source::utf8 ? model::utf8_from_latin1(fitted) : std::string(fitted);
}

shortened shorten_names(const std::vector<std::string>& names, const text_rules& rules, text_source source) {
  shortened out;
  out.names.resize(names.size());
  std::unordered_set<std::string> taken;
  std::vector<bool> settled(names.size(), false);

  // First the names that already fit, so none of them loses its name to a
  // shortened one.
  std::vector<std::string> fitted(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    fitted[i] = fit_text(names[i], rules, source);
    if (!names[i].empty() && as_read(fitted[i], source) == names[i] && taken.insert(fitted[i]).second) {
      out.names[i] = fitted[i];
      settled[i] = true;
    }
  }
  // Then the others, in order, each numbered if its fitted form is taken.
  numbering numbers;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (settled[i]) continue;
    const std::string& base = fitted[i];
    std::string name;
    if (!base.empty() && taken.insert(base).second) {
      name = base;
    } else {
      name = numbers.take(base, rules.width, taken);
      // A width too narrow to number every name apart leaves a duplicate.
      if (name.empty()) name = base;
    }
    out.names[i] = name;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string shown = as_read(out.names[i], source);
    if (shown != names[i]) out.changes.push_back({names[i], shown});
  }
  return out;
}

}  // namespace zentrek::layouts
