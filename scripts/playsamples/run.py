"""One scenario's run: the desktop it plays on (Xvfb and openbox), the game started on a save at a
stage, the keys typed with xdotool, the looks at the game's window, and the checks of what the game
recorded (its log, its achievement store and its sound), each printed as it is made.

A scenario is a function of a Run. It calls run.fail(...) for a check that failed and goes on, and
run.stop(...) (or a step that raises Stop, such as run.playing() once the game has ended or its
stage started again unasked) when it cannot go on."""

import ctypes
import os
import select
import shutil
import subprocess
import time
from pathlib import Path

import numpy as np

from . import sample, screen, sound

SCREEN = '1280x800x24'


class Keys:
    """Types keys on a display through the X server's test extension, from this process: a key is
    held for as long as asked (xdotool, a process started for each key, takes up to a second to
    start on a busy machine, which would hold a key that much longer). Key names are X keysym
    names (a, k, Escape)."""

    def __init__(self, display):
        self._x11 = ctypes.CDLL('libX11.so.6')
        self._xtst = ctypes.CDLL('libXtst.so.6')
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XStringToKeysym.restype = ctypes.c_ulong
        self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x11.XFlush.argtypes = [ctypes.c_void_p]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._display = self._x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError('cannot open display %s' % display)

    def send(self, key, down):
        code = self._x11.XKeysymToKeycode(self._display, self._x11.XStringToKeysym(key.encode()))
        if code == 0:
            raise ValueError('no key %r' % key)
        self._xtst.XTestFakeKeyEvent(self._display, code, 1 if down else 0, 0)
        self._x11.XFlush(self._display)

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None


class Stop(Exception):
    """The scenario cannot go on; the failure that stopped it is noted."""


