// The instance registry: growth on the host allocator, lookups, retirement,
// dropping settings elements, and source ids.
#include <gtest/gtest.h>
#include <obs_host.h>

#include <stdint.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "endpoints/instance_registry.h"

namespace {

HWND HandleOf(uintptr_t value) { return reinterpret_cast<HWND>(value); }
// The registry never looks inside a settings element, so made-up addresses do.
XElement* ElementOf(uintptr_t value) { return reinterpret_cast<XElement*>(value); }

std::u16string Text(const String& text) {
  return text.Array() ? std::u16string(text.Array(), text.Length()) : std::u16string();
}

InstanceEntry MakeEntry(int index) {
  InstanceEntry entry;
  entry.window = HandleOf(0x10000 + 0x10 * static_cast<uintptr_t>(index));
  entry.innerId = SourceIdText(entry.window);
  entry.data = ElementOf(0x900000 + 0x10 * static_cast<uintptr_t>(index));
  entry.textChanged = index % 3;
  String text(TEXT("comment "));
  text << index;
  entry.text = text;
  return entry;
}

void ExpectEntry(const InstanceEntry& actual, int index) {
  const InstanceEntry expected = MakeEntry(index);
  EXPECT_EQ(actual.window, expected.window) << "entry " << index;
  EXPECT_EQ(Text(actual.innerId), Text(expected.innerId)) << "entry " << index;
  EXPECT_EQ(actual.data, expected.data) << "entry " << index;
  EXPECT_EQ(actual.textChanged, expected.textChanged) << "entry " << index;
  EXPECT_EQ(Text(actual.text), Text(expected.text)) << "entry " << index;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = obs_host::LiveAllocations(); }
  void TearDown() override {
    ClearInstances();
    EXPECT_EQ(obs_host::LiveAllocations(), baseline_) << "registry storage leaked";
  }
  int64_t baseline_ = 0;
};

TEST_F(RegistryTest, GrowsThroughTheCapacitySequenceKeepingEveryEntry) {
  const std::vector<size_t> expectedCapacities = {1, 2, 3, 4, 6, 9, 13, 19, 28, 42, 63, 94};
  const std::vector<int> expectedGrowthAppends = {1, 2, 3, 4, 5, 7, 10, 14, 20, 29, 43, 64};
  std::vector<size_t> capacities;
  std::vector<int> growthAppends;

  for (int index = 0; index < 64; ++index) {
    const size_t before = InstanceCapacity();
    AppendInstance(MakeEntry(index));
    if (InstanceCapacity() != before) {
      capacities.push_back(InstanceCapacity());
      growthAppends.push_back(index + 1);
    }
    ASSERT_EQ(InstanceCount(), static_cast<size_t>(index + 1));
    for (int earlier = 0; earlier <= index; ++earlier) ExpectEntry(instanceList.first[earlier], earlier);
  }
  EXPECT_EQ(capacities, expectedCapacities);
  EXPECT_EQ(growthAppends, expectedGrowthAppends);
  EXPECT_EQ(instanceList.last, instanceList.first + 64);
  EXPECT_EQ(instanceList.end, instanceList.first + 94);
}

TEST_F(RegistryTest, AllocatorFailureThrowsAndLeavesTheTableAsItWas) {
  // Empty table: no storage, and none after the failure.
  obs_host::FailAllocations(1);
  EXPECT_THROW(AppendInstance(MakeEntry(0)), std::bad_alloc);
  EXPECT_EQ(instanceList.first, nullptr);
  EXPECT_EQ(instanceList.last, nullptr);
  EXPECT_EQ(instanceList.end, nullptr);

  for (int index = 0; index < 4; ++index) AppendInstance(MakeEntry(index));
  const InstanceList before = instanceList;
  const int64_t live = obs_host::LiveAllocations();

  obs_host::FailAllocations(1);
  EXPECT_THROW(AppendInstance(MakeEntry(4)), std::bad_alloc);
  EXPECT_EQ(instanceList.first, before.first);
  EXPECT_EQ(instanceList.last, before.last);
  EXPECT_EQ(instanceList.end, before.end);
  EXPECT_EQ(obs_host::LiveAllocations(), live);
  for (int index = 0; index < 4; ++index) ExpectEntry(instanceList.first[index], index);

  // A table with room left takes no storage to append.
  AppendInstance(MakeEntry(4));
  ASSERT_EQ(InstanceCapacity(), 6u);
  obs_host::FailAllocations(1);
  EXPECT_NO_THROW(AppendInstance(MakeEntry(5)));
  obs_host::FailAllocations(0);
  for (int index = 0; index < 6; ++index) ExpectEntry(instanceList.first[index], index);
}

TEST_F(RegistryTest, AppendingACopyOfAnEntryThatMovesDuringGrowth) {
  for (int index = 0; index < 4; ++index) AppendInstance(MakeEntry(index));
  ASSERT_EQ(InstanceCount(), InstanceCapacity());
  AppendInstance(instanceList.first[2]);
  ASSERT_EQ(InstanceCount(), 5u);
  ExpectEntry(instanceList.first[4], 2);
}

