"""Stage 103: the bookshelf with its two books (entry 0) and the lamp whose memory scene plays
(entry 1)."""

import shutil
import time

from . import sample
from .screen import Names

STAGE = 103
NAMES = Names(girl=sample.GIRL, giant=sample.GIANT, shelf=0x808090, book0=0xe02020, book1=0x2020e0, slot=(0x601018, 0x101860),
              chosen=0xff00ff)
SCENE = 0x481860  # the memory stage's background
CRATE = 0xc08030


# ---- what the screen shows ----


def held(look, book):
    """The girl holds the book: its patch is drawn before her chest, inside her outline and well
    above her feet (a book lying at her feet is not held)."""
    girl = look.largest('girl')
    return girl is not None and look.any(
        book, lambda b: b.x1 >= girl.x1 - 4 and b.y1 >= girl.y1 - 4 and b.x2 <= girl.x2 + 4 and b.y2 <= girl.y2 - 12)


def shelved(look, book):
    """The book stands in the shelf's row of slots: inside the shelf, its bottom in the shelf's upper
    half (she carries a book lower, before her chest)."""
    shelf = look.largest('shelf')
    return shelf is not None and look.any(
        book, lambda b: b.x1 >= shelf.x1 and b.y1 >= shelf.y1 and b.x2 <= shelf.x2 and b.y2 <= (shelf.y1 + shelf.y2) /
        2)


def slot_area(look):
    """The area of the shelf's empty slots (dark patches inside the shelf)."""
    shelf = look.largest('shelf')
    if shelf is None:
        return 0
    return sum(s.w * s.h for s in look.of('slot')
               if s.x1 >= shelf.x1 and s.y1 >= shelf.y1 and s.x2 <= shelf.x2 and s.y2 <= shelf.y2)


