/* Presses keys in a KDE Wayland desktop as its keyboard would, through the
 * compositor's fake-input protocol: the compositor routes them like real keys,
 * global shortcuts first, then the window with the focus.
 *
 *   wl_keys CHORD...   ctrl+alt+s, h, i, enter (key_codes.h) */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "key_codes.h"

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
        int codes[kMaxChord];
        const int count = chord_codes(argv[a], codes);
        if (count < 0)
            return 2;
        for (int i = 0; i < count; ++i)
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)codes[i], 1);
        for (int i = count - 1; i >= 0; --i)
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)codes[i], 0);
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
