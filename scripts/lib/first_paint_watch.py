"""Starts one program on an X display and watches the screen until it rests; prints when it first showed
something and when its page area first looked as it does at rest, in ms since the start.

    first_paint_watch.py DISPLAY OUT -- COMMAND...

writes "SHOWN PAGE" to OUT.txt, the resting screen to OUT.png and the program's standard error to OUT.log.

Used by scripts/launch-bench.sh, with the same method for every program it compares. The screen is grabbed
as fast as it comes (each grab takes a few ms); the program is ended once its page area holds something and the screen has
not changed for QUORVAN_BENCH_REST seconds (2.5) (for a program writing a launch trace, after its page took over from
its launch preview; once its page has painted, also with a blank page area), or after QUORVAN_BENCH_LIMIT seconds (90).
"""

import os
import re
import signal
import subprocess
import sys
import time

from PIL import ImageChops, ImageGrab

REST = float(os.environ.get("QUORVAN_BENCH_REST", "2.5"))
LIMIT = float(os.environ.get("QUORVAN_BENCH_LIMIT", "90"))
# A frame shows the page once at most this share of its page area differs from the resting frame (a
# caret or a spinner may still blink).
SAME = 0.002


def window_box(frame):
    """The box of everything that is not the empty screen (Xvfb's black root)."""
    return frame.convert("L").point(lambda v: 255 if v > 0 else 0).getbbox()


def page_area(box):
    """The middle of the window, where each program puts the page: half its width, the rows below the bars."""
    left, top, right, bottom = box
    width, height = right - left, bottom - top
    return (left + width // 4, top + height // 4, right - width // 4, bottom - height // 8)


def resting(frame):
    """A frame the watch may stop at: a window whose page area holds something."""
    box = window_box(frame)
    return box is not None and colours(frame.crop(page_area(box))) >= 2


def handed_over(log):
    """A program that writes a launch trace (this one) rests only once its page has taken over from its launch
    preview: a preview that looks as the page will would otherwise pass for the page on a slow machine."""
    with open(log, "rb") as f:
        text = f.read()
    traced = re.search(rb"^launch +[\d.]+ ", text, re.MULTILINE)
    return not traced or re.search(rb"^launch +[\d.]+ preview (handed over|not shown)", text, re.MULTILINE) is not None


def page_painted(log):
    """A traced program whose page has painted rests with a blank page area too (the minimal WebKitGTK peer's one
    line leaves the middle of its window empty): it no longer waits out the limit."""
    with open(log, "rb") as f:
        return re.search(rb"^launch +[\d.]+ page painted", f.read(), re.MULTILINE) is not None


def share_differing(a, b):
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 24 else 0)
    return sum(1 for v in diff.getdata() if v) / (diff.width * diff.height)


def colours(frame, limit=8):
    found = frame.reduce(4).getcolors(limit)
    return limit + 1 if found is None else len(found)


def main():
    display, out = sys.argv[1], sys.argv[2]
    command = sys.argv[sys.argv.index("--") + 1 :]
    log = open(out + ".log", "wb")
    # A traced program counts its steps from here (the same monotonic clock), its libraries' loading included.
    started = time.monotonic_ns()
    start = started / 1e9
    env = dict(os.environ, QUORVAN_LAUNCH_STARTED_NS=str(started))
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=log, start_new_session=True, env=env)
    frames = []  # (ms since start, frame)
    last_change = start
    try:
        while time.monotonic() - start < LIMIT:
            frame = ImageGrab.grab(xdisplay=display)
            now = time.monotonic()
            if not frames or frame.tobytes() != frames[-1][1].tobytes():
                frames.append(((now - start) * 1000, frame))
                last_change = now
            elif (
                now - last_change >= REST
                and (resting(frame) or page_painted(out + ".log"))
                and handed_over(out + ".log")
            ):
                break
            if program.poll() is not None:
                print(f"the program ended early with {program.returncode}", file=sys.stderr)
                return 1
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGTERM)
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()

    rest_at, rest = frames[-1]
    box = window_box(rest)
    if box is None:
        print("the screen stayed empty", file=sys.stderr)
        return 1
    rest.save(out + ".png")
    area = page_area(box)
    rest_page = rest.crop(area)
    if colours(rest_page) < 2:
        print("the page area is blank at rest", file=sys.stderr)
        return 1
    # First painted: the window holds more than its empty background (four colours or more).
    shown = next(t for t, f in frames if window_box(f) and colours(f.crop(window_box(f))) >= 4)
    # The page: the first frame from which on the page area stays as it is at rest.
    page = rest_at
    for t, f in reversed(frames):
        if share_differing(f.crop(area), rest_page) > SAME:
            break
        page = t
    if os.environ.get("QUORVAN_BENCH_TRACE"):
        for t, f in frames:
            box = window_box(f)
            print(f"{t:8.0f} window {box} colours {colours(f.crop(box)) if box else 0}", file=sys.stderr)
    with open(out + ".txt", "w", encoding="utf-8") as figures:
        figures.write(f"{shown:.0f} {page:.0f}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
