"""Stage 108, the boss Viola. She stands at the right end of her arena (x -700) with the giant
beside her; the girl takes colour from the lantern (left, at x 200) and waits in the middle (x 0),
where the final object comes down. In her first three phases her own knife knocks her down beside
the giant, who lifts her and throws her at the phase's background; in her last phase (drawn red)
her knives fall left of him and stay on the floor, and five of them thrown at her start the final,
which the girl wins by giving the final object her colour within 12 seconds."""

import time

import numpy as np

from . import blan, sample, screen
from .screen import Names

STAGE = 108
VIOLA = 0x20a0a0  # teal, unlike the violet box
ANGRY = 0xe02040  # her last phase
KNIFE = [0xe4e4e4, 0xe8b8b8]
LANTERN = [0xffc040, 0xffc858]
LANTERN_GREY = [0xa3a3a3, 0x969696]  # once its colour is taken
# Her bats, light purple squares high above her half of the arena, paler as they come and go,
# under the wash of her second phase and of her third.
BATS = [0xa18dff, 0xbbbaff, 0xc58ddb, 0xdfbadb]
# The girl: pink, over her dress while she carries colour.
GIRL = sample.GIRL + sample.DRESS
SIGN = 0x30a030  # the final's sign: a green bar that runs out with the final's time
SIGN_BACK = 0x184818  # the dark bar of the sign's whole length, behind it
FINAL = 0xe8b828  # the final object, a tall yellow bar (as drawn while grey)
# The yellow line a knife that hit her leaves, as drawn (thin, so looked for pixel by pixel).
MARKER = [0xffb840, 0xffa040, 0xffe040]
# Two marks on the floor whose world x and size are known: they place the window in the world.
MARKS = [(0x40c040, -210, 80), (0xf08020, -360, 80)]
# Where she stands, and where the girl waits for the final (world x).
PLACE = -700
GIRL_WAITS = 0
# Where the giant enters, beside her place.
GIANT_ENTERS = -580
# Where the giant waits beside her place for her knife to knock her down, and how near it he stops.
# Her walk back to her place can end a step beyond it (at -706), and knocked down there she lies
# out of the reach of a giant at -555 (in it from -560): K then lifts the girl waiting at her entry
# (-480) instead, and the next K throws the girl.
GIANT_WAITS = -590
GIANT_WAITS_SLACK = 20

# The marks stand on the floor: their bottom is its top on the screen.
NAMES = Names(MARKS, girl=GIRL, giant=sample.GIANT, viola=VIOLA, angry=ANGRY, knife=KNIFE, lantern=LANTERN, grey=LANTERN_GREY,
              bat=BATS,
              sign=[SIGN, SIGN_BACK], final=FINAL, floor=[m[0] for m in MARKS])
# The giant under control and the light square of his facing, high on the side he faces.
FACING = Names(giant=sample.CONTROLLED['giant'], facing=sample.FACING_MARK)


# ---- what the screen shows of her ----


def carried(look, giant):
    """She is carried above his head: a patch of hers ending at or above his top, its middle over
    him (not one in the air beside him, coming down at her place or thrown)."""
    return look.any('viola', lambda v: v.y2 <= giant.y1 + 8 and 2 * giant.x1 <= v.mx <= 2 * giant.x2)


def in_his_hands(look, giant):
    """She stands on his head, over him (not merely above his top somewhere else)."""
    return look.any('viola', lambda v: giant.y1 - 24 <= v.y2 <= giant.y1 + 8 and 2 * giant.x1 <= v.mx <= 2 * giant.x2)


def lying(look):
    """She lies knocked down: a patch of hers wider than twice its height."""
    return look.any('viola', lambda v: v.w > 2 * v.h and v.w > 40)


def holds_knife(look, giant):
    """A knife is held above his head: a knife patch ending at his top, its middle over him (not one
    coming down beside his head)."""
    return look.any('knife', lambda k: giant.y1 - 12 <= k.y2 <= giant.y1 + 14 and 2 * giant.x1 <= k.mx <= 2 * giant.x2)


def knife_hits(run):
    """How many thrown knives have hit her (the log tells each)."""
    return run.log_count('boss Viola hit by a thrown knife')


# ---- steps ----


def got_up_after(run, before, seconds=60):
    """Waits for her to get up once more than the count of get-ups given (she gets up above where she
    lies or fell, and the log tells that x); gives that x, or stops the run."""
    end = time.time() + seconds
    while time.time() < end and run.log_count('boss Viola got up') <= before:
        run.playing()
        time.sleep(0.2)
    lines = [line for line in run.log().splitlines() if 'boss Viola got up at x ' in line]
    if len(lines) <= before:
        run.stop('she never got up again')
    return int(lines[-1].rsplit(' ', 1)[1])


def turn_right(run):
    """Holds D long enough for the giant to turn to her, to the right of the screen (a turn takes
    some frames; once turned he walks towards her). The camera follows him."""
    run.press('d', 0.5)
    time.sleep(0.2)


def face_giant(run, key):
    """Turns the giant the way KEY names (a or d) with short presses until one moves him that way (a
    turn takes some frames; once turned, a press steps)."""
    sign = 1 if key == 'a' else -1
    for _ in range(8):
        before = run.world_x('giant', NAMES)
        run.press(key, 0.06)
        time.sleep(0.5)
        after = run.world_x('giant', NAMES)
        if before is not None and after is not None and (after - before) * sign >= 3:
            return
    run.stop('the giant never turned to %s' % ('the left' if key == 'a' else 'the right'))


