// The host's wide text type String and the bounded copy scpy_n.
//
// The storage is plain malloc, not MainAllocator: tests make MainAllocator
// fail to fake the plug-in's faults, and host text must keep working then.
// When malloc itself fails the String is left empty instead of throwing.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "obs_host.h"
#include "text_codec.h"

namespace {

using obs_host::detail::Utf16Length;

// A new terminated array holding `length` characters of `text`, or null.
TSTR NewArray(const WCHAR* text, size_t length) {
  // Lengths are stored as UINT, so UINT_MAX and above is refused here; the callers' casts to UINT
  // then lose nothing, and there is still room to count the terminator.
  if (length >= UINT_MAX) return nullptr;
  TSTR array = static_cast<TSTR>(malloc((length + 1) * sizeof(WCHAR)));
  if (!array) return nullptr;
  if (length) memcpy(array, text, length * sizeof(WCHAR));
  array[length] = 0;
  return array;
}

bool IsTrimmed(WCHAR c) { return c == u' ' || c == u'\t'; }

}  // namespace

String::String() = default;

String::String(CTSTR text) {
  if (!text) return;
  size_t length = Utf16Length(text);
  lpString = NewArray(text, length);
  // The length is set only once the array exists, so a failed allocation cannot leave a length
  // that promises characters nobody can read.
  if (lpString) curLength = static_cast<UINT>(length);
}

String::String(const char* utf8Text) {
  if (!utf8Text) return;
  obs_host::WideString wide = obs_host::detail::Utf8ToUtf16(utf8Text, strlen(utf8Text));
  lpString = NewArray(wide.data(), wide.size());
  if (lpString) curLength = static_cast<UINT>(wide.size());
}

String::String(const String& other) {
  if (!other.lpString) return;
  lpString = NewArray(other.lpString, other.curLength);
  if (lpString) curLength = other.curLength;
}

// Takes over the other String's array without allocating. The source must be reset, or both
// destructors would free the same array.
String::String(String&& other) noexcept : lpString(other.lpString), curLength(other.curLength) {
  other.lpString = nullptr;
  other.curLength = 0;
}

String::~String() { free(lpString); }

void String::Clear() {
  free(lpString);
  lpString = nullptr;
  curLength = 0;
}

String& String::operator=(CTSTR text) {
  // `text` may point into this String's own array: copy before freeing.
  String copy(text);
  *this = static_cast<String&&>(copy);
  return *this;
}

// The text is converted into a separate String first and then moved in. If that allocation fails,
// this String ends up empty; it does not keep its old text.
String& String::operator=(const char* utf8Text) {
  String copy(utf8Text);
  *this = static_cast<String&&>(copy);
  return *this;
}

String& String::operator=(const String& other) {
  if (this == &other) return *this;
  String copy(other);
  *this = static_cast<String&&>(copy);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  // Without this test, moving a String onto itself would free its text and leave it empty.
  if (this == &other) return *this;
  free(lpString);
  lpString = other.lpString;
  curLength = other.curLength;
  other.lpString = nullptr;
  other.curLength = 0;
  return *this;
}

// Builds the joined text in a new array and swaps it in at the end. If the total length is too
// large or malloc fails, the old text stays as it was, unlike in the assignments, and the caller
// gets no sign of it.
String& String::operator<<(const String& other) {
  if (!other.lpString) return *this;
  // Appending a String to itself reads the old array before it is freed.
  size_t total = static_cast<size_t>(curLength) + other.curLength;
  if (total >= UINT_MAX) return *this;
  TSTR array = static_cast<TSTR>(malloc((total + 1) * sizeof(WCHAR)));
  if (!array) return *this;
  if (curLength) memcpy(array, lpString, curLength * sizeof(WCHAR));
  if (other.curLength) memcpy(array + curLength, other.lpString, other.curLength * sizeof(WCHAR));
  array[total] = 0;
  free(lpString);
  lpString = array;
  curLength = static_cast<UINT>(total);
  return *this;
}

String& String::operator<<(CTSTR text) {
  if (!text) return *this;
  // The temporary String supplies the length, and the overload above does the joining. If the copy
  // fails it has no array, so nothing is appended.
  String copy(text);
  return *this << copy;
}

String& String::operator<<(int value) {
  // A 32-bit int needs at most ten digits, so sixteen units also hold the sign and the terminator.
  WCHAR digits[16];
  int n = 0;
  // Work in unsigned so INT_MIN has a magnitude.
  unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value)
                                     : static_cast<unsigned int>(value);
  // Digits come out lowest first and are reversed below: -205 fills `digits` with 5, 0, 2 and
  // `text` with "-205". Testing at the end of the loop gives zero its single digit.
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  WCHAR text[16];
  int k = 0;
  if (value < 0) text[k++] = u'-';
  while (n) text[k++] = digits[--n];
  text[k] = 0;
  return *this << static_cast<CTSTR>(text);
}

BOOL String::operator==(const String& other) const {
  if (curLength != other.curLength) return FALSE;
  // An empty String may have no array at all or one holding just the terminator. Both count as
  // equal, and memcmp is not reached with a null pointer.
  if (curLength == 0) return TRUE;
  return memcmp(lpString, other.lpString, curLength * sizeof(WCHAR)) == 0;
}

