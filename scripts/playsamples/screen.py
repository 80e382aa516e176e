"""Reading the game's window: the patches of the sample tree's colours on it, and where they stand in
the world.

A look takes the window once and finds, for each name asked for, every patch of its colours: a
box on the screen and, when marks are seen whole, the world x of its left and right edges. A mark
is a square box of a colour of its own whose world x and size are known (Mark(colour, x, size)):
two seen whole give the scale and the place, one gives both by its size. A mark cut by the
window's edge or hidden in part behind something is not square and is not taken. World x grows to
the left of the screen, so a patch's wx1 (at its left edge) is larger than its wx2.

A Watcher takes the window as often as the machine allows, on a thread of its own, while the
scenario goes on doing other things, and keeps the patches of every picture.
"""

import os
import threading
import time
from typing import Callable, NamedTuple, Optional

import numpy as np
from PIL import ImageGrab

# The screen is read every second pixel each way; a colour matches within this much per channel.
STEP, TOLERANCE = 2, 12


class Mark(NamedTuple):
    colour: int
    x: float
    size: float


class Patch(NamedTuple):
    """A patch of one name's colours: its box on the screen (inclusive pixels), its size, and the
    world x of its left and right edges (None while no mark tells where the window stands)."""
    name: str
    x1: int
    y1: int
    x2: int
    y2: int
    w: int
    h: int
    wx1: Optional[int]
    wx2: Optional[int]

    @property
    def placed(self):
        return self.wx1 is not None

    @property
    def mx(self):
        """The middle of the patch on the screen, doubled (whole pixels)."""
        return self.x1 + self.x2


class Names:
    """What a look searches for: the marks that place the window in the world and the named colours
    (name -> a list of 0xRRGGBB)."""

    def __init__(self, marks=(), **names):
        self.marks = [Mark(*m) for m in marks]
        self.names = {name: list(colours) if isinstance(colours, (list, tuple)) else [colours]
                      for name, colours in names.items()}