def walk_to(run, name, target, slack, key):
    """Walks the name until the middle of its largest patch stands within the slack of the world x:
    far from it a step is held for a while, near it a short one, and a step that went past is
    walked back; while no mark tells where it is, a step the way KEY names (a or d)."""
    end = time.time() + 120
    while time.time() < end:
        run.playing()
        at = run.look(NAMES).middle_x(name)
        if at is None:
            run.press(key, 0.2)
            continue
        if target - slack <= at <= target + slack:
            return
        key = 'd' if at > target else 'a'
        far = at > target + 4 * slack or at < target - 4 * slack
        run.press(key, 0.4 if far else 0.12)
    run.stop('%s never reached x %d' % (name, target))


def face_towards(run, name, other, key):
    """Turns the name to face the other with a short step towards its middle (a walk can end past
    it); with the other out of view, a step the way KEY names."""
    look = run.look(NAMES)
    a, b = look.largest(name), look.largest(other)
    if a and b:
        key = 'a' if a.mx > b.mx else 'd'
    run.press(key, 0.12)
    time.sleep(0.3)


# The colour exchange at the lantern as the screen shows it: her pink, her dress and the lantern lit
# or grey.
COLOUR = Names(MARKS, pink=sample.GIRL, dress=sample.DRESS, lantern=LANTERN, grey=LANTERN_GREY)


def dress_of(look):
    """The patch of her dress under her pink, as wide as she is (her lower half), or None."""
    pink = look.largest('pink')
    if pink is None:
        return None
    return next((d for d in look.of('dress') if abs(d.x1 - pink.x1) <= 4 and abs(d.x2 - pink.x2) <= 4 and
                 abs(d.y1 - pink.y2 - 1) <= 4), None)


def lantern_lit(look):
    """The lantern seen lit: a patch of its light orange three times as tall as wide (her dress, of
    the same colour, is wider than tall)."""
    return look.any('lantern', lambda p: p.h >= 2 * p.w)


def coloured(look):
    """She carries the lantern's colour and the lantern has none: her dress is seen under her pink,
    and the lantern grey, no longer lit."""
    return dress_of(look) is not None and look.any('grey', lambda p: p.h >= 2 * p.w) and not lantern_lit(look)


def uncoloured(look):
    """The lantern has its colour and she has none: the lantern seen lit, her pink seen without her
    dress."""
    return look.largest('pink') is not None and dress_of(look) is None and lantern_lit(look) and not look.of('grey')


def colour_exchange(run, want, what, tone):
    """Presses K at the lantern (a tap: the exchange comes as K goes up) until the screen shows WANT
    (coloured or uncoloured): watched for three seconds after each tap, pressed again when nothing
    showed. The exchange's tone (TONE) heard without the picture showing it fails the run: the
    colour went, and the screen does not say so."""
    mark = 'before-%s' % what
    run.mark_sound(mark)
    for n in range(1, 6):
        run.playing()
        face_towards(run, 'girl', 'lantern' if lantern_lit(run.look(COLOUR)) else 'grey', 'a')
        run.press('k', 0.15)
        end = time.time() + 3
        while time.time() < end:
            look = run.look(COLOUR)
            if want(look):
                run.shot('girl-%s' % what)
                pink, dress = look.largest('pink'), dress_of(look)
                run.passed('K at the lantern: %s, seen (her pink %s, her dress %s)' %
                           (what.replace('-', ' '), pink and (pink.w, pink.h), dress and (dress.w, dress.h)))
                return
        after = 'after-%s-%d' % (what, n)
        run.mark_sound(after)
        if run.tone_heard(mark, after, tone):
            run.shot('girl-%s-unseen' % what)
            run.stop('K at the lantern: %s was heard but not seen' % what.replace('-', ' '))
    run.stop('K at the lantern: %s never happened (%d tries)' % (what.replace('-', ' '), n))


def girl_takes_colour(run, give_back=False):
    """The girl walks to the lantern (x 200; she takes colour from up to 100 pixels in front of it),
    to x 130, and presses K facing it: she must be seen carrying its colour (her lower half, her
    dress, light orange) and the lantern grey. With GIVE_BACK, once the exchange is over a second K
    must give the colour back (her dress gone, the lantern lit again) and a third take it again."""
    walk_to(run, 'girl', 130, 30, 'a')
    run.shot('girl-at-lantern')
    colour_exchange(run, coloured, 'took-colour', sample.TONE_COLOUR_TAKE)
    if not give_back:
        return
    # An exchange holds the next K back for two thirds of a second.
    time.sleep(1)
    colour_exchange(run, uncoloured, 'gave-colour-back', sample.TONE_COLOUR_GIVE)
    time.sleep(1)
    colour_exchange(run, coloured, 'took-colour-again', sample.TONE_COLOUR_TAKE)


def lift_or_throw(run, look, throw=None):
    """One step of the giant (under control) with her knocked down beside him, from a look: lying,
    he lifts her (K); carried above his head, he throws her (K) the way he faces when THROW (a
    function that takes the screenshot before the throw) is given. Gives 'carried', 'lying' or None
    (neither seen, or no giant seen)."""
    giant = look.largest('giant')
    if giant is None:
        return None
    if carried(look, giant):
        if throw:
            throw()
            run.press('k', 0.2)
            time.sleep(1)
        return 'carried'
    if lying(look):
        # K acts on what the cyan square stands over: seen over the girl, in his reach too, O moves
        # it on to Viola first, as README tells a player.
        if selected_over(run.look(TARGETS), 'girl'):
            run.press_until('o', lambda l: not selected_over(l, 'girl') or not lying(l), TARGETS)
        run.press('k', 0.15)
        time.sleep(1)
        return 'lying'
    return None


