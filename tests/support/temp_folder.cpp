/*
 * Makes a uniquely named folder under the temporary folder with mkdtemp and deletes it, with its
 * contents, on destruction.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

TempFolder::TempFolder(const std::string& prefix, bool serverReachable) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder from " + pattern);
  path_ = pattern;
  // perms::all replaces the owner-only mode that mkdtemp sets, so other users can reach the
  // folder.
  if (serverReachable)
    std::filesystem::permissions(path_, std::filesystem::perms::all,
                                 std::filesystem::perm_options::replace);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing in the destructor.
  std::filesystem::remove_all(path_, ec);
}
