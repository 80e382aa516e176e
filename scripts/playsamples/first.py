"""Stage 101, the first stage: what the cyan square of the selected target stands over, with the
giant as the girl's partner, and the floor switch opening the door while the girl stands on it."""

import time

from . import sample
from .screen import Names

STAGE = 101
# The selected target's square (tools/lib/SampleSpawner.h), the floor switch's yellow plate and the
# door's grey slab (tools/lib/SampleBase.cpp).
TARGET = 0x00e0ff
SWITCH = 0xf0d020
DOOR = 0x909090
NAMES = Names(girl=sample.GIRL, giant=sample.GIANT, target=TARGET, switch=SWITCH, door=DOOR)


def squares(run, what):
    """The cyan squares seen now (looked at for a second: the target search runs every frame)."""
    end = time.time() + 1
    seen = []
    while time.time() < end:
        run.playing()
        look = run.look(NAMES)
        found = [p for p in look.of('target') if p.w >= 8 and abs(p.w - p.h) <= 4]
        if len(found) > len(seen):
            seen = found
        time.sleep(0.1)
    run.shot(what)
    return seen, run.last


def first(run):
    """Stage 101 with the giant as the girl's partner: at the start no cyan square stands anywhere
    (nothing is in the girl's reach that K acts on; the floor switch is not); after Q the giant's
    only target, the girl, has the one cyan square; back with the girl (Q), she walks left onto
    the floor switch, the door slides up and she walks on under it to its far side."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    seen, look = squares(run, 'start')
    plate = look.largest('switch')
    over = [s for s in seen if plate is not None and s.x1 <= plate.x2 and s.x2 >= plate.x1]
    run.check(not seen, 'no cyan square at the start (nothing in the girl\'s reach that K acts on)',
              'a cyan square at the start: %d, %d over the floor switch' % (len(seen), len(over)))

    run.take('giant')
    seen, look = squares(run, 'giant-in-control')
    girl = look.largest('girl')
    on_girl = [s for s in seen if girl is not None and s.x1 <= girl.x2 and s.x2 >= girl.x1]
    run.check(len(seen) == 1 and len(on_girl) == 1, 'the giant in control: one cyan square, over the girl',
              'the giant in control: %d cyan squares, %d over the girl' % (len(seen), len(on_girl)))

    run.take('girl')
    door = run.look(NAMES).largest('door')
    if door is None:
        run.stop('the door was never seen')
    closed_bottom = door.y2
    opened = False
    through = False
    end = time.time() + 20
    # World x grows to the left of the screen: the door stands left of her, and she walks on (A)
    # until she is seen beyond it.
    while time.time() < end and not through:
        run.playing()
        run.press('a', 0.2)
        look = run.look(NAMES)
        d, g = look.largest('door'), look.largest('girl')
        if d is not None and d.y2 < closed_bottom - 40:
            if not opened:
                run.shot('door-open')
            opened = True
        through = g is not None and d is not None and g.x2 < d.x1
    run.shot('through')
    run.check(opened, 'the girl on the floor switch: the door slid up', 'the door never slid up')
    run.check(through, 'the girl walked on under the door to its far side', 'the girl never passed the door')
    run.expect_restarts(0)
