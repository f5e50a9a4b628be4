/*
 * Keeps parameters as name/value pairs in insertion order, duplicates allowed. Every lookup is a
 * linear scan with fbSameName: value and setValue act on the first item of a name, has checks for
 * any, and remove drops all items of that name.
 */
#include "engine/access/client/fb_params.h"

#include <algorithm>
#include <cctype>

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
}  // namespace

// Lengths must match first. Each byte pair is compared through toupper after the unsigned char
// cast, which keeps negative char values defined.
bool fbSameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Only the first '=' splits, so "a = b=c" gives name "a" and value "b=c". A line without '='
// becomes a name with an empty value, and is skipped when blank.
void FbParams::add(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    auto name = trim(line);
    if (!name.empty()) items_.emplace_back(std::string(name), std::string());
    return;
  }
  items_.emplace_back(std::string(trim(line.substr(0, eq))),
                      std::string(trim(line.substr(eq + 1))));
}

std::string FbParams::value(std::string_view name) const {
  for (const auto& [n, v] : items_)
    if (fbSameName(n, name)) return v;
  return {};
}

bool FbParams::has(std::string_view name) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const Item& i) { return fbSameName(i.first, name); });
}

// Only the first match changes, so any later duplicates keep their old values.
void FbParams::setValue(std::string_view name, std::string_view value) {
  for (auto& [n, v] : items_)
    if (fbSameName(n, name)) {
      v = value;
      return;
    }
  items_.emplace_back(std::string(name), std::string(value));
}

void FbParams::remove(std::string_view name) {
  std::erase_if(items_, [&](const Item& i) { return fbSameName(i.first, name); });
}
