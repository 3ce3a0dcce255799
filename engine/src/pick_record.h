// The record of shown comments ("is_save_record"): one line per pick,
// appended to a file of fixed name inside the "save_folder" folder.
#pragma once

#include <string>

#include "room_line.h"

namespace quendo {

constexpr const char* kRecordFileName = "quendo-record.txt";

// Appends "<local time>\t<user>\t<content>\n" (UTF-8) to
// <folder>/quendo-record.txt. The folder must exist; the file name never
// comes from comment text. Returns why it failed, or empty.
std::string AppendPickRecord(const std::u16string& folder, const Comment& comment);

}  // namespace quendo
