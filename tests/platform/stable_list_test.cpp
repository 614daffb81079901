// The list with holes behind the scene's registration lists: order, holes, when it closes up,
// and what a walk sees when its callback appends and removes.

#include "platform/stable_list.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace ht {
namespace {

// Exercises a list whose removals leave holes, in three set-ups: pointers to items that remember
// their slot, small structs with a logging hook, and plain int pointers run through a table of
// policies. An item's slot comes from Append, is the key for Remove, and is rewritten by the hook
// when CompactIf closes the holes and moves the item. Remembered slots therefore stay usable after
// closing up. The last test appends, removes and tries to close up from inside a Walk callback.
struct Item {
  int value = 0;
  uint32_t slot = 0;
};
using List = StableList<Item*, SlotMember<Item>>;

class StableListTest : public ::testing::Test {
 protected:
  std::deque<Item> items;  // stable addresses
  List list{SlotMember<Item>{&Item::slot}};

  // Append's result is stored by hand because the hook is told only of moves; without it an item
  // would keep slot 0 and Remove would be given the wrong slot.
  Item& Add(int value) {
    Item& it = items.emplace_back(Item{value, 0});
    it.slot = list.Append(&it);
    return it;
  }
  std::vector<int> Walked() const {
    std::vector<int> out;
    list.Walk([&](Item* it) { out.push_back(it->value); });
    return out;
  }
};

TEST_F(StableListTest, WalksInOrderOfAppendSkippingHolesAndCountsEachRemovalOnce) {
  for (int v = 1; v <= 5; ++v) Add(v);
  EXPECT_TRUE(list.Remove(items[1].slot));
  EXPECT_TRUE(list.Remove(items[3].slot, &items[3]));
  EXPECT_EQ(Walked(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(list.slots(), 5u) << "removal moves nothing";
  EXPECT_EQ(list[1], nullptr);

  EXPECT_FALSE(list.Remove(items[1].slot)) << "already a hole";
  EXPECT_FALSE(list.Remove(99)) << "out of range";
  // Slot 2 is live but holds value 3, not items[4], so the expected-item check refuses and the
  // counts stay at 3 live and 2 holes.
  EXPECT_FALSE(list.Remove(items[2].slot, &items[4])) << "another item's slot";
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.holes(), 2u);
  EXPECT_EQ(Walked(), (std::vector<int>{1, 3, 5}));
}

TEST_F(StableListTest, ClosingUpKeepsOrderAndEveryItemKnowsItsNewSlot) {
  for (int v = 0; v < 10; ++v) Add(v);
  for (int v = 0; v < 10; v += 2) list.Remove(items[static_cast<size_t>(v)].slot);
  ASSERT_TRUE(list.CompactIf(kCompactAnyHole));
  EXPECT_EQ(list.slots(), 5u);
  EXPECT_EQ(list.holes(), 0u);
  EXPECT_EQ(Walked(), (std::vector<int>{1, 3, 5, 7, 9}));
  for (int v = 1; v < 10; v += 2) {
    const Item& it = items[static_cast<size_t>(v)];
    // Value 9 moves from slot 9 to slot 4; a stale 9 would lie past the 5 remaining slots, so the
    // range is checked before indexing.
    ASSERT_LT(it.slot, list.slots());
    EXPECT_EQ(list[it.slot], &it) << "item " << v;
  }
  // The remembered slots are right: removing by them takes exactly the one asked for.
  EXPECT_TRUE(list.Remove(items[5].slot, &items[5]));
  EXPECT_EQ(Walked(), (std::vector<int>{1, 3, 7, 9}));
  // Slot 2 is a hole at this point; the new item goes behind 9 instead of filling it, which keeps
  // a walk in append order.
  Add(10);
  EXPECT_EQ(Walked(), (std::vector<int>{1, 3, 7, 9, 10}));
}

TEST(StableListValues, StructItemsAreToldWhereTheyMoved) {
  // A list of values, as the per-class component lists hold: the hook gets the moved value.
  struct Entry {
    int* id;
    explicit operator bool() const { return id != nullptr; }
  };
  struct Told {
    std::vector<std::pair<int, uint32_t>>* log;
    void operator()(const Entry& e, uint32_t slot) const { log->emplace_back(*e.id, slot); }
  };
  std::vector<std::pair<int, uint32_t>> log;
  StableList<Entry, Told> list(Told{&log});
  int ids[] = {10, 11, 12, 13};
  for (int& id : ids) list.Append(Entry{&id});
  list.Remove(1);
  ASSERT_TRUE(list.CompactIf(kCompactAnyHole));
  // 10 stays in slot 0 and is not told; the two behind the hole each move up one.
  EXPECT_EQ(log, (std::vector<std::pair<int, uint32_t>>{{12, 1}, {13, 2}}));
  EXPECT_EQ(*list[2].id, 13);
}

// The name becomes the test's suffix, so gtest needs it unique and without spaces or punctuation.
struct PolicyCase {
  const char* name;
  CompactPolicy policy;
  size_t slots, removed;
  bool closes;
};

class StableListPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(StableListPolicy, ClosesUpExactlyWhenThePolicySays) {
  const PolicyCase& c = GetParam();
  std::vector<int> values(c.slots);
  StableList<int*> list;
  for (int& v : values) list.Append(&v);
  // Stepping by 7 scatters the holes and hits distinct slots as long as the slot count is not a
  // multiple of 7: 10 slots give 0, 7, 4, 1, while 14 would come back to 0 at the third step.
  for (size_t i = 0; i < c.removed; ++i) list.Remove(static_cast<uint32_t>(i * 7 % c.slots));
  ASSERT_EQ(list.holes(), c.removed) << "the case removes distinct slots";
  EXPECT_EQ(list.CompactIf(c.policy), c.closes);
  EXPECT_EQ(list.slots(), c.closes ? c.slots - c.removed : c.slots);
}

// The policies the scene's lists use, at the edges of each.
constexpr CompactPolicy kHalfOver16All{.more_holes_than = 16, .one_in = 2, .when_all_holes = true};
// Both limits must be exceeded: 50 holes of 200 are exactly a quarter and stay, 51 close; 32 of
// 100 are over a quarter but not more than 32, so it takes 33.
constexpr CompactPolicy kQuarterOver32All{
    .more_holes_than = 32, .one_in = 4, .when_all_holes = true};
// Without when_all_holes a small list can be nothing but holes and stay open: 10 of 10 is not
// above 16, while 17 of 17 is.
constexpr CompactPolicy kHalfOver16{.more_holes_than = 16, .one_in = 2};
constexpr CompactPolicy kHalf{.one_in = 2};
INSTANTIATE_TEST_SUITE_P(
    Edges, StableListPolicy,
    ::testing::Values(PolicyCase{"AnyHoleNone", kCompactAnyHole, 10, 0, false},
                      PolicyCase{"AnyHoleOne", kCompactAnyHole, 1000, 1, true},
                      PolicyCase{"HalfExactlyHalf", kHalfOver16All, 40, 20, false},
                      PolicyCase{"HalfOverHalf", kHalfOver16All, 40, 21, true},
                      PolicyCase{"HalfTooFew", kHalfOver16All, 20, 16, false},
                      PolicyCase{"HalfAllHoles", kHalfOver16All, 10, 10, true},
                      PolicyCase{"HalfAllHolesNotAsked", kHalfOver16, 10, 10, false},
                      PolicyCase{"HalfOf17", kHalfOver16, 17, 17, true},
                      PolicyCase{"QuarterExactly", kQuarterOver32All, 200, 50, false},
                      PolicyCase{"QuarterOver", kQuarterOver32All, 200, 51, true},
                      PolicyCase{"QuarterTooFew", kQuarterOver32All, 100, 32, false},
                      PolicyCase{"QuarterJustEnough", kQuarterOver32All, 100, 33, true},
                      PolicyCase{"SmallHalf", kHalf, 3, 2, true},
                      PolicyCase{"SmallHalfExactly", kHalf, 4, 2, false}),
    [](const ::testing::TestParamInfo<PolicyCase>& p) { return p.param.name; });

TEST_F(StableListTest, AWalkSurvivesAppendAndRemoveAndHoldsOffClosingUp) {
  for (int v = 1; v <= 5; ++v) Add(v);
  std::vector<int> seen, inner;
  // Starts true so that the false expected below can only come from the CompactIf call inside the
  // callback.
  bool compacted_inside = true;
  list.Walk([&](Item* it) {
    seen.push_back(it->value);
    if (it->value != 2) return;
    list.Remove(items[0].slot);              // already walked
    list.Remove(items[3].slot);              // not reached yet: skipped
    for (int v = 100; v < 200; ++v) Add(v);  // the slots move in memory; these wait
    list.Walk([&](Item* i) { inner.push_back(i->value); });
    compacted_inside = list.CompactIf(kCompactAnyHole);
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 5}));
  // 105 slots less 2 holes: values 2, 3 and 5 plus the 100 appended ones, which the outer walk
  // leaves out.
  EXPECT_EQ(inner.size(), 103u) << "a nested walk sees what is listed when it begins";
  EXPECT_FALSE(compacted_inside) << "never while a walk runs, nested or not";
  EXPECT_EQ(list.slots(), 105u);

  ASSERT_TRUE(list.CompactIf(kCompactAnyHole)) << "once the walk is over";
  const std::vector<int> after = Walked();
  ASSERT_EQ(after.size(), 103u);
  EXPECT_EQ((std::vector<int>(after.begin(), after.begin() + 4)), (std::vector<int>{2, 3, 5, 100}));
  EXPECT_EQ(after.back(), 199);
}

}  // namespace
}  // namespace ht
