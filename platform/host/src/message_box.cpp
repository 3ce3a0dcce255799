// Message boxes: the core shows nothing itself; the text goes to the log
// as "message box: <text>", the call is recorded, the backend's handler (if
// any; obs_host_backend.h) sees the text, and the box "returns" IDOK.
// Also InitColorControl, which a headless host only records.
#include <mutex>
#include <utility>

#include "call_record.h"
#include "host_log.h"
#include "obs_host.h"
#include "text_codec.h"

namespace obs_host {
namespace {

constexpr int kIdOk = 1;

struct HandlerState {
  std::mutex mutex;
  std::function<void(const obs_host::WideString&)> handler;
};

HandlerState& Handler() {
  static HandlerState* state = new HandlerState;  // never destroyed: used at exit
  return *state;
}

}  // namespace

void SetMessageBoxHandler(std::function<void(const obs_host::WideString& text)> handler) {
  HandlerState& state = Handler();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.handler = std::move(handler);
}

}  // namespace obs_host

int OBSMessageBox(HWND owner, CTSTR text, CTSTR caption, UINT type) {
  obs_host::WideString body = text ? obs_host::WideString(text) : obs_host::WideString();
  obs_host::detail::WriteHostLine(TEXT("message box: ") + body);
  obs_host::detail::RecordMessageBox({owner != nullptr, body, caption != nullptr, type});
  std::function<void(const obs_host::WideString&)> handler;
  {
    obs_host::HandlerState& state = obs_host::Handler();
    std::lock_guard<std::mutex> lock(state.mutex);
    handler = state.handler;
  }
  // Called without the lock: a handler may set another handler.
  if (handler) handler(body);
  return obs_host::kIdOk;
}

void InitColorControl(HINSTANCE instance) { obs_host::detail::RecordInitColorControl(instance); }
