/*
 * Exercises String, a UTF-16 text class, and the bounded copy scpy_n. Most tests run a table of
 * inputs and compare through U8, so that a failure prints readable text. A distinction runs
 * through them: a String made from nothing or from null has no array, while one made from an empty
 * literal has an array of length 0. The two compare equal, but calls that return pointers can tell
 * them apart, so many tests end with a String that has no array.
 */
#include <limits.h>
#include <string.h>

#include <gtest/gtest.h>

#include "obs_host.h"
#include "test_text.h"

namespace {

TEST(StringToInt, ReadsSignAndDigitsAndWrapsModulo32Bits) {
  struct Case {
    const char16_t* text;
    int expected;
  } cases[] = {
      {u"0", 0},
      {u"56", 56},
      {u"-5", -5},
      {u"+7", 7},
      {u"4294901760", -65536},  // 0xFFFF0000 written unsigned
      {u"4294967295", -1},
      {u"4294967296", 0},
      {u"2147483647", INT_MAX},
      {u"2147483648", INT_MIN},
      {u"-2147483648", INT_MIN},
      {u"99999999999999999999999", -159383553},
      {u"-99999999999999999999999", 159383553},
      {u"12abc", 12},
      {u"3 4", 3},
      {u"abc", 0},
      {u"", 0},
      {u"-", 0},
      {u"+-1", 0},
      {u" 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(String(c.text).ToInt(10), c.expected) << U8(c.text);
  EXPECT_EQ(String().ToInt(10), 0);
}

TEST(StringTokens, TokenAndOffsetForEveryIndex) {
  struct Case {
    const char16_t* text;
    int index;
    const char16_t* token;
    const char16_t* offset;  // null: fewer tokens
  } cases[] = {
      {u"1:rest:of:it", 0, u"1", u"1:rest:of:it"},
      {u"1:rest:of:it", 1, u"rest", u"rest:of:it"},
      {u"1:rest:of:it", 3, u"it", u"it"},
      {u"1:rest:of:it", 4, u"", nullptr},
      {u"a::b", 1, u"", u":b"},
      {u"a:", 1, u"", u""},
      {u"abc", 0, u"abc", u"abc"},
      {u"abc", 1, u"", nullptr},
      {u"abc", -1, u"", nullptr},
      {u"", 0, u"", u""},
      {u"", 1, u"", nullptr},
  };
  for (const Case& c : cases) {
    String s(c.text);
    SCOPED_TRACE(U8(c.text) + " #" + std::to_string(c.index));
    EXPECT_EQ(U8(s.GetToken(c.index, u':')), U8(c.token));
    // Only the offset shows whether a token exists, since GetToken gives empty text in both cases.
    // For index 1, "a:" has an empty last token and an offset at the terminator, while "abc" has
    // no such token and gives null.
    CTSTR offset = s.GetTokenOffset(c.index, u':');
    if (!c.offset) {
      EXPECT_EQ(offset, nullptr);
    } else {
      ASSERT_NE(offset, nullptr);
      EXPECT_EQ(U8(offset), U8(c.offset));
      // The offset points into the String itself.
      EXPECT_GE(offset, s.Array());
      // An offset equal to the length is allowed: it is the terminator, where an empty last token
      // starts.
      EXPECT_LE(offset, s.Array() + s.Length());
    }
  }
  // With no array there is nothing to point into, so even token 0 has a null offset, unlike in an
  // empty literal.
  String none;
  EXPECT_EQ(none.GetTokenOffset(0, u':'), nullptr);
  EXPECT_TRUE(none.GetToken(0, u':').IsEmpty());
}

TEST(StringFindReplace, ReplacesEveryOccurrenceLeftToRight) {
  struct Case {
    const char16_t *text, *find, *replace, *expected;
  } cases[] = {
      {u"aaa", u"a", u"bb", u"bbbbbb"},
      {u"abcabc", u"bc", u"", u"aa"},
      {u"aaaa", u"aa", u"a", u"aa"},
      {u"a\"b\"", u"\"", u"\\\"", u"a\\\"b\\\""},
      {u"abc", u"", u"x", u"abc"},  // empty find: nothing happens
      {u"abc", nullptr, u"x", u"abc"},
      {u"abc", u"abcd", u"x", u"abc"},
      {u"abc", u"b", nullptr, u"ac"},
      {u"弹幕弹", u"弹", u"字", u"字幕字"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    s.FindReplace(c.find, c.replace);
    EXPECT_EQ(U8(s), U8(c.expected)) << U8(c.text) << " / " << U8(c.find);
    // The text may have grown or shrunk, so the terminator must have moved along with the length.
    EXPECT_EQ(s.Array()[s.Length()], 0);
  }
  String none;
  none.FindReplace(u"a", u"b");
  EXPECT_EQ(none.Array(), nullptr);
}

TEST(StringKillSpaces, TrimsSpacesAndTabsAtBothEndsOnly) {
  struct Case {
    const char16_t *text, *expected;
  } cases[] = {
      {u"  a b \t", u"a b"}, {u"\t\t", u""},       {u"a", u"a"},
      {u"\n a \n", u"\n a \n"}, {u" \u3000a", u"\u3000a"}, {u"a  \t  b", u"a  \t  b"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    s.KillSpaces();
    EXPECT_EQ(U8(s), U8(c.expected)) << U8(c.text);
    // The comparison above stops at the terminator, so a length left at its old value shows up
    // only here.
    EXPECT_EQ(s.Length(), std::u16string(c.expected).size());
  }
  String none;
  EXPECT_TRUE(none.KillSpaces().IsEmpty());
}

TEST(StringLeft, TakesAtMostTheWholeText) {
  struct Case {
    UINT count;
    const char16_t* expected;
  } cases[] = {{0, u""}, {2, u"ab"}, {3, u"abc"}, {10, u"abc"}};
  for (const Case& c : cases) EXPECT_EQ(U8(String(u"abc").Left(c.count)), U8(c.expected));
  EXPECT_TRUE(String().Left(5).IsEmpty());
}

TEST(StringAppend, IntegersAsSignedDecimal) {
  struct Case {
    int value;
    const char16_t* expected;
  } cases[] = {{0, u"x=0"},
               {-1, u"x=-1"},
               {42, u"x=42"},
               {INT_MAX, u"x=2147483647"},
               {INT_MIN, u"x=-2147483648"}};
  for (const Case& c : cases) {
    String s(u"x=");
    s << c.value;
    EXPECT_EQ(U8(s), U8(c.expected));
  }
  String fromNothing;
  fromNothing << -7;
  EXPECT_EQ(U8(fromNothing), "-7");
}

TEST(StringCopies, AreDeepAndSurviveAliasing) {
  String original(u"hello");
  String copy(original);
  String assigned;
  assigned = original;
  // Writing into the original's array would show up in the copies if they shared it.
  original.Array()[0] = u'J';
  EXPECT_EQ(U8(copy), "hello");
  EXPECT_EQ(U8(assigned), "hello");
  EXPECT_NE(copy.Array(), original.Array());

  String self(u"ab");
  // The text being appended lies in the array that has to grow, so it must still be readable while
  // the new text is put together.
  self << self;
  EXPECT_EQ(U8(self), "abab");
  // The source is the second half of "abab" inside self, so it must be copied before the old array
  // is given up.
  self = self.Array() + 2;  // assigning from its own array
  EXPECT_EQ(U8(self), "ab");
  self = self;
  EXPECT_EQ(U8(self), "ab");

  // The cast selects the move constructor, which leaves the source like a default String: no array
  // and length 0.
  String moved(static_cast<String&&>(self));
  EXPECT_EQ(U8(moved), "ab");
  EXPECT_EQ(self.Array(), nullptr);
  EXPECT_EQ(self.Length(), 0u);
}

TEST(StringCompareAndJoin, WorkWithEmptyAndNullTexts) {
  EXPECT_TRUE(String(u"ab") == u"ab");
  EXPECT_FALSE(String(u"ab") == u"abc");
  EXPECT_FALSE(String(u"ab") == String(u"ac"));
  EXPECT_TRUE(String() == String(u""));
  EXPECT_TRUE(String() == static_cast<CTSTR>(nullptr));
  EXPECT_TRUE(String(u"a") != String(u"b"));
  EXPECT_EQ(U8(String(u"a") + u"b"), "ab");
  EXPECT_EQ(U8(String() + String(u"b")), "b");
  EXPECT_EQ(U8(u"a" + String(u"b")), "ab");
  EXPECT_EQ(U8(String(u"a") + static_cast<CTSTR>(nullptr)), "a");
  // A bare nullptr would fit more than one constructor; the casts pick the UTF-16 and the UTF-8
  // one.
  EXPECT_EQ(String(static_cast<CTSTR>(nullptr)).Array(), nullptr);
  EXPECT_EQ(String(static_cast<const char*>(nullptr)).Array(), nullptr);
  // Text made from an empty literal has an array; a default String has none.
  EXPECT_NE(String(u"").Array(), nullptr);
}

TEST(StringFromUtf8, DecodesAndReplacesInvalidBytes) {
  struct Case {
    const char* utf8;
    std::u16string expected;
  } cases[] = {
      {"abc", u"abc"},
      {"\xE5\xBC\xB9\xE5\xB9\x95", u"弹幕"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xE5\xBC", u"\uFFFD"},            // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    String s(c.utf8);
    EXPECT_EQ(std::u16string(s.Array(), s.Length()), c.expected) << c.utf8;
    // Assignment from UTF-8 must decode in the same way as construction.
    String assigned;
    assigned = c.utf8;
    EXPECT_TRUE(assigned == s);
  }
}

TEST(StringStorage, DoesNotUseTheFaultableAllocator) {
  int64_t before = obs_host::LiveAllocations();
  // With failures pending, a String that used this allocator would lose text in the lines below.
  // They are switched off again before the checks, so that later tests are not affected.
  obs_host::FailAllocations(1000);
  String s(u"text");
  String t = s + u" more";
  t << 5;
  obs_host::FailAllocations(0);
  EXPECT_EQ(U8(t), "text more5");
  // s and t are still alive here, so an unchanged count means that their storage is not counted by
  // the host allocator.
  EXPECT_EQ(obs_host::LiveAllocations(), before);
}

TEST(ScpyN, CopiesAtMostCountAndTerminates) {
  WCHAR target[40];
  // The filler makes a write past the terminator visible.
  for (WCHAR& c : target) c = u'#';
  // The count leaves out the terminator: 31 characters fill target[0] to target[30] and the zero
  // goes to target[31], so the target needs room for 32.
  scpy_n(target, u"0123456789012345678901234567890123456789", 31);
  EXPECT_EQ(target[30], u'0');
  EXPECT_EQ(target[31], 0);
  EXPECT_EQ(target[32], u'#');  // nothing written past the terminator

  scpy_n(target, u"ab", 31);
  EXPECT_EQ(U8(target), "ab");
  scpy_n(target, nullptr, 31);
  EXPECT_EQ(target[0], 0);
  EXPECT_EQ(scpy_n(nullptr, u"ab", 31), nullptr);
}

}  // namespace
