/*
 * Checks the texts an exception renders and the create, alter and drop phases for exceptions over
 * a LinkedPair of master and target collections. addException builds a TExcData, files it with
 * AddObject and returns the stored object. The phase tests add exceptions to both sides, call
 * Prepare, run the phases in create, alter, drop order, and inspect each written statement's text,
 * kind, action, object type and name.
 */
#include <gtest/gtest.h>

#include "engine/kinds/exc_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
// Returns the pointer Objs holds once AddObject has taken ownership; Description is empty unless
// given.
TExcData* addException(TObjs& Objs, const std::string& Name, const std::string& Message,
                       const std::string& Description = "") {
  auto e = std::make_unique<TExcData>(&Objs);
  e->Name = Name;
  e->ExceptionMessage = Message;
  e->Description = Description;
  return static_cast<TExcData*>(Objs.AddObject(std::move(e)));
}
}  // namespace

TEST(ExceptionTexts, CreateAlterDrop) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TExcData* e = addException(objs, "E_SALDO", "Saldo insuficiente");
  EXPECT_EQ(e->GetCreateSQL(), "CREATE EXCEPTION E_SALDO 'Saldo insuficiente'");
  EXPECT_EQ(e->GetAlterSQL(), "ALTER EXCEPTION E_SALDO 'Saldo insuficiente'");
  EXPECT_EQ(e->GetDropSQL(), "DROP EXCEPTION E_SALDO");

  // Every single quote in the message is doubled, and the lower-case name is double-quoted.
  TExcData* q = addException(objs, "e_quote", "Can't do 'this'");
  EXPECT_EQ(q->GetCreateSQL(), "CREATE EXCEPTION \"e_quote\" 'Can''t do ''this'''");
  EXPECT_EQ(q->GetAlterSQL(), "ALTER EXCEPTION \"e_quote\" 'Can''t do ''this'''");
}

// Messages that differ only in letter case still count as changed, so E_CASE is altered, while the
// identical E_SAME writes nothing. The section ends with an empty comment statement.
TEST(ExceptionPhases, ChangedMessageIsAlteredInPlace) {
  LinkedPair pair;
  addException(pair.Master, "E_CASE", "Valor invalido");
  addException(pair.Target, "E_CASE", "VALOR INVALIDO");
  addException(pair.Master, "E_SAME", "igual");
  addException(pair.Target, "E_SAME", "igual");
  pair.Prepare();

  CreateExceptions(pair.Ctx());
  AlterExceptions(pair.Ctx());
  DropExceptions(pair.Ctx());

  const auto st = pair.Statements();
  ASSERT_EQ(st.size(), 3u);
  EXPECT_EQ(st[0].Text, "/* Alter Exception... */");
  EXPECT_EQ(st[1].Text, "ALTER EXCEPTION E_CASE 'Valor invalido'");
  EXPECT_EQ(st[1].Kind, skStatement);
  EXPECT_EQ(st[1].Action, saAlter);
  EXPECT_EQ(st[1].ObjType, otException);
  EXPECT_EQ(st[1].Name, "E_CASE");
  EXPECT_EQ(st[2].Kind, skComment);
  EXPECT_EQ(st[2].Text, "");
}

// E_NEW, found only in the master, is created and followed by its description statement. E_OLD,
// found only in the target, is dropped. Each section closes with an empty text.
TEST(ExceptionPhases, NewCreatedAndObsoleteDropped) {
  LinkedPair pair;
  addException(pair.Master, "E_NEW", "novo", "Raised when new");
  addException(pair.Target, "E_OLD", "velho");
  pair.Prepare();

  CreateExceptions(pair.Ctx());
  AlterExceptions(pair.Ctx());
  DropExceptions(pair.Ctx());

  const auto st = pair.Statements();
  ASSERT_EQ(st.size(), 7u);
  EXPECT_EQ(st[0].Text, "/* Create Exception... */");
  EXPECT_EQ(st[1].Text, "CREATE EXCEPTION E_NEW 'novo'");
  EXPECT_EQ(st[1].Action, saCreate);
  EXPECT_EQ(st[2].Kind, skDescription);
  EXPECT_EQ(st[3].Text, "");
  EXPECT_EQ(st[4].Text, "/* Drop Exception... */");
  EXPECT_EQ(st[5].Text, "DROP EXCEPTION E_OLD");
  EXPECT_EQ(st[5].Action, saDrop);
  EXPECT_EQ(st[5].ObjType, otException);
  EXPECT_EQ(st[6].Text, "");
}

// A difference in description alone writes just the description update, with no Alter Exception
// heading and no closing blank.
TEST(ExceptionPhases, DescriptionOnlyChangeWritesNoAlterSection) {
  LinkedPair pair;
  addException(pair.Master, "E_X", "msg", "new description");
  addException(pair.Target, "E_X", "msg", "");
  pair.Prepare();
  AlterExceptions(pair.Ctx());
  const auto st = pair.Statements();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].Kind, skDescription);
  EXPECT_EQ(st[0].Text,
            "UPDATE RDB$EXCEPTIONS SET RDB$DESCRIPTION = \r\n'new description'\r\n"
            "WHERE RDB$EXCEPTION_NAME = 'E_X'");
}

// SetExists(false) after Prepare marks the target exception as already gone, so the drop phase
// writes its heading and closing blank but no DROP.
TEST(ExceptionPhases, DropOfAnExceptionAlreadyGoneWritesOnlyTheHeading) {
  LinkedPair pair;
  TExcData* old = addException(pair.Target, "E_OLD", "velho");
  pair.Prepare();
  old->SetExists(false);
  DropExceptions(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{"/* Drop Exception... */", ""}));
}
