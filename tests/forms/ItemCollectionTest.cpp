/*
 * Pins down which notifications an item collection sends, in what order and with which indexes and
 * item counts. Record turns both of its events into lines of one log, so a test can compare a
 * whole sequence with a list of strings, including how the two events interleave. It has to be
 * attached after any filling that should stay out of the log. The last test uses no log: it
 * changes the collection from inside its own handlers, first with one listener and then with two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/AstrovaneItemCollection.h"

namespace astrovane::forms {
namespace {

// Records every notification of a collection as one line of text, in order.
template <typename Collection>
void Record(Collection& items, std::vector<std::string>& log) {
  // Both handlers hold log by reference, so it must still exist at every later change of the
  // collection.
  items.PropertyChanged.Add([&log](const std::string& name) { log.push_back("property " + name); });
  items.CollectionChanged.Add([&log](const auto& e) {
    const char* kind = "?";
    switch (e.action) {
      case CollectionChangeAction::Add: kind = "add"; break;
      case CollectionChangeAction::Remove: kind = "remove"; break;
      case CollectionChangeAction::Replace: kind = "replace"; break;
      case CollectionChangeAction::Move: kind = "move"; break;
      case CollectionChangeAction::Reset: kind = "reset"; break;
    }
    // The first item added to an empty collection gives "add new@0 old@-1 n1 o0"; -1 marks an
    // index that does not apply to the action.
    log.push_back(std::string(kind) + " new@" + std::to_string(e.newIndex) + " old@" + std::to_string(e.oldIndex) +
                  " n" + std::to_string(e.newItems.size()) + " o" + std::to_string(e.oldItems.size()));
  });
}

TEST(ItemCollectionTest, AddRangeNotifiesOnceSetPerItemInOrder) {
  AstrovaneItemCollection items;
  std::vector<std::string> log;
  Record(items, log);
  items.AddRange({QVariant(QStringLiteral("English")), AstrovaneItemCollection::ItemText("简体中文")});
  const std::vector<std::string> expected = {
      "property Count", "property Item[]", "add new@0 old@-1 n1 o0",
      "property Count", "property Item[]", "add new@1 old@-1 n1 o0",
  };
  EXPECT_EQ(log, expected);
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items[1].toString(), QString::fromUtf8("简体中文"));
  EXPECT_EQ(items[1].toString().size(), 4);  // UTF-16 units

  log.clear();
  items.AddRange(std::vector<QVariant>{});
  EXPECT_TRUE(log.empty());
}

TEST(ItemCollectionTest, EveryKindOfChangeNotifies) {
  AstrovaneItemCollection items;
  // Filled before Record is attached, so these three adds leave no lines.
  items.AddRange({QVariant("a"), QVariant("b"), QVariant("c")});
  std::vector<std::string> log;
  Record(items, log);

  // Replacing and moving keep the number of items, so neither announces Count.
  items.Set(1, QVariant("B"));
  // a, B, c becomes B, c, a, which is why the removal of B below reports old@0.
  items.Move(0, 2);
  EXPECT_TRUE(items.Remove(QVariant("B")));
  EXPECT_FALSE(items.Remove(QVariant("missing")));
  items.Insert(0, QVariant("z"));
  // z, c and a are left at this point, hence o3 in the reset line.
  items.Clear();
  const std::vector<std::string> expected = {
      "property Item[]", "replace new@1 old@1 n1 o1",
      "property Item[]", "move new@2 old@0 n1 o1",
      "property Count", "property Item[]", "remove new@-1 old@0 n0 o1",
      "property Count", "property Item[]", "add new@0 old@-1 n1 o0",
      "property Count", "property Item[]", "reset new@-1 old@-1 n0 o3",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(items.Count(), 0);
  EXPECT_THROW(items.RemoveAt(0), std::out_of_range);
  EXPECT_THROW(items.Insert(1, QVariant("x")), std::out_of_range);
}

TEST(ItemCollectionTest, ChangeFromInsideAHandlerIsRefusedOnlyWhenOthersListen) {
  AstrovaneItemCollection items;
  // One listener may change the collection from its own handler.
  const EventToken first = items.CollectionChanged.Add([&items](const CollectionChangedEventArgs<QVariant>& e) {
    // The nested Add raises this same handler again; the test for a count of 1 ends the recursion
    // at the second item.
    if (e.action == CollectionChangeAction::Add && items.Count() == 1) items.Add(QVariant("second"));
  });
  items.Add(QVariant("first"));
  EXPECT_EQ(items.Count(), 2);
  items.CollectionChanged.Remove(first);

  // With a second listener it would see the changes out of order: refused.
  bool refused = false;
  // The exception is caught within the handler, so the outer Add runs to its end and "third" stays
  // in.
  items.CollectionChanged.Add([&](const CollectionChangedEventArgs<QVariant>&) {
    try {
      items.Add(QVariant("nested"));
    } catch (const CollectionReentrancyError&) {
      refused = true;
    }
  });
  // Does nothing itself; it is the second listener that makes the nested Add throw.
  items.CollectionChanged.Add([](const CollectionChangedEventArgs<QVariant>&) {});
  items.Add(QVariant("third"));
  EXPECT_TRUE(refused);
  EXPECT_EQ(items.Count(), 3);
  // The refusal leaves the collection usable.
  items.Add(QVariant("fourth"));
  // The first handler tried its nested Add again and was refused again, so the count rises by one
  // only.
  EXPECT_EQ(items.Count(), 4);
}

}  // namespace
}  // namespace astrovane::forms