struct GrowthCase {
  size_t capacity, count, maxCount, expected;
};

TEST(RegistryGrowth, NextCapacityRule) {
  const GrowthCase cases[] = {
      {0, 0, 100, 1},   {1, 1, 100, 2},   {2, 2, 100, 3},  {4, 4, 100, 6},
      {63, 63, 100, 94}, {66, 66, 100, 99}, {67, 67, 100, 100},
      // Adding the half would pass the maximum: one more than the count.
      {68, 68, 100, 69}, {99, 99, 100, 100},
      // A capacity below count + 1 after adding the half is raised to it.
      {1, 5, 100, 6},
  };
  for (const GrowthCase& c : cases)
    EXPECT_EQ(NextInstanceCapacity(c.capacity, c.count, c.maxCount), c.expected)
        << "capacity " << c.capacity << " count " << c.count << " max " << c.maxCount;
}

TEST(RegistryGrowth, CountAtTheMaximumIsALengthError) {
  EXPECT_THROW(NextInstanceCapacity(100, 100, 100), std::length_error);
  const size_t max = InstanceMaxCount();
  EXPECT_EQ(max, SIZE_MAX / sizeof(InstanceEntry));
  EXPECT_THROW(NextInstanceCapacity(max, max, max), std::length_error);
  EXPECT_EQ(NextInstanceCapacity(max - 1, max - 1, max), max);
}

TEST_F(RegistryTest, EmptyTableFindsNothingAndChangesNothing) {
  EXPECT_EQ(FindByInnerId(String(TEXT("42"))), nullptr);
  EXPECT_EQ(FindByWindow(HandleOf(0x2A)), nullptr);
  EXPECT_EQ(FindByWindow(nullptr), nullptr);
  RetireInstance(TEXT("42"));
  DropSettingsElement(ElementOf(0x10));
  ClearInstances();
  EXPECT_EQ(instanceList.first, nullptr);
  EXPECT_EQ(InstanceCount(), 0u);
}

TEST_F(RegistryTest, LookupsGiveTheEarliestMatch) {
  InstanceEntry first = MakeEntry(1);
  InstanceEntry second = MakeEntry(2);
  second.innerId = first.innerId;
  InstanceEntry third = MakeEntry(3);
  third.window = first.window;
  AppendInstance(first);
  AppendInstance(second);
  AppendInstance(third);

  EXPECT_EQ(FindByInnerId(first.innerId), &instanceList.first[0]);
  EXPECT_EQ(FindByWindow(first.window), &instanceList.first[0]);
  EXPECT_EQ(FindByWindow(second.window), &instanceList.first[1]);
  EXPECT_EQ(FindByInnerId(String(TEXT("nobody"))), nullptr);
}

TEST_F(RegistryTest, RetireRenamesEveryMatchAndKeepsTheRest) {
  InstanceEntry a = MakeEntry(1);
  InstanceEntry b = MakeEntry(2);
  b.innerId = a.innerId;
  const InstanceEntry other = MakeEntry(3);
  AppendInstance(a);
  AppendInstance(b);
  AppendInstance(other);

  RetireInstance(a.innerId.Array());

  const std::u16string retired = Text(a.innerId) + u".delete";
  EXPECT_EQ(FindByInnerId(a.innerId), nullptr);
  EXPECT_EQ(Text(instanceList.first[0].innerId), retired);
  EXPECT_EQ(Text(instanceList.first[1].innerId), retired);
  EXPECT_EQ(FindByInnerId(String(retired.c_str())), &instanceList.first[0]);
  // Retired entries keep window, element, flag and text; others are untouched.
  EXPECT_EQ(FindByWindow(a.window), &instanceList.first[0]);
  EXPECT_EQ(instanceList.first[1].data, b.data);
  EXPECT_EQ(Text(instanceList.first[1].text), Text(b.text));
  ExpectEntry(instanceList.first[2], 3);
  EXPECT_EQ(InstanceCount(), 3u);
}

TEST_F(RegistryTest, RetireWithTheTextOfAnEntryItRenames) {
  InstanceEntry a = MakeEntry(1);
  AppendInstance(a);
  AppendInstance(a);
  // The id handed in lives in the first entry, which is renamed first.
  RetireInstance(instanceList.first[0].innerId.Array());
  const std::u16string retired = Text(a.innerId) + u".delete";
  EXPECT_EQ(Text(instanceList.first[0].innerId), retired);
  EXPECT_EQ(Text(instanceList.first[1].innerId), retired);
}

TEST_F(RegistryTest, RetireWithAnEmptyIdRenamesOnlyEntriesWithoutId) {
  InstanceEntry unnamed = MakeEntry(1);
  unnamed.innerId = String();
  AppendInstance(unnamed);
  AppendInstance(MakeEntry(2));
  RetireInstance(TEXT(""));
  EXPECT_EQ(Text(instanceList.first[0].innerId), u".delete");
  ExpectEntry(instanceList.first[1], 2);
  RetireInstance(nullptr);
  ExpectEntry(instanceList.first[1], 2);
}

