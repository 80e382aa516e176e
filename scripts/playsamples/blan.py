"""Stage 107, the boss Blan: the girl left at her start for a minute of idle play, then the giant
throwing the thorns Blan raises back at it until it falls and play goes on at stage 108."""

import time

from . import sample
from .screen import Names

STAGE = 107
WARNING = 0xffe000  # the column that announces a thorn
THORN = 0x60c030
SEED = 0xd0f0c0  # a landed thorn before it turns green


def blan(run):
    """Stage 107: the girl is left at her start and the giant taken for a minute of idle play, in
    which no thorn catches her and their announcements are seen; then the giant throws the boss
    Blan's thorns back at it until it falls; its defeat event fades the screen back in and play goes
    on at stage 108."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    run.shot('start')
    run.take('giant')
    run.shot('giant-in-control')
    idle_minute(run)
    fight(run)
    run.expect_restarts(0)


def idle_minute(run):
    """Stage 107 as a player still learning it meets it: the giant taken, the girl left at her start,
    nothing pressed for a minute. No thorn may catch her, and the thorns rising in view are announced
    by columns tall enough to see."""
    end = time.time() + 60
    tallest = 0
    while time.time() < end:
        run.playing()
        warning = run.look(Names(warning=WARNING)).largest('warning')
        if warning and warning.h > tallest:
            tallest = warning.h
            run.shot('announced')
        time.sleep(0.5)
    run.shot('idle-minute')
    run.expect_restarts(0)
    run.check(tallest >= 100, 'a thorn\'s announcement seen on the screen, a column %d pixels tall' % tallest,
              'no thorn\'s announcement seen on the screen (the tallest column %d pixels)' % tallest)


def fight(run):
    """The giant (under control, facing the boss to the left) lifts each thorn standing on the floor
    just in front of him and throws it at the boss, until it falls; the defeat event fades the screen
    back in and play goes on at stage 108."""
    run.mark_sound('fight')
    names = Names(giant=sample.GIANT, thorn=THORN, seed=SEED)
    end = time.time() + 300
    throws = 0
    held = []  # for each K: what was seen over the giant's head, 'green', 'pale' or None
    while time.time() < end and not run.log_has('event %d started' % sample.EVENT_BLAN_DEFEAT):
        run.playing()
        look = run.look(names)
        giant = look.largest('giant')
        if giant is None:
            continue
        in_front = look.any('thorn', lambda t: giant.x1 - 2 * giant.w <= t.x2 <= giant.x1 and t.y2 >= giant.y2 -
                            giant.w // 8)
        if in_front:
            run.press('k', 0.1)
            time.sleep(2)
            throws += 1
            held.append(over_head(run, names))
            run.shot('lifted-%d' % throws)
            run.key_down('k')
            time.sleep(0.3)
            run.shot('throw-%d' % throws)
            run.key_up('k')
            time.sleep(0.5)
    run.mark_sound('defeat')
    # The fall faded the screen to black; the defeat event brings it back before play goes on.
    n = 0
    while n < 30 and not run.log_has('stage 108 entry 0 started'):
        n += 1
        run.shot('defeat-%d' % n)
        time.sleep(0.1)
    run.wait_log('stage 108 entry 0 started', 30)
    time.sleep(3)
    run.shot('next-stage')
    # A K that lifted nothing (the thorn had burst or stood out of reach) shows nothing over his head.
    run.check('green' in held and 'pale' not in held,
              'each green thorn the giant lifted shown green over his head (%d of %d K)' %
              (held.count('green'), len(held)),
              'the thorns the giant lifted, as shown over his head: %s' % ', '.join(str(h) for h in held))
    run.expect_log('event %d ended' % sample.EVENT_BLAN_DEFEAT, 'the boss fell and its defeat event ended')
    run.expect_log('stage 108 entry 0 started', 'play went on at the next stage')
    run.expect_achievement('TROPHY_DEFEAT_BLAN')
    run.expect_tones('fight', 'defeat', 'the giant lifting and throwing thorns', sample.TONE_LIFT, sample.TONE_THROW)


def over_head(run, names):
    """What the giant holds up over his head, as the screen shows it: 'green' or 'pale' (a patch of
    the thorn's colours standing on his head, as wide as a thorn is at most), or None."""
    look = run.look(names)
    giant = look.largest('giant')
    if giant is None:
        return None
    for name, said in (('seed', 'pale'), ('thorn', 'green')):
        if look.any(name, lambda p: p.x2 >= giant.x1 and p.x1 <= giant.x2 and p.y2 <= giant.y1 + 4 and
                    p.w <= giant.w):
            return said
    return None
