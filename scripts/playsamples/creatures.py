"""Stage 106 entry 0: the girl starts on the floor beside the mushroom and jumps onto it."""

import time

from . import sample
from .screen import Names

STAGE = 106
# The mushroom's cap (100 x 30 on the floor, left of the girl: world x grows to the left).
MUSHROOM = 0x6040e0
NAMES = Names(girl=sample.GIRL, giant=sample.GIANT, mushroom=MUSHROOM)


def mushroom(run):
    """Stage 106 entry 0: the girl stands on the floor from the start, her feet level with the
    giant's beside her, for two seconds (nothing moves her); then she walks left, jumps onto the
    mushroom's cap and, steered to its right half in the air, is bounced off it again and again (seen
    high above the cap in three stretches or more from the jump on, with a low look between each)."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    run.shot('start')
    feet = []
    for _ in range(7):
        run.playing()
        look = run.look(NAMES)
        girl, giant = look.largest('girl'), look.largest('giant')
        if girl is not None and giant is not None:
            feet.append((girl.y2, giant.y2))
        time.sleep(0.3)
    run.check(
        len(feet) >= 5 and all(abs(g - h) <= 4 for g, h in feet),
        'the girl stands on the floor from the start, level with the giant (%d looks)' % len(feet),
        'the girl did not stand on the floor at the start (her feet and the giant\'s: %s)' % feet)
    if run.look(NAMES).largest('mushroom') is None:
        run.stop('the mushroom is not on the screen at the start')
    # She walks towards it and jumps at once (J held until she is seen above the floor, which the
    # cap stands on), and the walk is let go once she is over the cap: bounced, she keeps the way she
    # went as she touched it. Off its middle she is steered back with short taps, each look (on a busy
    # machine a look can take half a second: a key held from one to the next would carry her past
    # it). Her bounces are watched until the third stretch high above the cap, twenty seconds at
    # most (a busy machine plays fewer frames in the same time).
    run.key_down('a')
    time.sleep(0.1)

    def off_the_floor(look):
        girl, cap = look.largest('girl'), look.largest('mushroom')
        return girl is not None and cap is not None and girl.y2 < cap.y2 - 6

    if run.press_until('j', off_the_floor, NAMES) is None:
        run.key_up('a')
        run.stop('the girl never jumped')
    held = 'a'
    high, stretches = False, 0
    end = time.time() + 20
    while time.time() < end and stretches < 3:
        run.playing()
        look = run.look(NAMES)
        girl, cap = look.largest('girl'), look.largest('mushroom')
        if girl is None or cap is None:
            continue
        # Aimed at the middle of the cap's right half, away from the web hanging left of it.
        off = (girl.x1 + girl.x2) - (cap.x1 + cap.x2) - cap.w // 2
        want = 'a' if off > cap.w / 4 else 'd' if off < -cap.w / 4 else None
        if held and want != held:
            run.key_up(held)
            held = None
        elif not held and want:
            run.press(want, 0.05)
        above = cap.y1 - girl.y2
        if above > girl.h / 3 and not high:
            high = True
            stretches += 1
            if stretches == 2:
                run.shot('bounced')
        elif above < girl.h / 6:
            high = False
    if held:
        run.key_up(held)
    run.shot('after-bounces')
    run.check(stretches >= 3, 'the girl jumped onto the mushroom and was bounced off it (%d times high above the '
              'cap)' % stretches, 'the girl was not bounced by the mushroom (%d times high above its cap)' % stretches)
    run.expect_restarts(0)
