/*
 * Runs a timer thread that reads a room file, picks a comment at random and sends it through the
 * message channel. RunPicks sleeps in WaitUntil until the next pick is due, then takes a fresh
 * copy of the settings, polls the room, picks and sends. Other threads steer it through two flags
 * guarded by mutex_ and signalled on wake_; the collected comments and the random generator are
 * locals of the timer thread and need no lock. The destructor requests a stop and joins, so the
 * channel must outlive the runner.
 */
#include "source_runner.h"

#include <algorithm>
#include <optional>

#include "pick_record.h"
#include "room_file.h"
#include "utf_text.h"

namespace quendo {

namespace {

constexpr int32_t kMaxPickIntervalSeconds = 24 * 60 * 60;

// The text that clears a pick off the screen: the plug-in trims spaces, so
// a lone space draws nothing and still counts as a new text.
constexpr std::u16string_view kClearText = u" ";

}  // namespace

// With 50 comments and a showSize of 10 the pool starts at index 40; with 8 comments it starts at
// 0.
size_t PickPoolStart(size_t count, int32_t showSize) {
  if (showSize <= 0 || static_cast<size_t>(showSize) >= count) return 0;
  return count - static_cast<size_t>(showSize);
}

// "$user$: $content$" with Ann and hi gives "Ann: hi"; a "$" that starts no placeholder is copied
// as it is.
std::u16string FormatComment(const std::u16string& thanksString, const Comment& comment) {
  // Both at once, so a user name holding "$content$" is not expanded.
  static constexpr std::u16string_view kUser = u"$user$";
  static constexpr std::u16string_view kContent = u"$content$";
  std::u16string out;
  size_t pos = 0;
  while (pos < thanksString.size()) {
    if (thanksString.compare(pos, kUser.size(), kUser) == 0) {
      out += comment.user;
      pos += kUser.size();
    } else if (thanksString.compare(pos, kContent.size(), kContent) == 0) {
      out += comment.content;
      pos += kContent.size();
    } else {
      out.push_back(thanksString[pos++]);
    }
  }
  return out;
}

uint32_t RandomTextColor(std::mt19937& rng) {
  // A saturated hue at full value, so the text stays readable on dark and
  // light backgrounds alike.
  std::uniform_int_distribution<int> hueDist(0, 359);
  std::uniform_int_distribution<int> lowDist(0, 96);
  const int hue = hueDist(rng);
  const int low = lowDist(rng);
  const int span = 255 - low;
  // Each sector of 60 degrees holds one channel at 255 and one at low, and moves the third. Hue 90
  // with low 55 gives span 200, sector 1 and falling 155, so the colour is 0x9BFF37.
  const int sector = hue / 60;
  const int rising = low + span * (hue % 60) / 60;
  const int falling = 255 - span * (hue % 60) / 60;
  int r = 255, g = low, b = low;
  switch (sector) {
    case 0: r = 255, g = rising, b = low; break;
    case 1: r = falling, g = 255, b = low; break;
    case 2: r = low, g = 255, b = rising; break;
    case 3: r = low, g = falling, b = 255; break;
    case 4: r = rising, g = low, b = 255; break;
    default: r = 255, g = low, b = falling; break;
  }
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

int32_t PickIntervalSeconds(int32_t showSecond) {
  return std::clamp<int32_t>(showSecond, 1, kMaxPickIntervalSeconds);
}

SourceRunner::SourceRunner(int32_t id, std::shared_ptr<SharedSettings> settings,
                           MessageChannel& channel)
    : id_(id), settings_(std::move(settings)), channel_(channel) {
  // The thread starts in the body, after every member is built, because Run uses them at once.
  thread_ = std::thread([this] { Run(); });
}

SourceRunner::~SourceRunner() {
  RequestStop();
  Join();
}

void SourceRunner::RequestStop() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the waiter's
    // check and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
}

void SourceRunner::Join() {
  if (thread_.joinable()) thread_.join();
}

void SourceRunner::SettingsChanged() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    settingsChanged_ = true;
  }
  wake_.notify_all();
}

// Stop wins over changed settings and stays set, so each later wait returns it too; the settings
// flag is consumed by the wait that reports it. A deadline already past returns without sleeping.
SourceRunner::Wake SourceRunner::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_until(lock, deadline, [this] { return stopRequested_ || settingsChanged_; });
  if (stopRequested_) return Wake::Stop;
  if (settingsChanged_) {
    settingsChanged_ = false;
    return Wake::Settings;
  }
  return Wake::Deadline;
}

void SourceRunner::Run() {
  // An exception must not end the process from a thread of the engine's.
  try {
    RunPicks();
  } catch (const std::exception& e) {
    try {
      channel_.LogUtf8(std::string("Quendo pick: stopped for source ") + std::to_string(id_) +
                           ": " + e.what(),
                       id_);
    } catch (...) {
    }
  } catch (...) {
  }
  // Set last, after normal ends and caught exceptions alike, so a Join after Finished() has hardly
  // anything left to wait for.
  finished_ = true;
}

