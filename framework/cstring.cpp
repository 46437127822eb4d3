// CString: the framework's byte string.
#include "framework/afxstr.h"

#include <cstring>

#include "common/code_page.h"


int CString::Replace(const char* oldText, const char* newText) { return ReplaceInCodePage(m_str, oldText, newText); }

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    // erase stops at the end of the text, so AfxWinInit can pass the whole length as the count:
    // "game.exe" with index 4 and count 8 becomes "game".
    if (count > 0 && index < GetLength())
        m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

char* CString::GetBufferSetLength(int length)
{
    if (length < 0)
        AfxThrowInvalidArgException();
    m_str.assign(static_cast<size_t>(length), '\0');
    return m_str.data();
}

void CString::ReleaseBuffer()
{
    // m_str keeps the zero fill behind the text until this cuts it at the first NUL.
    m_str.resize(std::strlen(m_str.c_str()));
}

void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowUserException() { throw CUserException(); }
