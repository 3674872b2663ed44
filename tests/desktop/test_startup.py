"""Start-up: the main window is shown once its page runs, and first draws the rail's labels from its
stylesheet alone, where the rendered rail will stand, composited too without waiting for the page
font; the hidden mini and focus pages load after the main page has drawn its first render, or when
first shown, and draw their first frame offscreen before they are ever shown; the mini bar takes a
line on the very first hotkey press; a second start writes no tray icon again."""
import glob
import os
import re

from harness import ENTRY, check, desktop_test

DRAWN_AT = ("const e = performance.getEntriesByName('nysk:first-render')[0]; "
            "return e ? performance.timeOrigin + e.startTime : null")
MINI_READY = "return document.activeElement?.classList.contains('mini-input') ?? false"
MINI_VALUE = "return document.querySelector('.mini-input')?.value ?? null"
PAINTED = "return performance.getEntriesByType('paint').length > 0"
MARKS = ("return Object.fromEntries(['nysk:first-frame', 'nysk:first-render']"
         ".map((n) => [n, performance.getEntriesByName(n)[0]?.startTime ?? null]))")
# Empties the root for a moment, keeping its nodes, so the page draws what it draws before the first render.
EMPTY_ROOT = """
    const root = document.getElementById('root');
    window.__keptNodes = [...root.childNodes];
    root.replaceChildren();
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return getComputedStyle(root, '::after').content"""
REFILL_ROOT = "document.getElementById('root').append(...window.__keptNodes); return 1"
LABEL_BOXES = """
    return [...document.querySelectorAll('nav[aria-label="主导航"] .rbtn-l')].map((e) => {
      const r = e.getBoundingClientRect();
      return [e.textContent, Math.floor(r.left), Math.floor(r.top) - 2, Math.ceil(r.width), Math.ceil(r.height) + 4];
    })"""


def ink_box(s, shot, x, y, w, h):
    """The box of the dark pixels in a region of a picture, within the region: [left, top, right, bottom]."""
    dump = s.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "gray",
                  "-depth", "8", "txt:-"]).stdout
    dark = [(int(px), int(py)) for px, py, v in re.findall(r"^(\d+),(\d+): \((\d+)", dump, re.M) if int(v) < 160]
    if not dark:
        return None
    xs, ys = [p[0] for p in dark], [p[1] for p in dark]
    return [min(xs), min(ys), max(xs), max(ys)]


FIRST_DIALOG_TITLE = ("const r = document.querySelector('.ftu-t').getBoundingClientRect();"
                      " return [Math.floor(r.left), Math.floor(r.top), Math.ceil(r.width), Math.ceil(r.height)]")


def rendered_picture(s, app, name):
    """A picture of the main window once it shows the rendered page (the first dialog's title has ink):
    a composited window reaches the screen a frame or more after the page has drawn."""
    title = app.eval("main", FIRST_DIALOG_TITLE)
    s.wait_for(lambda: ink_box(s, app.screenshot("main", name), *title) is not None,
               "the picture %s shows the rendered page" % name)


@desktop_test
def test_main_window_first_draws_the_rail_where_the_rendered_one_stands(s):
    app = s.start()
    marks = s.wait_for(lambda: (lambda m: m if m["nysk:first-render"] else None)(app.eval("main", MARKS)),
                       "the first render has drawn")
    check(marks["nysk:first-frame"] is not None and marks["nysk:first-frame"] <= marks["nysk:first-render"],
          "the first frame came no later than the first render: %s" % marks)
    check(app.eval("main", "return window.__NYSK__.composited") is False, "without acceleration nothing is composited")
    app.eval("main", ENTRY + "m.useApp.getState().setPrefs({ftuDone: true}); return 1")
    app.invoke("main", "plugin:window|show", {"label": "main"})
    s.wait_for(lambda: app.windows()["main"]["mapped"], "the main window is on screen")
    s.wait_for(lambda: app.eval("main", "return !!document.querySelector('nav[aria-label=\"主导航\"] "
                                        "[aria-label=\"全局搜索\"]') && !document.querySelector('.ftu-backdrop')"),
               "the rail is whole, without the first-use dialog")
    boxes = app.eval("main", LABEL_BOXES)
    check([b[0] for b in boxes] == ["清单", "专注", "目标", "习惯", "提醒", "设置"], "the rail's labels: %s" % boxes)
    rendered = app.screenshot("main", "desktop-rendered-rail.png")
    check(app.eval("main", EMPTY_ROOT) != "none", "the empty root draws the rail")
    first = app.screenshot("main", "desktop-first-frame.png")
    app.eval("main", REFILL_ROOT)
    for label, x, y, w, h in boxes:
        drawn, want = ink_box(s, first, x, y, w, h), ink_box(s, rendered, x, y, w, h)
        # A pixel apart at most: the first button's label sits on its highlight.
        check(drawn and want and all(abs(a - b) <= 1 for a, b in zip(drawn, want)),
              "%s is drawn where the rail draws it: %s, the rail %s" % (label, drawn, want))


