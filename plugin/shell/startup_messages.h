// The three start-up failures shown to the user while the plug-in loads.
#pragma once

#include "host/OBSApi.h"

enum StartupFailure {
  EngineMissing = 126,       // the engine assembly file does not exist
  RuntimeUnavailable = 127,  // the requested runtime version is not installed
  RuntimeNotObtained = 128,  // no meta-host or runtime host, or a fault while starting
};

// The message's two lines, CR LF between them, the second ending with the
// support group's number.
String StartupMessageText(StartupFailure failure);

// Shows the message in a box with no owner, no caption and flags 0.
void ShowStartupMessage(StartupFailure failure);
