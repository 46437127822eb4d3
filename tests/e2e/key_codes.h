/* The names the tests' key presses use, as Linux input codes of a US keyboard:
 * ctrl, alt, shift, enter, escape, space, tab and the letters a to z; a chord
 * is keys joined by '+', pressed in order and released in reverse. */
#ifndef KIVO_TESTS_KEY_CODES_H
#define KIVO_TESTS_KEY_CODES_H

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>

static inline int key_code(const char* name)
{
    static const struct {
        const char* name;
        int code;
    } named[] = {{"ctrl", KEY_LEFTCTRL}, {"alt", KEY_LEFTALT}, {"shift", KEY_LEFTSHIFT}, {"enter", KEY_ENTER},
                 {"escape", KEY_ESC},    {"space", KEY_SPACE}, {"tab", KEY_TAB}};
    /* The evdev codes of the letters, in the order of a US keyboard's rows. */
    static const char* const rows = "qwertyuiop asdfghjkl zxcvbnm";
    static const int row_start[] = {KEY_Q, KEY_A, KEY_Z};
    for (size_t i = 0; i < sizeof named / sizeof named[0]; ++i) {
        if (strcmp(name, named[i].name) == 0)
            return named[i].code;
    }
    if (strlen(name) == 1) {
        const char* at = strchr(rows, name[0]);
        if (at != NULL && name[0] != ' ') {
            int row = 0;
            const char* start = rows;
            for (const char* p = rows; p < at; ++p) {
                if (*p == ' ') {
                    ++row;
                    start = p + 1;
                }
            }
            return row_start[row] + (int)(at - start);
        }
    }
    return -1;
}

enum { kMaxChord = 8 };

/* The codes of a chord's keys, in the order pressed; their count, or -1 (and why
 * on standard error) for a key without a name here. */
static inline int chord_codes(const char* text, int codes[kMaxChord])
{
    char chord[256];
    int count = 0;
    snprintf(chord, sizeof chord, "%s", text);
    for (char* key = strtok(chord, "+"); key != NULL && count < kMaxChord; key = strtok(NULL, "+")) {
        if ((codes[count++] = key_code(key)) < 0) {
            fprintf(stderr, "no key named %s\n", key);
            return -1;
        }
    }
    return count;
}

#endif
