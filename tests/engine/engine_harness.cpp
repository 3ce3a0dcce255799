#include "engine_harness.h"

#include <code_point_decoding.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config/settings_schema.h"
#include "runtime_host.h"

namespace engine_test {

namespace {

std::vector<Received> received;
using test_support::kEngineAssemblyPath;
const char16_t kClassName[] = u"EngineTestWindow";

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Received r{window, message, data->dwData,
               std::string(static_cast<const char*>(data->lpData), data->cbData)};
    received.push_back(std::move(r));
    return 0;
  }
  if (message == WM_USER + 5 || message == WM_USER + 6) {
    received.push_back(Received{window, message, 0, std::string()});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::u16string Decimal(int64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string Received::Text(bool ansi) const {
  if (ansi) {
    std::string narrow = bytes.substr(0, bytes.find('\0'));
    if (narrow.empty()) return std::u16string();
    int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                                nullptr, 0);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0)
      MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), out.data(),
                          n);
    return out;
  }
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out.substr(0, out.find(u'\0'));
}

std::u16string SetCommand(int32_t id, const std::map<std::string, std::u16string>& fields) {
  std::u16string text = u"Set:" + Decimal(id);
  for (const SettingsPayloadField& field : kSettingsPayloadFields) {
    auto it = fields.find(field.utf8Key);
    text += kSettingsSeparator;
    if (it != fields.end())
      text += it->second;
    else if (field.kind == SettingsPayloadField::kText)
      text += field.textDefault;
    else
      text += Decimal(field.integerDefault);
  }
  return text;
}

std::u16string IdText(int32_t id) { return Decimal(id); }

HWND WindowOf(int32_t id) { return reinterpret_cast<HWND>(static_cast<LONG_PTR>(id)); }

ICLRRuntimeHost* RuntimeHost() {
  static test_support::StartedRuntime runtime;
  return runtime.Host();
}

void EngineTest::SetUp() {
  // A developer's terminal must not turn the settings form into questions.
  int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  dup2(null, STDIN_FILENO);
  close(null);
  tree_ = std::make_unique<test_support::TempInstallTree>(test_support::Engine::Managed);
  dir_ = tree_->Path();
  roomsDir_ = dir_ + "/plugins/MiravoQuendo/rooms";
  std::filesystem::create_directories(roomsDir_);
  ASSERT_NE(RuntimeHost(), nullptr) << "the runtime layer gave no started runtime host";
  DWORD result = 0;
  ASSERT_EQ(S_OK, RuntimeHost()->ExecuteInDefaultAppDomain(kEngineAssemblyPath, u"Quendo.Quendo", u"Command",
                                                           u"quit", &result))
      << "the runtime layer does not run the engine";

  WNDCLASSW wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);
}

void EngineTest::TearDown() {
  if (RuntimeHost()) Command(u"quit");
  tree_.reset();
}

int32_t EngineTest::Command(const std::u16string& text) {
  DWORD result = 0;
  lastStatus_ = RuntimeHost()->ExecuteInDefaultAppDomain(kEngineAssemblyPath, u"Quendo.Quendo",
                                                         u"Command", text.c_str(), &result);
  EXPECT_EQ(lastStatus_, S_OK) << "the engine did not run the command";
  return static_cast<int32_t>(result);
}

int32_t EngineTest::NewSource(uintptr_t handle) {
  if (handle) Win32Layer_SetNextWindowHandle(handle);
  HWND window = CreateWindowExW(0, kClassName, kClassName, 0, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(window, nullptr);
  const int32_t id = static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
  Command(u"setPlatform:1");
  Command(u"init:" + Decimal(id));
  return id;
}

int32_t EngineTest::StartSource(const std::map<std::string, std::u16string>& fields) {
  const int32_t id = NewSource();
  Command(SetCommand(id, fields));
  Command(u"start:" + Decimal(id));
  return id;
}

std::u16string EngineTest::ShownText(int32_t id, size_t index) {
  PumpUntil([&] { return MessagesWith(1, id).size() > index; }, "a shown text");
  std::vector<std::u16string> texts = Texts(1, id);
  return index < texts.size() ? texts[index] : std::u16string(u"(none)");
}

std::u16string EngineTest::LastShown(int32_t id) const {
  std::vector<std::u16string> texts = Texts(1, id);
  return texts.empty() ? std::u16string() : texts.back();
}

void EngineTest::WriteRoom(const std::string& name, const std::vector<std::string>& lines) {
  std::ofstream file(roomsDir_ + "/" + name + ".txt", std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << "\n";
}

void EngineTest::AppendRoom(const std::string& name, const std::string& line) {
  std::ofstream(roomsDir_ + "/" + name + ".txt", std::ios::binary | std::ios::app) << line << "\n";
}

void EngineTest::Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

bool EngineTest::PumpUntil(const std::function<bool()>& done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "never came: " << what;
      return false;
    }
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

const std::vector<Received>& EngineTest::Messages() const { return received; }

std::vector<Received> EngineTest::MessagesWith(ULONG_PTR code, int32_t id) const {
  std::vector<Received> out;
  for (const Received& r : received)
    if (r.message == WM_COPYDATA && r.code == code && r.window == Win32Layer_WindowFromId(id))
      out.push_back(r);
  return out;
}

std::vector<std::u16string> EngineTest::Texts(ULONG_PTR code, int32_t id, bool ansi) const {
  std::vector<std::u16string> out;
  for (const Received& r : MessagesWith(code, id)) out.push_back(r.Text(ansi));
  return out;
}

std::vector<std::string> EngineTest::LogLines() const {
  std::vector<std::string> out;
  for (const Received& r : received)
    if (r.message == WM_COPYDATA && r.code == 200)
      out.push_back(code_point_decoding::Utf16ToUtf8(r.Text()));
  return out;
}

bool EngineTest::LogHas(const std::string& part) const {
  for (const std::string& line : LogLines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

void EngineTest::ClearMessages() { received.clear(); }

}  // namespace engine_test
