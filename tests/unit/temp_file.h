// A file with given bytes, for reading tests; removed when it goes out of scope.
#pragma once

#include <cstdio>
#include <string>

class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        static int serial = 0;
        m_name = "kivo-test-" + std::to_string(serial++) + ".tmp";
        std::FILE* f = std::fopen(m_name.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~TempFile() { std::remove(m_name.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* name() const { return m_name.c_str(); }

private:
    std::string m_name;
};
