// The record of the plug-in's calls on the host, for tests and host programs.
#include "call_record.h"

#include <mutex>
#include <utility>

namespace obs_host {
namespace {

struct RecordState {
  std::mutex mutex;
  Record record;
  bool recording = true;
};

RecordState& State() {
  static RecordState* state = new RecordState;  // never destroyed: used at exit
  return *state;
}

template <typename Event>
void Append(std::vector<Event> Record::*list, uint64_t Counts::*count, Event event) {
  RecordState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  ++(state.record.counts.*count);
  if (state.recording) (state.record.*list).push_back(std::move(event));
}

}  // namespace

namespace detail {

void RecordTextureCreated(const TextureCreated& event) {
  Append(&Record::texturesCreated, &Counts::texturesCreated, event);
}
void RecordTextureDestroyed(const Texture* texture) {
  Append(&Record::texturesDestroyed, &Counts::texturesDestroyed, texture);
}
void RecordImageSet(const ImageSet& event) {
  Append(&Record::imagesSet, &Counts::imagesSet, event);
}
void RecordSpriteDrawn(const SpriteDrawn& event) {
  Append(&Record::spritesDrawn, &Counts::spritesDrawn, event);
}
void RecordMessageBox(MessageBoxShown event) {
  Append(&Record::messageBoxes, &Counts::messageBoxes, std::move(event));
}
void RecordWarning(const obs_host::WideString& line) {
  Append(&Record::warnings, &Counts::warnings, line);
}
void RecordLogLine(const obs_host::WideString& line) {
  Append(&Record::logLines, &Counts::logLines, line);
}
void RecordInitColorControl(HINSTANCE instance) {
  RecordState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  ++state.record.initColorControlCalls;
  state.record.initColorControlInstance = instance;
}

}  // namespace detail

Record Recorded() {
  RecordState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.record;
}

void ClearRecord() {
  RecordState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.record = Record();
}

void SetRecording(bool on) {
  RecordState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.recording = on;
}

}  // namespace obs_host
