// The host library's platform marks for Windows: the library exports its
// classes, functions and data, and a plug-in imports them (data such as
// MainAllocator or API can only be reached through the import this way).
// STDCALL is the host's own name for the callbacks' calling convention,
// which the toolchain's headers do not define (on x64 it is the one
// convention there is).
#pragma once

#if defined(OBSAPI_BUILD)
#define OBSAPI_EXPORT __declspec(dllexport)
#else
#define OBSAPI_EXPORT __declspec(dllimport)
#endif

#ifndef STDCALL
#define STDCALL __stdcall
#endif
