/*
 * Turns each command text into work on a table of sources keyed by id. Command first brings the
 * channel's trace flag, ready windows and text mode up to date, then Dispatch picks a handler by
 * prefix. Handlers take mutex_ for the table, but move runners out of it and release the lock
 * before waiting for them to stop. Settings arrive through "Set:" or the form, and both paths
 * store them in the object the source's runner was given; the form also sends them back to the
 * window.
 */
#include "engine.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "pumping_wait.h"
#include "settings_form.h"
#include "utf_text.h"

namespace quendo {

namespace {

// Names ending in a colon are matched as prefixes and the rest is their argument. "ASCII" and
// "quit" must match the whole command.
constexpr std::u16string_view kSetPlatform = u"setPlatform:";
constexpr std::u16string_view kInit = u"init:";
constexpr std::u16string_view kAscii = u"ASCII";
constexpr std::u16string_view kSet = u"Set:";
constexpr std::u16string_view kStart = u"start:";
constexpr std::u16string_view kStop = u"stop:";
constexpr std::u16string_view kShowForm = u"ShowForm:";
constexpr std::u16string_view kQuit = u"quit";

// The room-file platform, the only one here.
constexpr std::u16string_view kRoomFilePlatform = u"1";

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Read again at every command, so a change in the process environment takes effect at the next
// one. Only the exact value "1" turns tracing on.
bool TraceRequested() {
  const char* value = std::getenv("QUENDO_TRACE");
  return value && std::string_view(value) == "1";
}

}  // namespace

Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

// The body runs before any member is destroyed. channel_ is declared after sources_ and so would
// go first, which is why the runners are stopped here and not left to the table's own destruction.
Engine::~Engine() {
  // Unloaded without "quit": end the threads before their code goes away.
  std::vector<std::unique_ptr<SourceRunner>> runners;
  for (auto& [id, source] : sources_)
    if (source.runner) runners.push_back(std::move(source.runner));
  StopRunners(std::move(runners));
}

int32_t Engine::Command(std::u16string_view command) {
  channel_.SetTrace(TraceRequested());
  // Must come before Dispatch: it makes ready the windows announced by earlier commands, while an
  // "init:" in this command is announced later and has to wait for the next one.
  channel_.BeginCommand();
  // The text mode follows the plug-in's flag, which is already set when the
  // command arrives: "ASCII" turns it on, a "Set:" without "ASCII" right
  // before it off.
  const bool isAscii = command == kAscii;
  if (isAscii) channel_.SetAsciiMode(true);
  // lastWasAscii_ still describes the previous command here, so it is updated only afterwards. For
  // "ASCII", "Set:...", "Set:...", the first "Set:" leaves the ANSI mode on and the second turns
  // it off.
  if (StartsWith(command, kSet) && !lastWasAscii_) channel_.SetAsciiMode(false);
  lastWasAscii_ = isAscii;

  if (channel_.Trace()) {
    std::optional<int32_t> about;
    for (std::u16string_view keyword : {kInit, kStart, kStop, kShowForm, kSet}) {
      if (!StartsWith(command, keyword)) continue;
      // The id ends at the first separator or at the end of the text: "Set:12{|}..." and
      // "start:12" both give 12. Without a readable id the line is logged about no source.
      std::u16string_view rest = command.substr(keyword.size());
      about = ParseInt32(rest.substr(0, rest.find(u"{|}")));
      break;
    }
    channel_.Log(u"command: " + std::u16string(command), about);
  }
  return Dispatch(command);
}

// Only "ShowForm:" has a result of its own. Every other command returns 0, including those that
// were ignored.
int32_t Engine::Dispatch(std::u16string_view command) {
  if (StartsWith(command, kSetPlatform)) {
    SetPlatform(command.substr(kSetPlatform.size()));
  } else if (StartsWith(command, kInit)) {
    Init(command.substr(kInit.size()));
  } else if (command == kAscii) {
    // Handled above: only the text mode changes.
  } else if (StartsWith(command, kSet)) {
    Set(command.substr(kSet.size()));
  } else if (StartsWith(command, kStart)) {
    Start(command.substr(kStart.size()));
  } else if (StartsWith(command, kStop)) {
    Stop(command.substr(kStop.size()));
  } else if (StartsWith(command, kShowForm)) {
    return ShowForm(command.substr(kShowForm.size()));
  } else if (command == kQuit) {
    Quit();
  } else {
    channel_.LogUtf8("Quendo Command: unknown command \"" + Utf16ToUtf8(command.substr(0, 64)) +
                     "\" ignored");
  }
  return 0;
}

std::optional<int32_t> Engine::SourceId(std::u16string_view command,
                                        std::u16string_view idText) {
  auto id = ParseInt32(idText);
  if (!id)
    channel_.LogUtf8("Quendo " + Utf16ToUtf8(command) + ": \"" +
                     Utf16ToUtf8(idText.substr(0, 64)) + "\" is not a source id; ignored");
  return id;
}

// Looking up an unknown id creates its source with default settings. The returned pointer shares
// ownership, so the settings outlive the lock and even a "quit" that clears the table.
std::shared_ptr<SharedSettings> Engine::SettingsOf(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return sources_[id].settings;
}

void Engine::SetPlatform(std::u16string_view code) {
  if (code != kRoomFilePlatform) {
    channel_.LogUtf8("Quendo setPlatform: platform code \"" + Utf16ToUtf8(code.substr(0, 64)) +
                     "\" is unknown; ignored (1 is the room-file platform)");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  platform_ = 1;
}

void Engine::Init(std::u16string_view idText) {
  auto id = SourceId(u"init", idText);
  if (!id) return;
  // Called for its side effect: it creates the source's entry if there is none.
  SettingsOf(*id);
  channel_.Announce(*id);
}

void Engine::Set(std::u16string_view payload) {
  std::string problem;
  auto parsed = ParseSettingsPayload(payload, &problem);
  if (!parsed) {
    // Parsing failed, perhaps on another field, so the id is read again from the raw text to send
    // the complaint to the right window.
    std::u16string_view idText = payload.substr(0, payload.find(u"{|}"));
    channel_.LogUtf8("Quendo Set: " + problem + "; the source keeps its previous settings",
                     ParseInt32(idText));
    return;
  }
  StoreSettings(parsed->id, parsed->settings);
}

void Engine::StoreSettings(int32_t id, const EngineSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  Source& source = sources_[id];
  source.settings->Set(settings);
  // The new values are in place before the runner is told, so it can't wake up to the old ones.
  if (source.runner) source.runner->SettingsChanged();
}

void Engine::Start(std::u16string_view idText) {
  auto id = SourceId(u"start", idText);
  if (!id) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Source& source = sources_[*id];
  if (source.runner) return;  // already picking
  source.runner = std::make_unique<SourceRunner>(*id, source.settings, channel_);
}

void Engine::Stop(std::u16string_view idText) {
  auto id = SourceId(u"stop", idText);
  if (!id) return;
  std::vector<std::unique_ptr<SourceRunner>> runners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sources_.find(*id);
    if (it == sources_.end() || !it->second.runner) return;
    // Leaves the entry with its settings but no runner, so a later "start:" can create a new one.
    runners.push_back(std::move(it->second.runner));
  }
  StopRunners(std::move(runners));
}

void Engine::StopRunners(std::vector<std::unique_ptr<SourceRunner>> runners) {
  if (runners.empty()) return;
  // All runners are asked before any is waited for, so they wind down side by side instead of one
  // after another.
  for (auto& runner : runners) runner->RequestStop();
  WaitWhilePumping([&] {
    for (auto& runner : runners)
      if (!runner->Finished()) return false;
    return true;
  });
  // Joining comes after every runner has reported itself finished, which leaves the long wait to
  // the pumping loop above.
  for (auto& runner : runners) runner->Join();
}

int32_t Engine::ShowForm(std::u16string_view idText) {
  auto id = SourceId(u"ShowForm", idText);
  if (!id) return kFormFailed;
  const EngineSettings current = SettingsOf(*id)->Get();

  FormResult result;
  const char* formFile = std::getenv("QUENDO_FORM");
  // A form file takes precedence over the terminal. An empty variable counts as unset.
  if (formFile && *formFile) {
    std::string notes;
    result = ApplyFormFile(formFile, current, &notes);
    size_t start = 0;
    // Logs each line of the notes separately. For "a\nb" the second search finds no newline, so
    // "b" is taken to the end and the loop stops; a trailing newline adds no empty line.
    while (start < notes.size()) {
      size_t end = notes.find('\n', start);
      channel_.LogUtf8("Quendo ShowForm: " + notes.substr(start, end - start), *id);
      start = end == std::string::npos ? notes.size() : end + 1;
    }
  } else if (::isatty(STDIN_FILENO)) {
    result = AskInTerminal(std::cin, std::cout, current, channel_.AsciiMode() ? 1 : 0);
  } else {
    result.outcome = FormResult::Outcome::Cancelled;
    result.problem = "no form file and no terminal";
  }

  switch (result.outcome) {
    case FormResult::Outcome::Failed:
      channel_.LogUtf8("Quendo ShowForm: " + result.problem + "; settings not applied", *id);
      return kFormFailed;
    case FormResult::Outcome::Cancelled:
      channel_.LogUtf8("Quendo ShowForm: cancelled" +
                           (result.problem.empty() ? std::string() : " (" + result.problem + ")"),
                       *id);
      return kFormCancelled;
    case FormResult::Outcome::Applied:
      break;
  }
  // Comes before WriteSettings because the switch also changes the channel's own mode, so the
  // texts that follow use the encoding the window now expects. Without a choice in the form the
  // mode stays as it is.
  if (result.usingAscii)
    channel_.SendSwitch(*id, *result.usingAscii == 1 ? kMessageUseAnsi : kMessageUseUtf16);
  StoreSettings(*id, result.settings);
  WriteSettings(*id, result.settings);
  return kFormApplied;
}

// Sends one "key|value" message per setting, in table order. A font size of 56 goes out as
// "fontSize|56" with code 101, a colour as its signed decimal with code 103.
void Engine::WriteSettings(int32_t id, const EngineSettings& settings) {
  const SettingField* fields = SettingFields();
  for (int i = 0; i < kSettingFieldCount; ++i) {
    const SettingField& field = fields[i];
    ULONG_PTR code = kCopyDataSetInt;
    std::u16string value;
    if (field.kind == SettingKind::Text) {
      code = kCopyDataSetString;
      value = settings.*field.text;
      // The plug-in stores no empty value: an emptied text keeps what the
      // settings element had.
      if (value.empty()) continue;
    } else {
      code = field.kind == SettingKind::Color ? kCopyDataSetColor : kCopyDataSetInt;
      value = DecimalText(settings.*field.integer);
    }
    channel_.SendText(id, code, std::u16string(field.key) + u"|" + value);
  }
}

void Engine::Quit() {
  std::vector<std::unique_ptr<SourceRunner>> runners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, source] : sources_)
      if (source.runner) runners.push_back(std::move(source.runner));
  }
  StopRunners(std::move(runners));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgets the settings too, so a source used after "quit" starts from the defaults.
    sources_.clear();
    platform_ = 0;
  }
  lastWasAscii_ = false;
  channel_.Reset();
}

}  // namespace quendo
