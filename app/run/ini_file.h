#pragma once
// A small INI reader and writer: section and key names match without regard to letter
// case, values are kept as written (UTF-8 in memory, Windows-1252 on disk).
#include <string>
#include <vector>

namespace orbelo::run {

class IniFile {
 public:
  // Loads the file when it exists and can be read; otherwise starts empty.
  explicit IniFile(std::string caminho);

  // Value of key in section, blanks around it removed; padrao when either is absent.
  std::string ReadString(const std::string& secao, const std::string& chave,
                         const std::string& padrao) const;
  bool SectionExists(const std::string& secao) const;
  bool ValueExists(const std::string& secao, const std::string& chave) const;

  // Sets a value in memory, adding the section or key when missing.
  void WriteString(const std::string& secao, const std::string& chave, const std::string& valor);

  // Writes the whole file with CR LF line ends. Throws ErroArquivo.
  void Save() const;

 private:
  std::string caminho_;
  std::vector<std::string> linhas_;
  // Index of the section header line, or -1.
  long AcharSecao(const std::string& secao) const;
  // Index of the key line within the section starting at inicio, or -1.
  long AcharChave(long inicio, const std::string& chave) const;
};

}  // namespace orbelo::run
