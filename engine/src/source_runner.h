// The picking of one source between "start:" and "stop:": a timer thread
// that follows the source's room and, every "show_second" seconds, sends one
// comment picked at random to the source's window.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_settings.h"
#include "message_channel.h"
#include "room_line.h"

namespace quendo {

// A source's settings, shared between the host thread that stores them and
// the source's timer thread that reads them once per pick.
class SharedSettings {
 public:
  EngineSettings Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void Set(const EngineSettings& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
  }

 private:
  mutable std::mutex mutex_;
  EngineSettings value_;
};

// The comments a pick chooses from: the newest `showSize` of `count` when
// showSize is positive, else all. Returns the first index of the pool.
size_t PickPoolStart(size_t count, int32_t showSize);

// "thanks_string" with "$user$" and "$content$" replaced.
std::u16string FormatComment(const std::u16string& thanksString, const Comment& comment);

// A random, clearly visible text colour as 0x00RRGGBB.
uint32_t RandomTextColor(std::mt19937& rng);

// The seconds between picks: "show_second", at least 1 (and at most a day).
int32_t PickIntervalSeconds(int32_t showSecond);

// Comments kept per source; older ones are dropped first.
constexpr size_t kMaxCollectedComments = 100000;

class SourceRunner {
 public:
  SourceRunner(int32_t id, std::shared_ptr<SharedSettings> settings, MessageChannel& channel);
  ~SourceRunner();

  // Asks the thread to end; it does at its next wait or when its pending
  // send has been taken.
  void RequestStop();
  // The source's settings were stored anew: the next pick comes
  // "show_second" (the new value) after the last one, and reads the room
  // the settings name.
  void SettingsChanged();
  bool Finished() const { return finished_; }
  // Joins the thread; call once Finished() (or it blocks until then).
  void Join();

 private:
  void Run();
  void RunPicks();
  enum class Wake { Deadline, Settings, Stop };
  Wake WaitUntil(std::chrono::steady_clock::time_point deadline);

  const int32_t id_;
  std::shared_ptr<SharedSettings> settings_;
  MessageChannel& channel_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;
  bool settingsChanged_ = false;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace quendo
