/* Presses keys in a KDE Wayland desktop as its keyboard would, through the
 * compositor's fake-input protocol: the compositor routes them like real keys,
 * global shortcuts first, then the window with the focus.
 *
 *   wl_keys CHORD...   a chord is keys joined by '+', pressed in order and
 *                      released in reverse: ctrl+alt+s, h, i, enter */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake_input;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static int key_code(const char* name)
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

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wl_keys: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    static const struct wl_registry_listener listener = {global, global_remove};
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        fprintf(stderr, "wl_keys: the desktop offers no fake input (version 4)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "wl_keys", "the tests press keys");
    for (int a = 1; a < argc; ++a) {
        char chord[128];
        int codes[8];
        int count = 0;
        snprintf(chord, sizeof chord, "%s", argv[a]);
        for (char* key = strtok(chord, "+"); key != NULL && count < 8; key = strtok(NULL, "+")) {
            codes[count] = key_code(key);
            if (codes[count] < 0) {
                fprintf(stderr, "wl_keys: no key named %s\n", key);
                return 2;
            }
            ++count;
        }
        for (int i = 0; i < count; ++i)
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)codes[i], 1);
        for (int i = count - 1; i >= 0; --i)
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)codes[i], 0);
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
