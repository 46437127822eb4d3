// Reading the map list file and turning its text into map names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/map_list_contract.h"

class File;

// Reads a file as the C library's text mode does on Windows, whatever the
// system: CR LF reads as LF, a lone CR stays, a 0x1A byte ends the content.
class TextModeReader {
public:
    explicit TextModeReader(std::FILE* file) : m_file(file) {}
    // Reads `file` from its start, 64 KiB at a time, each slice taken into the hash
    // HashOfList gives of the whole file.
    explicit TextModeReader(File& file) : m_source(&file) {}
    // Reads bytes already in memory, which must outlive the reader.
    explicit TextModeReader(std::string_view bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_length(bytes.size()) {}

    // Reads the next piece, as fgets does: up to and including the next LF, but at
    // most size - 1 characters; zero-terminated. False at the end of the content.
    bool ReadPiece(char* buffer, int size);
    // The next line when it stands whole in what is read so far, of at most 78
    // characters: its text without its line end (LF or CR LF; a CR before another is
    // an ordinary character, as ReadPiece reads it) and `size`, the bytes it takes with
    // its end; false for ReadPiece to read it. Nothing is taken: PassOver takes it. It
    // is a piece as it stands only without a 0x1A or zero byte, which the caller sees
    // to, in the same look as the rest of its own.
    bool LineAhead(std::string_view& body, size_t& size) const;
    void PassOver(size_t size) { m_pos += size; }
    // Passes over a UTF-8 byte-order mark at the very start of the file (as an
    // editor such as Notepad writes it); call before the first piece.
    void SkipByteOrderMark();
    // Of a File: reads what the text ends before (after a 0x1A) into the hash, and gives
    // how many bytes the file held and their hash, as HashOfList of the file.
    size_t HashToEnd(size_t& size);

private:
    int Next();      // the next character after the text-mode rules, -1 at the end
    int RawByte();   // the next stored byte, -1 at the end of the file
    int PeekByte();  // the next stored byte without taking it
    bool Refill();   // the next bytes of the file into the buffer; false at its end
    static constexpr size_t kPlainLineMost = 78;  // a piece of 79 characters ends with its LF

    std::FILE* m_file = nullptr;  // null, with no m_source: all there is stands in m_data
    File* m_source = nullptr;
    uint64_t m_offset = 0;  // of m_source: where the next slice starts
    size_t m_hash = 0;
    unsigned char m_buffer[1 << 16] = {};
    const unsigned char* m_data = m_buffer;
    size_t m_pos = 0;
    size_t m_length = 0;
    bool m_ended = false;
};

// A piece read from the list made into a map name; false when the piece is to be
// skipped (and `name` then holds no name).
bool CleanMapName(const char* piece, std::string& name);

// Reads the whole list (a byte-order mark at its start is no part of the first
// name; one further on stays as bytes), handing each map name to `add` as soon as it is made;
// gives the number of names.
int ReadMapList(std::FILE* file, const std::function<void(const char*)>& add);
// A list's names, made as its bytes are read a slice at a time, so that only the
// names take memory: each ended by a zero byte in `texts`, and `starts` where each
// begins, in the list's order (names past the first 4 GiB of them are left out);
// `size` and `hash` tell the bytes read, as HashOfList does.
struct ListNames {
    std::string texts;
    std::vector<uint32_t> starts;
    size_t size = 0;
    size_t hash = 0;
};
ListNames ReadListNames(File& file);

// A hash of a list's bytes, taken 64 KiB at a time: a list can be hashed as it is read,
// without its bytes kept.
size_t HashOfList(std::string_view bytes);
// The same of a whole file, read from its start; `size` gets how many bytes it read.
size_t HashOfList(File& file, size_t& size);

// The last line of `text` that holds more than blanks, without them at its ends,
// control characters made blanks, cut at 300 bytes; empty when there is none.
std::string LastErrorLine(const std::string& text);

// The last `bytes` of a file or less, from the start of a line; empty when it
// cannot be read or `name` is empty.
std::string ReadFileTail(const std::string& name, long bytes);
