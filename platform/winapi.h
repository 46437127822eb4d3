// The Win32 API as Kivo uses it. On Windows these are the system's own
// headers; elsewhere the same names come from Kivo's own platform layer.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#else
#include "platform/winapi/win32.h"
#endif
