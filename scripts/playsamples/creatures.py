"""Stage 106: the girl on the mushroom (entry 0), the web and the flytrap (entries 0 to 2)."""

import shutil
import time

from . import sample
from .partner import play_in_turn
from .screen import Names

STAGE = 106
# The mushroom's cap (100 x 30 on the floor, left of the girl: world x grows to the left), and the
# giant's middle as he stands against its side.
MUSHROOM = 0x6040e0
MUSHROOM_SIDE = 205
NAMES = Names(girl=sample.GIRL, giant=sample.GIANT, mushroom=MUSHROOM)

# The plain row of boxes (orange, green and violet, 80 pixels, at x 600, 750 and 900) places the
# window in the world and stands on the floor.
MARKS = [(0xf08020, 600, 80), (0x40c040, 750, 80), (0xa040c0, 900, 80)]
GREEN, VIOLET = 0x40c040, 0xa040c0
# The web: white at a little over a third, over the dark blue sky (120 pixels square, its bottom 220
# above the floor at x 460).
WEB = 0x6a7ea6
# The flytrap's mouth (40 x 20 on the floor at x 825, between the green and the violet box): red
# open, darker closing, dark red and half as high shut.
TRAP, CLOSING, SHUT = 0xd02828, 0xa02020, 0x701818
# The box the giant of entry 2 lifts (50 pixels square).
BOX = 0x4080c0
# The flytrap's record id, as the game's report of a miss names it.
FLYTRAP_ID = 1060021
TRAP_NAMES = Names(MARKS, girl=sample.GIRL, giant=sample.GIANT, web=WEB, trap=TRAP, closing=CLOSING, shut=SHUT,
                   box=BOX, green=GREEN, violet=VIOLET, mushroom=MUSHROOM, floor=[m[0] for m in MARKS])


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


# ---- the web and the flytrap ----


def trap_seen_whole(look):
    """The flytrap's open mouth seen whole on the floor between the green and the violet box (the
    violet one left of it on the screen): twice as wide as high, clear of both boxes."""
    trap, green, violet, floor = look.largest('trap'), look.largest('green'), look.largest('violet'), look.floor_y()
    return (trap is not None and green is not None and violet is not None and floor is not None and
            abs(trap.w - trap.h * 2) <= 6 and abs(trap.y2 - floor) <= 4 and violet.x2 < trap.x1 and
            trap.x2 < green.x1)


def hanging(look):
    """The giant seen off the floor with his top in the web: caught in it, hanging. He is drawn over
    the web, whose patch then ends where he begins (a few pixels count as touching)."""
    giant, web, floor = look.largest('giant'), look.largest('web'), look.floor_y()
    return (giant is not None and web is not None and floor is not None and giant.y2 < floor - 20 and
            giant.y1 <= web.y2 + 4 and giant.x2 >= web.x1 - 4 and giant.x1 <= web.x2 + 4)


