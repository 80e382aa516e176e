"""The giant under control walking and jumping into the girl waiting where she was left, beside stage
104's lift and before stage 106's flytrap: she stands her ground, so the lift does not carry her
off and the flytrap does not swallow her (which would start the stage again)."""

import time
from typing import NamedTuple

from . import sample
from .run import Stop
from .screen import Names

# The plain row of boxes every sample stage has (orange, green and violet, 80 pixels, at x 600, 750
# and 900) places the window in the world.
MARKS = [(0xf08020, 600, 80), (0x40c040, 750, 80), (0xa040c0, 900, 80)]
LIFT = 0x60a040
NAMES = Names(MARKS, girl=sample.GIRL, giant=sample.GIANT, lift=LIFT, floor=[m[0] for m in MARKS])
# How far the girl may be moved before she counts as shoved (she stands 50 pixels wide).
SHOVE = 20


class Setting(NamedTuple):
    """Where the giant meets the girl: the stage and entry, the key that walks him towards her (world
    x grows to the left: A adds to it), the world x his middle never passes, which keeps him out of
    what lies beyond her (the flytrap catches him too), whether a jump's run-up fits before her, and
    whether a lift stands beyond her."""
    stage: int
    entry: int
    toward: str
    limit: int
    run_up: bool
    lift: bool = False

    @property
    def sign(self):
        return 1 if self.toward == 'a' else -1

    @property
    def away(self):
        return 'd' if self.toward == 'a' else 'a'


# Stage 104 entry 0: the girl at x 300, the giant at 200, the lift from 420 to 540 beyond her.
BY_THE_LIFT = Setting(104, 0, 'a', 370, True, lift=True)
# Stage 106 entry 1: the girl at 700, the giant at 600, the flytrap's mouth from 805 to 845 beyond
# her; entry 2: the girl at 950 and the giant at 1050, the flytrap beyond her the other way (it
# catches him with his middle at 890: the limit keeps well clear of it for a busy machine's longer
# presses, and still has him well into her). Neither has room for a run-up: in entry 1 a jump from a
# jump's length before her meets the web hanging over the way and drops him short of her; in entry
# 2 the box behind him keeps him within 155 pixels of her, from where a jump carries him past her.
BY_THE_FLYTRAP = [Setting(106, 1, 'a', 725, False), Setting(106, 2, 'd', 990, False)]


def giant_at(run):
    at = run.world_x('giant', NAMES)
    if at is None:
        run.stop('the giant was never placed in the world (no mark seen whole)')
    return at


def walk_towards(run, setting, target, seconds=8):
    """Walks the giant towards the world x (his middle) in steps, short ones near it, until he is
    within 25 pixels of it or stands still against something for four steps. The target is never
    beyond the setting's limit."""
    target = min(target, setting.limit) if setting.sign > 0 else max(target, setting.limit)
    end = time.time() + seconds
    last, still = None, 0
    while time.time() < end:
        at = giant_at(run)
        remaining = target - at
        if abs(remaining) < 25:
            return
        if last is not None and abs(at - last) < 3:
            still += 1
            if still >= 4:
                return
        else:
            still = 0
        last = at
        run.press('a' if remaining > 0 else 'd', 0.15 if abs(remaining) > 150 else 0.06)
        time.sleep(0.1)


# How far a jump carries the giant at most with the key towards its way held as he leaves the floor
# (he lands 150 to 162 pixels on).
JUMP = 165
# How far apart the two middles are while they overlap (his half width 45, hers 25).
TOUCHING = 70


def jump_into(run, setting, girl, run_up):
    """The giant jumps into the girl (world x), to land in her: with a RUN_UP from a jump's length
    before her, the key towards her held as he leaves the floor carrying him through her (the two
    pass through each other), short of the limit beyond her; else up where he stands in her. Gives
    where he landed."""
    if run_up:
        walk_towards(run, setting, girl - setting.sign * JUMP)
        if (setting.limit - (giant_at(run) + setting.sign * JUMP)) * setting.sign < 0:
            run.stop('no room for the run-up: a jump from x %d could carry the giant past x %d' %
                     (giant_at(run), setting.limit))
        landed = run.jump('giant', NAMES, setting.toward)
    else:
        walk_towards(run, setting, girl + setting.sign * 30)
        landed = run.jump('giant', NAMES)
    if landed is None:
        run.stop('the giant was never seen landing on the floor')
    return landed


