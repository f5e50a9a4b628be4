#pragma once
// The platform's file calls on the paths the run writes: "\" separators from the settings
// file are turned into the platform's before each call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/file_ops.h"

namespace orbelo::run::arquivos {

inline std::string Nativo(const std::string& p) {
  return platform::NativePath(p);
}
inline bool Existe(const std::string& p) {
  return platform::FileExists(Nativo(p));
}
inline bool PastaExiste(const std::string& p) {
  return platform::DirectoryExists(Nativo(p));
}
inline std::optional<platform::FileTime> Data(const std::string& p) {
  return platform::FileAge(Nativo(p));
}
inline bool DefinirData(const std::string& p, platform::FileTime t) {
  return platform::FileSetDate(Nativo(p), t);
}
inline std::optional<std::int64_t> Tamanho(const std::string& p) {
  return platform::FileSize(Nativo(p));
}
// Keeps the source's modification time; replaces the target.
inline bool Copiar(const std::string& de, const std::string& para) {
  return platform::CopyFile(Nativo(de), Nativo(para));
}
// Fails when the new name exists.
inline bool Renomear(const std::string& de, const std::string& para) {
  return platform::RenameFile(Nativo(de), Nativo(para));
}
inline bool Apagar(const std::string& p) {
  return platform::DeleteFile(Nativo(p));
}
inline std::vector<std::string> Listar(const std::string& pasta) {
  return platform::ListFiles(Nativo(pasta));
}

}  // namespace orbelo::run::arquivos