def web(run):
    """Stage 106 entry 0 as the giant meets the web and the flytrap: taken (Q) and walked left onto
    the mushroom, he is bounced into the web (the pale square hanging over the enemy), let go of the
    walk key, and must be seen hanging in it (off the floor, his top in the web) for a second; a
    walk key frees him and he is seen on the floor again. Walked on left, he meets the flytrap, seen
    whole as a red box on the floor between the green and the violet box: it is seen closing on him,
    he is not seen again, and the game reports his miss by the flytrap and starts the stage again."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    run.shot('start')
    run.take('giant')
    look = run.look(TRAP_NAMES)
    floor, pale = look.floor_y(), look.largest('web')
    if pale is None or floor is None or pale.y2 >= floor - 20:
        run.stop('the web is not seen hanging above the floor at the start')
    run.passed('the web seen hanging above the floor (%d x %d on the screen)' % (pale.w, pale.h))
    # Walked into the mushroom's side, he stops there and is bounced up (ten frames after the
    # touch), and the walk key held carries him on in the air; let go once he is seen moving on in
    # the air, before he meets the web, no walk key is down as he meets it: then it holds him (let go
    # before he moves on, he only goes up and down beside the mushroom; held on, he wriggles free at
    # once). Tried again from a run-up's length before the mushroom when he was not seen hanging.
    held = []
    for attempt in range(1, 4):
        for _ in range(12):
            at = run.world_x('giant', TRAP_NAMES)
            if at is None or at <= 100:
                break
            run.press('d', 0.3 if at > 150 else 0.1)
            time.sleep(0.4)
        trace = []
        began = time.time()

        def note(look, what=''):
            giant, pale = look.largest('giant'), look.largest('web')
            trace.append('%6.3f giant %s web %s floor %s %s' % (time.time() - began, giant and (giant.x1, giant.y1, giant.x2, giant.y2),
                                                                 pale and (pale.x1, pale.y1, pale.x2, pale.y2), look.floor_y(), what))
            return look

        run.key_down('a')
        end = time.time() + 10
        while time.time() < end and not note(run.look(TRAP_NAMES)).off_the_floor('giant'):
            run.playing()
        # Stopped against the cap, he is bounced straight up; the key held moves him on in the air,
        # and let go once he is seen moving (30 pixels on), he drifts on into the web.
        end = time.time() + 0.4
        while time.time() < end:
            at = note(run.look(TRAP_NAMES), 'in the air').middle_x('giant')
            if at is not None and at >= MUSHROOM_SIDE + 30:
                break
        run.key_up('a')
        trace.append('%6.3f a up' % (time.time() - began))
        end = time.time() + 3
        held = []
        while time.time() < end and len(held) < 5:
            run.playing()
            if hanging(note(run.look(TRAP_NAMES), 'hanging?')):
                if not held:
                    run.shot('hanging')
                held.append(time.time())
            else:
                held = []
            time.sleep(0.2)
        (run.dir / ('web-attempt-%d.txt' % attempt)).write_text('\n'.join(trace) + '\n')
        if len(held) >= 5:
            break
        print('   (attempt %d: the giant was not seen hanging in the web)' % attempt, flush=True)
        run.shot('not-hanging-%d' % attempt)
        time.sleep(1)
    run.check(len(held) >= 5, 'the giant seen hanging in the web for %.1f seconds' % (held[-1] - held[0] if held else 0),
              'the giant was not seen hanging in the web (bounced by the mushroom)')
    # Any walk key frees him.
    if run.press_until('a', lambda look: look.on_the_floor('giant'), TRAP_NAMES, seconds=3) is None:
        run.stop('the giant never got free of the web')
    run.passed('a walk key freed the giant: he stands on the floor')
    run.shot('free')
    # On to the flytrap: seen whole before him, then closing on him.
    kept = run.dir / 'flytrap'
    kept.mkdir()
    watcher = run.watcher(TRAP_NAMES, 30, keep=kept,
                          keep_when=lambda look: bool(look.of('closing') or look.of('shut'))).start()
    run.key_down('a')
    end = time.time() + 20
    while time.time() < end and not run.log_has('miss of') and run.game_running():
        time.sleep(0.1)
    run.key_up('a')
    # The stage shows the shut flytrap for a while before the miss's pause ends.
    time.sleep(1.5)
    pictures = watcher.stop()
    whole = [p for p in pictures if trap_seen_whole(p.look)]
    run.check(whole, 'the flytrap seen whole between the green and the violet box (%d pictures)' % len(whole),
              'the flytrap was never seen whole between the green and the violet box')
    closing = [p for p in pictures if p.look.of('closing') or p.look.of('shut')]
    gone = [p for p in closing if not p.look.of('giant')]
    for what, p in (('closing', closing[:1]), ('shut', gone[:1])):
        for picture in p:
            run.shots += 1
            shutil.copy(kept / ('%04d.png' % picture.n), run.dir / ('%02d-flytrap-%s.png' % (run.shots, what)))
    shutil.rmtree(kept)
    run.check(closing and gone, 'the flytrap seen closing on the giant, and then shut with him gone from the screen',
              'the flytrap was not seen closing on the giant and shut without him (%d pictures of it closing or shut, '
              '%d of them without him)' % (len(closing), len(gone)))
    run.wait_log('started (retry)', 20)
    miss = next((line for line in run.log().splitlines() if line.startswith('miss of')), '')
    run.check(miss.startswith('miss of the giant') and miss.endswith('gimmick %d' % FLYTRAP_ID),
              'the game reports the giant\'s miss by the flytrap (%s)' % miss,
              'the game did not report the giant\'s miss by the flytrap (%s)' % (miss or 'no miss'))
    run.expect_restarts(1)


def walk_to(run, names, who, x, seconds=10):
    """Walks WHO (under control) in steps until the middle is within 8 pixels of the world x (the
    world grows to the left of the screen: A walks that way), short steps near it."""
    end = time.time() + seconds
    while time.time() < end:
        run.playing()
        at = run.look(names).middle_x(who)
        if at is None:
            time.sleep(0.1)
            continue
        if abs(at - x) <= 8:
            return at
        run.press('a' if x > at else 'd', 0.15 if abs(at - x) > 80 else 0.04)
        time.sleep(0.25)
    run.stop('the %s never reached x %d' % (who, x))


def jump_over_flytrap(run):
    """Entry 1: the flytrap seen whole at the start; the girl walks up to it, stops with her front
    about half her width short of it and, standing, jumps over it with J and A pressed together (as
    README tells): she lands beyond it and nothing happens; then she walks back towards it from its
    left, stops as before and jumps back over it with J and D together: she lands on its right and
    nothing happens."""
    run.start_game(STAGE, 1, sample.FLAG_SWITCH)
    run.shot('start')
    run.check(trap_seen_whole(run.look(TRAP_NAMES)), 'entry 1: the flytrap seen whole at the start',
              'entry 1: the flytrap not seen whole between the green and the violet box at the start')
    # Her front 25 pixels short of its mouth (from x 805; its far side at 845): a jump from where
    # she stands (about 145 on) carries her over it.
    walk_to(run, TRAP_NAMES, 'girl', 805 - 25 - 25)
    run.shot('before-the-flytrap')
    landed = run.jump('girl', TRAP_NAMES, 'a')
    run.shot('jumped')
    time.sleep(1)
    run.playing()
    run.check(landed is not None and landed - 25 > 845, 'the girl jumped over the flytrap (landed at x %s)' % landed,
              'the girl did not land beyond the flytrap (at x %s)' % landed)
    if landed is None or landed - 25 <= 845:
        run.stop('the girl is not beyond the flytrap to jump back')
    walk_to(run, TRAP_NAMES, 'girl', 845 + 25 + 25)
    run.shot('before-the-flytrap-from-its-left')
    landed = run.jump('girl', TRAP_NAMES, 'd')
    run.shot('jumped-back')
    time.sleep(1)
    run.playing()
    run.check(landed is not None and landed + 25 < 805,
              'the girl jumped back over the flytrap from its left (landed at x %s)' % landed,
              'the girl did not land back on the flytrap\'s right (at x %s)' % landed)
    run.expect_restarts(0)


def feed_flytrap(run):
    """Entry 2: the flytrap seen whole at the start; the giant lifts the blue box beside him, walks to
    the flytrap and puts the box down into it: the flytrap is seen shut, the box gone; he walks on
    over it and nothing happens to him."""
    run.start_game(STAGE, 2, sample.FLAG_SWITCH)
    run.shot('start')
    run.check(trap_seen_whole(run.look(TRAP_NAMES)), 'entry 2: the flytrap seen whole at the start',
              'entry 2: the flytrap not seen whole between the green and the violet box at the start')
    run.take('giant')

    def carried(look):
        giant = look.largest('giant')
        return giant is not None and look.any('box', lambda b: b.y2 <= giant.y1 + 4 and giant.x1 <= b.mx // 2 <= giant.x2)

    if run.press_until('k', carried, TRAP_NAMES, seconds=3) is None:
        run.stop('the giant never lifted the box')
    run.passed('the giant lifted the box')
    # His front (45 from his middle) 40 short of the flytrap's far side (x 845).
    walk_to(run, TRAP_NAMES, 'giant', 845 + 40 + 45)
    run.shot('at-the-flytrap')

    def fed(look):
        return bool(look.of('shut')) and not look.of('box') and not look.of('trap')

    if run.press_until('l', fed, TRAP_NAMES, seconds=4) is None:
        run.stop('the flytrap was not seen shut on the box he put down')
    run.passed('the box put down into the flytrap: it is seen shut, the box gone')
    run.shot('flytrap-shut')
    end = time.time() + 8
    while time.time() < end:
        at = run.look(TRAP_NAMES).middle_x('giant')
        if at is not None and at < 805 - 60:
            break
        run.press('d', 0.3)
    run.shot('walked-over')
    time.sleep(1)
    run.playing()
    at = run.look(TRAP_NAMES).middle_x('giant')
    run.check(at is not None and at < 805 - 60, 'the giant walked on over the shut flytrap (at x %s)' % at,
              'the giant did not get past the shut flytrap (at x %s)' % at)
    run.expect_restarts(0)


def flytrap(run):
    """Stage 106, passing the flytrap (seen whole as a red box between the green and the violet box
    at the start of entries 1 and 2). Entry 1: the girl walks up to it and jumps over it with J and
    A pressed together, then back over it from its left with J and D: she lands beyond it each time
    and nothing happens. Entry 2 (in the folder entry-2/): the giant
    lifts the blue box beside him (K), walks to the flytrap and puts the box down into it (L): the
    flytrap is seen shut on the box (dark red, half as high) and the box gone; he walks on over it and
    nothing happens to him."""
    play_in_turn(run, [('entry-1', jump_over_flytrap), ('entry-2', feed_flytrap)])
