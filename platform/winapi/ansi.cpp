// The ANSI code-page calls, for single-byte text on Linux.
#include "platform/winapi.h"

BOOL IsDBCSLeadByte(BYTE) { return FALSE; }