def _boxes(cells, colours):
    """The boxes (in screen pixels) of the 4-connected patches of the colours in the sampled cells,
    in the order of their first cell row by row; patches of fewer than four cells are dropped. The
    cells of a row are taken in runs, and runs of neighbouring rows that share a column are joined."""
    gh, gw = cells.shape[:2]
    hit = np.zeros((gh, gw + 2), dtype=bool)
    for c in colours:
        rgb = np.array([(c >> 16) & 255, (c >> 8) & 255, c & 255], dtype=np.int16)
        hit[:, 1:-1] |= (np.abs(cells - rgb) < TOLERANCE).all(axis=2)
    edges = np.diff(hit.astype(np.int8), axis=1)
    ys, xs = np.nonzero(edges)
    kinds = edges[ys, xs]
    rows = ys[kinds == 1].tolist()
    starts = xs[kinds == 1].tolist()
    ends = (xs[kinds == -1] - 1).tolist()
    parent = list(range(len(rows)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    # The runs of the row above, walked alongside those of each row (both ordered by column).
    above_first = above_end = 0
    i = 0
    while i < len(rows):
        row = rows[i]
        first = i
        while i < len(rows) and rows[i] == row:
            i += 1
        if above_end > above_first and rows[above_first] != row - 1:
            above_first = above_end = first
        j = above_first
        for k in range(first, i):
            while j < above_end and ends[j] < starts[k]:
                j += 1
            m = j
            while m < above_end and starts[m] <= ends[k]:
                a, b = root(m), root(k)
                if a != b:
                    parent[max(a, b)] = min(a, b)
                m += 1
        above_first, above_end = first, i
    found = {}
    for k in range(len(rows)):
        r = root(k)
        box = found.get(r)
        count = ends[k] - starts[k] + 1
        if box is None:
            found[r] = [starts[k], rows[k], ends[k], rows[k], count]
        else:
            box[0], box[2], box[3], box[4] = min(box[0], starts[k]), max(box[2], ends[k]), rows[k], box[4] + count
    return [(x1 * STEP, y1 * STEP, x2 * STEP + STEP - 1, y2 * STEP + STEP - 1)
            for x1, y1, x2, y2, count in (found[r] for r in sorted(found)) if count >= 4]


def _world(cells, marks):
    """The screen-x-to-world-x mapping the marks seen whole give, or None."""
    seen = []
    for colour, x, size in marks:
        found = _boxes(cells, [colour])
        if found:
            box = max(found, key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
            w, h = box[2] - box[0] + 1, box[3] - box[1] + 1
            if w >= 8 and abs(w - h) <= max(STEP * 2, h // 12):
                seen.append(((box[0] + box[2]) / 2.0, x, -w / size))
    if not seen:
        return None
    if len(seen) >= 2 and seen[0][0] != seen[1][0]:
        (s0, w0, _), (s1, w1, _) = seen[:2]
        scale = (s1 - s0) / (w1 - w0)
    else:
        s0, w0, scale = seen[0]
    return lambda sx: int(round(w0 + (sx - s0) / scale))


def find(pixels, names):
    """The patches of a picture (height x width x 3, 8-bit RGB) for the names (a Names)."""
    cells = pixels[::STEP, ::STEP].astype(np.int16)
    world = _world(cells, names.marks)
    found = []
    for name, colours in names.names.items():
        for b in _boxes(cells, colours):
            wx = (world(b[0]), world(b[2])) if world else (None, None)
            found.append(Patch(name, *b, b[2] - b[0] + 1, b[3] - b[1] + 1, *wx))
    return Look(found)


class Look:
    """The patches one picture showed."""

    def __init__(self, patches=()):
        self.all = list(patches)

    def of(self, name):
        return [p for p in self.all if p.name == name]

    def any(self, name, test=lambda p: True):
        return any(test(p) for p in self.of(name))

    def largest(self, name):
        """The widest patch of the name (the tallest, then the lowest of equally wide), or None."""
        patches = self.of(name)
        return max(patches, key=lambda p: (p.w, p.h, p.y2)) if patches else None

    def floor_y(self):
        """The screen y of the floor: the bottom of the lowest patch named 'floor' (the boxes standing
        on it), or None."""
        boxes = self.of('floor')
        return max(b.y2 for b in boxes) if boxes else None

    def off_the_floor(self, name):
        """The name's largest patch is seen above the floor."""
        p, floor = self.largest(name), self.floor_y()
        return p is not None and floor is not None and p.y2 < floor - 6

    def on_the_floor(self, name):
        """The name's largest patch is seen standing on the floor."""
        p, floor = self.largest(name), self.floor_y()
        return p is not None and floor is not None and abs(p.y2 - floor) <= 4

    def height(self, name):
        """How far above the floor the bottom of the name's largest patch is seen (screen pixels), or
        None."""
        p, floor = self.largest(name), self.floor_y()
        return None if p is None or floor is None else floor - p.y2

    def middle_x(self, name):
        """The world x of the middle of the largest placed patch of the name by area, or None."""
        best = None
        for p in self.of(name):
            if p.placed and (best is None or p.w * p.h > best.w * best.h):
                best = p
        return None if best is None else int((best.wx1 + best.wx2) / 2)


def grab(display, box=None):
    """A picture of the display (the box (x, y, w, h) of it, or all of it) as an RGB image."""
    bbox = None if box is None else (box[0], box[1], box[0] + box[2], box[1] + box[3])
    return ImageGrab.grab(bbox=bbox, xdisplay=display).convert('RGB')


class Picture(NamedTuple):
    at: float  # seconds since the watch began
    n: int  # numbered from 1
    look: Look


class Watcher:
    """Takes the window as often as the machine allows on a thread of its own, from start() until
    stop() or the seconds given, and keeps each picture's patches in `pictures`. With `keep` (a
    folder) and `keep_when` (a test of a picture's Look), the pictures that pass are saved there as
    NNNN.png."""

    def __init__(self, display, box, names, seconds, keep=None, keep_when: Callable = None):
        self.display, self.box, self.names, self.seconds = display, box, names, seconds
        self.keep, self.keep_when = keep, keep_when
        self.pictures = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self.error = None
        self.began = None

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.pictures

    def run(self):
        """Watches in the calling thread for the full time."""
        self._run()
        return self.pictures

    def _run(self):
        start = self.began = time.time()
        n = 0
        try:
            while time.time() - start < self.seconds and not self._stop.is_set():
                picture = grab(self.display, self.box)
                at = time.time() - start
                n += 1
                look = find(np.asarray(picture), self.names)
                if self.keep and self.keep_when and self.keep_when(look):
                    picture.save(os.path.join(self.keep, '%04d.png' % n))
                self.pictures.append(Picture(at, n, look))
        except Exception as e:  # the window or the display went away: the pictures so far stand
            self.error = e
