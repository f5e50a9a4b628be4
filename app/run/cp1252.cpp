#include "app/run/cp1252.h"

#include <cstdint>

namespace orbelo::run {

namespace {

// Code points of bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char32_t kFaixa80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AnexarUtf8(std::string& saida, char32_t cp) {
  if (cp < 0x80) {
    saida += static_cast<char>(cp);
  } else if (cp < 0x800) {
    saida += static_cast<char>(0xC0 | (cp >> 6));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    saida += static_cast<char>(0xE0 | (cp >> 12));
    saida += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    saida += static_cast<char>(0xF0 | (cp >> 18));
    saida += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    saida += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    saida += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at i; returns its length, 0 when it is not valid UTF-8.
size_t DecodificarUtf8(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  return n;
}

}  // namespace

std::string Utf8ParaCp1252(std::string_view utf8) {
  std::string saida;
  saida.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      saida += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t n = DecodificarUtf8(utf8, i, cp);
    if (n == 0) {
      saida += static_cast<char>(b);
      ++i;
      continue;
    }
    i += n;
    if (cp >= 0xA0 && cp <= 0xFF) {
      saida += static_cast<char>(cp);
      continue;
    }
    char convertido = '?';
    for (int k = 0; k < 32; ++k) {
      if (kFaixa80[k] != 0 && kFaixa80[k] == cp) {
        convertido = static_cast<char>(0x80 + k);
        break;
      }
    }
    saida += convertido;
  }
  return saida;
}

std::string Cp1252ParaUtf8(std::string_view cp1252) {
  std::string saida;
  saida.reserve(cp1252.size() + cp1252.size() / 8);
  for (char c : cp1252) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      saida += c;
    } else if (b < 0xA0) {
      char32_t cp = kFaixa80[b - 0x80];
      AnexarUtf8(saida, cp == 0 ? 0xFFFD : cp);
    } else {
      AnexarUtf8(saida, b);
    }
  }
  return saida;
}

}  // namespace orbelo::run