def _stop_process(process, seconds=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _server_alive(lock):
    """Whether the X server that holds the lock file still runs (its process id is in the file):
    None while the file names no process (a server starting has not written it yet)."""
    try:
        os.kill(int(lock.read_text().strip()), 0)
    except FileNotFoundError:
        return False
    except ValueError:
        return None
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


class Run:

    def __init__(self, name, out, build, display_number=None):
        self.name = name
        self.out = Path(out)
        self.build = Path(build)
        self.dir = self.out / name
        self.display_number = display_number
        self.failure = None
        self.checked = []
        self.shots = 0
        self.sound_marks = {}
        self.names = screen.Names()
        self.last = screen.Look()
        self.display = None
        self.window = None
        self.box = None
        self._xvfb = self._wm = self.game = None
        self.keys = None
        self._log_text = ''
        self._log_read = 0
        self._log_path = None
        # Each key typed: (time.time(), key, down).
        self.typed = []

    # ---- the desktop and the game ----

    def start_game(self, stage, entry, *flags):
        """Starts the desktop and the game on a save that continues at the stage and entry with the
        further flags set, and waits for the stage to run and its screen to fade in."""
        self.dir.mkdir(parents=True, exist_ok=True)
        self._start_desktop()
        (self.dir / 'savedata').mkdir(exist_ok=True)
        data = self.dir / 'data'
        if not data.exists():
            data.symlink_to(self.out / 'tree' / 'data')
        save_flags = []
        for f in (1003, *flags):
            save_flags += ['--flag', str(f)]
        subprocess.run([str(self.build / 'tools' / 'dovk-savedata'), str(self.dir / 'savedata' / 'savedata.sav'),
                        '--stage', str(stage), '--entry', str(entry), *save_flags], check=True,
                       stdout=subprocess.DEVNULL)
        # The folder is the game's runtime folder too: its single-instance lock is this run's own.
        env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=str(self.dir), SDL_AUDIODRIVER='disk',
                   SDL_DISKAUDIOFILE=str(self.dir / 'audio.raw'))
        self._log_path = self.dir / 'game.log'
        self._log_text, self._log_read = '', 0
        with open(self._log_path, 'wb') as log:
            self.game = subprocess.Popen([str(self.build / 'game' / 'tavrin')], cwd=self.dir, env=env, stdout=log,
                                         stderr=subprocess.STDOUT)
        self.wait_log('stage %d entry %d started' % (stage, entry), 120)
        try:
            found = self.xdotool('search', '--sync', '--name', '^Tavrin$', timeout=60).split()
        except subprocess.TimeoutExpired:
            self.stop('the game\'s window never showed')
        self.window = found[0]
        self.xdotool('windowactivate', '--sync', self.window)
        self.keys = Keys(self.display)
        geometry = subprocess.run(['xwininfo', '-id', self.window], env=self._env(), capture_output=True, text=True,
                                  check=True).stdout
        fields = {}
        for line in geometry.splitlines():
            key, _, value = line.strip().partition(':')
            fields[key] = value.strip()
        self.box = (int(fields['Absolute upper-left X']), int(fields['Absolute upper-left Y']), int(fields['Width']),
                    int(fields['Height']))
        time.sleep(2)

    def _env(self):
        return dict(os.environ, DISPLAY=self.display)

    def _start_desktop(self):
        xvfb_log = open(self.dir / 'xvfb.log', 'wb')
        if self.display_number is not None:
            # A display of the number given, for a desktop shared with other runs.
            number = str(self.display_number).lstrip(':')
            lock = Path('/tmp/.X%s-lock' % number)
            # The server of the run before may still be going away (a busy machine); one that was
            # killed leaves its lock behind with no process: that lock is stale.
            end = time.time() + 30
            while lock.exists() and _server_alive(lock) is not False and time.time() < end:
                time.sleep(0.2)
            if lock.exists() and _server_alive(lock) is False:
                lock.unlink(missing_ok=True)
                Path('/tmp/.X11-unix/X' + number).unlink(missing_ok=True)
            if lock.exists():
                self.stop('the display :%s is in use (its lock file %s exists)' % (number, lock))
            self._xvfb = subprocess.Popen(['Xvfb', ':' + number, '-screen', '0', SCREEN, '-nolisten', 'tcp'],
                                          stdout=xvfb_log, stderr=subprocess.STDOUT)
            socket = Path('/tmp/.X11-unix/X' + number)
            end = time.time() + 30
            while time.time() < end and not socket.exists() and self._xvfb.poll() is None:
                time.sleep(0.1)
            if not socket.exists() or self._xvfb.poll() is not None:
                self.stop('the X server did not start')
        else:
            # The server picks a free display number and writes it once it is ready.
            reader, writer = os.pipe()
            self._xvfb = subprocess.Popen(
                ['Xvfb', '-displayfd', str(writer), '-screen', '0', SCREEN, '-nolisten', 'tcp'],
                stdout=xvfb_log, stderr=subprocess.STDOUT, pass_fds=(writer,))
            os.close(writer)
            number = ''
            end = time.time() + 30
            while time.time() < end and not number.endswith('\n'):
                ready, _, _ = select.select([reader], [], [], 0.5)
                if ready:
                    chunk = os.read(reader, 16).decode()
                    if not chunk:
                        break
                    number += chunk
            os.close(reader)
            number = number.strip()
            if not number:
                self.stop('the X server did not start')
        self.display = ':' + number
        (self.dir / 'display').write_text(number + '\n')
        self._wm = subprocess.Popen(['openbox'], env=self._env(), stdout=open(self.dir / 'openbox.log', 'wb'),
                                    stderr=subprocess.STDOUT)
        time.sleep(1)

    def stop_desktop(self):
        if self.keys is not None:
            self.keys.close()
            self.keys = None
        _stop_process(self.game)
        _stop_process(self._wm)
        # Given the time to remove its lock file: a killed server leaves it behind.
        _stop_process(self._xvfb, 30)
        self.game = self._wm = self._xvfb = None

    def game_running(self):
        return self.game is not None and self.game.poll() is None

    def xdotool(self, *args, timeout=None):
        return subprocess.run(['xdotool', *args], env=self._env(), capture_output=True, text=True,
                              timeout=timeout).stdout

    def key_down(self, key):
        self.keys.send(key, True)
        self.typed.append((time.time(), key, True))

    def key_up(self, key):
        self.keys.send(key, False)
        self.typed.append((time.time(), key, False))

    def press(self, key, seconds=0.1):
        """Holds a key for a while."""
        self.key_down(key)
        time.sleep(seconds)
        self.key_up(key)

    def press_until(self, keys, test, names=None, seconds=2.0, tries=4):
        """Presses the keys (a key name or a list of them, held together) as a player does until the
        screen shows their effect, TEST of a look: held until it is seen, half a second at most,
        then watched for some seconds more, and pressed again when it never showed (a tap can fall
        between two frames of a busy machine). Gives the look that showed it, or None."""
        keys = [keys] if isinstance(keys, str) else list(keys)
        for _ in range(tries):
            self.playing()
            for key in keys:
                self.key_down(key)
            end = time.time() + 0.5
            look = self.look(names)
            while not test(look) and time.time() < end:
                look = self.look(names)
            for key in reversed(keys):
                self.key_up(key)
            end = time.time() + seconds
            while not test(look) and time.time() < end:
                self.playing()
                look = self.look(names)
            if test(look):
                return look
        return None

    def jump(self, who, names, toward=None):
        """Jumps WHO (a name of NAMES, under control) as a player does: J, and the key TOWARD a way
        when given, held until WHO is seen off the floor (NAMES holds a 'floor': the boxes standing on
        it) and pressed again when it never showed (press_until). The key towards the way, held as he
        leaves the floor, carries him a jump's length; let go in the air, it does not walk him on once
        he lands. Then waits (ten seconds at most) until WHO is seen landed: standing on the floor at
        the same place in two looks in a row, or standing on something lying there (a knife he had
        shoved, the girl) at the same place and height in looks over a third of a second, longer
        than the top of a jump lasts. Gives the world x where he landed, or None when he was never
        seen landed."""
        keys = ['j'] if toward is None else [toward, 'j']
        if self.press_until(keys, lambda look: look.off_the_floor(who), names, 1.5) is None:
            self.stop('the %s never jumped' % who)
        end = time.time() + 10
        still = []  # (time, x, height) of the looks in a row at one place and height
        while time.time() < end:
            self.playing()
            look = self.look(names)
            x, height = look.middle_x(who), look.height(who)
            if x is None or height is None or height < -4:
                still = []
            else:
                now = (time.time(), x, height)
                if still and (abs(x - still[0][1]) >= 3 or abs(height - still[0][2]) > 2):
                    still = []
                still.append(now)
                if len(still) >= 2 and (abs(height) <= 4 or still[-1][0] - still[0][0] >= 0.35):
                    return x
            time.sleep(0.05)
        return None

    def shot(self, what):
        """Keeps a picture of the whole desktop, as a player sees it, as NN-WHAT.png."""
        self.shots += 1
        try:
            screen.grab(self.display).save(self.dir / ('%02d-%s.png' % (self.shots, what)))
        except Exception as e:
            print('   (no screenshot %s: %s)' % (what, e))

    def look(self, names=None):
        """Looks at the game's window for the names (the run's own, `run.names`, by default)."""
        try:
            picture = screen.grab(self.display, self.box)
        except Exception:  # the display went away with the game: playing() tells
            self.last = screen.Look()
            return self.last
        self.last = screen.find(np.asarray(picture), names or self.names)
        return self.last

    def world_x(self, name, names=None, tries=20):
        """The world x of the middle of the name's largest placed patch (see Look.middle_x), looked
        for a while (a mark may be hidden for a moment); None when never placed."""
        for _ in range(tries):
            self.playing()
            at = self.look(names).middle_x(name)
            if at is not None:
                return at
            time.sleep(0.1)
        return None

    def take(self, who):
        """Switches (Q) until WHO ('girl' or 'giant') is drawn at full brightness, under control (at
        once when it is): a switch flashes the character taken for a moment, and a key tap can fall
        between two frames of a busy machine."""
        names = screen.Names(controlled=sample.CONTROLLED[who])
        if self.look(names).of('controlled'):
            return
        for _ in range(5):
            self.press('q', 0.15)
            end = time.time() + 3
            while time.time() < end:
                self.playing()
                if self.look(names).of('controlled'):
                    time.sleep(0.5)
                    return
                time.sleep(0.2)
        self.stop('the %s never came under control' % who)

    def watcher(self, names, seconds, keep=None, keep_when=None):
        """A watcher of the game's window (see screen.Watcher), not yet started."""
        return screen.Watcher(self.display, self.box, names, seconds, keep, keep_when)

    # ---- the game's log ----

    def log(self):
        """The game's output so far."""
        if self._log_path is None:
            return ''
        try:
            with open(self._log_path, 'rb') as f:
                f.seek(self._log_read)
                more = f.read()
        except FileNotFoundError:
            return self._log_text
        # Only whole lines: the rest is read once it is written out.
        end = more.rfind(b'\n') + 1
        self._log_text += more[:end].decode(errors='replace')
        self._log_read += end
        return self._log_text

    def log_has(self, text):
        return text in self.log()

    def log_count(self, text):
        return sum(1 for line in self.log().splitlines() if text in line)

    def wait_log(self, text, seconds):
        """Waits up to the seconds given for a line of the game's log; stops the run without it."""
        end = time.time() + seconds
        while time.time() < end:
            if self.log_has(text):
                return
            if not self.game_running():
                break
            time.sleep(0.2)
        if not self.log_has(text):
            self.stop('the game never logged \'%s\'' % text)

    def restarts(self):
        return self.log_count('started (retry)')

    def playing(self):
        """Stops the run, with the failure noted, once the game has ended or its stage has started
        again."""
        if not self.game_running():
            self.stop('the game ended')
        if self.restarts() > 0:
            said = next((line for line in self.log().splitlines() if line.startswith('miss of')), 'no miss said')
            self.stop('the stage started again unasked (%s)' % said)

    # ---- what the game recorded ----

    def passed(self, what):
        self.checked.append(what)
        print('   ok: %s' % what, flush=True)

    def fail(self, what):
        if self.failure is None:
            self.failure = what
        print('   FAIL: %s' % what, flush=True)

    def stop(self, what):
        self.fail(what)
        raise Stop(what)

    def check(self, ok, good, bad):
        """Passes GOOD when ok, else fails BAD."""
        if ok:
            self.passed(good)
        else:
            self.fail(bad)
        return ok

    def expect_log(self, text, what):
        self.check(self.log_has(text), '%s (log: %s)' % (what, text), '%s: the game never logged \'%s\'' % (what, text))

    def expect_no_log(self, text, what):
        self.check(not self.log_has(text), '%s (no \'%s\' in the log)' % (what, text),
                   '%s: the game logged \'%s\'' % (what, text))

    def expect_restarts(self, count):
        n = self.restarts()
        self.check(n == count, 'the stage started again %d times' % count,
                   'the stage started again %d times, not %d' % (n, count))

    def achieved(self, name):
        try:
            lines = (self.dir / 'achievements.txt').read_text().splitlines()
        except FileNotFoundError:
            return False
        return any(line.startswith(name + '\t1') for line in lines)

    def expect_achievement(self, name, stored=True):
        got = self.achieved(name)
        self.check(got == stored, 'achievement %s %s' % (name, 'stored' if got else 'not stored'),
                   'achievement %s %s' % (name, 'stored' if got else 'not stored'))

    def _sound_at(self, mark):
        return 0 if mark is None else self.sound_marks[mark]

    def mark_sound(self, name):
        """Notes how far the sound output has come (the disk driver writes it as it plays)."""
        try:
            self.sound_marks[name] = (self.dir / 'audio.raw').stat().st_size
        except FileNotFoundError:
            self.sound_marks[name] = 0

    def tone_levels(self, first, last, *tones):
        """The peak and the tones' levels between two marks (None: the start or the end)."""
        return sound.levels(self.dir / 'audio.raw', self._sound_at(first), self._sound_at(last), tones)

    def tone_heard(self, first, last, tone):
        return self.tone_levels(first, last, tone)[1][0] >= sound.HEARD

    def expect_tones(self, first, last, what, *tones):
        """Checks that each tone is heard between two marks."""
        _, levels = self.tone_levels(first, last, *tones)
        quiet = ['%d Hz at %d' % (t, level) for t, level in zip(tones, levels) if level < sound.HEARD]
        self.check(not quiet, '%s heard (%s Hz)' % (what, ' '.join(str(t) for t in tones)),
                   '%s not heard: %s' % (what, ' '.join(quiet)))

    def clear(self):
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