@desktop_test
def test_the_main_window_is_shown_once_its_page_runs(s):
    app = s.start(pages=())
    s.wait_for(lambda: app.windows()["main"]["mapped"], "main is shown")
    check(app.eval("main", "return location.origin === 'app://localhost' && !!window.__NYSK__"),
          "main was shown before its page ran")
    # What the window first shows once drawn: the first frame's rail, or the render if it came first.
    s.wait_for(lambda: app.eval("main", PAINTED), "the main page has painted")
    app.screenshot("main", "desktop-main-first-shown.png")


@desktop_test
def test_hidden_pages_load_after_the_main_page_has_drawn(s):
    app = s.start()
    drawn_at = s.wait_for(lambda: app.eval("main", DRAWN_AT), "the main page has drawn its first render")
    for label in ("mini", "focus"):
        origin = app.eval(label, "return performance.timeOrigin")
        check(origin >= drawn_at, "%s began loading after main's first render (%.1f ms later)" % (label, origin - drawn_at))
        check(not app.windows()[label]["mapped"], "%s is still hidden" % label)


@desktop_test
def test_a_second_start_rewrites_no_tray_icon(s):
    icon = os.path.join(s.home, ".cache", "app.nysk.desktop", "tray", "nysk-tray-0.png")
    app = s.start()
    s.wait_for(lambda: app.eval("main", "return performance.timeOrigin") and os.path.exists(icon), "the tray icon is written")
    first = os.stat(icon)
    app.stop()
    app = s.start()
    s.wait_for(lambda: app.eval("main", "return performance.timeOrigin"), "the main page has started")
    again = os.stat(icon)
    check((again.st_ino, again.st_mtime_ns) == (first.st_ino, first.st_mtime_ns), "the same icon is not written again")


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


def web_process_environ(app):
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                name, rest = f.read().rsplit(")", 1)
            if name.endswith("(WebKitWebProces") and int(rest.split()[1]) == app.proc.pid:
                with open(os.path.join(os.path.dirname(stat), "environ"), "rb") as f:
                    return dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
        except (OSError, ValueError):
            pass
    return None


@desktop_test
def test_with_acceleration_and_gl_in_software_the_pages_paint_on_the_cpu(s):
    app = s.start(extra_env={"NYSK_GPU": "on"})
    s.wait_for(lambda: app.eval("main", DRAWN_AT), "the main page has drawn its first render")
    env = s.wait_for(lambda: web_process_environ(app), "the web process runs")
    software = not glob.glob("/dev/dri/renderD*")
    check(env.get(b"WEBKIT_SKIA_ENABLE_CPU_RENDERING") == (b"1" if software else None),
          "CPU painting %r with a render node: %s" % (env.get(b"WEBKIT_SKIA_ENABLE_CPU_RENDERING"), not software))
    check(b"WEBKIT_DISABLE_DMABUF_RENDERER" not in env, "the DMA-BUF renderer stays on with acceleration")
    check(app.eval("main", "return window.__NYSK__.composited") is True, "the page knows it is composited")
    # The first dialog's title is drawn by the render, never by the first frame's stylesheet.
    s.wait_for(lambda: app.eval("main", MARKS)["nysk:first-render"] is not None, "the first render has drawn")
    title = app.eval("main", FIRST_DIALOG_TITLE)
    shot = app.screenshot("main", "desktop-accelerated.png")
    check(ink_box(s, shot, *title) is not None, "the accelerated window draws the rendered page")


@desktop_test
def test_composited_the_first_frame_is_painted_before_the_first_render(s):
    # A composited page shows nothing until a layout finds it visually complete, and a font still
    # loading keeps it incomplete: the rail's labels must not wait for the page font. And the first
    # render waits for that frame, not the frame for the render.
    app = s.start(extra_env={"NYSK_GPU": "on"})
    s.wait_for(lambda: app.eval("main", DRAWN_AT), "the main page has drawn its first render")
    times = app.eval("main", "return [performance.getEntriesByType('paint')[0]?.startTime ?? null,"
                             " performance.getEntriesByName('nysk:first-frame')[0]?.startTime ?? null,"
                             " performance.getEntriesByName('nysk:mounted')[0].startTime]")
    check(None not in times and times[0] < times[2] and times[1] < times[2],
          "the first paint (%s ms) and the first frame (%s ms) come before the first render's commit (%s ms)"
          % tuple(times))
    rendered_picture(s, app, "desktop-composited-first-render.png")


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
    app.screenshot("mini", "desktop-mini-bar-first-press.png")