def throw_at_background(run, phase):
    """Waits for her knife to knock her down, lifts her and throws her the way the giant faces (the
    middle of the arena) until the log tells of the phase given."""
    end = time.time() + 120
    while time.time() < end and not run.log_has('boss Viola phase %d' % phase):
        run.playing()
        lift_or_throw(run, run.look(NAMES), lambda: run.shot('viola-lifted-to-phase-%d' % phase))
    if not run.log_has('boss Viola phase %d' % phase):
        run.stop('she never reached phase %d' % phase)


def three_phases(run):
    """Phases 1 to 3: each time her knife knocks her down beside him, the giant lifts her and throws
    her; in the last phase she is drawn red. Her bats must be seen on the way."""
    end = time.time() + 300
    throws = 0

    def before_throw():
        nonlocal throws
        throws += 1
        run.shot('viola-lifted-%d' % throws)

    bats = 0
    while time.time() < end:
        run.playing()
        look = run.look(NAMES)
        if look.of('angry'):
            break
        # Her bats, squares of their colour, seen whole in the view.
        if look.any('bat', lambda b: b.w >= 8 and abs(b.w - b.h) <= 4):
            bats += 1
            if bats == 1:
                run.shot('bats')
        if lift_or_throw(run, look, before_throw) == 'carried':
            run.shot('phase-%d' % (throws + 1))
    if not run.last.of('angry'):
        run.stop('the fight never reached its last phase')
    run.shot('last-phase')
    run.check(bats > 0, 'her bats seen in the view in her second and third phases (%d looks)' % bats,
              'her bats never seen in her second and third phases')


class Knives:
    """The knives of her last phase: how many were thrown at her and how many missed, and how often
    the giant was seen nowhere in the world while fetching them."""

    def __init__(self):
        self.throws = 0
        self.misses = 0
        self.unknown = 0


def marker_pixels(run):
    """How many pixels of the window show a marker's yellow."""
    try:
        pixels = np.asarray(screen.grab(run.display, run.box)).astype(int)
    except Exception:  # the display went away with the game: playing() tells
        return 0
    seen = np.zeros(pixels.shape[:2], bool)
    for colour in MARKER:
        rgb = np.array([colour >> 16, (colour >> 8) & 0xff, colour & 0xff])
        seen |= (np.abs(pixels - rgb) < screen.TOLERANCE).all(axis=2)
    return int(seen.sum())


def throw_knife(run, knives, turn=None, before_throw=None):
    """The giant holds a knife: he turns to her (TURN, by default turn_right) and throws it, then
    the log must tell that it hit her. No knife above him once he has turned (it moves with him
    when held): there was none to throw. Still held after the throw, the throw was not taken and is
    made again; gone without a hit, it missed (counted) and the next knife is fetched. Gives whether
    it hit her."""
    before = knife_hits(run)
    for _ in range(3):
        run.playing()
        (turn or turn_right)(run)
        look = run.look(NAMES)
        giant = look.largest('giant')
        if giant is None or not holds_knife(look, giant):
            return False
        knives.throws += 1
        run.shot('knife-%d' % knives.throws)
        if before_throw:
            before_throw()
        run.press('k', 0.2)
        end = time.time() + 6
        while time.time() < end and knife_hits(run) == before:
            time.sleep(0.2)
        if knife_hits(run) > before:
            run.shot('knife-%d-hit' % knives.throws)
            return True
        look = run.look(NAMES)
        giant = look.largest('giant')
        if giant is None or not holds_knife(look, giant):
            break
    knives.misses += 1
    run.shot('knife-%d-missed' % knives.throws)
    return False


def fetch_knife(run, knives, end):
    """Phase 4: her knives fall behind him and stay. He walks to the one lying on the floor nearest
    to him and lifts it, until a knife is seen held above his head after a lift (true), or the time
    is out or five knives have hit her (false). While none lies on the floor he waits nearer her,
    out of the way of the next ones coming down. The camera follows him, so distances are taken in
    the world (world x grows to the left). Each step is made until the screen shows it done: a key
    tap can fall between two frames of a busy machine."""
    lifted = 0
    close = None
    while time.time() < end and knife_hits(run) < 5:
        run.playing()
        look = run.look(NAMES)
        giant = look.largest('giant')
        if giant is None:
            continue
        if not giant.placed:
            # No mark seen whole (he stands before one, the other out of view): a step to her side
            # brings one out.
            knives.unknown += 1
            if knives.unknown % 4 == 0:
                run.press('d', 0.2)
            else:
                time.sleep(0.3)
            continue
        # In the looks after a lift, a knife above his head is the one he holds (at other times it
        # can be one coming down past him or through him).
        if lifted > 0 and holds_knife(look, giant):
            return True
        lifted = max(0, lifted - 1)
        middle = int((giant.wx1 + giant.wx2) / 2)
        knife = nearest_knife(look, giant)
        if knife is None and close:
            # The knife he was next to is out of sight: behind him. He lifts it there.
            knife = (0, close)
        close = None
        if knife is None:
            if middle > -400:
                run.press('d', 0.25)
            else:
                time.sleep(0.5)
            continue
        gap, toward = knife
        if gap > 24:
            if gap <= 60:
                close = toward
            run.press(toward, 0.12)
            continue
        # In reach: a press towards it faces him to it (he walks through the knives),
        # and he lifts it; the next look tells whether he holds it.
        run.press(toward, 0.15)
        time.sleep(0.3)
        run.press('k', 0.15)
        time.sleep(1.2)
        lifted = 3
    return False


def fetch_and_throw_knives(run):
    """Phase 4: the giant fetches her fallen knives one by one and throws each at her from where he
    lifted it: it homes in on her and leaves a marker (the log tells each hit); the fifth marker
    starts the final."""
    knives = Knives()
    end = time.time() + 400
    while time.time() < end and knife_hits(run) < 5:
        if fetch_knife(run, knives, end):
            throw_knife(run, knives)
    if knife_hits(run) < 5:
        run.stop('the final never came: %d knives hit her of %d thrown' % (knife_hits(run), knives.throws))
    run.passed('five knives thrown at her hit her (%d throws, %d missed)' % (knives.throws, knives.misses))


