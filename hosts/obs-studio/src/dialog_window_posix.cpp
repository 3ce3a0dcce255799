// Under X11: the owner is the X window id of OBS's main window, the dialog
// names it in WM_TRANSIENT_FOR and itself in _NET_WM_PID. Raising goes
// through the window manager when there is one (_NET_ACTIVE_WINDOW), and
// straight to the server when there is none.
#include "dialog_window.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <obs-frontend-api.h>
#include <obs-nix-platform.h>

namespace miravo_obs {
namespace {

constexpr char kOwnerVariable[] = "QUENDO_DIALOG_OWNER";

// A CARDINAL or WINDOW list property of `window`.
std::vector<unsigned long> ListProperty(Display* display, Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actualType;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

// The top-level windows: the window manager's list, or the root's children.
std::vector<Window> TopLevelWindows(Display* display, Window root) {
  std::vector<Window> windows;
  for (unsigned long w : ListProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW))
    windows.push_back(static_cast<Window>(w));
  if (!windows.empty()) return windows;
  Window rootOut, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &rootOut, &parent, &children, &count) && children)
    windows.assign(children, children + count);
  if (children) XFree(children);
  return windows;
}

bool IsForeignDialogOf(Display* display, Window window, Window owner) {
  Window transientFor = 0;
  if (!XGetTransientForHint(display, window, &transientFor) || transientFor != owner) return false;
  const std::vector<unsigned long> pid = ListProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
  return !pid.empty() && pid[0] != static_cast<unsigned long>(getpid());
}

void Raise(Display* display, Window root, Window window) {
  XRaiseWindow(display, window);
  if (!ListProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // an application asks
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  }
}

}  // namespace

uintptr_t MainWindowForDialogs() {
  if (obs_get_nix_platform() != OBS_NIX_PLATFORM_X11_EGL) return 0;
  // Without OBS's window (a libobs of its own, no Qt application) the
  // frontend has nothing to answer and would say so in the log.
  if (!QCoreApplication::instance() || !obs_frontend_get_main_window()) return 0;
  return reinterpret_cast<uintptr_t>(obs_frontend_get_main_window_handle());
}

void SetDialogOwnerVariable(uintptr_t owner) {
  if (owner == 0) {
    unsetenv(kOwnerVariable);
    return;
  }
  setenv(kOwnerVariable, std::to_string(owner).c_str(), 1);
}

bool RaiseOwnedDialog(uintptr_t owner) {
  if (owner == 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  bool raised = false;
  for (Window window : TopLevelWindows(display, root)) {
    if (!IsForeignDialogOf(display, window, static_cast<Window>(owner))) continue;
    Raise(display, root, window);
    raised = true;
  }
  XFlush(display);
  XCloseDisplay(display);
  return raised;
}

}  // namespace miravo_obs
