#!/usr/bin/python3
# screen_watch.py - how long a window's picture stood still: a thread samples a rectangle of the
# screen straight from the X server (a few milliseconds a sample, every ~30 ms) until stopped and
# keeps the longest stretch without a change. The scene scrolls every frame, so that stretch is
# the worst frame delay a user saw. Also a single grab of a rectangle (grab). Used by the install
# and window benchmarks; needs DISPLAY.
import ctypes
import threading
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]


class XImageHead(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


def grab(display, root, rect):
    """The pixels of rect = (x, y, w, h) of the screen as the server holds them (ZPixmap rows, four
    bytes a pixel, blue first); None when the server gave nothing."""
    x, y, w, h = rect
    image = x11.XGetImage(display, root, x, y, w, h, 0xFFFFFFFF, 2)   # ZPixmap
    if not image:
        return None
    head = XImageHead.from_address(image)
    data = ctypes.string_at(head.data, head.bytes_per_line * head.height)
    x11.XFree(head.data)   # what XDestroyImage frees for an image XGetImage made
    x11.XFree(ctypes.c_void_p(image))
    return data


def share_of_colours(data, colours, tolerance=3):
    """Share of the pixels of a grab whose colour is within tolerance of one of colours (r, g, b)."""
    if not data:
        return 0.0
    pixels = len(data) // 4
    hits = 0
    for i in range(0, pixels * 4, 4):
        b, g, r = data[i], data[i + 1], data[i + 2]
        if any(abs(r - c[0]) <= tolerance and abs(g - c[1]) <= tolerance and abs(b - c[2]) <= tolerance
               for c in colours):
            hits += 1
    return hits / pixels


def open_display():
    display = x11.XOpenDisplay(None)
    return display, x11.XDefaultRootWindow(display)


class Watcher:
    """Samples a rectangle of the screen until stopped; keeps the longest time without a change."""

    def __init__(self, rect):
        self.rect = rect
        self.longest = 0.0
        self.longest_at = 0.0   # when that stretch began, from the watch's start
        self.samples = 0
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        display, root = open_display()
        began = last_change = time.monotonic()
        last = None
        while not self.stop:
            data = grab(display, root, self.rect)
            now = time.monotonic()
            self.samples += 1
            if data != last:
                self.note(now - last_change, last_change - began)
                last, last_change = data, now
            time.sleep(0.03)
        self.note(time.monotonic() - last_change, last_change - began)

    def note(self, stretch, at):
        if stretch > self.longest:
            self.longest, self.longest_at = stretch, at
