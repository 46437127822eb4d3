// Kivo's string type and the errors the framework reports when they escape a handler.
#pragma once

#include <string>

#include "platform/winapi.h"

// 8-bit text in the system's ANSI code page.
class CString {
public:
    CString() = default;
    CString(const char* text) : m_str(text ? text : "") {}  // NOLINT: implicit like the text it holds
    CString(const char* text, int length) : m_str(text, static_cast<size_t>(length)) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const char* GetString() const { return m_str.c_str(); }
    operator const char*() const { return m_str.c_str(); }  // NOLINT: the framework's customary conversion

    CString& operator+=(const CString& more) { m_str += more.m_str; return *this; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_str != b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == b; }
    friend bool operator!=(const CString& a, const char* b) { return a.m_str != b; }

    // Replaces every occurrence of `oldText`, scanning left to right from
    // character to character without looking back; gives the number replaced.
    int Replace(const char* oldText, const char* newText);
    // Removes `count` characters from `index`; gives the new length.
    int Delete(int index, int count = 1);

    // Room for `length` characters that the caller fills in; the string then has that length.
    char* GetBufferSetLength(int length);
    // Cuts the string at its first zero byte after a caller filled the buffer.
    void ReleaseBuffer();

    // Loads a string resource; false, and empty, when it is missing.
    bool LoadString(unsigned id);

private:
    std::string m_str;
};

// Errors that end a handler and are reported by the framework's dispatch.
class CException {
public:
    virtual ~CException() = default;
};
class CInvalidArgException : public CException {};
class CMemoryException : public CException {};
// Ends a data exchange after its message has been shown.
class CUserException : public CException {};

[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowUserException();
