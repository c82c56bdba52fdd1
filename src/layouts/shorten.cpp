#include "layouts/shorten.h"

#include <set>

namespace zentrek::layouts {

namespace {

char fold(char c, bool upper_case) {
  if (upper_case && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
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

// `base` with the number `n` at its end, cut so the whole fits the width.
std::string numbered(const std::string& base, unsigned n, std::size_t width) {
  std::string suffix = std::to_string(n);
  if (suffix.size() >= width) return suffix.substr(suffix.size() - width);
  return base.substr(0, width - suffix.size()) + suffix;
}

}  // namespace

std::string fit_text(std::string_view text, const text_rules& rules) {
  std::string out;
  for (char c : text) {
    char f = fold(c, rules.upper_case);
    if (allowed(f, rules)) out.push_back(f);
  }
  out = trim_blanks(std::move(out));
  if (out.size() > rules.width) out = trim_blanks(out.substr(0, rules.width));
  return out;
}

shortened shorten_names(const std::vector<std::string>& names, const text_rules& rules) {
  shortened out;
  out.names.resize(names.size());
  std::set<std::string> taken;
  std::vector<bool> settled(names.size(), false);

  // First the names that already fit, so none of them loses its name to a
  // shortened one.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].empty() && fit_text(names[i], rules) == names[i] && taken.insert(names[i]).second) {
      out.names[i] = names[i];
      settled[i] = true;
    }
  }
  // Then the others, in order, each numbered if its fitted form is taken.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (settled[i]) continue;
    std::string base = fit_text(names[i], rules);
    std::string name = base;
    // Bounded, for a width too narrow to number every name apart; a name
    // left taken then stays a duplicate.
    for (unsigned n = 1; (name.empty() || taken.count(name) != 0) && rules.width > 0 && n < 100000; ++n) {
      name = numbered(base, n, rules.width);
    }
    taken.insert(name);
    out.names[i] = name;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (out.names[i] != names[i]) out.changes.push_back({names[i], out.names[i]});
  }
  return out;
}

}  // namespace zentrek::layouts
