// Fuzzes the stand-in engine's parsers: the "Set:" payload, one line of a
// room file, and room names. The first byte picks the parser, the rest is
// its input.
//
// Checked besides memory safety: a rejected payload says why; an accepted
// one has exactly the field count the plug-in sends; a room line gives only
// clean text (no control characters, no lone surrogates, content not blank);
// a room name that is accepted can only name a file directly inside the
// rooms folder.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "engine_settings.h"
#include "room_file.h"
#include "room_line.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "engine_parsers_fuzz: %s\n", what);
  abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fault(what);
}

std::u16string Wide(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return text;
}

size_t CountFields(std::u16string_view text) {
  size_t fields = 1;
  for (size_t pos = text.find(u"{|}"); pos != std::u16string_view::npos;
       pos = text.find(u"{|}", pos + 3))
    ++fields;
  return fields;
}

void CheckCleanText(const std::u16string& text, bool tabAllowed) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    Check(c >= 0x20 || (tabAllowed && c == u'\t'), "control character in a room line's text");
    Check(c != 0x7F, "DEL in a room line's text");
    if (c >= 0xD800 && c <= 0xDBFF) {
      Check(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF,
            "lone high surrogate");
      ++i;
    } else {
      Check(!(c >= 0xDC00 && c <= 0xDFFF), "lone low surrogate");
    }
  }
}

bool Blank(const std::u16string& text) {
  for (char16_t c : text)
    if (c != u' ') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0] % 3;
  ++data;
  --size;
  switch (selector) {
    case 0: {
      std::u16string payload = Wide(data, size);
      std::string error;
      std::optional<quendo::SettingsPayload> parsed =
          quendo::ParseSettingsPayload(payload, &error);
      if (parsed)
        Check(CountFields(payload) == static_cast<size_t>(quendo::kPayloadFieldCount),
              "payload accepted with a wrong field count");
      else
        Check(!error.empty(), "payload rejected without a reason");
      break;
    }
    case 1: {
      std::optional<quendo::Comment> comment =
          quendo::ParseRoomLine(std::string_view(reinterpret_cast<const char*>(data), size));
      if (comment) {
        CheckCleanText(comment->user, false);
        CheckCleanText(comment->content, false);
        Check(!comment->content.empty() && !Blank(comment->content), "blank comment taken");
      }
      break;
    }
    default: {
      std::u16string name = Wide(data, size);
      if (!quendo::RoomNameProblem(name).empty()) break;
      std::string path = quendo::RoomFilePath(name);
      const std::string folder = "plugins/MiravoQuendo/rooms/";
      Check(path.compare(0, folder.size(), folder) == 0, "room file outside the rooms folder");
      std::string file = path.substr(folder.size());
      Check(file.find('/') == std::string::npos && file.find('\\') == std::string::npos,
            "room file in a sub-folder");
      Check(file != ".txt" && file.find("..") == std::string::npos, "room file name with dots");
      break;
    }
  }
  return 0;
}
