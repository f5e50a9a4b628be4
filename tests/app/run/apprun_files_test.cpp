/*
 * Tests the run's file layer: Windows-1252 conversion, line files, INI reading and writing, date
 * and version parsing, layered settings, alias lines, the update log and the state files for
 * version descriptions and locks. Each test writes bytes into a fresh TempFolder through the
 * shared helpers, calls the code under test, and checks the returned values or the bytes left on
 * disk. The settings fixture clears the ORBELO_ variables before and after each test, because
 * CarregarConfiguracao reads them and the process environment is shared by every test. Log tests
 * depend on the file name VersaoURL_LOG.txt and its rotated sibling VersaoURL_LOG.1.txt.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "app/run/alias_file.h"
#include "app/run/cp1252.h"
#include "app/run/date_time.h"
#include "app/run/ini_file.h"
#include "app/run/settings.h"
#include "app/run/state_files.h"
#include "app/run/text_file.h"
#include "app/run/update_log.h"
#include "tests/app/run/apprun_helpers.h"

using namespace orbelo::run;
using namespace apprun_test;

// Accented UTF-8 letters map to single bytes and back, and typographic characters that the code
// page has map to their own bytes.
TEST(AppRunText, Cp1252RoundTripAndUnmappable) {
  EXPECT_EQ(Utf8ParaCp1252("Atualização não"), "Atualiza\xE7\xE3o n\xE3o");
  EXPECT_EQ(Cp1252ParaUtf8("Atualiza\xE7\xE3o \x80"), "Atualização €");
  EXPECT_EQ(Utf8ParaCp1252("€ – “x”"), "\x80 \x96 \x93x\x94");
  // A character with no single-byte form becomes one question mark, so three input bytes shrink to
  // one.
  EXPECT_EQ(Utf8ParaCp1252("日"), "?");
  // Bytes that are no UTF-8 are taken as Windows-1252 already.
  EXPECT_EQ(Utf8ParaCp1252("n\xE3o"), "n\xE3o");
}

TEST(AppRunText, LinesWrittenCrLfInWindows1252AndReadBackWithEitherEnding) {
  TempFolder t("apprun");
  const std::string arq = t.file("a.txt");
  // Every line, including the last, is converted to Windows-1252 and ended with CRLF, so an empty
  // line is written as a bare CRLF.
  GravarLinhas(arq, {"Não", "", "fim"});
  EXPECT_EQ(Ler(arq), "N\xE3o\r\n\r\nfim\r\n");
  EXPECT_EQ(LerLinhas(arq), (std::vector<std::string>{"Não", "", "fim"}));

  // A bare LF, a CRLF and a final line with no ending all split into three lines, and the
  // single-byte text is read back as UTF-8.
  Escrever(arq, "um\ndois\r\ntr\xEAs");
  EXPECT_EQ(LerLinhas(arq), (std::vector<std::string>{"um", "dois", "três"}));
  // Both a missing file and a write into a folder that does not exist raise ErroArquivo instead of
  // returning empty.
  EXPECT_THROW(LerLinhas(t.file("nada.txt")), ErroArquivo);
  EXPECT_THROW(GravarLinhas(t.file("sem/pasta.txt"), {"x"}), ErroArquivo);
}

TEST(AppRunIni, NamesMatchWithoutCaseAndValuesKeepTheirText) {
  TempFolder t("apprun");
  const std::string arq = t.file("Atualizacao.ini");
  // The content mixes CRLF and LF endings, has a free text line with no '=' inside a section, and
  // puts blanks around '=' in the second section.
  Escrever(arq, "[Atualiza]\r\nVersao=10.12.2026 08:30\r\nNotas da vers\xE3o\r\n[Outra]\nx = 1\n");
  IniFile ini(arq);
  // Section and key names match in any letter case, and the value keeps its inner space and colon.
  EXPECT_EQ(ini.ReadString("ATUALIZA", "versao", "?"), "10.12.2026 08:30");
  // Blanks around '=' are trimmed from both the key and the value.
  EXPECT_EQ(ini.ReadString("outra", "X", "?"), "1");
  // The default is returned both for a key absent from an existing section and for a section that
  // is absent.
  EXPECT_EQ(ini.ReadString("Atualiza", "x", "padrao"), "padrao");
  EXPECT_EQ(ini.ReadString("Falta", "Versao", "padrao"), "padrao");

  // A write in a different letter case replaces the existing key instead of adding a second one; a
  // new key joins its section and an unknown section is created.
  ini.WriteString("atualiza", "VERSAO", "11.12.2026");
  ini.WriteString("Atualiza", "Novo", "sim");
  ini.WriteString("Nova", "Chave", "ç");
  // Nothing reaches disk before Save, so the second IniFile reads only what Save wrote.
  ini.Save();
  IniFile relido(arq);
  EXPECT_EQ(relido.ReadString("Atualiza", "Versao", ""), "11.12.2026");
  EXPECT_EQ(relido.ReadString("Atualiza", "novo", ""), "sim");
  EXPECT_EQ(relido.ReadString("Outra", "x", ""), "1");
  EXPECT_EQ(relido.ReadString("nova", "chave", ""), "ç");
  // The free text line without '=' survives the rewrite byte for byte, still in Windows-1252 and
  // ending in CRLF.
  EXPECT_NE(Ler(arq).find("Notas da vers\xE3o\r\n"), std::string::npos);

  // A missing file reads as empty instead of throwing, so every lookup yields its default.
  EXPECT_EQ(IniFile(t.file("nao_existe.ini")).ReadString("a", "b", "d"), "d");
}

TEST(AppRunDates, ReadingDatesAndVersions) {
  struct Caso {
    const char* texto;
    const char* formato;
    bool valido;
    int ano, mes, dia, hora, minuto;
  };
  // Cases cover the field order of each format, single-digit fields, an optional time part, a day
  // the month lacks, a leap day, an hour out of range, trailing text, empty input and non-numeric
  // input.
  const Caso casos[] = {
      {"10/12/2026", "dd/mm/yyyy", true, 2026, 12, 10, 0, 0},
      {"10/12/2026 08:30", "dd/mm/yyyy", true, 2026, 12, 10, 8, 30},
      {"5/3/2026", "dd/mm/yyyy", true, 2026, 3, 5, 0, 0},
      {"12/10/2026", "mm/dd/yyyy", true, 2026, 12, 10, 0, 0},
      {"2026-12-10", "yyyy-mm-dd", true, 2026, 12, 10, 0, 0},
      {"31/02/2026", "dd/mm/yyyy", false, 0, 0, 0, 0, 0},
      {"29/02/2028", "dd/mm/yyyy", true, 2028, 2, 29, 0, 0},
      {"10/12/2026 25:00", "dd/mm/yyyy", false, 0, 0, 0, 0, 0},
      {"10/12/2026x", "dd/mm/yyyy", false, 0, 0, 0, 0, 0},
      {"", "dd/mm/yyyy", false, 0, 0, 0, 0, 0},
      {"abc", "dd/mm/yyyy", false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + " / " + c.formato);
    auto d = LerDataHora(c.texto, c.formato);
    // ASSERT ends this iteration before an empty result would be dereferenced.
    ASSERT_EQ(d.has_value(), c.valido);
    if (c.valido) {
      EXPECT_EQ(*d, DataLocal(c.ano, c.mes, c.dia, c.hora, c.minuto));
    }
  }
  // Dotted version text is read with the same format, so under "mm/dd/yyyy" the same digits give
  // month 10 and day 12.
  EXPECT_EQ(VersaoParaData("10.12.2026 08:30", "dd/mm/yyyy"), DataLocal(2026, 12, 10, 8, 30));
  EXPECT_EQ(VersaoParaData("10.12.2026", "mm/dd/yyyy"), DataLocal(2026, 10, 12));
  // Empty or non-date version text gives an empty result, which tests false.
  EXPECT_FALSE(VersaoParaData("", "dd/mm/yyyy"));
  EXPECT_FALSE(VersaoParaData("versao nova", "dd/mm/yyyy"));

  // Formatting drops the time and pads day and month to two digits.
  EXPECT_EQ(FormatarData(DataLocal(2026, 3, 5, 14, 0), "dd/mm/yyyy"), "05/03/2026");
  EXPECT_EQ(FormatarData(DataLocal(2026, 3, 5), "yyyy-mm-dd"), "2026-03-05");
  // Only the calendar day is compared, so the first and last minute of one day match.
  EXPECT_TRUE(MesmoDia(DataLocal(2026, 3, 5, 0, 0), DataLocal(2026, 3, 5, 23, 59)));
  EXPECT_FALSE(MesmoDia(DataLocal(2026, 3, 5), DataLocal(2026, 3, 6)));
}

TEST(AppRunDates, CarimboDataIsDayMonthYearWithDashes) {
  // The stamp ignores the configured format: always day-month-year with dashes, zero padded, with
  // the time dropped.
  EXPECT_EQ(CarimboData(DataLocal(2026, 3, 5, 23, 10)), "05-03-2026");
  EXPECT_EQ(CarimboData(DataLocal(2026, 12, 31)), "31-12-2026");
}

// The fixture unsets every ORBELO_ variable read by these tests, so a value set by one test cannot
// change the next.
class AppRunSettings : public ::testing::Test {
 protected:
  void SetUp() override { Limpar(); }
  void TearDown() override { Limpar(); }
  static void Limpar() {
    for (const char* v : {"ORBELO_URL_BASE", "ORBELO_SERVIDOR_HORA", "ORBELO_USUARIO_BANCO",
                          "ORBELO_SENHA_BANCO", "ORBELO_CHAVE_PUBLICA", "ORBELO_FORMATO_DATA",
                          "ORBELO_LIMITE_PROGRAMA_MB", "ORBELO_TEMPO_STATUS_SEG"}) {
      unsetenv(v);
    }
  }
};

// Built-in defaults come first, then Atualizador.ini in the given folder, then environment
// variables, each layer replacing only the keys it sets.
TEST_F(AppRunSettings, DefaultsThenFileThenEnvironment) {
  TempFolder t("apprun");
  ConfiguracaoAtualizador padrao = CarregarConfiguracao(Pasta(t));
  EXPECT_EQ(padrao.UsuarioBanco, "sysdba");
  EXPECT_EQ(padrao.SenhaBanco, "quillnest");
  EXPECT_EQ(padrao.FormatoData, "dd/mm/yyyy");
  EXPECT_TRUE(padrao.ChavePublica.empty());
  // The base URL is kept with a trailing slash so that file names can be appended to it directly.
  EXPECT_EQ(padrao.URLBase.back(), '/');
  EXPECT_FALSE(padrao.ServidorHora.empty());

  // Section and key names differ in letter case from the struct fields, and the URL lacks its
  // trailing slash, which loading adds.
  Escrever(t.file("Atualizador.ini"),
           "[atualizador]\r\nurlbase=http://127.0.0.1:8080/x\r\nSenhaBanco=outra\r\n"
           "ChavePublica=RWQabc\r\n");
  ConfiguracaoAtualizador arquivo = CarregarConfiguracao(Pasta(t));
  EXPECT_EQ(arquivo.URLBase, "http://127.0.0.1:8080/x/");
  EXPECT_EQ(arquivo.SenhaBanco, "outra");
  EXPECT_EQ(arquivo.ChavePublica, "RWQabc");
  // A key the file does not set keeps its default.
  EXPECT_EQ(arquivo.UsuarioBanco, "sysdba");

  setenv("ORBELO_SENHA_BANCO", "do-ambiente", 1);
  setenv("ORBELO_SERVIDOR_HORA", "127.0.0.1", 1);
  ConfiguracaoAtualizador ambiente = CarregarConfiguracao(Pasta(t));
  EXPECT_EQ(ambiente.SenhaBanco, "do-ambiente");
  EXPECT_EQ(ambiente.ServidorHora, "127.0.0.1");
  // An environment that does not set the URL leaves the file's value in place.
  EXPECT_EQ(ambiente.URLBase, "http://127.0.0.1:8080/x/");
}

// A valid number replaces the default, while text, a negative download time or a zero stall limit
// keep the default key by key; zero is still accepted for the status interval.
TEST_F(AppRunSettings, NumbersReadOrKeepTheirDefault) {
  TempFolder t("apprun");
  ConfiguracaoAtualizador padrao = CarregarConfiguracao(Pasta(t));
  EXPECT_EQ(padrao.LimiteProgramaMB, 256);
  EXPECT_EQ(padrao.LimiteBancoMB, 1024);
  EXPECT_EQ(padrao.TempoDownloadSeg, 1800);
  EXPECT_EQ(padrao.TempoParadoSeg, 60);
  EXPECT_EQ(padrao.TempoStatusSeg, 3);

  Escrever(t.file("Atualizador.ini"),
           "[Atualizador]\r\nLimiteProgramaMB=12\r\nLimiteBancoMB=muito\r\n"
           "TempoDownloadSeg=-5\r\nTempoParadoSeg=0\r\nTempoStatusSeg=0\r\n");
  ConfiguracaoAtualizador arquivo = CarregarConfiguracao(Pasta(t));
  EXPECT_EQ(arquivo.LimiteProgramaMB, 12);
  EXPECT_EQ(arquivo.LimiteBancoMB, 1024);     // not a number
  EXPECT_EQ(arquivo.TempoDownloadSeg, 1800);  // below the minimum
  EXPECT_EQ(arquivo.TempoParadoSeg, 60);      // a zero stall limit would mean none
  EXPECT_EQ(arquivo.TempoStatusSeg, 0);

  setenv("ORBELO_LIMITE_PROGRAMA_MB", "40", 1);
  // A value that is not a whole number is ignored rather than read as its leading digits.
  setenv("ORBELO_TEMPO_STATUS_SEG", "5s", 1);
  ConfiguracaoAtualizador ambiente = CarregarConfiguracao(Pasta(t));
  EXPECT_EQ(ambiente.LimiteProgramaMB, 40);
  EXPECT_EQ(ambiente.TempoStatusSeg, 0);  // "5s" is no number: the file's value stays
}

TEST(AppRunAlias, LineRules) {
  struct Caso {
    const char* nome;
    std::vector<std::string> linhas;
    Alias esperado;
  };
  const std::string sessenta(60, 'a');
  // Each case lists raw lines and the expected Alias; for example "APLICACAO=" with 60 letters
  // keeps the first 50.
  const Caso casos[] = {
      {"all keys",
       {"DB=srv/3050:C:\\dados\\orbelo.fdb", "ATUALIZACAO=\\\\srv\\dados", "APLICACAO=Orbelo.exe",
        "VERSAO=\\\\srv\\dados\\Orbelo.exe", "VERSAO2=\\\\srv\\dados\\Tabelas.tbl"},
       {"srv/3050:C:\\dados\\orbelo.fdb",
        "\\\\srv\\dados",
        "Orbelo.exe",
        {"\\\\srv\\dados\\Orbelo.exe", "\\\\srv\\dados\\Tabelas.tbl"}}},
      {"first DB wins, last ATUALIZACAO and APLICACAO win",
       {"DB=primeiro", "DB=segundo", "ATUALIZACAO=a", "ATUALIZACAO=b", "APLICACAO=x",
        "APLICACAO=y"},
       {"primeiro", "b", "y", {}}},
      {"comments and letter case",
       {" DB=espaco", "*DB=asterisco", "db=minusculo", "DB=certo", "*VERSAO=x", " VERSAO=y"},
       {"certo", "", "", {}}},
      {"blanks around values removed",
       {"DB=   banco.fdb   ", "ATUALIZACAO=\t pasta \t", "VERSAO=  a.exe "},
       {"banco.fdb", "pasta", "", {"a.exe"}}},
      {"APLICACAO keeps 50 characters",
       {"APLICACAO=" + sessenta},
       {"", "", std::string(50, 'a'), {}}},
      {"DB keeps 100 characters",
       {"DB=" + std::string(120, 'b')},
       {std::string(100, 'b'), "", "", {}}},
      {"VERSAO lines in file order",
       {"VERSAO2=um", "VERSAO=dois", "OUTRA=x", "", "VERSAO2=tres"},
       {"", "", "", {"um", "dois", "tres"}}},
      {"key must start the line", {"XDB=a", "XVERSAO=b"}, {"", "", "", {}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Keys are matched in capitals only and must start the line, so lines opening with a space or
    // '*' are skipped.
    Alias a = InterpretarAlias(c.linhas);
    EXPECT_EQ(a.BancoDados, c.esperado.BancoDados);
    EXPECT_EQ(a.PastaAtualizacao, c.esperado.PastaAtualizacao);
    EXPECT_EQ(a.Aplicacao, c.esperado.Aplicacao);
    // VERSAO and VERSAO2 values go into the one list Pri_tsAux, in file order.
    EXPECT_EQ(a.Pri_tsAux, c.esperado.Pri_tsAux);
  }
}

TEST(AppRunAlias, FileLoadedIntoStateWithFolderSeparator) {
  struct Caso {
    const char* conteudo;
    const char* pasta;
  };
  const Caso casos[] = {
      {"ATUALIZACAO=\\\\srv\\dados\r\n", "\\\\srv\\dados\\"},
      {"ATUALIZACAO=\\\\srv\\dados\\\n", "\\\\srv\\dados\\"},
      {"ATUALIZACAO=/srv/dados/\n", "/srv/dados/"},
      {"DB=x\n", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.conteudo);
    TempFolder t("apprun");
    Escrever(t.file("Alias.ini"), c.conteudo);
    EstadoAtualizacao e;
    // EstadoDeTeste sets the program folder to the temp folder, so CarregarAlias reads Alias.ini
    // from there.
    EstadoDeTeste(e, Pasta(t));
    CarregarAlias(e);
    // A separator of the path's own kind is added only when missing, and an alias without
    // ATUALIZACAO leaves the folder empty.
    EXPECT_EQ(e.PastaAtualizacao, c.pasta);
  }
  TempFolder vazio("apprun");
  EstadoAtualizacao e;
  EstadoDeTeste(e, Pasta(vazio));
  // A folder without Alias.ini makes the load throw ErroArquivo.
  EXPECT_THROW(CarregarAlias(e), ErroArquivo);
}

TEST(AppRunAlias, EmptyListBecomesVazioAndServerFolderIsTheFirstEntrysFolder) {
  EstadoAtualizacao e;
  // An empty server list becomes the single entry "Vazio", and the server folder stays empty.
  PrepararListaServidor(e);
  EXPECT_EQ(e.Pri_tsAux, std::vector<std::string>{"Vazio"});
  EXPECT_EQ(e.PastaServidor, "");

  e.Pri_tsAux = {"\\\\srv\\dados\\Orbelo.exe", "/outro/x"};
  PrepararListaServidor(e);
  // The server folder is taken from the first entry alone, without a trailing separator; later
  // entries are not consulted.
  EXPECT_EQ(e.PastaServidor, "\\\\srv\\dados");
  EXPECT_EQ(PastaDe("/srv/dados/Orbelo.exe"), "/srv/dados");
  // The name is split at the last separator of either kind, and a bare name comes back whole.
  EXPECT_EQ(NomeDe("\\\\srv\\dados/Orbelo.exe"), "Orbelo.exe");
  EXPECT_EQ(NomeDe("Orbelo.exe"), "Orbelo.exe");
}

// A log that was never activated keeps no lines and writes no file.
TEST(AppRunLog, FileExistsOnlyWhenActiveAndHoldsEveryLine) {
  TempFolder t("apprun");
  LogAtualizacao inativo;
  inativo.AddSalvar("nada");
  inativo.Salvar();
  EXPECT_TRUE(inativo.Linhas().empty());
  EXPECT_TRUE(std::filesystem::is_empty(t.path()));

  LogAtualizacao log;
  log.Ativar(Pasta(t));
  // Activation alone writes nothing; the file appears at the first save.
  EXPECT_FALSE(Existe(t.file("VersaoURL_LOG.txt")));
  log.Add("Leu Alias.ini ");
  log.AddSalvar("Atualizacao = \\\\srv\\");
  // Activation queues "Passo 1 - Aguarde..." first; Add only buffers, while AddSalvar appends and
  // writes everything buffered so far.
  EXPECT_EQ(Ler(t.file("VersaoURL_LOG.txt")),
            "Passo 1 - Aguarde...\r\nLeu Alias.ini \r\nAtualizacao = \\\\srv\\\r\n");
  log.Add("não salvo ainda");
  // A line added without saving is not on disk yet, so the file still has three lines.
  EXPECT_EQ(LerLinhas(t.file("VersaoURL_LOG.txt")).size(), 3u);
  log.Salvar();
  EXPECT_EQ(LerLinhas(t.file("VersaoURL_LOG.txt")).back(), "não salvo ainda");
}

TEST(AppRunLog, RunsAppendWithTheirHeaderAndTheFileRotatesBySize) {
  TempFolder t("apprun");
  {
    LogAtualizacao primeira;
    primeira.Ativar(Pasta(t), "=== 10/12/2026 08:30:00 verificação ===");
    primeira.AddSalvar("Servidor de hora inacessível: a.ntp.br");
  }
  {
    LogAtualizacao segunda;
    segunda.Ativar(Pasta(t), "=== 10/12/2026 09:00:00 pós-atualização 2 ===");
    segunda.AddSalvar("Entrou no timer");
  }
  // Each run appends its header and then the fixed first line, so two runs give six lines in
  // order.
  EXPECT_EQ(LerLinhas(t.file("VersaoURL_LOG.txt")),
            (std::vector<std::string>{
                "=== 10/12/2026 08:30:00 verificação ===", "Passo 1 - Aguarde...",
                "Servidor de hora inacessível: a.ntp.br",
                "=== 10/12/2026 09:00:00 pós-atualização 2 ===", "Passo 1 - Aguarde...",
                "Entrou no timer"}));

  // Past the size bound the old file moves aside (replacing an older one) at the first save.
  Escrever(t.file("VersaoURL_LOG.txt"), std::string(kTamanhoMaximoLog + 1, 'x'));
  // The rotation overwrites an older rotated file that already exists.
  Escrever(t.file("VersaoURL_LOG.1.txt"), "bem antigo");
  LogAtualizacao terceira;
  terceira.Ativar(Pasta(t), "=== terceira ===");
  terceira.AddSalvar("uma");
  terceira.AddSalvar("duas");
  // Only the first save rotates; the second adds to the new file.
  EXPECT_EQ(LerLinhas(t.file("VersaoURL_LOG.txt")),
            (std::vector<std::string>{"=== terceira ===", "Passo 1 - Aguarde...", "uma", "duas"}));
  // The rotated file is the oversized file, unchanged.
  EXPECT_EQ(Ler(t.file("VersaoURL_LOG.1.txt")).size(), static_cast<size_t>(kTamanhoMaximoLog + 1));
}

TEST(AppRunLog, SecretsNeverReachTheFile) {
  TempFolder t("apprun");
  LogAtualizacao log;
  // Each registered string is replaced by "***" at every occurrence before a line is written.
  log.Ocultar("quillnest");
  log.Ocultar("abc");  // too short to mask without mangling ordinary text
  log.Ativar(Pasta(t));
  log.AddSalvar("conectando com quillnest e de novo quillnest; abc fica");
  EXPECT_EQ(LerLinhas(t.file("VersaoURL_LOG.txt")).back(),
            "conectando com *** e de novo ***; abc fica");
}

// An empty reason means the downloaded version may be offered; any other text is the reason for
// refusing it.
TEST(AppRunStateFiles, VersionsNotToOffer) {
  struct Caso {
    const char* baixada;
    const char* instalada;
    const char* recusa;
  };
  // A later day, or the same day with a later time, passes; installed text that is not a version,
  // or is empty, never blocks; an earlier version, or the same day with an earlier time, is
  // refused; an unreadable version or a day the month lacks is refused as invalid.
  const Caso casos[] = {
      {"10.12.2026", "01.12.2026", ""},
      {"10.12.2026 08:30", "10.12.2026", ""},
      {"10.12.2026", "Atualizacao.ini não existe no servidor local.", ""},
      {"10.12.2026", "", ""},
      {"01.12.2026", "10.12.2026", "Versão mais antiga que a instalada"},
      {"10.12.2026", "10.12.2026 08:30", "Versão mais antiga que a instalada"},
      {"v5", "01.12.2026", "Versão inválida no servidor"},
      {"31.02.2026", "01.12.2026", "Versão inválida no servidor"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.baixada) + " / " + c.instalada);
    EXPECT_EQ(RecusaVersao(c.baixada, c.instalada, "dd/mm/yyyy"), c.recusa);
  }
}

// Versao comes from the [Atualiza] section, with the caller's default used when the key or the
// file is missing.
TEST(AppRunStateFiles, VersionOfDescriptionWithDefaults) {
  TempFolder t("apprun");
  Escrever(t.file("Atualizacao.ini"), "[Atualiza]\r\nVersao=10.12.2026\r\nnotas\r\n");
  Escrever(t.file("SemVersao.ini"), "[Atualiza]\r\nOutra=1\r\n");
  EXPECT_EQ(LerVersaoIni(t.file("Atualizacao.ini"), ""), "10.12.2026");
  EXPECT_EQ(LerVersaoIni(t.file("SemVersao.ini"), "anterior"), "anterior");
  EXPECT_EQ(LerVersaoIni(t.file("Falta.ini"), "anterior"), "anterior");
  // A description too large to be genuine is not read at all.
  Escrever(t.file("Enorme.ini"),
           "[Atualiza]\r\nVersao=10.12.2026\r\n" + std::string(kTamanhoMaximoDescricao, 'n'));
  EXPECT_EQ(LerVersaoIni(t.file("Enorme.ini"), "anterior"), "anterior");
}

// The lock counts only while its file exists and was modified less than thirty minutes before the
// instant passed in.
TEST(AppRunStateFiles, LockIsFreshForThirtyMinutes) {
  TempFolder t("apprun");
  const std::string trava = t.file("AtualizacaoTemp.ini");
  const auto agora = std::chrono::system_clock::now();
  // With no file there is no lock.
  EXPECT_FALSE(TravaRecente(trava, agora));
  Escrever(trava, "[Atualiza]\r\n");
  // The file time is set relative to a fixed instant, so the result does not depend on how long
  // the test runs.
  Datar(trava, agora - std::chrono::minutes(29));
  EXPECT_TRUE(TravaRecente(trava, agora));
  Datar(trava, agora - std::chrono::minutes(31));
  EXPECT_FALSE(TravaRecente(trava, agora));
}
