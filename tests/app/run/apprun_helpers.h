#pragma once
// Small file helpers shared by the run tests.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/platform/file_ops.h"
#include "app/run/run_state.h"
#include "tests/support/temp_folder.h"

namespace apprun_test {

// Folder text with its trailing separator, as the run keeps folders.
inline std::string Pasta(const TempFolder& t) {
  return t.path().string() + "/";
}

inline std::string Criar(const std::string& pasta, const std::string& nome) {
  std::filesystem::create_directories(pasta + nome);
  return pasta + nome + "/";
}

inline void Escrever(const std::string& arquivo, const std::string& bytes) {
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline std::string Ler(const std::string& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool Existe(const std::string& arquivo) {
  return std::filesystem::exists(arquivo);
}

inline void Datar(const std::string& arquivo, orbelo::run::DataHora data) {
  platform::FileSetDate(arquivo, data);
}

// A state that runs without a window: no pauses, status lines recorded.
inline void EstadoDeTeste(orbelo::run::EstadoAtualizacao& e, const std::string& programa) {
  orbelo::run::IniciarEstado(e, programa);
  e.PastaCorrente = programa;
  e.Esperar = [](int) {};
}

}  // namespace apprun_test
