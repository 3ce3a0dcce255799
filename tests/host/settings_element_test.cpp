/*
 * Exercises XElement in memory: its ordered list of items and its ordered list of child elements,
 * with no file involved. Items are held as text whichever setter wrote them, so a number is
 * formatted when set and parsed when read. The tests therefore set text and read numbers, or the
 * reverse, and look at the defaults returned when there is nothing to parse. Each test starts from
 * the empty root of a new XConfig.
 */
#include <float.h>
#include <limits.h>
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "obs_host.h"
#include "test_text.h"

namespace {

class ElementTest : public ::testing::Test {
 protected:
  XConfig config;
  // Members are initialized in the order they are declared, so config must stay above root.
  XElement* root = config.GetRootElement();
};

TEST_F(ElementTest, IntegersReadFromText) {
  struct Case {
    const char16_t* text;
    int expected;
  } cases[] = {
      {u"56", 56},          {u"-3", -3},     {u"4294901760", -65536}, {u"  12", 12},
      {u"7px", 7},          {u"abc", -99},   {u"", -99},              {u"-", -99},
      {u"2147483648", INT_MIN},
  };
  for (const Case& c : cases) {
    root->SetString(u"value", c.text);
    EXPECT_EQ(root->GetInt(u"value", -99), c.expected) << U8(c.text);
  }
  EXPECT_EQ(root->GetInt(u"missing", 48), 48);
  EXPECT_EQ(root->GetInt(nullptr, 5), 5);
  root->SetInt(u"n", INT_MIN);
  EXPECT_EQ(U8(root->GetString(u"n")), "-2147483648");
  EXPECT_EQ(root->GetInt(u"n"), INT_MIN);
}

TEST_F(ElementTest, FloatsReadLocaleIndependently) {
  struct Case {
    const char16_t* text;
    float expected;  // NAN: expect a NaN
  } cases[] = {
      {u"2.5", 2.5f},     {u"-5", -5.0f},      {u"1e30", 1e30f},   {u"inf", INFINITY},
      {u"-inf", -INFINITY}, {u"+4", 4.0f},     {u"1e50", INFINITY}, {u"-1e50", -INFINITY},
      {u"1e-50", 0.0f},   {u"abc", -1.0f},     {u"", -1.0f},       {u"nan", NAN},
      {u"3,5", 3.0f},
  };
  for (const Case& c : cases) {
    root->SetString(u"f", c.text);
    float got = root->GetFloat(u"f", -1.0f);
    // A NaN is not equal to itself, so it needs a check of its own.
    if (isnan(c.expected))
      EXPECT_TRUE(isnan(got)) << U8(c.text);
    else
      EXPECT_EQ(got, c.expected) << U8(c.text);
  }
  EXPECT_EQ(root->GetFloat(u"missing", 2.0f), 2.0f);
}

TEST_F(ElementTest, FloatsWriteShortestTextThatReadsBack) {
  const float values[] = {0.1f, 1.0f / 3.0f, 2.0f, -0.0f, FLT_MAX, FLT_MIN, 1e-45f, 123456.79f};
  for (float v : values) {
    root->SetFloat(u"f", v);
    float back = root->GetFloat(u"f", 99.0f);
    // Comparing bytes and not values also catches a lost sign on -0.0f, which == would accept.
    EXPECT_EQ(memcmp(&back, &v, sizeof v), 0) << v << " -> " << U8(root->GetString(u"f"));
  }
  root->SetFloat(u"f", 0.1f);
  EXPECT_EQ(U8(root->GetString(u"f")), "0.1");
  root->SetFloat(u"f", 32.0f);
  EXPECT_EQ(U8(root->GetString(u"f")), "32");
}

TEST_F(ElementTest, KeysKeepOrderAndOverwriteInPlace) {
  EXPECT_EQ(root->GetString(u"a"), nullptr);
  EXPECT_EQ(U8(root->GetString(u"a", u"def")), "def");
  root->SetString(u"a", u"1");
  root->SetInt(u"b", 2);
  root->SetFloat(u"c", 3.5f);
  root->SetString(u"a", u"changed");
  ASSERT_EQ(root->NumItems(), 3u);
  // Overwriting "a" last did not move it: it is still at index 0.
  EXPECT_EQ(U8(root->GetItemName(0)), "a");
  EXPECT_EQ(U8(root->GetItemName(1)), "b");
  EXPECT_EQ(U8(root->GetItemName(2)), "c");
  EXPECT_EQ(root->GetItemName(3), nullptr);
  EXPECT_EQ(U8(root->GetString(u"a")), "changed");
  EXPECT_TRUE(root->HasItem(u"b"));
  root->RemoveItem(u"b");
  EXPECT_FALSE(root->HasItem(u"b"));
  EXPECT_EQ(root->NumItems(), 2u);
  // A null value is stored as empty text, so the item exists and reads back as "" and not as null.
  root->SetString(u"null", nullptr);
  EXPECT_EQ(U8(root->GetString(u"null")), "");
}

TEST_F(ElementTest, CreateElementAlwaysAddsAChild) {
  XElement* first = root->CreateElement(u"source");
  XElement* second = root->CreateElement(u"source");
  XElement* other = root->CreateElement(u"other");
  ASSERT_NE(first, second);
  EXPECT_EQ(root->NumElements(), 3u);
  EXPECT_EQ(root->GetElement(u"source"), first);
  EXPECT_EQ(root->GetElement(u"none"), nullptr);
  // Indexes count from 0 in order of creation, so 1 is the second "source", which a lookup by name
  // does not reach while the first one exists.
  EXPECT_EQ(root->GetElementByID(1), second);
  EXPECT_EQ(root->GetElementByID(3), nullptr);
  EXPECT_EQ(first->GetParent(), root);
  EXPECT_EQ(U8(other->GetName()), "other");

  XElement* data = first->CreateElement(u"data");
  data->SetInt(u"innerId", 7);
  root->RemoveElement(first);  // takes its children with it
  EXPECT_EQ(root->GetElement(u"source"), second);
  EXPECT_EQ(root->NumElements(), 2u);
  root->RemoveElement(data);  // not a child of root: nothing happens
  EXPECT_EQ(root->NumElements(), 2u);
}

}  // namespace
