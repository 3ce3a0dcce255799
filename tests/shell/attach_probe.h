// What the probe module saw when the loader glue gave it process attach.
#pragma once

#include <windows.h>

struct AttachObservation {
  int attachCalls;
  int detachCalls;
  HINSTANCE attachInstance;
  bool metaHostCreated;       // metaHost already set when attach came
  bool textsBuilt;            // defaultHint and currentText already built
  bool instanceUnsetBefore;   // moduleInstance still null when attach came
  HINSTANCE storedInstance;   // moduleInstance after DllMain returned
  BOOL attachResult;
};

typedef const AttachObservation* (*AttachObservationProc)();
