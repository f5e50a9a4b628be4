/*
 * Keeps the file as a vector of raw lines and answers every lookup with a fresh linear scan.
 * AcharSecao finds a header, AcharChave walks from it to the next header, and ReadString,
 * ValueExists and WriteString are built on those two. Edits change only the vector, so nothing
 * reaches disk until Save writes all lines back, and lines that were not edited keep their text as
 * read. A missing or unreadable file leaves the vector empty, and the first WriteString then
 * appends a new section.
 */
#include "app/run/ini_file.h"

#include <algorithm>
#include <cctype>

#include "app/run/file_access.h"
#include "app/run/text_file.h"

namespace orbelo::run {

namespace {

// Trims only spaces and tabs, so "  a b\t" gives "a b", and an all-blank string gives empty.
std::string Aparado(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool IguaisSemCaixa(const std::string& a, const std::string& b) {
  // Compares byte by byte after tolower, so "Atualiza" matches "ATUALIZA"; strings of different
  // length never match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Name of a "[name]" header line, or false when the line is no header.
bool NomeSecao(const std::string& linha, std::string& nome) {
  std::string t = Aparado(linha);
  if (t.size() < 2 || t.front() != '[') return false;
  // Text after the first "]" is ignored, so "[Atualiza] ; x" names "Atualiza", and "[]" gives an
  // empty name.
  size_t fecha = t.find(']');
  if (fecha == std::string::npos) return false;
  nome = Aparado(t.substr(1, fecha - 1));
  return true;
}

}  // namespace

IniFile::IniFile(std::string caminho) : caminho_(std::move(caminho)) {
  if (!arquivos::Existe(caminho_)) return;
  try {
    linhas_ = LerLinhas(caminho_);
  } catch (const ErroArquivo&) {
    linhas_.clear();
  }
}

long IniFile::AcharSecao(const std::string& secao) const {
  std::string nome;
  for (size_t i = 0; i < linhas_.size(); ++i) {
    if (NomeSecao(linhas_[i], nome) && IguaisSemCaixa(nome, Aparado(secao))) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

long IniFile::AcharChave(long inicio, const std::string& chave) const {
  std::string nome;
  // The scan starts after the header and stops at the next header, so a same-named key in a later
  // section is never found. Blank lines, lines starting with ";" and lines without "=" are
  // skipped.
  for (size_t i = static_cast<size_t>(inicio) + 1; i < linhas_.size(); ++i) {
    if (NomeSecao(linhas_[i], nome)) break;
    const std::string& linha = linhas_[i];
    std::string t = Aparado(linha);
    if (t.empty() || t[0] == ';') continue;
    size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    if (IguaisSemCaixa(Aparado(linha.substr(0, igual)), Aparado(chave))) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

std::string IniFile::ReadString(const std::string& secao, const std::string& chave,
                                const std::string& padrao) const {
  long s = AcharSecao(secao);
  if (s < 0) return padrao;
  long k = AcharChave(s, chave);
  if (k < 0) return padrao;
  const std::string& linha = linhas_[static_cast<size_t>(k)];
  // Everything after the first "=" is the value, so "URL=a=b" reads "a=b".
  return Aparado(linha.substr(linha.find('=') + 1));
}

bool IniFile::SectionExists(const std::string& secao) const {
  return AcharSecao(secao) >= 0;
}

bool IniFile::ValueExists(const std::string& secao, const std::string& chave) const {
  long s = AcharSecao(secao);
  return s >= 0 && AcharChave(s, chave) >= 0;
}

void IniFile::WriteString(const std::string& secao, const std::string& chave,
                          const std::string& valor) {
  long s = AcharSecao(secao);
  if (s < 0) {
    linhas_.push_back("[" + secao + "]");
    linhas_.push_back(chave + "=" + valor);
    return;
  }
  long k = AcharChave(s, chave);
  if (k >= 0) {
    // The line is rebuilt from the caller's spelling of the key, so any blanks around the old key
    // and value are dropped.
    linhas_[static_cast<size_t>(k)] = chave + "=" + valor;
    return;
  }
  // After the section's last non-blank line.
  size_t fim = static_cast<size_t>(s) + 1;
  std::string nome;
  size_t ultimo = static_cast<size_t>(s);
  for (; fim < linhas_.size() && !NomeSecao(linhas_[fim], nome); ++fim) {
    if (!Aparado(linhas_[fim]).empty()) ultimo = fim;
  }
  // Example: header at 2, "a=1" at 3, a blank line at 4 and "[X]" at 5 give ultimo 3, so the key
  // goes in at 4 and the blank line stays before "[X]". A section with no non-blank lines gets the
  // key right after its header.
  linhas_.insert(linhas_.begin() + static_cast<long>(ultimo) + 1, chave + "=" + valor);
}

void IniFile::Save() const {
  GravarLinhas(caminho_, linhas_);
}

}  // namespace orbelo::run