def nearest_knife(look, giant):
    """The knife lying on the floor nearest to the giant: (the gap between its edge and his in the
    world, a knife he overlaps having none; the key that walks to it), or None. One lying by the
    girl is left there: a lift beside her could take her instead."""
    girl = look.middle_x('girl')
    found = []
    for k in look.of('knife'):
        if k.y2 < giant.y2 - 12 or not k.placed:
            continue
        if girl is not None and k.wx1 >= girl - 60 and k.wx2 <= girl + 60:
            continue
        if k.wx2 > giant.wx1:
            found.append((k.wx2 - giant.wx1, 'a'))
        elif k.wx1 < giant.wx2:
            found.append((giant.wx2 - k.wx1, 'd'))
        else:
            found.append((0, 'a' if k.wx1 + k.wx2 > giant.wx1 + giant.wx2 else 'd'))
    return min(found) if found else None


def wait_for_final(run):
    """The fifth hit starts the final: its sign comes down above her."""
    for _ in range(40):
        run.playing()
        if run.look(NAMES).of('sign'):
            break
        time.sleep(0.3)
    if not run.last.of('sign'):
        run.stop('the final\'s sign never showed after the fifth hit')
    run.mark_sound('final')
    run.shot('final')


def check_final_over_girl(run):
    """The final object hangs over the girl where she waits: its bar seen across her, from above her
    head down to her middle or lower."""
    look = run.look(NAMES)
    for _ in range(10):
        girl, final = look.largest('girl'), look.largest('final')
        if girl and final and final.x1 <= girl.x2 and girl.x1 <= final.x2 and final.y1 < girl.y1 and \
                final.y2 >= (girl.y1 + girl.y2) // 2:
            break
        time.sleep(0.2)
        look = run.look(NAMES)
    run.shot('final-over-girl')
    girl, final = look.largest('girl'), look.largest('final')
    run.check(girl is not None and final is not None and final.x1 <= girl.x2 and girl.x1 <= final.x2 and
              final.y1 < girl.y1 and final.y2 >= (girl.y1 + girl.y2) // 2,
              'the final object seen hanging over the girl where she waits',
              'the final object not seen over the girl (final %s, girl %s)' % (final, girl))


