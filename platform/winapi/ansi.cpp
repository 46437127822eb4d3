#include "platform/winapi.h"

BOOL IsDBCSLeadByte(BYTE) { return FALSE; }
