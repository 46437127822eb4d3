/* A stand-in for a game with its own X11 input code, and a counter of Kivo's picks.
 *   grab_game grab   a window named "grab game" that has the focus and holds the keyboard
 *                    and the pointer (XGrabKeyboard, XGrabPointer), as such engines do
 *                    while the player plays; one line "key NAME" for each key press it gets
 *   grab_game focus  the same window with the focus only
 *   grab_game watch FOLDER  no window: one line "open NAME" each time a program opens a
 *                    file of FOLDER: the list, which each pick reads, so that picks that
 *                    put the same name on the clipboard are counted too
 *   grab_game numlock  no window: holds Ctrl+Alt+S with Num Lock on (a key grab on the
 *                    root window), as another program may, and nothing else of it
 * Each prints "ready" first, once it holds what it takes, and runs until it is ended. */
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

static void ready(void)
{
    printf("ready\n");
    fflush(stdout);
}

/* The modifier bit of Num Lock in the modifier map, 0 when no key sets it. */
static unsigned num_lock_mask(Display* display)
{
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int i = 0; num_lock != 0 && i < 8 * map->max_keypermod; ++i) {
        if (map->modifiermap[i] == num_lock)
            mask = 1u << (i / map->max_keypermod);
    }
    XFreeModifiermap(map);
    return mask;
}

static int hold_with_num_lock(void)
{
    Display* display = XOpenDisplay(NULL);
    const unsigned num_lock = display != NULL ? num_lock_mask(display) : 0;
    if (num_lock == 0) {
        fprintf(stderr, "grab_game: no display, or no Num Lock\n");
        return 1;
    }
    XGrabKey(display, XKeysymToKeycode(display, XK_s), ControlMask | Mod1Mask | num_lock, DefaultRootWindow(display),
             False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    ready();
    for (XEvent event;;)
        XNextEvent(display, &event);
}

static int watch(const char* folder)
{
    const int fd = inotify_init();
    if (fd < 0 || inotify_add_watch(fd, folder, IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
        perror("grab_game: inotify");
        return 1;
    }
    ready();
    for (;;) {
        char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length <= 0)
            return 1;
        for (char* at = buffer; at < buffer + length;) {
            const struct inotify_event* event = (const struct inotify_event*)at;
            /* The closes are asked for only so that no two opens in a row become one event. */
            if (event->len > 0 && (event->mask & IN_OPEN) != 0) {
                printf("open %s\n", event->name);
                fflush(stdout);
            }
            at += sizeof *event + event->len;
        }
    }
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "watch") == 0 && argc == 3)
        return watch(argv[2]);
    if (strcmp(mode, "numlock") == 0)
        return hold_with_num_lock();
    if (strcmp(mode, "grab") != 0 && strcmp(mode, "focus") != 0) {
        fprintf(stderr, "usage: grab_game grab|focus|numlock|watch FOLDER\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "grab_game: no display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    XStoreName(display, window, "grab game");
    XSelectInput(display, window, StructureNotifyMask | KeyPressMask);
    XMapRaised(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    /* As an engine does: it tries again until no other client holds the keyboard. */
    for (int tries = 0; strcmp(mode, "grab") == 0; ++tries) {
        const int keyboard = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        const int pointer = XGrabPointer(display, window, False, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                                         GrabModeAsync, window, None, CurrentTime);
        if (keyboard == GrabSuccess && pointer == GrabSuccess)
            break;
        if (tries == 100) {
            fprintf(stderr, "grab_game: cannot grab the keyboard and the pointer\n");
            return 1;
        }
        const struct timespec tenth = {0, 100000000};
        nanosleep(&tenth, NULL);
    }
    XSync(display, False);
    ready();
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            printf("key %s\n", name != NULL ? name : "?");
            fflush(stdout);
        }
    }
}