def up_to_the_last_phase(run, give_back=False):
    """Stage 108 up to her last phase: the girl takes colour from the lantern (with GIVE_BACK gives
    it back and takes it again) and waits at her place; the giant takes over and throws Viola each
    time her knife knocks her down (three phases)."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    run.shot('start')
    run.mark_sound('start')
    girl_takes_colour(run, give_back)
    walk_to(run, 'girl', GIRL_WAITS, 40, 'd')
    run.shot('girl-waiting')
    run.mark_sound('phases')
    run.take('giant')
    three_phases(run)


def up_to_the_final(run, give_back=False):
    """Stage 108 up to the final: her last phase reached, the giant fetches her fallen knives one by
    one and throws them at her until the final object comes down."""
    up_to_the_last_phase(run, give_back)
    fetch_and_throw_knives(run)
    wait_for_final(run)


def girl_wins_the_final(run):
    """The girl takes over, steps back under the final object when she was pushed away from her
    waiting place, and gives it her colour: her defeat event plays and play goes on at stage
    101."""
    run.take('girl')
    walk_to(run, 'girl', GIRL_WAITS, 40, 'd')
    check_final_over_girl(run)
    end = time.time() + 15
    while time.time() < end and not run.log_has('event %d started' % sample.EVENT_VIOLA_DEFEAT):
        run.press('k', 0.1)
        time.sleep(0.5)
    run.shot('final-coloured')
    run.mark_sound('defeat')
    run.wait_log('stage 101 entry 0 started', 60)
    time.sleep(3)
    run.shot('next-stage')
    run.expect_log('event %d ended' % sample.EVENT_VIOLA_DEFEAT, 'the final was won and her defeat event ended')
    run.expect_log('stage 101 entry 0 started', 'play went on at the next stage')
    run.expect_achievement('TROPHY_DEFEAT_VIOLA')


# ---- the scenarios ----


def viola_won(run):
    """Stage 108: the girl takes colour from the lantern (seen on her dress, the lantern grey), gives
    it back with a second K (seen: the lantern lit, her dress gone) and takes it again with a third,
    the giant throws the knocked-down Viola at each phase's background, then her fallen knives at
    her until five have hit her (the log tells each hit; a throw that missed is made again with the
    next knife); the final object must be seen hanging over the girl where she waits, she colours
    it from there, the defeat event ends the fight and play goes on at stage 101."""
    up_to_the_final(run, give_back=True)
    girl_wins_the_final(run)
    run.expect_restarts(0)
    run.expect_tones('start', 'phases', 'the girl taking colour from the lantern', sample.TONE_COLOUR_TAKE)
    run.expect_tones('phases', 'final', 'the giant lifting and throwing', sample.TONE_LIFT, sample.TONE_THROW)
    run.expect_tones('final', 'defeat', 'the girl giving the final object colour', sample.TONE_COLOUR_GIVE)


def viola_lost(run):
    """Stage 108 as in viola-won, but the final object is left grey: the final's clock runs out, the
    fight is lost and the stage starts again."""
    up_to_the_final(run)
    final_runs_out(run)


def final_runs_out(run):
    """Left grey, the final is lost when its clock runs out, not sooner and for no other cause: its
    sign stays on the screen, its green bar running out (a third of its first width or less at the
    end), and the stage goes on for the final's time (12 seconds), then the log
    tells that the time ran out before the miss event plays and the stage starts again."""
    began = time.time()
    run.shot('final-left')
    # The window watched until the miss (at most a minute).
    watcher = run.watcher(Names(sign=[SIGN, SIGN_BACK], bar=SIGN), 60).start()
    miss = 'event %d started' % sample.EVENT_MISS
    while time.time() < began + 60 and not run.log_has(miss):
        if not run.game_running():
            break
        time.sleep(0.2)
    pictures = watcher.stop()
    lasted = int(time.time() - began)
    signed = sum(1 for p in pictures if p.look.of('sign'))
    # The sign's bar runs out: its width in the first pictures against the last ones seen.
    widths = [p.look.largest('bar').w if p.look.of('bar') else 0 for p in pictures if p.look.of('sign')]
    run.shot('final-missed')
    run.wait_log('stage 108 entry 0 started (retry)', 60)
    time.sleep(3)
    run.shot('started-again')
    run.expect_log('boss Viola final began', 'the final began')
    ran_out = False
    before_miss = False
    for line in run.log().splitlines():
        if 'boss Viola final\'s time ran out' in line:
            ran_out = True
        if miss in line:
            before_miss = ran_out
            break
    run.check(before_miss, 'the final\'s time ran out before the miss', 'the miss did not come from the final\'s clock')
    run.check(lasted >= 10, 'the final lasted %d s before the miss' % lasted,
              'the miss came %d s into the final, before its time was out' % lasted)
    first, last = (max(widths[:3]), max(widths[-3:])) if len(widths) >= 6 else (0, 0)
    run.check(first > 0 and last * 3 <= first,
              'the final\'s sign ran out (its bar %d pixels wide at first, %d at the end)' % (first, last),
              'the final\'s sign did not run out (its bar %d pixels wide at first, %d at the end)' % (first, last))
    run.check(signed >= 5 and signed * 10 >= len(pictures) * 8,
              'the final\'s sign stayed on the screen (%d of %d pictures)' % (signed, len(pictures)),
              'the final\'s sign was seen in only %d of %d pictures' % (signed, len(pictures)))
    run.expect_log(miss, 'the final was lost and the miss event played')
    run.expect_no_log('event %d' % sample.EVENT_VIOLA_DEFEAT, 'she was not defeated')
    run.expect_achievement('TROPHY_DEFEAT_VIOLA', stored=False)
    run.expect_restarts(1)
    run.expect_tones('start', 'phases', 'the girl taking colour from the lantern', sample.TONE_COLOUR_TAKE)
    run.expect_tones('phases', 'final', 'the giant lifting and throwing', sample.TONE_LIFT, sample.TONE_THROW)


def viola_back(run):
    """Stage 108: the giant turns to the knocked-down Viola's end of the arena (the right) and throws
    her off it; she gets up beyond the end of her floor, above where she fell (the log tells where),
    and walks back to her place (the screen shows her standing there), and the fight goes on: thrown
    at the background, she reaches her second phase."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    run.shot('start')
    run.take('giant')
    end = time.time() + 120
    lifted = False
    while time.time() < end and not lifted:
        run.playing()
        lifted = lift_or_throw(run, run.look(NAMES)) == 'carried'
    if not lifted:
        run.stop('the giant never lifted her')
    run.shot('lifted')
    turn_right(run)
    run.shot('turned')
    got_up = run.log_count('boss Viola got up')
    # K until she has left his hands.
    for _ in range(4):
        run.playing()
        run.press('k', 0.2)
        time.sleep(1)
        look = run.look(NAMES)
        giant = look.largest('giant')
        if giant is None or not in_his_hands(look, giant):
            break
    run.shot('thrown')
    x = got_up_after(run, got_up)
    run.check(x < -960, 'thrown off her end, she got up beyond it, above where she fell (x %d)' % x,
              'thrown off her end, she got up at x %d, not beyond the end of her floor' % x)
    standing = False
    for _ in range(30):
        run.playing()
        standing = run.look(NAMES).any('viola', lambda v: v.h > v.w and (not v.placed or (v.wx1 < PLACE + 100 and v.wx2 >
                                                                                          PLACE - 100)))
        if standing:
            break
        time.sleep(0.5)
    run.shot('back')
    run.check(standing, 'she was seen back at her place', 'she was never seen back at her place')
    run.expect_no_log('boss Viola phase 2', 'the throw off the end did not change her phase')
    # He goes back beside her place and turns to the middle of the arena where he stands (a turn
    # that steps would carry him on), the way a throw changes her phase.
    walk_to(run, 'giant', GIANT_WAITS, GIANT_WAITS_SLACK, 'a')
    face_giant_still(run, 'a')
    throw_at_background(run, 2)
    run.shot('phase-2')
    run.expect_log('boss Viola phase 2', 'the fight went on into her second phase')
    run.expect_restarts(0)


