/* One keyboard for a wlroots Wayland desktop (sway), through its virtual-keyboard
 * protocol, that stays for the whole test as a player's keyboard does. A program
 * that makes a keyboard, presses a key and leaves makes the desktop take the
 * keyboard from every window and give it back each time; a window that had not
 * yet asked for the new one missed the key, and XWayland got a keyboard map of
 * only the keys pressed, so xdotool had to lend its keys a keycode for a moment.
 *
 *   wl_keyboard KEYMAP   the keyboard map (XKB text); then chords (key_codes.h),
 *                        one a line, from standard input, until its end */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "key_codes.h"

/* The protocol's two interfaces, written out from its published description. */
static const struct wl_interface keyboard_interface;
static const struct wl_interface* create_types[] = {&wl_seat_interface, &keyboard_interface};
static const struct wl_interface* no_types[] = {NULL, NULL, NULL, NULL};
static const struct wl_message manager_requests[] = {{"create_virtual_keyboard", "on", create_types}};
static const struct wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types}, {"key", "uuu", no_types}, {"modifiers", "uuuu", no_types}, {"destroy", "", no_types}};
static const struct wl_interface manager_interface = {"zwp_virtual_keyboard_manager_v1", 1, 1, manager_requests, 0, NULL};
static const struct wl_interface keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4, keyboard_requests, 0, NULL};
enum { kKeymap = 0, kKey = 1, kModifiers = 2, kDestroy = 3 };

static struct wl_proxy* manager;
static struct wl_seat* seat;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, manager_interface.name) == 0 && manager == NULL)
        manager = wl_registry_bind(registry, name, &manager_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

/* The keyboard map as the protocol takes it: a file that ends with a zero byte. */
static int keymap_file(const char* path, uint32_t* size)
{
    FILE* in = fopen(path, "rb");
    int fd = in != NULL ? memfd_create("keymap", MFD_CLOEXEC) : -1;
    int ok = fd >= 0;
    char buffer[4096];
    size_t n;
    *size = 1; /* the closing zero byte */
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = write(fd, buffer, n) == (ssize_t)n;
        *size += (uint32_t)n;
    }
    ok = ok && !ferror(in) && write(fd, "", 1) == 1;
    if (in != NULL)
        fclose(in);
    if (!ok && fd >= 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

/* The modifier bit a key holds down in the usual keyboard maps (Shift, Control, Mod1). */
static uint32_t modifier_of(int code)
{
    return code == KEY_LEFTSHIFT ? 1u : code == KEY_LEFTCTRL ? 4u : code == KEY_LEFTALT ? 8u : 0u;
}

static uint32_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* Presses a key or lets it go. The desktop keeps no modifier state for a keyboard of
 * this kind: each change of the held modifiers is said as well. */
static void key(struct wl_proxy* keyboard, int code, int down, uint32_t* held)
{
    wl_proxy_marshal_flags(keyboard, kKey, NULL, 1, 0, now_ms(), (uint32_t)code, (uint32_t)down);
    const uint32_t bit = modifier_of(code);
    if (bit != 0) {
        *held = down ? (*held | bit) : (*held & ~bit);
        wl_proxy_marshal_flags(keyboard, kModifiers, NULL, 1, 0, *held, 0u, 0u, 0u);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: wl_keyboard KEYMAP <chords\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wl_keyboard: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    static const struct wl_registry_listener listener = {global, global_remove};
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (manager == NULL || seat == NULL) {
        fprintf(stderr, "wl_keyboard: the desktop offers no virtual keyboard\n");
        return 1;
    }
    uint32_t size = 0;
    const int map = keymap_file(argv[1], &size);
    if (map < 0) {
        fprintf(stderr, "wl_keyboard: cannot read the keyboard map %s\n", argv[1]);
        return 1;
    }
    struct wl_proxy* keyboard = wl_proxy_marshal_flags(manager, 0, &keyboard_interface, 1, 0, seat, NULL);
    wl_proxy_marshal_flags(keyboard, kKeymap, NULL, 1, 0, 1u /* XKB text */, map, size);
    close(map);
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "wl_keyboard: the desktop refused the keyboard\n");
        return 1;
    }
    char line[256];
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        int codes[kMaxChord];
        const int count = chord_codes(line, codes); /* an empty line: no key */
        uint32_t held = 0;
        for (int i = 0; i < count; ++i)
            key(keyboard, codes[i], 1, &held);
        for (int i = count - 1; i >= 0; --i)
            key(keyboard, codes[i], 0, &held);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "wl_keyboard: the desktop broke the connection\n");
            return 1;
        }
    }
    wl_proxy_marshal_flags(keyboard, kDestroy, NULL, 1, WL_MARSHAL_FLAG_DESTROY);
    wl_display_disconnect(display);
    return 0;
}
