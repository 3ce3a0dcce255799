#include "source/danmu_source.h"

ImageSource* STDCALL CreateDanmuSource(XElement*) { return nullptr; }
