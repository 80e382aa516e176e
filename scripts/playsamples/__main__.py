"""Plays sample stages through the game as a player meets them (run by scripts/play-samples; see
--help). Builds the game, writes a fresh sample tree, then plays each scenario asked for in a
folder of its own and prints PASS or FAIL for each."""

import argparse
import importlib
import os
import signal
import subprocess
import sys
import textwrap
import time
import traceback
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / 'build' / 'release'
# The packages the runs need (python3-numpy and python3-pil for reading the screen and the sound).
PACKAGES = ['xvfb', 'openbox', 'xdotool', 'x11-utils', 'python3', 'python3-numpy', 'python3-pil']


# The scenarios in the order they run by default: name, module, function. Each is a function of a
# Run (see run.py) whose docstring says what it plays and judges.
SCENARIOS = [
    ('first', 'first', 'first'),
    ('blan', 'blan', 'blan'),
    ('blan-viola', 'viola', 'blan_viola'),
    ('viola-won', 'viola', 'viola_won'),
    ('viola-lost', 'viola', 'viola_lost'),
    ('viola-back', 'viola', 'viola_back'),
    ('books', 'library', 'books'),
    ('memory', 'library', 'memory'),
    ('viola-last-phase', 'viola', 'viola_last_phase'),
    ('viola-lift-choice', 'viola', 'viola_lift_choice'),
    ('girl-by-lift', 'partner', 'girl_by_lift'),
    ('girl-by-flytrap', 'partner', 'girl_by_flytrap'),
    ('mushroom', 'creatures', 'mushroom'),
    ('lift', 'partner', 'lift'),
    ('web', 'creatures', 'web'),
    ('flytrap', 'creatures', 'flytrap'),
]
NAMES = [name for name, _, _ in SCENARIOS]


def scenario(name):
    _, module, function = next(s for s in SCENARIOS if s[0] == name)
    return getattr(importlib.import_module('.' + module, __package__), function)


USAGE = '''\
Plays sample stages through the game binary as a player meets them: on an X11 desktop of its own
(Xvfb and the openbox window manager), with keys typed by xdotool, SDL's disk audio driver writing
what the game plays to a file, and screenshots of the window along the way. Each scenario starts
from a fresh copy of the sample tree with a save that continues at its stage, watches the screen
to know when to press what, and judges the run by what the game itself records: its log (the
stages and events it starts and ends, restarts, assertion reports), its achievement store, and the
tones of the effects expected in its sound, and by what the screen shows.

Builds the game and its data tools (build/release, as scripts/run-game does), writes a fresh sample
tree and plays each scenario in its own folder under build/play-samples (PLAY_OUT=DIR elsewhere):
game.log (the game's output), achievements.txt, audio.raw (16-bit stereo, 44100 frames a second)
and numbered PNG screenshots. Prints PASS or FAIL for each scenario with what it checked, and
exits non-zero when one failed. PLAY_DISPLAY=N runs the desktop on display N. Not part of the
tests: a run takes minutes.'''


def describe():
    """The scenarios' list for --help, from their docstrings (their names only while the packages that
    read the screen are not installed yet)."""
    lines = ['Scenarios (all by default):']
    for name in NAMES:
        try:
            doc = ' '.join(scenario(name).__doc__.split())
        except ImportError:
            doc = ''
        lines += textwrap.wrap(doc, 100, initial_indent='  %-11s ' % name, subsequent_indent=' ' * 14) or ['  ' + name]
    return '\n'.join(lines)


def prepare(out):
    """Installs what is missing, builds the game and writes a fresh sample tree."""
    subprocess.run([str(ROOT / 'scripts' / 'install-deps'), *PACKAGES], check=True)
    subprocess.run(['cmake', '-S', str(ROOT), '-B', str(BUILD), '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
                    '-DDOVK_TESTS=OFF', '-DDOVK_BENCH=OFF', '-DDOVK_UNITY=ON'], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['cmake', '--build', str(BUILD), '-j', os.environ.get('JOBS', str(os.cpu_count())), '--target',
                    'tavrin', 'dovk-sampledata', 'dovk-savedata'], check=True)
    out.mkdir(parents=True, exist_ok=True)
    subprocess.run(['rm', '-rf', str(out / 'tree')], check=True)
    subprocess.run([str(BUILD / 'tools' / 'dovk-sampledata'), str(out / 'tree')], check=True)


def play(name, out, display):
    """Plays one scenario in its folder and judges what every run must show; gives its result line
    and whether it passed."""
    from . import sample
    from .run import Run, Stop
    run = Run(name, out, BUILD, display)
    run.clear()
    started = time.time()
    print('== %s' % name, flush=True)
    try:
        scenario(name)(run)
    except Stop:
        pass
    except Exception:  # a fault of the script itself: the run fails with it, the others go on
        traceback.print_exc()
        run.fail('the script failed: %s' % traceback.format_exc().strip().splitlines()[-1])
    finally:
        if run.game_running():
            run.shot('end')
        run.stop_desktop()
    log = run.log()
    if 'Assertion failed' in log:
        run.fail('the game reported %d assertions' % run.log_count('Assertion failed'))
    audio = run.dir / 'audio.raw'
    if audio.exists() and audio.stat().st_size > 0:
        peak, _ = run.tone_levels(None, None, sample.TONE_MUSIC)
        if peak <= 0:
            run.fail('the sound output is silent')
        run.expect_tones(None, None, 'the stage music', sample.TONE_MUSIC)
    else:
        run.fail('no sound output')
    seconds = int(time.time() - started)
    if run.failure is None:
        return 'PASS %s (%d s): %d checks' % (name, seconds, len(run.checked)), True
    return 'FAIL %s (%d s): %s' % (name, seconds, run.failure), False


def main(argv):
    parser = argparse.ArgumentParser(prog='scripts/play-samples', usage='scripts/play-samples [SCENARIO...]',
                                     description=USAGE, epilog=describe(),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('scenario', nargs='*', help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    for name in args.scenario:
        if name not in NAMES:
            print('play-samples: no scenario \'%s\'' % name, file=sys.stderr)
            parser.print_help(sys.stderr)
            return 2
    out = Path(os.environ.get('PLAY_OUT', ROOT / 'build' / 'play-samples')).resolve()
    display = os.environ.get('PLAY_DISPLAY') or None
    prepare(out)
    # A signal ends the run through the same clean-up as an error: the desktop and the game stop.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    results = []
    ok = True
    for name in args.scenario or NAMES:
        line, passed = play(name, out, display)
        results.append(line)
        ok = ok and passed
    print('== results (screenshots and logs in %s)' % out)
    print('\n'.join(results))
    return 0 if ok else 1


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.exit(130)
