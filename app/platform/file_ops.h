#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using FileTime = std::chrono::system_clock::time_point;

// Turns the "\" folder separators written by the updater's texts into the platform's separator
// (on Windows the path is returned unchanged).
std::string NativePath(const std::string& path);

// True when path names an existing regular file (following links).
bool FileExists(const std::string& path);

// True when path names an existing folder.
bool DirectoryExists(const std::string& path);

// Modification time of a file; nullopt when it does not exist or cannot be read.
std::optional<FileTime> FileAge(const std::string& path);

// Sets the modification (and access) time of an existing file. False on any error.
bool FileSetDate(const std::string& path, FileTime time);

// Size in bytes of a file, measured without opening it for writing; nullopt on error.
std::optional<std::int64_t> FileSize(const std::string& path);

// Copies source over target, keeping the source's modification time and permissions. The copy
// is written beside the target and renamed over it at the end, so the target is either the old
// file or the complete copy. failIfExists refuses an existing target. False on any error.
bool CopyFile(const std::string& source, const std::string& target, bool failIfExists = false);

// Gives an existing file the execute permission wherever it has the read permission (what
// a program file needs to start on this platform). False on any error.
bool MakeExecutable(const std::string& path);

// Renames a file. Like the Windows call it fails when newName already exists. False on error.
bool RenameFile(const std::string& oldName, const std::string& newName);

// Deletes a file (not a folder). False when it did not exist or could not be deleted.
bool DeleteFile(const std::string& path);

// Names (without folder) of the ordinary, non-hidden files of a folder, sorted by name without
// regard to letter case. Empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& folder);

// Blocks the calling thread for ms milliseconds.
void Sleep(unsigned ms);

}  // namespace platform
