// Reading the map list file and turning its text into map names.
#pragma once

#include <cstdio>
#include <functional>

#include "framework/afxstr.h"

// The map list in the game folder, and the batch file that makes it.
constexpr const char* kMapListFile = "maplistdf.txt";
constexpr const char* kMapListBatch = "maplist.bat";

// Reads a file as the C library's text mode does on Windows, whatever the
// system: CR LF reads as LF, a lone CR stays, a 0x1A byte ends the content.
class TextModeReader {
public:
    explicit TextModeReader(std::FILE* file) : m_file(file) {}

    // Reads the next piece, as fgets does: up to and including the next LF, but at
    // most size - 1 characters; zero-terminated. False at the end of the content.
    bool ReadPiece(char* buffer, int size);

private:
    int Next();      // the next character after the text-mode rules, -1 at the end
    int RawByte();   // the next stored byte, -1 at the end of the file
    int PeekByte();  // the next stored byte without taking it

    std::FILE* m_file;
    unsigned char m_buffer[1 << 16] = {};
    size_t m_pos = 0;
    size_t m_length = 0;
    bool m_ended = false;
};

// A piece read from the list made into a map name; false when the piece is to be skipped.
bool CleanMapName(const char* piece, CString& name);

// Reads the whole list, handing each map name to `add` as soon as it is made;
// gives the number of names.
int ReadMapList(std::FILE* file, const std::function<void(const char*)>& add);

// Whether the file can be opened for reading now; it is closed again at once.
bool FileOpens(const char* name);

// Runs the batch file that makes the map list through the command interpreter
// and waits for it to end.
void RunMapListBatch();
