#pragma once
// Dates of the updater: local date-times, the station's short date format
// (a setting, "dd/mm/yyyy" by default) and the run's date stamp.
// File times come from the platform layer (platform::FileAge, same clock).
#include <chrono>
#include <optional>
#include <string>

namespace orbelo::run {

using DataHora = std::chrono::system_clock::time_point;

// The local date-time of the given fields; seconds may be left out.
DataHora DataLocal(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0);

// Reads "dd/mm/yyyy" (order and separator taken from formato) optionally followed by a
// blank and "hh:nn" or "hh:nn:ss". Empty when the text is no valid date or time.
std::optional<DataHora> LerDataHora(const std::string& texto, const std::string& formato);

// Date part in formato (only "dd", "mm", "yyyy" and separators are understood).
std::string FormatarData(DataHora data, const std::string& formato);

// The run's date stamp: two-digit day, "-", two-digit month, "-", four-digit year.
std::string CarimboData(DataHora data);

// Reads a version text as a date-time: every "." becomes "/" and the result is read
// in the station's format ("10.12.2026 08:30" is 10 December 2026, 08:30).
std::optional<DataHora> VersaoParaData(const std::string& versao, const std::string& formato);

// Same calendar day in local time.
bool MesmoDia(DataHora a, DataHora b);

}  // namespace orbelo::run
