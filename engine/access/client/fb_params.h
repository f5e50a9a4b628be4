#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An ordered list of "name=value" (or bare "name") parameters, names matched without regard
// to letter case: the textual parameters of a database ("user_name=SYSDBA", "lc_ctype=WIN1252")
// and of a transaction ("read_committed", "nowait"). "cache_pages=N" sizes the embedded engine's
// page cache of a database this attachment opens first (its default is 2,048 pages, kept until
// the process lets the database go): for attachments that only read; never sent to a server.
class FbParams {
 public:
  using Item = std::pair<std::string, std::string>;

  void clear() { items_.clear(); }
  // Appends one "name=value" or "name" line; blanks around name and value are dropped.
  void add(std::string_view line);
  // Value of the first item of that name, or empty text.
  std::string value(std::string_view name) const;
  bool has(std::string_view name) const;
  // Replaces the value of the item of that name, or appends the item when missing.
  void setValue(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  bool empty() const { return items_.empty(); }
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

// Letter-case-insensitive equality of ASCII names.
bool fbSameName(std::string_view a, std::string_view b);
