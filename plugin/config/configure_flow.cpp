#include "config/configure_flow.h"

bool STDCALL ConfigureTextSource(XElement*, bool) { return false; }