def giant_into_girl(run, setting):
    """Plays one setting: the giant taken, walked into the waiting girl, jumped into her three times
    and walked into her again after each jump, then walked back to where he started; the window
    watched all along. Judges that the stage never started again (the flytrap's catch restarts it),
    the lift never rose above the floor (it rises only under the girl), and the girl stands on the
    floor where she waited."""
    print('   -- stage %d entry %d' % (setting.stage, setting.entry), flush=True)
    run.start_game(setting.stage, setting.entry, sample.FLAG_SWITCH)
    run.shot('start')
    run.take('giant')
    girl = run.world_x('girl', NAMES)
    if girl is None:
        run.stop('the girl was never seen placed in the world')
    start = giant_at(run)
    run.shot('giant-taken')
    watcher = run.watcher(NAMES, 180).start()
    try:
        walk_towards(run, setting, setting.limit)
        run.shot('walked-into-her')
        landed = []
        for n in range(1, 4):
            # With room for it, the second jump is made up where he stands, the others with a run-up.
            landed.append(jump_into(run, setting, girl, setting.run_up and n != 2))
            run.shot('jumped-into-her-%d' % n)
            walk_towards(run, setting, setting.limit)
            run.shot('walked-into-her-%d' % n)
        walk_towards(run, setting, start)
        # The lift rises a second after the girl steps on it and takes two to reach its top.
        time.sleep(4)
        run.playing()
    finally:
        pictures = watcher.stop()
        write_trace(run, watcher, 'trace-%d-%d.txt' % (setting.stage, setting.entry))
    look = run.look(NAMES)
    run.shot('after')
    run.check(all(abs(x - girl) < TOUCHING for x in landed), 'each jump landed the giant in her (x %s)' % landed,
              'a jump did not land the giant in her (x %d): he landed at x %s' % (girl, landed))
    run.expect_restarts(0)
    run.expect_no_log('miss of', 'nobody missed')
    risen = [p.n for p in pictures if setting.lift and lift_risen(p.look)]
    if setting.lift:
        run.check(not risen, 'the lift never seen risen out of the floor (%d pictures)' % len(pictures),
                  'the lift rose: seen out of the floor in %d of %d pictures (the first: %d)' %
                  (len(risen), len(pictures), risen[0] if risen else 0))
    at = look.middle_x('girl')
    run.check(at is not None and abs(at - girl) <= SHOVE, 'the girl stands where she waited (x %d, now %s)' % (girl, at),
              'the girl was moved from where she waited (x %d, now %s)' % (girl, at))
    run.check(on_the_floor(look), 'the girl seen standing on the floor beside the giant', 'the girl not seen standing on the floor beside the giant')


def write_trace(run, watcher, name):
    """Writes, in the scenario's folder, the giant's and the girl's world x and screen bottom seen in
    each of the watcher's pictures and the keys typed while it watched, in the order of their time
    (seconds since it began)."""
    lines = []
    for p in watcher.pictures:
        giant, girl = p.look.largest('giant'), p.look.largest('girl')
        lines.append((p.at, 'picture %d giant x %s y2 %s girl x %s y2 %s' % (
            p.n, p.look.middle_x('giant'), giant.y2 if giant else None, p.look.middle_x('girl'),
            girl.y2 if girl else None)))
    if watcher.began is not None:
        lines += [(at - watcher.began, 'key %s %s' % (key, 'down' if down else 'up')) for at, key, down in run.typed
                  if at >= watcher.began]
    (run.dir / name).write_text(''.join('%8.3f %s\n' % line for line in sorted(lines)))


def on_the_floor(look):
    """The girl's largest patch ends where the giant's does, he standing on the floor."""
    giant, girl = look.largest('giant'), look.largest('girl')
    return giant is not None and girl is not None and abs(girl.y2 - giant.y2) <= 6


def girl_by_lift(run):
    """Stage 104 entry 0: the giant walks and jumps into the girl waiting beside the lift, with a
    run-up and up where he stands in her; each jump must land him in her, the lift must not carry her
    off, and she stays where she waited, on the floor."""
    giant_into_girl(run, BY_THE_LIFT)


def play_in_turn(run, parts):
    """Plays each part (name, function of the run) on a game of its own: the first in the scenario's
    folder, each further one in a folder of its name within it. A part that stops is noted (the run
    fails) and the next one is played all the same."""
    folder = run.dir
    try:
        for n, (name, part) in enumerate(parts):
            if n > 0:
                run.dir = folder / name
                run.dir.mkdir()
            try:
                part(run)
            except Stop:
                pass
            finally:
                if run.game_running():
                    run.shot('end')
                run.stop_desktop()
    finally:
        run.dir = folder


def girl_by_flytrap(run):
    """Stage 106 entries 1 and 2 (the second in the folder entry-2/): the giant walks and jumps into
    the girl waiting before the flytrap, from either side, jumping up where he stands in her; each
    jump must land him in her, the flytrap must not swallow her nor him (no restart), and she stays
    where she waited, on the floor."""
    first, second = BY_THE_FLYTRAP
    play_in_turn(run, [('entry-1', lambda run: giant_into_girl(run, first)),
                       ('entry-2', lambda run: giant_into_girl(run, second))])


