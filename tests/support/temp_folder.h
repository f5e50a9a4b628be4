#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it on
// destruction. With serverReachable the folder is open to the firebird user, so the loopback
// server can open databases created in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "orbelo", bool serverReachable = false);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of a file inside the folder, as text.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};