def chosen_slot(look):
    """Which of the girl's two slots the magenta frame (the call marker L acts on) stands around:
    'red' for the one left of the shelf's middle on the screen (slot 0, the red book's), 'blue' for
    the one right of it; None when no frame is seen over the shelf (the magenta call icon over her
    head is a small solid square, the frame a taller hollow one)."""
    shelf = look.largest('shelf')
    if shelf is None:
        return None
    frames = [p for p in look.of('chosen') if p.h >= 20 and shelf.x1 <= p.mx // 2 <= shelf.x2]
    if not frames:
        return None
    # The girl's slots stand 40 pixels left of the shelf's middle and 7 right of it (a third less
    # on the screen).
    return 'red' if max(frames, key=lambda p: p.h).mx < shelf.mx - 22 else 'blue'


# ---- steps ----


def walk_over(run, key, name, other):
    """Walks the name until the middle of its largest patch stands over the other's (a few pixels
    beyond its edges count: a call reaches that far). Far from it a step is held for a while, near
    it a short one; a step that went past is walked back. KEY names the way it starts (a or d)."""
    end = time.time() + 120
    seen = None
    while time.time() < end:
        run.playing()
        look = run.look(NAMES)
        a = look.largest(name)
        # Hidden behind her (drawn behind the characters), the other is where it was last seen.
        seen = look.largest(other) or seen
        if a and seen:
            middle = int((a.x1 + a.x2) / 2)
            if seen.x1 - 6 <= middle <= seen.x2 + 6:
                return
            key = 'a' if middle > seen.x2 else 'd'
            if middle > seen.x2 + 3 * a.w or middle < seen.x1 - 3 * a.w:
                run.press(key, 0.5)
                continue
        run.press(key, 0.1)
    run.stop('%s never stood over %s' % (name, other))


def walk_clear_of_shelf(run):
    """The girl walks on to the left in short steps until she stands clear of the shelf by her own
    width, the shelf still in view (a long walk can take it out of view); gives the last look."""
    for _ in range(12):
        run.playing()
        look = run.look(NAMES)
        girl, shelf = look.largest('girl'), look.largest('shelf')
        if girl and shelf and girl.x2 + girl.w < shelf.x1:
            break
        run.press('a', 0.2)
        time.sleep(0.3)
    time.sleep(1)
    return run.look(NAMES)


def call_until(run, what, test):
    """Calls (L) until the screen shows the effect (a test of a look), at most eight times."""
    for n in range(1, 9):
        run.playing()
        run.press('l', 0.2)
        time.sleep(1)
        if test(run.look(NAMES)):
            run.passed('%s (seen after %d calls)' % (what, n))
            return
    run.stop('%s: never seen on the screen after %d calls' % (what, n))


def shelve_second(run):
    """The second book goes in the shelf's other slot: O moves the magenta frame onto the dark blue
    slot (seen there), and L puts the book in it."""
    if run.press_until('o', lambda look: chosen_slot(look) == 'blue', NAMES) is None:
        run.stop('O never moved the magenta frame onto the dark blue slot')
    run.passed('O moved the magenta frame onto the dark blue slot')
    run.shot('blue-slot-chosen')
    call_until(run, 'book 1 seen in the dark blue slot beside book 0', lambda look: shelved(look, 'book0') and shelved(
        look, 'book1') and not held(look, 'book0') and not held(look, 'book1'))


def put_down_short(run, book):
    """The girl carries the book towards the shelf and puts it down (L) a step short of it, where the
    shelf does not answer: the book is seen on the floor, still there once she has walked away and
    back, and she takes it again."""
    for _ in range(40):
        run.playing()
        look = run.look(NAMES)
        girl, shelf = look.largest('girl'), look.largest('shelf')
        if girl and shelf and shelf.x1 - girl.x2 < girl.w:
            break
        run.press('d', 0.1)
        time.sleep(0.2)
    else:
        run.stop('the girl never came near the shelf')
    time.sleep(0.5)
    # Put down, it leaves her hands at once.
    if run.press_until('l', lambda look: look.largest('girl') is not None and not held(look, book), NAMES) is None:
        run.stop('%s never left the girl\'s hands short of the shelf' % book)
    time.sleep(1)

    def on_floor(look):
        girl = look.largest('girl')
        return girl is not None and look.any(book, lambda b: abs(b.y2 - girl.y2) <= 6) and not held(look, book)

    # It lies behind her (the characters are drawn over the books): she steps back to see it.
    run.press('a', 0.4)
    time.sleep(1)
    run.shot('put-down-short')
    run.check(on_floor(run.look(NAMES)), '%s put down short of the shelf is seen on the floor' % book,
              '%s put down short of the shelf is not seen on the floor' % book)
    run.press('a', 0.6)
    time.sleep(1)
    run.press('d', 0.3)
    time.sleep(1)
    run.check(on_floor(run.look(NAMES)), '%s still lies on the floor after she walked away and back' % book,
              '%s is not on the floor after she walked away and back' % book)
    walk_over(run, 'a', 'girl', book)
    time.sleep(0.5)
    call_until(run, '%s taken again from the floor' % book, lambda look: held(look, book))


# ---- the scenarios ----


def books(run):
    """Stage 103 entry 0: the girl carries both books to the bookshelf, which clears the library (its
    achievement is stored); the book she carries is seen in her hands, the shelf's slots empty at
    the start, each book in its slot once put there. The books lie left of her (the red one
    nearer), the shelf right of her; the giant waits out of her way. The first book is put down a
    step short of the shelf first: it must lie on the floor and be taken again. Each time she comes
    to the shelf the magenta frame must be seen on the red book's slot (the left one): L puts the
    red book there; with the blue one, O must move the frame onto the dark blue slot before L. Each
    call is made until the screen shows its effect (a key tap can fall between two frames of a busy
    machine)."""
    run.start_game(STAGE, 0, sample.FLAG_SWITCH)
    run.shot('start')
    look = run.look(NAMES)
    if look.largest('shelf') is None:
        run.stop('the shelf is not on the screen at the start')
    empty = slot_area(look)
    if shelved(look, 'book0') or shelved(look, 'book1') or empty == 0:
        run.stop('the shelf does not show its two empty slots at the start')
    run.passed('the shelf shows its empty slots at the start')
    for n in (0, 1):
        book = 'book%d' % n
        walk_over(run, 'a', 'girl', book)
        time.sleep(0.5)
        run.shot('at-book-%d' % n)
        call_until(run, 'book %d taken' % n, lambda look: held(look, book))
        if n == 0:
            put_down_short(run, book)
        # The shelf's slots are called from in front of it; on the way she shows the book she holds.
        walk_over(run, 'd', 'girl', 'shelf')
        time.sleep(0.5)
        look = run.look(NAMES)
        run.shot('at-shelf-%d' % n)
        if not held(look, book):
            run.stop('book %d is not seen in the girl\'s hands at the shelf' % n)
        run.passed('book %d seen in the girl\'s hands' % n)
        # Each time she comes to the shelf, the magenta frame starts on the red book's slot: empty
        # the first time, holding that book the second.
        slot = chosen_slot(look)
        run.check(slot == 'red', 'the magenta frame seen on the dark red slot as she comes with book %d' % n,
                  'the magenta frame not seen on the dark red slot as she comes with book %d (%s)' % (n, slot))
        if n == 0:
            call_until(run, 'book 0 shelved', lambda look: shelved(look, 'book0'))
            filled = slot_area(run.last)
            run.check(empty * 3 < filled * 10 < empty * 7, 'book 0 seen in the shelf\'s first slot, one slot left empty',
                      'the shelf\'s empty slots did not halve with book 0 in them (%d, then %d pixels)' % (empty, filled))
        else:
            shelve_second(run)
        run.shot('book-%d-shelved' % n)
    look = walk_clear_of_shelf(run)
    run.shot('walked-on')
    run.check(
        shelved(look, 'book0') and shelved(look, 'book1') and slot_area(look) == 0 and not held(look, 'book0') and
        not held(look, 'book1'), 'both books seen on the shelf, no slot left empty',
        'the shelf does not show both books')
    run.expect_achievement('TROPHY_CLEAR_LIBRARY')
    run.expect_restarts(0)
    run.expect_tones(None, None, 'the girl\'s steps, her taking the books and the shelf taking them',
                     sample.TONE_FOOTSTEP, sample.TONE_BOOK_TAKE, sample.TONE_SHELF_PLACE)


def memory(run):
    """Stage 103 entry 1: the giant walks left under the crate source to the lamp post; its touch
    starts the memory event, whose scene plays (its stage and falling crates seen in the pictures
    taken while it plays) and ends, and play goes on where he stands. The scene lasts three seconds
    of play: the window is taken as often as the machine allows from the walk's start until a second
    after the scene's end, and the pictures are judged afterwards: the memory stage's background
    over most of the window, its crates falling in it."""
    run.start_game(STAGE, 1, sample.FLAG_SWITCH)
    run.shot('start')
    run.mark_sound('walk')
    # The floor cuts the background in two: their areas together against the window's.
    area = run.box[2] * run.box[3]

    def scene_shown(look):
        return sum(p.w * p.h for p in look.of('scene')) * 2 > area

    kept = run.dir / 'scene'
    kept.mkdir()
    watcher = run.watcher(Names(scene=SCENE, crate=CRATE), 180, keep=kept, keep_when=scene_shown).start()
    end = time.time() + 180
    run.key_down('a')
    while time.time() < end and not run.log_has('event %d started' % sample.EVENT_MEMORY) and run.game_running():
        time.sleep(0.1)
    run.key_up('a')
    run.mark_sound('scene')
    while time.time() < end and not run.log_has('event %d ended' % sample.EVENT_MEMORY_SCENE) and run.game_running():
        time.sleep(0.2)
    time.sleep(1)
    pictures = watcher.stop()
    run.wait_log('event %d ended' % sample.EVENT_MEMORY_SCENE, 1)
    seen = [p for p in pictures if scene_shown(p.look)]
    crated = [p for p in seen if p.look.of('crate')]
    for p in seen[:1] + crated[:1]:
        run.shots += 1
        shutil.copy(kept / ('%04d.png' % p.n), run.dir / ('%02d-scene-%d.png' % (run.shots, p.n)))
    shutil.rmtree(kept)
    run.check(seen, 'the memory scene seen (%d of the %d pictures taken from the walk on show its stage)' %
              (len(seen), len(pictures)), 'the memory scene was never seen (%d pictures taken from the walk on)' %
              len(pictures))
    run.check(crated, 'its crates seen falling (%d pictures)' % len(crated), 'its crates were never seen')
    time.sleep(1)
    run.press('d', 0.5)
    time.sleep(1)
    run.shot('walked-back')
    run.expect_log('event %d started' % sample.EVENT_MEMORY, 'the lamp started its event')
    run.expect_log('event %d started' % sample.EVENT_MEMORY_SCENE, 'the memory scene played')
    run.expect_log('event %d ended' % sample.EVENT_MEMORY_SCENE, 'the memory scene ended')
    run.expect_restarts(0)
    run.expect_tones('walk', 'scene', 'the giant\'s steps', sample.TONE_FOOTSTEP)