BOOL String::operator==(CTSTR text) const {
  size_t length = Utf16Length(text);
  if (length != curLength) return FALSE;
  if (length == 0) return TRUE;
  return memcmp(lpString, text, length * sizeof(WCHAR)) == 0;
}

String String::operator+(const String& other) const {
  // Works on a copy, so neither operand changes. If the append fails, the result holds the left
  // part alone.
  String joined(*this);
  joined << other;
  return joined;
}

String String::operator+(CTSTR text) const {
  String joined(*this);
  joined << text;
  return joined;
}

String operator+(CTSTR text, const String& str) {
  String joined(text);
  joined << str;
  return joined;
}

String String::Left(UINT count) const {
  // Asking for more characters than there are gives the whole text, and NewArray below never reads
  // past the end.
  if (count >= curLength) return String(*this);
  String left;
  left.lpString = NewArray(lpString, count);
  if (left.lpString) left.curLength = count;
  return left;
}

// Token 0 starts at the beginning and each later one just after a delimiter: in "a,b" index 1
// gives offset 2 and index 2 gives null. The result points into this String's array, runs on past
// the next delimiter, and is dangling once that array is freed.
CTSTR String::GetTokenOffset(int index, WCHAR delimiter) const {
  if (!lpString || index < 0) return nullptr;
  UINT pos = 0;
  for (int token = 0; token < index; ++token) {
    while (pos < curLength && lpString[pos] != delimiter) ++pos;
    // Null means too few delimiters. In "a," index 1 still succeeds and points at the terminator,
    // which is an empty token.
    if (pos >= curLength) return nullptr;
    ++pos;  // past the delimiter
  }
  return lpString + pos;
}

String String::GetToken(int index, WCHAR delimiter) const {
  CTSTR start = GetTokenOffset(index, delimiter);
  // A missing token and an empty one, such as index 1 of "a,,b", both come back as an empty
  // String; GetTokenOffset tells them apart.
  if (!start) return String();
  size_t offset = static_cast<size_t>(start - lpString);
  size_t end = offset;
  while (end < curLength && lpString[end] != delimiter) ++end;
  String token;
  token.lpString = NewArray(start, end - offset);
  if (token.lpString) token.curLength = static_cast<UINT>(end - offset);
  return token;
}

int String::ToInt(unsigned int base) const {
  if (base < 2 || base > 36) base = 10;
  if (!lpString) return 0;
  UINT pos = 0;
  bool negative = false;
  // One sign is accepted, and only as the very first character, since leading blanks are not
  // skipped.
  if (pos < curLength && (lpString[pos] == u'-' || lpString[pos] == u'+')) {
    negative = lpString[pos] == u'-';
    ++pos;
  }
  // Unsigned arithmetic wraps modulo 2^32, which is the documented result.
  uint32_t value = 0;
  for (; pos < curLength; ++pos) {
    WCHAR c = lpString[pos];
    unsigned int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'z')
      digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'Z')
      digit = c - u'A' + 10;
    else
      break;
    // Parsing ends at the first character that is no digit in this base, keeping what was read:
    // "12px" gives 12 in base 10, and "0x1F" gives 0 in base 16 because x stops it.
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

String& String::FindReplace(CTSTR find, CTSTR replace) {
  size_t findLength = Utf16Length(find);
  if (findLength == 0 || !lpString || findLength > curLength) return *this;
  size_t replaceLength = Utf16Length(replace);
  obs_host::WideString out;
  out.reserve(curLength);
  size_t pos = 0;
  while (pos < curLength) {
    if (pos + findLength <= curLength &&
        memcmp(lpString + pos, find, findLength * sizeof(WCHAR)) == 0) {
      out.append(replace ? replace : TEXT(""), replaceLength);
      // The search resumes after the match and inserted text is not searched again, so replacing
      // "aa" by "b" in "aaa" gives "ba".
      pos += findLength;
    } else {
      out.push_back(lpString[pos++]);
    }
  }
  TSTR array = NewArray(out.data(), out.size());
  if (!array) return *this;
  // The old array is freed only now, so `find` and `replace` may point into it. A failed
  // allocation returned earlier with the text unchanged.
  free(lpString);
  lpString = array;
  curLength = static_cast<UINT>(out.size());
  return *this;
}

String& String::KillSpaces() {
  if (!lpString) return *this;
  UINT start = 0, end = curLength;
  while (start < end && IsTrimmed(lpString[start])) ++start;
  while (end > start && IsTrimmed(lpString[end - 1])) --end;
  if (start == 0 && end == curLength) return *this;
  // Trims in place, so it cannot fail for lack of memory. "  ab " has start 2 and end 4, and two
  // characters move to the front; the ranges can overlap, hence memmove. Text of blanks alone ends
  // with length zero.
  memmove(lpString, lpString + start, (end - start) * sizeof(WCHAR));
  curLength = end - start;
  lpString[curLength] = 0;
  return *this;
}

// Copies at most `count` characters and then terminates, so `target` needs room for count + 1. A
// null source gives an empty text.
TSTR scpy_n(TSTR target, CTSTR source, unsigned int count) {
  if (!target) return nullptr;
  unsigned int n = 0;
  if (source) {
    while (n < count && source[n]) {
      target[n] = source[n];
      ++n;
    }
  }
  target[n] = 0;
  return target;
}