void SourceRunner::RunPicks() {
  std::random_device seed;
  std::mt19937 rng(seed());
  std::u16string room;
  // Needed because room starts empty: an empty room name in the first settings would otherwise
  // look unchanged and its problem go unlogged.
  bool roomKnown = false;
  std::unique_ptr<RoomFollower> follower;
  std::vector<Comment> comments;
  bool loggedMissing = false;
  bool loggedRecordProblem = false;
  bool loggedModeType = false;
  // SIZE_MAX means no previous pick; it is restored when the list is rebuilt or trimmed, as the
  // old index would then name another comment.
  size_t lastPick = SIZE_MAX;
  const std::optional<int32_t> about = id_;

  using Clock = std::chrono::steady_clock;
  auto next = Clock::now();
  std::optional<Clock::time_point> lastPickTime;
  while (true) {
    const Wake wake = WaitUntil(next);
    if (wake == Wake::Stop) break;
    if (wake == Wake::Settings) {
      // Measured from the last pick: if that was 20 seconds ago and the new interval is 10, the
      // deadline is past and the pick comes now.
      if (lastPickTime)
        next = *lastPickTime +
               std::chrono::seconds(PickIntervalSeconds(settings_->Get().showSecond));
      continue;
    }
    const EngineSettings s = settings_->Get();
    if (!roomKnown || s.roomName != room) {
      room = s.roomName;
      roomKnown = true;
      follower.reset();
      comments.clear();
      lastPick = SIZE_MAX;
      loggedMissing = false;
      std::string problem = RoomNameProblem(room);
      if (!problem.empty())
        channel_.LogUtf8("Quendo room: " + problem + "; no room file is opened for source " +
                             std::to_string(id_),
                         about);
      else
        follower = std::make_unique<RoomFollower>(RoomFilePath(room));
    }
    if (follower) {
      RoomFollower::PollResult result = follower->Poll(comments);
      // Missing leaves comments as they are, so picks go on from what was already collected.
      if (result == RoomFollower::PollResult::Missing) {
        if (!loggedMissing)
          channel_.LogUtf8("Quendo room: cannot read \"" + follower->Path() +
                               "\"; waiting for it to appear",
                           about);
        loggedMissing = true;
      } else {
        loggedMissing = false;
        if (result == RoomFollower::PollResult::Reset) {
          lastPick = SIZE_MAX;
          channel_.LogUtf8("Quendo room: \"" + follower->Path() +
                               "\" was replaced or shortened; reading it from the start",
                           about);
        }
      }
      // Trimming waits for an excess of 10%, as erasing from the front moves all the rest: at
      // 110001 comments, 10001 go at once.
      if (comments.size() > kMaxCollectedComments + kMaxCollectedComments / 10) {
        const size_t drop = comments.size() - kMaxCollectedComments;
        comments.erase(comments.begin(), comments.begin() + static_cast<ptrdiff_t>(drop));
        lastPick = SIZE_MAX;
      }
    }
    if (s.randomModeType != 0 && s.randomModeType != 1 && !loggedModeType) {
      channel_.LogUtf8("Quendo pick: RandomModeType " + std::to_string(s.randomModeType) +
                           " is unknown; picking plain random",
                       about);
      loggedModeType = true;
    }

    const auto pickTime = Clock::now();
    lastPickTime = pickTime;
    std::u16string text;
    bool shown = false;
    if (!comments.empty()) {
      const size_t first = PickPoolStart(comments.size(), s.showSize);
      const size_t poolSize = comments.size() - first;
      size_t pick = first;
      if (poolSize > 1) {
        if (s.randomModeType == 1 && lastPick >= first && lastPick < comments.size()) {
          // No comment twice in a row: pick among the others.
          std::uniform_int_distribution<size_t> dist(0, poolSize - 2);
          pick = first + dist(rng);
          // Steps over the last pick: with a pool of 0 to 4 and lastPick 2, the draws 0 to 3
          // become 0, 1, 3 and 4, equally likely.
          if (pick >= lastPick) ++pick;
        } else {
          std::uniform_int_distribution<size_t> dist(0, poolSize - 1);
          pick = first + dist(rng);
        }
      }
      lastPick = pick;
      text = FormatComment(s.thanksString, comments[pick]);
      shown = true;
      if (s.isSaveRecord) {
        std::string problem = AppendPickRecord(s.saveFolder, comments[pick]);
        if (!problem.empty() && !loggedRecordProblem)
          channel_.LogUtf8("Quendo record: " + problem + "; picks are not recorded", about);
        // A successful write rearms the message, so each run of failures is logged once.
        loggedRecordProblem = !problem.empty();
      }
    } else if (follower && s.isNoThanks && !s.noThanksString.empty()) {
      text = s.noThanksString;
      shown = true;
    }
    if (shown) {
      if (s.randomColor)
        channel_.SendText(id_, kCopyDataRandomForeColor, DecimalText(RandomTextColor(rng)));
      channel_.SendText(id_, kCopyDataText, text);
    }

    const int32_t interval = PickIntervalSeconds(s.showSecond);
    // Clearing matters only before the next pick is due: with an interval of 10, a keepDanmu of 4
    // clears after 4 seconds, while 10 or more sends no clearing text.
    if (shown && s.keepDanmu > 0 && s.keepDanmu < interval) {
      const auto clearAt = pickTime + std::chrono::seconds(s.keepDanmu);
      Wake kept = WaitUntil(clearAt);
      while (kept == Wake::Settings) kept = WaitUntil(clearAt);
      if (kept == Wake::Stop) break;
      channel_.SendText(id_, kCopyDataText, kClearText);
    }
    // From the pick, not from the last deadline: a send the host took long
    // to deliver does not cause a burst of picks.
    next = pickTime + std::chrono::seconds(interval);
  }
}

}  // namespace quendo
