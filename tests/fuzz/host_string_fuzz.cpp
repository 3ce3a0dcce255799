// Fuzzes the host's String operations the plug-in relies on (ToInt,
// GetToken, GetTokenOffset, FindReplace, KillSpaces, Left, integer append)
// against a plain model of each, so a wrong result fails like a crash does.
//
// Input: a list of operations, each one byte naming it followed by its
// arguments, applied to one String built from the first argument block.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "host/OBSApi.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "host_string_fuzz: %s\n", what);
  abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fault(what);
}

// The text a String holds, terminator excluded.
std::u16string Text(const String& s) {
  if (!s.Array()) {
    Check(s.Length() == 0, "null array with a length");
    return std::u16string();
  }
  Check(s.Array()[s.Length()] == 0, "array not terminated at its length");
  return std::u16string(s.Array(), s.Length());
}

// Wide text from the input; may hold zero characters in the middle.
std::u16string TakeWide(FuzzedDataProvider& in, size_t maxChars) {
  size_t n = in.ConsumeIntegralInRange<size_t>(0, maxChars);
  std::u16string text;
  for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
    // Mostly characters that matter to the operations, sometimes any.
    static const char16_t kCommon[] = u"|- +\t09a7Z\x4e2d|";
    uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick < 200)
      text.push_back(kCommon[pick % (sizeof kCommon / sizeof kCommon[0] - 1)]);
    else
      text.push_back(static_cast<char16_t>(in.ConsumeIntegral<uint16_t>()));
  }
  return text;
}

// What String(CTSTR) keeps: the text up to its first zero.
std::u16string UpToZero(const std::u16string& text) {
  size_t zero = text.find(u'\0');
  return zero == std::u16string::npos ? text : text.substr(0, zero);
}

int ModelToInt(const std::u16string& s) {
  size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == u'-' || s[pos] == u'+')) negative = s[pos++] == u'-';
  uint32_t value = 0;
  for (; pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9'; ++pos)
    value = value * 10u + static_cast<uint32_t>(s[pos] - u'0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// Start of token `index`, or npos when there are fewer tokens.
size_t ModelTokenStart(const std::u16string& s, int index, char16_t delimiter) {
  if (index < 0) return std::u16string::npos;
  size_t pos = 0;
  for (int t = 0; t < index; ++t) {
    size_t next = s.find(delimiter, pos);
    if (next == std::u16string::npos) return std::u16string::npos;
    pos = next + 1;
  }
  return pos;
}

std::u16string ModelFindReplace(const std::u16string& s, const std::u16string& find,
                                const std::u16string& replace) {
  if (find.empty()) return s;
  std::u16string out;
  size_t pos = 0;
  while (pos < s.size()) {
    if (s.compare(pos, find.size(), find) == 0) {
      out += replace;
      pos += find.size();
    } else {
      out.push_back(s[pos++]);
    }
  }
  return out;
}

std::u16string ModelKillSpaces(const std::u16string& s) {
  size_t start = 0, end = s.size();
  while (start < end && (s[start] == u' ' || s[start] == u'\t')) ++start;
  while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t')) --end;
  return s.substr(start, end - start);
}

std::u16string Decimal(int value) {
  std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::u16string first = TakeWide(in, 64);
  String subject(first.c_str());
  std::u16string model = UpToZero(first);
  Check(Text(subject) == model, "construction");

  for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        Check(subject.ToInt(10) == ModelToInt(model), "ToInt");
        break;
      case 1: {
        int index = in.ConsumeIntegralInRange<int>(-2, 8);
        char16_t delimiter = in.ConsumeBool() ? u'|' : static_cast<char16_t>(in.ConsumeIntegral<uint16_t>());
        size_t start = ModelTokenStart(model, index, delimiter);
        CTSTR offset = subject.GetTokenOffset(index, delimiter);
        String token = subject.GetToken(index, delimiter);
        if (start == std::u16string::npos) {
          Check(offset == nullptr, "GetTokenOffset past the last token");
          Check(Text(token).empty(), "GetToken past the last token");
        } else {
          Check(offset != nullptr, "GetTokenOffset of a token that exists");
          Check(offset == subject.Array() + start, "GetTokenOffset position");
          size_t end = model.find(delimiter, start);
          Check(Text(token) == model.substr(start, end == std::u16string::npos
                                                      ? std::u16string::npos
                                                      : end - start),
                "GetToken");
        }
        break;
      }
      case 2: {
        std::u16string find = UpToZero(TakeWide(in, 4));
        std::u16string replace = UpToZero(TakeWide(in, 6));
        subject.FindReplace(find.c_str(), replace.c_str());
        model = ModelFindReplace(model, find, replace);
        Check(Text(subject) == model, "FindReplace");
        break;
      }
      case 3:
        subject.KillSpaces();
        model = ModelKillSpaces(model);
        Check(Text(subject) == model, "KillSpaces");
        break;
      case 4: {
        UINT count = in.ConsumeBool() ? in.ConsumeIntegral<UINT>()
                                      : in.ConsumeIntegralInRange<UINT>(0, 70);
        String left = subject.Left(count);
        Check(Text(left) == model.substr(0, count), "Left");
        break;
      }
      case 5: {
        int value = in.ConsumeIntegral<int>();
        subject << value;
        model += Decimal(value);
        Check(Text(subject) == model, "append an integer");
        break;
      }
      case 6: {
        std::u16string more = UpToZero(TakeWide(in, 16));
        subject << more.c_str();
        model += more;
        Check(Text(subject) == model, "append text");
        break;
      }
      case 7: {
        // Appending to itself and assigning its own inner text.
        subject << subject;
        model += model;
        Check(Text(subject) == model, "append to itself");
        if (model.size() > 512) {
          subject = subject.Left(64);
          model.resize(64);
        }
        break;
      }
      case 8: {
        int index = in.ConsumeIntegralInRange<int>(0, 4);
        CTSTR from = subject.GetTokenOffset(index, u'|');
        if (from) {
          size_t start = static_cast<size_t>(from - subject.Array());
          subject = from;
          model = model.substr(start);
          Check(Text(subject) == model, "assign from its own array");
        }
        break;
      }
      case 9: {
        String copy(subject);
        Check(copy == subject && Text(copy) == model, "copy");
        Check((subject == model.c_str()) != 0, "compare with text");
        break;
      }
    }
  }
  return 0;
}
