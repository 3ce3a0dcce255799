// The scene source the host creates for every instance of the source class.
#pragma once

#include "host/OBSApi.h"

// The create callback: a new source on the source's "data" element, or null
// when no storage could be had.
ImageSource* STDCALL CreateDanmuSource(XElement* data);