def blan_viola(run):
    """Stage 107 won as in blan, then stage 108 as its defeat event entered it: Viola is seen at her
    place, the view keeps the zoom of a direct start and zooms out no more often than there (a
    direct start is played after it for the comparison, in the folder direct/), and her first phase
    is won."""
    run.start_game(blan.STAGE, 0, sample.FLAG_SWITCH)
    run.take('giant')
    blan.fight(run)
    rest, zoomouts = watch_view(run, 'entered')
    # Stage 108 as entered: the giant takes over, lifts her when her knife knocks her down and
    # throws her at the background: her second phase begins.
    run.take('giant')
    throw_at_background(run, 2)
    run.expect_log('boss Viola phase 2', 'her first phase was won')
    run.expect_restarts(0)
    run.stop_desktop()
    entered = run.dir
    run.dir = entered / 'direct'
    run.dir.mkdir(parents=True, exist_ok=True)
    try:
        run.start_game(STAGE, 0, sample.FLAG_SWITCH)
        direct_rest, direct_zoomouts = watch_view(run, 'direct')
        run.expect_restarts(0)
    finally:
        if run.game_running():
            run.shot('end')
        run.stop_desktop()
        run.dir = entered
    run.check(rest * 20 >= direct_rest * 19 and rest * 20 <= direct_rest * 21,
              'the view\'s zoom as on a direct start (the girl %d pixels tall, %d there)' % (rest, direct_rest),
              'the view\'s zoom differs from a direct start\'s (the girl %d pixels tall, %d there)' %
              (rest, direct_rest))
    # Her slow attack comes about every 13 s: three in the 30 s at most, and one more than a direct
    # start's watch saw (the two start at different points of her round).
    run.check(zoomouts <= direct_zoomouts + 1 or zoomouts <= 3,
              'the view zoomed out %d times, %d on a direct start' % (zoomouts, direct_zoomouts),
              'the view zoomed out %d times, only %d on a direct start' % (zoomouts, direct_zoomouts))


def watch_view(run, what):
    """Watches stage 108 from its start for 30 s as a player sees it (as many pictures as the
    machine allows): Viola standing at her place (a patch of her colour taller than wide: the violet
    box beside the girl is square), and the view through the girl's height on the screen, which the
    zoom sets. Gives her height at the closest view and how many times the view left it (her slow
    attack zooms out for a while; a view that cannot settle leaves it again and again)."""
    run.playing()
    pictures = run.watcher(Names(girl=sample.GIRL, viola=VIOLA), 30).run()
    run.playing()
    run.shot('viola-met-%s' % what)
    standing = any(v.h * 5 > v.w * 6 for p in pictures for v in p.look.of('viola'))
    run.check(standing, 'Viola seen standing at her place (%s)' % what, 'Viola never seen standing (%s)' % what)
    # Each picture's tallest girl patch, in order.
    heights = [max(g.h for g in p.look.of('girl')) for p in pictures if p.look.of('girl')]
    if len(heights) < 20:
        run.stop('the girl seen in only %d pictures (%s)' % (len(heights), what))
    rest = max(heights)
    zoomouts, away = 0, False
    for h in heights:
        if h * 10 < rest * 9:
            if not away:
                zoomouts += 1
            away = True
        else:
            away = False
    print('   the view (%s): the girl %d pixels tall at its closest, left %d times in %d pictures' %
          (what, rest, zoomouts, len(heights)))
    return rest, zoomouts


# The cyan square over the target K acts on (a light blue frame stands over every other one), as
# drawn and under her first phase's wash.
SELECTED = [0x00e0ff, 0x20e4ff]
TARGETS = Names(MARKS, girl=GIRL, viola=VIOLA, selected=SELECTED)
WHO = {'viola': 'Viola', 'girl': 'the girl'}


def selected_over(look, name):
    """The cyan square of K's selected target stands over the name's widest patch (lying, she is
    wider than the violet box): its middle within the patch's width, its bottom above the patch's
    top."""
    target = look.largest(name)
    return target is not None and look.any('selected', lambda s: 2 * target.x1 <= s.mx <= 2 * target.x2 and
                                           s.y2 < target.y1)


def selected_while_lying(name):
    """A test of a look: she lies, and the square stands over the name (standing, she is no target,
    and the square stands over the girl alone)."""
    return lambda look: lying(look) and selected_over(look, name)


def check_selected(run, name, when, key=None):
    """The square seen over the name while she lies, at once or after KEY (pressed until it shows)."""
    test = selected_while_lying(name)
    if key is None:
        end = time.time() + 2
        look = run.look(TARGETS)
        while not test(look) and time.time() < end:
            look = run.look(TARGETS)
    else:
        look = run.press_until(key, test, TARGETS)
    seen = look is not None and test(look)
    run.check(seen, 'the selected target\'s square seen over %s %s' % (WHO[name], when),
              'the selected target\'s square not seen over %s %s%s' %
              (WHO[name], when, '' if lying(run.look(NAMES)) else ' (she was up again)'))
    run.shot('selected-%s' % name)


def wait_until_lying(run, lying_now=True):
    """Waits for her knife to knock her down (or, with lying_now false, for her to be up again)."""
    end = time.time() + 120
    while time.time() < end:
        run.playing()
        if lying(run.look(NAMES)) == lying_now:
            return
    run.stop('her knife never knocked her down' if lying_now else 'she never got up')


def knocked_down_afresh(run):
    """Waits for her knife to knock her down anew: seen up first, so that the whole time she lies is
    ahead (the checks made while she lies must not meet her getting up)."""
    wait_until_lying(run, False)
    wait_until_lying(run)


