/* Real pointer input for a KWin Wayland session of the tests, through KWin's fake-input protocol
 * (org_kde_kwin_fake_input), the way remote-desktop and automation tools reach it. KWin grants
 * the protocol only to an executable whose desktop file lists it in X-KDE-Wayland-Interfaces: the
 * test bed writes one into the session's data folder.
 *
 *   berthline-fake-input COMMAND...
 *     move X Y        the pointer to X, Y on the screen
 *     press BUTTON    a button down (left 1, middle 2, right 3)
 *     release BUTTON  and up again
 *     click BUTTON    both
 *     wait MS         a pause, for the compositor to act on what came before
 *
 * Exits 0 when every command reached the compositor, 2 when it does not offer the protocol. */
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

/* Everything given back before the end, so that a leak checker has nothing to report. */
static int finish(struct wl_display* display, struct wl_registry* registry, int status)
{
    if (fake)
        org_kde_kwin_fake_input_destroy(fake);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}

static void pause_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* Linux's button codes (linux/input-event-codes.h). */
static uint32_t button_code(const char* text)
{
    switch (atoi(text)) {
    case 2:
        return 0x112; /* BTN_MIDDLE */
    case 3:
        return 0x111; /* BTN_RIGHT */
    default:
        return 0x110; /* BTN_LEFT */
    }
}

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "berthline-fake-input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "berthline-fake-input: the compositor offers no fake input\n");
        return finish(display, registry, 2);
    }
    org_kde_kwin_fake_input_authenticate(fake, "Berthline tests", "clicks of the test bed");
    /* KWin loses the first event of a new device: a move that goes nowhere. */
    org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_int(0), wl_fixed_from_int(0));
    if (wl_display_roundtrip(display) < 0)
        return finish(display, registry, 1);
    pause_ms(50);
    for (int i = 1; i < argc; ++i) {
        const char* command = argv[i];
        const char* a = i + 1 < argc ? argv[i + 1] : "1";
        if (strcmp(command, "move") == 0 && i + 2 < argc) {
            org_kde_kwin_fake_input_pointer_motion_absolute(
                fake, wl_fixed_from_double(atof(a)), wl_fixed_from_double(atof(argv[i + 2])));
            i += 2;
        } else if (strcmp(command, "press") == 0 || strcmp(command, "release") == 0) {
            org_kde_kwin_fake_input_button(fake, button_code(a), command[0] == 'p' ? 1 : 0);
            ++i;
        } else if (strcmp(command, "click") == 0) {
            org_kde_kwin_fake_input_button(fake, button_code(a), 1);
            wl_display_roundtrip(display);
            pause_ms(30);
            org_kde_kwin_fake_input_button(fake, button_code(a), 0);
            ++i;
        } else if (strcmp(command, "wait") == 0) {
            wl_display_roundtrip(display);
            pause_ms(atol(a));
            ++i;
        } else {
            fprintf(stderr, "berthline-fake-input: unknown command %s\n", command);
            return finish(display, registry, 1);
        }
        if (wl_display_roundtrip(display) < 0)
            return finish(display, registry, 1);
    }
    return finish(display, registry, 0);
}
