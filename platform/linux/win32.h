// The Win32 names Kivo uses, declared for Linux. The values are Win32's own;
// the functions are implemented by Kivo's Linux platform layer.
#pragma once

#include <cstdint>

using BYTE = unsigned char;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using BOOL = int;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// No double-byte code page: every byte is one character.
BOOL IsDBCSLeadByte(BYTE c);
