// Reading the map list file and turning its text into map names.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "common/map_list_contract.h"

// The batch file that makes the map list.
constexpr const char* kMapListBatch = "maplist.bat";

// Reads a file as the C library's text mode does on Windows, whatever the
// system: CR LF reads as LF, a lone CR stays, a 0x1A byte ends the content.
class TextModeReader {
public:
    explicit TextModeReader(std::FILE* file) : m_file(file) {}

    // Reads the next piece, as fgets does: up to and including the next LF, but at
    // most size - 1 characters; zero-terminated. False at the end of the content.
    bool ReadPiece(char* buffer, int size);
    // Passes over a UTF-8 byte-order mark at the very start of the file (as an
    // editor such as Notepad writes it); call before the first piece.
    void SkipByteOrderMark();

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
bool CleanMapName(const char* piece, std::string& name);

// Reads the whole list (a byte-order mark at its start is no part of the first
// name; one further on stays as bytes), handing each map name to `add` as soon as it is made;
// gives the number of names.
int ReadMapList(std::FILE* file, const std::function<void(const char*)>& add);

// Opens a regular file for reading, as bytes; never waits on what is not one (a
// FIFO, a device, a socket is not opened at all, or only without blocking). Null
// when it cannot be read; then `missing` (when given) tells whether the name is
// not there at all, as opposed to there but unreadable (no permission, a folder...).
std::FILE* OpenRegularFile(const char* name, bool* missing = nullptr);

// Whether the file can be opened for reading now; it is closed again at once.
bool FileOpens(const char* name);

// The last line of `text` that holds more than blanks, without them at its ends,
// control characters made blanks, cut at 300 bytes; empty when there is none.
std::string LastErrorLine(const std::string& text);

// The last `bytes` of a file or less, from the start of a line; empty when it
// cannot be read or `name` is empty.
std::string ReadFileTail(const std::string& name, long bytes);

// The maplist.bat installed with Kivo (Debian: /usr/share/kivo/maplist.bat, found
// from Kivo's own place), for a game folder that has none; empty when there is none.
std::string InstalledMapListBatch();

// maplist.bat running in the working directory through the command interpreter,
// as a child of ours together with every process it starts. Told where to report
// its progress by the environment variable KIVO_MAPLIST_PROGRESS. Stopped when this
// object goes, or when Kivo ends in any way while it runs.
class MapListBatch {
public:
    // Starts `script`: the game folder's maplist.bat, or the installed one (which
    // still runs in, and makes the list of, the working directory).
    explicit MapListBatch(const std::string& script = kMapListBatch);
    ~MapListBatch();
    MapListBatch(const MapListBatch&) = delete;
    MapListBatch& operator=(const MapListBatch&) = delete;

    // Waits up to `milliseconds` for the batch to end by itself; true once it has
    // ended (or never started).
    bool WaitFor(unsigned milliseconds);
    // Ends the batch and every process it started, and waits for them to be gone.
    void Stop();
    // Its latest progress; false while it has reported none.
    bool Progress(MapListProgress& progress) const;
    // The end of what it wrote on its standard error, which Kivo keeps for the
    // player: the reason when it made no list.
    std::string ErrorOutput() const;

private:
    struct Process;  // the system's handles on it
    std::unique_ptr<Process> m_process;
    std::string m_progressFile;  // empty when none could be made
    std::string m_errorFile;     // its standard error; empty when none could be made
};
