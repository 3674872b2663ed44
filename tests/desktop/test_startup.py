"""Start-up: the hidden mini and focus pages load after the main page's stores, or when first shown,
and draw their first frame offscreen before they are ever shown; the mini bar takes a line on the very
first hotkey press."""
from harness import check, desktop_test

STORES_AT = ("const e = performance.getEntriesByName('nysk:stores-loaded')[0]; "
             "return e ? performance.timeOrigin + e.startTime : null")
MINI_READY = "return document.activeElement?.classList.contains('mini-input') ?? false"
MINI_VALUE = "return document.querySelector('.mini-input')?.value ?? null"
PAINTED = "return performance.getEntriesByType('paint').length > 0"


@desktop_test
def test_hidden_pages_load_after_the_main_stores(s):
    app = s.start()
    stores_at = s.wait_for(lambda: app.eval("main", STORES_AT), "the main page's stores have loaded")
    for label in ("mini", "focus"):
        origin = app.eval(label, "return performance.timeOrigin")
        check(origin >= stores_at, "%s began loading after main's stores (%.1f ms later)" % (label, origin - stores_at))
        check(not app.windows()[label]["mapped"], "%s is still hidden" % label)


@desktop_test
def test_hidden_pages_draw_their_first_frame_before_they_are_shown(s):
    app = s.start()
    for label in ("mini", "focus"):
        s.wait_for(lambda: app.eval(label, PAINTED), "%s has drawn a frame" % label)
        # Back in its own hidden window once the page has settled.
        s.wait_for(lambda: app.eval(label, "return document.visibilityState") == "hidden", "%s is hidden again" % label)
        check(not app.windows()[label]["mapped"], "%s was drawn without being shown" % label)
    # The view back in its window takes the keyboard when the bar is shown.
    s.run(["xdotool", "key", "alt+space"])
    s.wait_for(lambda: app.windows()["mini"]["focused"] and app.eval("mini", MINI_READY), "the mini bar takes input")
    s.run(["xdotool", "type", "--delay", "30", "drawn"])
    s.wait_for(lambda: app.eval("mini", MINI_VALUE) == "drawn", "the typed line is in the input")


@desktop_test
def test_the_running_program_loads_no_svg_library(s):
    app = s.start()
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is shown")
    with open("/proc/%d/maps" % app.proc.pid) as f:
        svg = sorted({line.split()[-1] for line in f if "rsvg" in line})
    # The window and tray icon were drawn when the program was built.
    check(not svg, "SVG libraries mapped: %s" % svg)


@desktop_test
def test_mini_bar_takes_a_line_on_the_first_press_after_start(s):
    app = s.start(pages=("main",))
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is shown")
    # Pressed at once: the mini page may not be loaded yet, and is loaded by this showing.
    s.run(["xdotool", "key", "alt+space"])
    s.wait_for(lambda: app.windows()["mini"]["mapped"], "Alt+Space shows the mini bar")
    s.wait_for(lambda: app.eval("mini", "return location.origin === 'app://localhost' && "
                                        "document.readyState === 'complete'") and app.eval("mini", MINI_READY),
               "the mini bar's line has the keyboard focus")
    s.wait_for(lambda: app.windows()["mini"]["focused"], "the mini window has the keyboard")
    s.run(["xdotool", "type", "--delay", "30", "first"])
    s.wait_for(lambda: app.eval("mini", MINI_VALUE) == "first", "the typed line is in the input")
