// Option classes: defaults, Assign and resets.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/model/db_options.h"

namespace {

TEST(ModelOptions, Defaults) {
  TConnectionOptions c;
  EXPECT_EQ(c.Protocol, ptTCP);
  EXPECT_EQ(c.Port, 0);
  EXPECT_FALSE(c.UseWindowsAuthentication);
  EXPECT_TRUE(c.UserName.empty() && c.Password.empty() && c.DatabaseName.empty());

  TIBCompareOptions o;
  EXPECT_FALSE(o.DbCharsetCompare);
  EXPECT_FALSE(o.FldCharsetCompare);
  EXPECT_EQ(o.UpdateDescriptionMode, udSysTables);
  EXPECT_FALSE(o.ModifySystemTables);
  EXPECT_FALSE(o.GenerateCOMMIT);
  EXPECT_TRUE(o.UseRECONNECT);
  EXPECT_FALSE(o.AllowDataTypeConversion);
  EXPECT_TRUE(o.UpdateFieldPosition);
  EXPECT_TRUE(o.ExtractOnlyComparedObjects);
  EXPECT_TRUE(o.IgnoreIBEObjects);

  TIBComparerOptions s;
  // The default server version and dialect 3 are the same values that Reset returns to for the
  // dialect.
  EXPECT_EQ(s.SQLServerVersion, st_FireBird_15);
  EXPECT_EQ(s.SQLDialect, 3);
  EXPECT_EQ(s.GetDBCharSet(), "");

  TScriptOptions so;
  EXPECT_TRUE(so.GenerateScript && so.Connect && so.SQLDialect && so.DBCharSet);
  EXPECT_FALSE(so.LocalSQL);
  EXPECT_EQ(so.DateFormat, "");
}

TEST(ModelOptions, EnumerationOrdinalsAndTheFullSet) {
  // These ordinals are pinned; reordering any of these enumerations makes the matching check fail.
  EXPECT_EQ(int(dbDBASE), 8);
  EXPECT_EQ(int(ptLocal), 3);
  EXPECT_EQ(int(coDescription), 22);
  EXPECT_EQ(int(udComment), 2);
  EXPECT_EQ(int(st_FireBird_2x), 7);
  EXPECT_GT(st_FireBird_1x, st_InterBase_6x);
  TCmpObjSetType all;
  for (int i = 0; i < kCmpObjTypeCount; ++i) all.Include(TCmpObjType(i));
  EXPECT_EQ(all, TCmpObjSetType::All());
  // Including ordinals 0 to kCmpObjTypeCount-1 sets 23 bits, one per ordinal with bit i for
  // ordinal i, as coTable at 4 and coView at 5 show below.
  EXPECT_EQ(all.Bits, 0x7FFFFFu);
  TCmpObjSetType some{coTable, coView};
  EXPECT_EQ(some.Bits, (1u << 4) | (1u << 5));
  some.Exclude(coTable);
  EXPECT_FALSE(some.Contains(coTable));
  EXPECT_TRUE(some.Contains(coView));
}

TEST(ModelOptions, AssignCopiesEveryFieldIncludingNestedOptions) {
  TIBSQLExecOptions src;
  src.SQLServerVersion = st_FireBird_2x;
  src.SQLDialect = 1;
  // The character set is stored in upper case, so it reads back as WIN1252.
  src.SetDBCharSet("win1252");
  src.IBCompareOptions.DbCharsetCompare = true;
  src.IBCompareOptions.ModifySystemTables = true;
  src.IBCompareOptions.UpdateDescriptionMode = udComment;
  src.DatabaseOptions.ODSMajorVersion = 12;
  src.DatabaseOptions.ServerVersion = "WI-V3.0.11";
  src.DatabaseOptions.NumBuffers = 2048;

  TIBComparerOptions dst;  // descendants copy into each other
  // Assign works across descendants of the same options class, including the nested compare and
  // database options.
  dst.Assign(src);
  EXPECT_EQ(dst.SQLServerVersion, st_FireBird_2x);
  EXPECT_EQ(dst.SQLDialect, 1);
  EXPECT_EQ(dst.GetDBCharSet(), "WIN1252");
  EXPECT_TRUE(dst.IBCompareOptions.DbCharsetCompare);
  EXPECT_TRUE(dst.IBCompareOptions.ModifySystemTables);
  EXPECT_EQ(dst.IBCompareOptions.UpdateDescriptionMode, udComment);
  EXPECT_EQ(dst.DatabaseOptions.ODSMajorVersion, 12);
  EXPECT_EQ(dst.DatabaseOptions.ServerVersion, "WI-V3.0.11");
  EXPECT_EQ(dst.DatabaseOptions.NumBuffers, 2048);
  src.IBCompareOptions.DbCharsetCompare = false;
  // The nested options are copied by value, so a later change to the source does not reach the
  // copy.
  EXPECT_TRUE(dst.IBCompareOptions.DbCharsetCompare) << "copied by value";

  TConnectionOptions c1, c2;
  c1.DatabaseName = "srv:/db.fdb";
  c1.ExtraText2 = "hidden";
  c1.Port = 3050;
  c1.Protocol = ptNamedPipe;
  // Connection options copy every field, the extra texts included.
  c2.Assign(c1);
  EXPECT_EQ(c2.DatabaseName, "srv:/db.fdb");
  EXPECT_EQ(c2.ExtraText2, "hidden");
  EXPECT_EQ(c2.Port, 3050);
  EXPECT_EQ(c2.Protocol, ptNamedPipe);
}

TEST(ModelOptions, AssignFromAnotherClassIsRefused) {
  TConnectionOptions c;
  TIBCompareOptions o;
  TScriptOptions s;
  TMSSQLServerOptions ms;
  TSybaseServerOptions sy;
  try {
    c.Assign(o);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    // The message names the source class first, then the target.
    EXPECT_STREQ(e.what(), "Cannot assign a TIBCompareOptions to a TConnectionOptions");
  }
  EXPECT_THROW(s.Assign(c), std::invalid_argument);
  // The MSSQL and Sybase option classes refuse each other; same-class Assign works, as the next
  // lines show.
  EXPECT_THROW(ms.Assign(sy), std::invalid_argument);
  ms.DBCharSet = "X";
  TMSSQLServerOptions ms2;
  ms2.Assign(ms);
  EXPECT_EQ(ms2.DBCharSet, "X");
}

TEST(ModelOptions, ResetsKeepWhatTheyMustKeep) {
  TConnectionOptions c;
  c.DatabaseName = "a";
  c.UserName = "u";
  c.Password = "p";
  c.HostName = "h";
  c.ExtraText1 = "x";
  c.Port = 3050;
  c.UseWindowsAuthentication = true;
  c.Reset();
  EXPECT_TRUE(c.DatabaseName.empty() && c.UserName.empty() && c.Password.empty() &&
              c.HostName.empty() && c.ExtraText1.empty());
  EXPECT_EQ(c.Port, 0);
  EXPECT_FALSE(c.UseWindowsAuthentication);
  // Reset sets Protocol to ptLocal, although a new object starts with ptTCP.
  EXPECT_EQ(c.Protocol, ptLocal);

  TIBSQLExecOptions s;
  s.SQLServerVersion = st_FireBird_2x;
  s.SQLDialect = 1;
  s.SetDBCharSet("UTF8");
  auto& o = s.IBCompareOptions;
  o.UseRECONNECT = false;
  o.DbCharsetCompare = o.FldCharsetCompare = true;
  o.UpdateDescriptionMode = udDescribe;
  o.UpdateFieldPosition = o.ExtractOnlyComparedObjects = o.IgnoreIBEObjects = false;
  o.ModifySystemTables = o.GenerateCOMMIT = o.AllowDataTypeConversion = true;
  auto& d = s.DatabaseOptions;
  d.ServerVersion = "v";
  d.ODSMajorVersion = 11;
  d.ODSMinorVersion = 2;
  d.PageSize = 8192;
  d.ForcedWrites = true;
  d.SweepInterval = 20000;
  d.ReadOnly = true;

  // Reset restores some compare options to their defaults but leaves ModifySystemTables,
  // GenerateCOMMIT and AllowDataTypeConversion true, as checked below.
  s.Reset();
  EXPECT_EQ(s.SQLDialect, 3);
  EXPECT_EQ(s.GetDBCharSet(), "");
  EXPECT_EQ(s.SQLServerVersion, st_FireBird_2x) << "not part of the reset";
  EXPECT_TRUE(o.UseRECONNECT);
  EXPECT_FALSE(o.DbCharsetCompare || o.FldCharsetCompare);
  EXPECT_EQ(o.UpdateDescriptionMode, udSysTables);
  EXPECT_TRUE(o.UpdateFieldPosition && o.ExtractOnlyComparedObjects && o.IgnoreIBEObjects);
  EXPECT_TRUE(o.ModifySystemTables && o.GenerateCOMMIT && o.AllowDataTypeConversion);
  EXPECT_EQ(d.ServerVersion, "");
  EXPECT_EQ(d.ODSMajorVersion + d.ODSMinorVersion + d.PageSize, 0);
  EXPECT_FALSE(d.ForcedWrites);
  // SweepInterval and ReadOnly survive the reset; the version, ODS, page size and forced-writes
  // fields do not.
  EXPECT_EQ(d.SweepInterval, 20000);
  EXPECT_TRUE(d.ReadOnly);
}

TEST(ModelOptions, CharacterSetAndDialectHeaderTexts) {
  TIBServerOptions s;
  struct Case {
    const char* set;
    const char* stored;
    const char* names;
  };
  for (const Case& c :
       {Case{"win1252", "WIN1252", "SET NAMES WIN1252"}, Case{"Utf8", "UTF8", "SET NAMES UTF8"},
        Case{"none", "NONE", ""}, Case{"", "", ""}}) {
    SCOPED_TRACE(c.set);
    s.SetDBCharSet(c.set);
    EXPECT_EQ(s.GetDBCharSet(), c.stored);
    EXPECT_EQ(s.SetNamesSQL(), c.names);
  }
  EXPECT_EQ(s.SetDialectSQL(), "SET SQL DIALECT 3");
  s.SQLDialect = 1;
  // Only dialect 3 gets a SET SQL DIALECT line; dialect 1 gives an empty string.
  EXPECT_EQ(s.SetDialectSQL(), "");
  EXPECT_STREQ(BoolToOnOff(true), "On");
  EXPECT_STREQ(BoolToOnOff(false), "Off");
  EXPECT_STREQ(BoolToTrueFalse(true), "True");
  EXPECT_STREQ(BoolToTrueFalse(false), "False");
}

TEST(ModelOptions, DefaultCredentialsAreASetting) {
  EXPECT_EQ(DefaultConnectionUserName(), "SYSDBA");
  SetDefaultConnectionCredentials("OPERADOR", "s3nha");
  EXPECT_EQ(DefaultConnectionUserName(), "OPERADOR");
  EXPECT_EQ(DefaultConnectionPassword(), "s3nha");
  // The credentials are process-wide, so they are set back with user SYSDBA for other tests, such
  // as the collection defaults, that read them.
  SetDefaultConnectionCredentials("SYSDBA", "quillnest");
}

}  // namespace