def viola_lift_choice(run):
    """Stage 108: the girl takes colour from the lantern as README says, the giant turns to face
    Viola at her place and the girl comes back to stand right behind him; each time her knife has
    knocked Viola down afresh in front of him (she is seen up first, so that she lies through the
    checks), both are in his reach. The first time, the cyan square
    over what K acts on must stand over Viola, move to the girl with O and back with I; the second
    time, it must stand over Viola and K must lift Viola, not the girl; K again throws her off her
    end of the arena, from which she comes back, and the girl stays standing where she was (no
    restart)."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    run.shot('start')
    girl_takes_colour(run)
    run.take('giant')
    face_giant(run, 'd')
    giant = run.world_x('giant', NAMES)
    run.shot('giant-turned')
    # The girl walks up behind him (left of him: his half width 45 and hers 25, and a step). On a busy
    # machine a key let go can reach the game late and walk her on into him, where she is no target
    # of his: once he is taken she must be seen still beside him, else she walks back there.
    at = None
    for _ in range(3):
        run.take('girl')
        walk_to(run, 'girl', giant + 75, 10, 'd')
        run.take('giant')
        time.sleep(1)
        at = run.world_x('girl', NAMES)
        if at is not None and abs(at - (giant + 75)) <= 15:
            break
    else:
        run.stop('the girl never stayed behind the giant (x %d): last seen at x %s' % (giant + 75, at))
    run.shot('girl-behind-him')
    knocked_down_afresh(run)
    run.shot('viola-down')
    check_selected(run, 'viola', 'as she lies')
    check_selected(run, 'girl', 'after O', 'o')
    check_selected(run, 'viola', 'after I', 'i')
    # The next time she lies, K at once.
    knocked_down_afresh(run)
    run.shot('viola-down-again')
    check_selected(run, 'viola', 'as she lies again')

    def lifted(look):
        giant = look.largest('giant')
        return giant is not None and (carried(look, giant) or look.any('girl', lambda g: g.y2 <= giant.y1 + 8))

    look = run.press_until('k', lifted, NAMES, 3) or run.look(NAMES)
    run.shot('lifted')
    giant = look.largest('giant')
    if giant is None:
        run.stop('the giant not seen after K')
    girl_carried = look.any('girl', lambda g: g.y2 <= giant.y1 + 8)
    run.check(carried(look, giant) and not girl_carried, 'K lifted Viola, not the girl',
              'K lifted %s' % ('the girl' if girl_carried else 'nothing seen above his head'))
    if not carried(look, giant):
        run.stop('Viola not carried')

    def thrown(look):
        giant = look.largest('giant')
        return giant is not None and not in_his_hands(look, giant)

    got_up = run.log_count('boss Viola got up')
    if run.press_until('k', thrown, NAMES, 3) is None:
        run.stop('K never threw her')
    run.shot('thrown')
    got_up_after(run, got_up)
    time.sleep(2)
    run.playing()
    look = run.look(NAMES)
    run.shot('after')
    girl, giant = look.largest('girl'), look.largest('giant')
    run.check(girl is not None and giant is not None and abs(girl.y2 - giant.y2) <= 6,
              'the girl seen standing on the floor', 'the girl not seen standing on the floor')
    run.expect_restarts(0)


# ---- her last phase as a player plays it ----

# Her floor ends at x -960 beyond her place, with no wall: the giant (90 wide) keeps his middle short
# of this.
RIGHT_LIMIT = -900
# A throw lets go of the knife some 140 pixels in front of him (200 along the throw's 45 degrees): it
# homes in on her only when it leaves his hands short of her.
RELEASE_AHEAD = 141
# How far from her place she may be seen: she keeps near it.
NEAR_PLACE = 120
# A close throw's distance from her: the knife is let go short of her (README: 150 or more).
CLOSE = 180


def face_giant_still(run, key):
    """Turns the giant the way KEY names (a or d) where he stands: taps too short for a step, until
    the light square of his facing is seen on that side of him."""
    for _ in range(12):
        run.playing()
        look = run.look(FACING)
        giant = look.largest('giant')
        if giant is not None:
            middle = (giant.x1 + giant.x2) / 2
            if look.any('facing', lambda f: giant.y1 <= f.y1 and f.y2 < giant.y1 + giant.h / 3 and
                        (f.mx < 2 * middle if key == 'a' else f.mx > 2 * middle) and
                        2 * giant.x1 <= f.mx <= 2 * giant.x2):
                return
        run.press(key, 0.04)
        time.sleep(0.4)
    run.stop('the giant never turned to %s' % ('the left' if key == 'a' else 'the right'))


def her_place(run):
    """The world x of the middle of her standing patch in her last phase (red, taller than wide),
    looked for a while; None when not seen placed."""
    for _ in range(10):
        run.playing()
        standing = [p for p in run.look(NAMES).of('angry') if p.placed and p.h > p.w]
        if standing:
            best = max(standing, key=lambda p: p.w * p.h)
            return int((best.wx1 + best.wx2) / 2)
        time.sleep(0.1)
    return None


def giant_walk(run, target, seconds=20, slack=30):
    """Walks the giant until his middle stands within the slack (30 pixels) of the world x (never
    beyond the end of her floor), in steps, short ones near it; a step that does not move him twice
    over finds something in his way, which he jumps over (seen off the floor and landed again). Gives
    whether he got there."""
    target = max(target, RIGHT_LIMIT)
    end = time.time() + seconds
    last, still = None, 0
    while time.time() < end:
        at = run.world_x('giant', NAMES)
        if at is None:
            run.stop('the giant was never placed in the world')
        if abs(at - target) <= slack:
            return True
        key = 'a' if target > at else 'd'
        still = still + 1 if last is not None and abs(at - last) < 3 else 0
        last = at
        if still >= 2:
            run.jump('giant', NAMES, key)
            still = 0
        else:
            run.press(key, 0.15 if abs(target - at) > 100 else 0.06)
            time.sleep(0.1)
    return False


def walk_into_her(run, key):
    """The giant walks into her the way KEY names, to 30 pixels past her place (over her when she
    stands in his way), and jumps into her: from beyond her (right) back across her to the middle's
    side, from the middle's side straight up where he stands in her (a jump carries him some 400
    pixels, and her floor ends 260 pixels beyond her); he must be seen off the floor and landed
    again. Then he walks back to the knives' side of the arena."""
    giant_walk(run, PLACE - 30 if key == 'd' else PLACE + 30)
    run.shot('walked-into-her')
    if run.jump('giant', NAMES, 'a' if key == 'd' else None) is None:
        run.stop('the giant was never seen landing on the floor after his jump into her')
    run.shot('jumped-into-her')
    giant_walk(run, PLACE + 200)


