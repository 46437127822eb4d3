// The environment of the test programs: each program, and each test in it, has a home
// of its own (on Windows a profile of its own), so that what the machine's user has
// there (a game folder, an engine, remembered choices) never changes what a test sees,
// and no test writes into it. tests/own_home.cpp does it for every GoogleTest program;
// tests/check.sh's begin_test does the same for the shell tests.
#pragma once

#include <cstdlib>
#include <string>

// An empty value takes the variable away, as on Windows.
inline void SetVariable(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}