# A character not under control is drawn at half brightness.
DIMMED = {'girl': 0x722846, 'giant': 0x1e2c3c}
SHADES = Names(MARKS, bright_girl=sample.CONTROLLED['girl'], dim_girl=DIMMED['girl'],
               bright_giant=sample.CONTROLLED['giant'], dim_giant=DIMMED['giant'], lift=LIFT,
               floor=[m[0] for m in MARKS])


def lift_at_rest(look):
    """The lift's patch seen lying in the floor: its top level with the floor's (the bottom of the
    boxes standing on it), the floor's brown around it; gives the patch or None."""
    floor = look.floor_y()
    if floor is None:
        return None
    return next((p for p in look.of('lift') if abs(p.y1 - floor) <= 4 and p.w > 3 * p.h), None)


def lift_risen(look):
    """The lift's patch seen wholly above the floor."""
    floor = look.floor_y()
    return floor is not None and look.any('lift', lambda p: p.y2 < floor - 20)


def shades(run, bright, dim):
    """Checks that BRIGHT ('girl' or 'giant') is drawn at full brightness and DIM darker: once seen
    so (a switch flashes the character taken for a moment), in three more looks a quarter of a
    second apart."""

    def shaded(look):
        return (bool(look.of('bright_' + bright)) and not look.of('dim_' + bright) and bool(look.of('dim_' + dim)) and
                not look.of('bright_' + dim))

    end = time.time() + 3
    while time.time() < end and not shaded(run.look(SHADES)):
        run.playing()
        time.sleep(0.1)
    seen = []
    for _ in range(3):
        time.sleep(0.25)
        run.playing()
        seen.append(shaded(run.look(SHADES)))
    run.check(all(seen), 'the %s under control drawn at full brightness, the %s darker' % (bright, dim),
              'the %s under control and the %s waiting not drawn at full and half brightness (looks: %s)' %
              (bright, dim, seen))


def lift(run):
    """Stage 104 entry 0: the lift is seen lying in the floor left of the girl from the start (its top
    level with the floor's); the girl, under control, is drawn at full brightness and the waiting
    giant darker, and the other way round once Q has switched to him (and back). The girl walks onto
    the lift and stands there: it rises with her on it within five seconds and stays up."""
    run.start_game(BY_THE_LIFT.stage, BY_THE_LIFT.entry, sample.FLAG_SWITCH)
    run.shot('start')
    look = run.look(SHADES)
    rest, girl = lift_at_rest(look), look.largest('bright_girl')
    if rest is None:
        run.stop('the lift is not seen lying in the floor at the start')
    run.check(girl is not None and rest.x2 < girl.x1,
              'the lift seen at rest in the floor, left of the girl (%d x %d on the screen)' % (rest.w, rest.h),
              'the lift at rest is not left of the girl')
    shades(run, 'girl', 'giant')
    run.take('giant')
    run.shot('giant-taken')
    shades(run, 'giant', 'girl')
    run.take('girl')
    shades(run, 'girl', 'giant')
    # She walks left in steps (short ones near it) until she stands wholly over the lift; once she
    # has stood on it for a second it rises.
    for _ in range(30):
        run.playing()
        look = run.look(SHADES)
        rest, girl = lift_at_rest(look), look.largest('bright_girl')
        if rest is None and look.of('lift'):
            break  # it is rising: she stands on it
        if rest is None or girl is None:
            run.stop('the girl or the lift at rest lost from sight on her way to it')
        if rest.x1 <= girl.x1 and girl.x2 <= rest.x2:
            break
        off = (girl.mx - rest.mx) // 2
        run.press('a' if off > 0 else 'd', 0.15 if abs(off) > rest.w else 0.04)
        time.sleep(0.3)
    else:
        run.stop('the girl never stood on the lift')
    run.shot('on-the-lift')
    # The view follows her up a little behind the lift: it is seen above the floor on the way.
    watcher = run.watcher(SHADES, 6).start()
    end = time.time() + 6
    while time.time() < end and not any(lift_risen(p.look) for p in watcher.pictures):
        run.playing()
        time.sleep(0.2)
    pictures = watcher.stop()
    if not any(lift_risen(p.look) for p in pictures):
        run.stop('the lift was not seen rising out of the floor with the girl on it (%d pictures)' % len(pictures))
    run.passed('the lift seen rising out of the floor')
    time.sleep(3)
    run.playing()
    look = run.look(SHADES)
    run.shot('risen')
    top = look.largest('lift')
    girl, floor = look.largest('bright_girl'), look.floor_y()
    run.check(top is not None and girl is not None and abs(girl.y2 - top.y1) <= 4 and
              (floor is None or floor - top.y1 > 150),
              'the lift staying up (the floor %s), the girl standing on it' %
              ('out of view below' if floor is None else '%d pixels below its top' % (floor - top.y1)),
              'the lift not seen up with the girl on it')
    run.expect_restarts(0)
