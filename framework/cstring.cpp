// CString: the framework's byte string.
#include "framework/afxstr.h"

#include <cstring>

#include "platform/winapi.h"

namespace {
// Length in bytes of the character that starts at `p` (2 for a lead byte with its trail).
size_t CharLength(const std::string& s, size_t p)
{
    const auto c = static_cast<BYTE>(s[p]);
    return (c >= 0x80 && IsDBCSLeadByte(c) && p + 1 < s.size()) ? 2 : 1;
}
}  // namespace

int CString::Replace(const char* oldText, const char* newText)
{
    const size_t oldLength = oldText ? std::strlen(oldText) : 0;
    // Not there at all, not even across a character's bytes: nothing to walk through.
    if (oldLength == 0 || m_str.find(oldText) == std::string::npos)
        return 0;
    std::string out;
    int count = 0;
    size_t p = 0;
    while (p < m_str.size()) {
        if (m_str.compare(p, oldLength, oldText) == 0) {
            out += newText ? newText : "";
            p += oldLength;
            ++count;
        } else {
            const size_t n = CharLength(m_str, p);
            out.append(m_str, p, n);
            p += n;
        }
    }
    if (count > 0)
        m_str.swap(out);
    return count;
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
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
    m_str.resize(std::strlen(m_str.c_str()));
}

void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowUserException() { throw CUserException(); }
