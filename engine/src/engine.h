// The stand-in managed engine behind Quendo.Quendo.Command.
//
// It stands in for the engine assembly the plug-in hosts: it takes the
// plug-in's commands, keeps every source's settings, follows the source's
// room (a file of comments, see room_file.h) and, between "start:" and
// "stop:", sends one comment picked at random to the source's window every
// "show_second" seconds. "ShowForm:" is the settings form (settings_form.h).
// It leaves out a real streaming platform: no network, no gifts, no
// toolbox and no backup server.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_settings.h"
#include "message_channel.h"
#include "source_runner.h"

namespace quendo {

// Results of "ShowForm:".
constexpr int32_t kFormApplied = 0;
constexpr int32_t kFormCancelled = 1;
constexpr int32_t kFormFailed = 2;

class Engine {
 public:
  static Engine& Instance();

  Engine() = default;
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One command; the result is what Command returns.
  int32_t Command(std::u16string_view command);

  // For the exported entry: a line for the host's log.
  MessageChannel& Channel() { return channel_; }

 private:
  struct Source {
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
    std::unique_ptr<SourceRunner> runner;
  };

  int32_t Dispatch(std::u16string_view command);
  void SetPlatform(std::u16string_view code);
  void Init(std::u16string_view idText);
  void Set(std::u16string_view payload);
  void Start(std::u16string_view idText);
  void Stop(std::u16string_view idText);
  int32_t ShowForm(std::u16string_view idText);
  void Quit();

  std::optional<int32_t> SourceId(std::u16string_view command, std::u16string_view idText);
  std::shared_ptr<SharedSettings> SettingsOf(int32_t id);
  // Stores a source's settings; a running source takes them at once.
  void StoreSettings(int32_t id, const EngineSettings& settings);
  void WriteSettings(int32_t id, const EngineSettings& settings);
  // Stops the runners, waiting while sent messages are let through.
  void StopRunners(std::vector<std::unique_ptr<SourceRunner>> runners);

  std::mutex mutex_;  // guards sources_ and platform_
  std::map<int32_t, Source> sources_;
  int32_t platform_ = 0;
  bool lastWasAscii_ = false;
  MessageChannel channel_;
};

}  // namespace quendo
