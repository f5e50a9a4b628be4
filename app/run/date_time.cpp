#include "app/run/date_time.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace orbelo::run {

namespace {

std::tm Local(DataHora data) {
  std::time_t t = std::chrono::system_clock::to_time_t(data);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

bool DiaValido(int ano, int mes, int dia) {
  if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1) return false;
  static const int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = kDias[mes - 1];
  bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
  if (mes == 2 && bissexto) max = 29;
  return dia <= max;
}

// Reads an unsigned number of at most maxDigitos digits at pos.
bool LerNumero(const std::string& s, size_t& pos, int maxDigitos, int& valor) {
  size_t inicio = pos;
  valor = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) &&
         pos - inicio < static_cast<size_t>(maxDigitos)) {
    valor = valor * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos > inicio;
}

// Order of the date fields in the format ('d', 'm', 'y') and its separator.
void OrdemFormato(const std::string& formato, std::vector<char>& ordem, char& separador) {
  separador = '/';
  for (char c : formato) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'd' || l == 'm' || l == 'y') {
      if (ordem.empty() || ordem.back() != l) ordem.push_back(l);
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      separador = c;
    }
  }
  if (ordem.size() != 3) ordem = {'d', 'm', 'y'};
}

}  // namespace

DataHora DataLocal(int ano, int mes, int dia, int hora, int minuto, int segundo) {
  std::tm tm{};
  tm.tm_year = ano - 1900;
  tm.tm_mon = mes - 1;
  tm.tm_mday = dia;
  tm.tm_hour = hora;
  tm.tm_min = minuto;
  tm.tm_sec = segundo;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::optional<DataHora> LerDataHora(const std::string& texto, const std::string& formato) {
  std::vector<char> ordem;
  char separador = '/';
  OrdemFormato(formato, ordem, separador);
  size_t pos = 0;
  while (pos < texto.size() && texto[pos] == ' ') ++pos;
  int dia = 0, mes = 0, ano = 0;
  for (size_t k = 0; k < 3; ++k) {
    int valor = 0;
    if (!LerNumero(texto, pos, ordem[k] == 'y' ? 4 : 2, valor)) return std::nullopt;
    if (ordem[k] == 'd') dia = valor;
    if (ordem[k] == 'm') mes = valor;
    if (ordem[k] == 'y') ano = valor;
    if (k < 2) {
      if (pos >= texto.size() || texto[pos] != separador) return std::nullopt;
      ++pos;
    }
  }
  if (!DiaValido(ano, mes, dia)) return std::nullopt;
  int hora = 0, minuto = 0, segundo = 0;
  size_t resto = pos;
  while (resto < texto.size() && texto[resto] == ' ') ++resto;
  if (resto < texto.size()) {
    if (resto == pos) return std::nullopt;
    pos = resto;
    if (!LerNumero(texto, pos, 2, hora)) return std::nullopt;
    if (pos < texto.size() && texto[pos] == ':') {
      ++pos;
      if (!LerNumero(texto, pos, 2, minuto)) return std::nullopt;
      if (pos < texto.size() && texto[pos] == ':') {
        ++pos;
        if (!LerNumero(texto, pos, 2, segundo)) return std::nullopt;
      }
    }
    while (pos < texto.size() && texto[pos] == ' ') ++pos;
    if (pos != texto.size() || hora > 23 || minuto > 59 || segundo > 59) return std::nullopt;
  }
  return DataLocal(ano, mes, dia, hora, minuto, segundo);
}

std::string FormatarData(DataHora data, const std::string& formato) {
  std::tm tm = Local(data);
  std::string saida;
  char buf[16];
  for (size_t i = 0; i < formato.size();) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(formato[i])));
    size_t n = 1;
    while (i + n < formato.size() &&
           std::tolower(static_cast<unsigned char>(formato[i + n])) == l) {
      ++n;
    }
    if (l == 'd') {
      std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", tm.tm_mday);
      saida += buf;
    } else if (l == 'm') {
      std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", tm.tm_mon + 1);
      saida += buf;
    } else if (l == 'y') {
      std::snprintf(buf, sizeof buf, n >= 3 ? "%04d" : "%02d",
                    n >= 3 ? tm.tm_year + 1900 : (tm.tm_year + 1900) % 100);
      saida += buf;
    } else {
      saida.append(formato, i, n);
    }
    i += n;
  }
  return saida;
}

std::string CarimboData(DataHora data) {
  return FormatarData(data, "dd-mm-yyyy");
}

std::optional<DataHora> VersaoParaData(const std::string& versao, const std::string& formato) {
  std::string texto = versao;
  for (char& c : texto) {
    if (c == '.') c = '/';
  }
  std::vector<char> ordem;
  char separador = '/';
  OrdemFormato(formato, ordem, separador);
  // The version always separates with "."; read it in the station's field order.
  std::string f;
  for (size_t k = 0; k < ordem.size(); ++k) {
    if (k) f += '/';
    f += ordem[k] == 'y' ? "yyyy" : std::string(2, ordem[k]);
  }
  return LerDataHora(texto, f);
}

bool MesmoDia(DataHora a, DataHora b) {
  std::tm x = Local(a), y = Local(b);
  return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

}  // namespace orbelo::run