def throw_where_it_fell(run, knives):
    return throw_knife(run, knives)


def throw_from_afar(run, knives):
    """Carries the knife left past the girl's waiting place to x 250, some 950 pixels from her, and
    throws it from there."""
    giant_walk(run, 250, 40)
    return throw_knife(run, knives)


def throw_from_her_other_side(run, knives):
    """Carries the knife past her (through her) to between her and the end of her floor, far enough
    from her for the knife to leave his hands short of her (the room there is narrow: from 140 to
    260 pixels beyond her), turns back to her with taps that turn him without a step and throws
    it. There the view must show him whole, clear of the window's edge, and the girl waiting in the
    middle."""
    giant_walk(run, PLACE - RELEASE_AHEAD - 45, slack=12)
    run.shot('beyond-her')
    look = run.look(NAMES)
    giant, girl = look.largest('giant'), look.largest('girl')
    run.check(giant is not None and girl is not None and giant.x2 < run.box[2] - 4,
              'the giant beyond her seen whole, with the girl in view',
              'beyond her the view cut the giant or lost the girl (giant %s, girl %s)' % (giant, girl))
    return throw_knife(run, knives, lambda run: face_giant_still(run, 'a'))


def throw_close(run, knives):
    """Carries the knife to 180 pixels from her on the middle's side, turns to her with taps that
    turn him without a step and throws it: let go short of her and near the point above her, it
    leaves its marker at once, which the screen must show."""
    giant_walk(run, PLACE + CLOSE, slack=12)
    run.shot('close-to-her')
    before = {}

    def note():
        before['pixels'] = marker_pixels(run)

    hit = throw_knife(run, knives, lambda run: face_giant_still(run, 'd'), note)
    if hit:
        # The new marker's line shows once a frame has drawn it: more of the markers' yellow than
        # just before the throw.
        end, now = time.time() + 3, marker_pixels(run)
        while now <= before['pixels'] + 20 and time.time() < end:
            time.sleep(0.1)
            now = marker_pixels(run)
        run.shot('close-throw-marker')
        run.check(now > before['pixels'] + 20,
                  'a knife thrown from %d pixels left its marker, seen (%d pixels of the markers\' yellow, %d before)' %
                  (CLOSE, now, before['pixels']),
                  'the marker of a knife thrown from %d pixels was not seen (%d pixels of the markers\' yellow, %d '
                  'before)' % (CLOSE, now, before['pixels']))
    return hit


# Where each knife is thrown from, and the key that walks the giant into her from there.
LAST_PHASE_THROWS = [('where it fell', throw_where_it_fell, 'd'), ('afar', throw_from_afar, 'd'),
                     ('close', throw_close, 'd'), ('her other side', throw_from_her_other_side, 'a')]


def viola_last_phase(run):
    """Stage 108 played to its end as a player plays her last phase: the girl takes colour and waits,
    three phases are won as in viola-won, then each knife is thrown from another place in turn:
    where it fell, from afar (past the girl, some 950 pixels from her), close (180 pixels from her,
    whose marker must be seen at once) and from her other side (between her and the end of her
    floor, turned back to her, where the view must show him whole and the girl), a place whose
    knife missed being tried again with the next; after every throw but the fifth hit the giant walks into her and jumps
    into her. She must be seen near her place after each (she keeps near it), a knife from each
    place must hit her, the fifth hit must start the final, and the girl's colour must win it: the
    fight ends and play goes on at stage 101."""
    up_to_the_last_phase(run)
    knives = Knives()
    hits = {what: 0 for what, _, _ in LAST_PHASE_THROWS}
    places = []
    end = time.time() + 600
    while time.time() < end and knife_hits(run) < 5:
        if not fetch_knife(run, knives, end):
            continue
        # The first place that has not hit her yet, else each in turn.
        waiting = [t for t in LAST_PHASE_THROWS if hits[t[0]] == 0]
        what, throw, key = (waiting or LAST_PHASE_THROWS)[0 if waiting else knives.throws % len(LAST_PHASE_THROWS)]
        if throw(run, knives):
            hits[what] += 1
            print('   a knife thrown from %s hit her (%d of 5)' % (what, knife_hits(run)), flush=True)
        if knife_hits(run) >= 5:
            # The final has begun: its 12 seconds are the girl's.
            break
        walk_into_her(run, key)
        at = her_place(run)
        run.shot('her-place')
        places.append(at)
        if at is not None and abs(at - PLACE) > NEAR_PLACE:
            run.stop('she was moved from her place (x %d) to x %d' % (PLACE, at))
        if places[-2:] == [None, None]:
            run.stop('she was not seen standing in her arena after two throws (she was seen at x %s)' % places)
    if knife_hits(run) < 5:
        run.stop('the final never came: %d knives hit her of %d thrown (she was seen at %s)' %
                 (knife_hits(run), knives.throws, places))
    run.passed('five knives thrown at her hit her (%d throws, %d missed)' % (knives.throws, knives.misses))
    for what, count in hits.items():
        run.check(count > 0, 'a knife thrown from %s hit her (%d)' % (what, count),
                  'no knife thrown from %s hit her' % what)
    seen = [at for at in places if at is not None]
    run.check(len(seen) >= 3, 'she was seen near her place after each throw and walk into her (x %s)' % seen,
              'she was seen only %d times after the throws (x %s)' % (len(seen), seen))
    # Thrown from afar, the fifth knife leaves him between the girl and the final object: he walks
    # back towards Viola out of her way (the girl stops against him) while the final begins.
    giant_walk(run, PLACE + 200, 6)
    wait_for_final(run)
    girl_wins_the_final(run)
    run.expect_restarts(0)