TEST_F(RegistryTest, DropSettingsElementForgetsItInEveryEntry) {
  InstanceEntry a = MakeEntry(1);
  InstanceEntry b = MakeEntry(2);
  InstanceEntry c = MakeEntry(3);
  c.data = a.data;
  AppendInstance(a);
  AppendInstance(b);
  AppendInstance(c);

  DropSettingsElement(a.data);
  EXPECT_EQ(instanceList.first[0].data, nullptr);
  EXPECT_EQ(instanceList.first[1].data, b.data);
  EXPECT_EQ(instanceList.first[2].data, nullptr);
  EXPECT_EQ(instanceList.first[0].window, a.window);
  EXPECT_EQ(Text(instanceList.first[0].text), Text(a.text));

  DropSettingsElement(nullptr);
  EXPECT_EQ(instanceList.first[1].data, b.data);
}

// An id is a source's own endpoint only in an entry made for its element:
// the first such entry, past entries of the same id made for others.
TEST_F(RegistryTest, FindOwnEntryNeedsTheIdAndTheElement) {
  InstanceEntry others = MakeEntry(1);
  InstanceEntry own = MakeEntry(2);
  own.innerId = others.innerId;
  InstanceEntry ownAgain = own;
  AppendInstance(others);
  AppendInstance(own);
  AppendInstance(ownAgain);
  AppendInstance(MakeEntry(3));

  EXPECT_EQ(FindOwnEntry(others.innerId, others.data), &instanceList.first[0]);
  EXPECT_EQ(FindOwnEntry(own.innerId, own.data), &instanceList.first[1]);
  EXPECT_EQ(FindOwnEntry(MakeEntry(3).innerId, own.data), nullptr);
  EXPECT_EQ(FindOwnEntry(others.innerId, ElementOf(0x42)), nullptr);
  EXPECT_EQ(FindOwnEntry(others.innerId, nullptr), nullptr);
  // The registry's own lookup by id still gives the first match of any owner.
  EXPECT_EQ(FindByInnerId(own.innerId), &instanceList.first[0]);
}

TEST_F(RegistryTest, RetireInstancesOfRetiresEveryEntryOfTheElementOnly) {
  InstanceEntry a = MakeEntry(1);
  InstanceEntry sameElement = MakeEntry(2);
  sameElement.data = a.data;
  InstanceEntry sameId = MakeEntry(3);
  sameId.innerId = a.innerId;  // another source's entry under the same id
  AppendInstance(a);
  AppendInstance(sameElement);
  AppendInstance(sameId);

  RetireInstancesOf(a.data);
  EXPECT_EQ(Text(instanceList.first[0].innerId), Text(a.innerId) + u".delete");
  EXPECT_EQ(Text(instanceList.first[1].innerId), Text(sameElement.innerId) + u".delete");
  EXPECT_EQ(instanceList.first[0].data, nullptr);
  EXPECT_EQ(instanceList.first[1].data, nullptr);
  EXPECT_EQ(FindByWindow(a.window), &instanceList.first[0]) << "a retired entry keeps its window";
  EXPECT_EQ(Text(instanceList.first[2].innerId), Text(a.innerId));
  EXPECT_EQ(instanceList.first[2].data, sameId.data);

  RetireInstancesOf(nullptr);
  EXPECT_EQ(Text(instanceList.first[2].innerId), Text(a.innerId));
}

TEST_F(RegistryTest, ClearReturnsTheStorageAndAllowsANewStart) {
  for (int index = 0; index < 10; ++index) AppendInstance(MakeEntry(index));
  EXPECT_GT(obs_host::LiveAllocations(), baseline_);
  ClearInstances();
  EXPECT_EQ(instanceList.first, nullptr);
  EXPECT_EQ(instanceList.last, nullptr);
  EXPECT_EQ(instanceList.end, nullptr);
  EXPECT_EQ(obs_host::LiveAllocations(), baseline_);
  AppendInstance(MakeEntry(7));
  EXPECT_EQ(InstanceCapacity(), 1u);
  ExpectEntry(instanceList.first[0], 7);
}

struct IdCase {
  uint64_t handle;
  int id;
  const char16_t* text;
};

TEST(SourceIdTest, LowThirtyTwoBitsAsASignedNumber) {
  const IdCase cases[] = {
      {0x0, 0, u"0"},
      {0x2A, 42, u"42"},
      {0x70A3C, 0x70A3C, u"461372"},
      {0x7FFFFFFF, 2147483647, u"2147483647"},
      {0x80000000, -2147483647 - 1, u"-2147483648"},
      {0x8000002A, -2147483606, u"-2147483606"},
      {0xFFFFFFFF, -1, u"-1"},
      {0x10000002A, 42, u"42"},
      {0xFFFFFFFF0000002A, 42, u"42"},
      {0x12345678FFFFFFFE, -2, u"-2"},
  };
  for (const IdCase& c : cases) {
    HWND window = HandleOf(static_cast<uintptr_t>(c.handle));
    EXPECT_EQ(SourceId(window), c.id) << std::hex << c.handle;
    EXPECT_EQ(Text(SourceIdText(window)), c.text) << std::hex << c.handle;
  }
}

}  // namespace
