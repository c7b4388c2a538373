#!/usr/bin/env python3
"""The README's recipes, run as a user runs them: the commands are the README's own fenced
blocks, found by the section they stand in and their order there, so the two cannot drift
apart. Each runs in a home folder of its own ("~" is there), from a folder where
"build/bin" is the build's programs; "/tmp/" is a private folder of the test, so that
runs side by side do not meet.

usage: readme_recipes.py README.md BUILD_DIR [unittest arguments]
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

README = BUILD = None
LIMIT = 30  # seconds for any one step to show its result


def blocks(section):
    """The fenced blocks of a README section, in order, their indentation removed."""
    with open(README, encoding='utf-8') as f:
        text = f.read()
    match = re.search(r'^## ' + re.escape(section) + r'\n(.*?)(?=^## |\Z)', text, re.S | re.M)
    if not match:
        raise AssertionError('README has no section "%s"' % section)
    found = []
    for indent, body in re.findall(r'^( *)```[^\n]*\n(.*?)^\1```', match.group(1), re.S | re.M):
        found.append(''.join(line[len(indent):] if line.startswith(indent) else line
                             for line in body.splitlines(True)))
    return found


class Shell:
    """One terminal: a bash running the commands, its output collected as it comes."""

    def __init__(self, recipe, commands):
        self.recipe = recipe
        self.output = ''
        self.lock = threading.Lock()
        self.process = subprocess.Popen(
            ['bash', '-c', recipe.localise(commands)], cwd=recipe.work, env=recipe.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()
        recipe.shells.append(self)

    def _read(self):
        for raw in iter(self.process.stdout.readline, b''):
            with self.lock:
                self.output += raw.decode('utf-8', 'replace')

    def type(self, text):
        self.process.stdin.write(text.encode())
        self.process.stdin.flush()

    def wait_for(self, pattern, limit=LIMIT):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            with self.lock:
                if re.search(pattern, self.output):
                    return
            if self.process.poll() is not None:
                time.sleep(0.2)  # what it printed last
                with self.lock:
                    if re.search(pattern, self.output):
                        return
                break
            time.sleep(0.05)
        with self.lock:
            raise AssertionError('"%s" did not appear; the terminal showed:\n%s' % (pattern, self.output))

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


class Recipe(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='readme-')
        self.work = os.path.join(self.root, 'work')
        self.tmp = os.path.join(self.root, 't')
        for folder in ('home', 'work', 't', 'tmp'):
            os.mkdir(os.path.join(self.root, folder))
        os.symlink(os.path.abspath(BUILD), os.path.join(self.work, 'build'))
        self.env = dict(os.environ)
        self.env.update(HOME=os.path.join(self.root, 'home'), TMPDIR=os.path.join(self.root, 'tmp'),
                        TEMBREL_LINESIM_PREFIX=os.path.join(self.root, 'sim'), ASAN_OPTIONS='detect_leaks=0',
                        PYTHONUNBUFFERED='1')
        self.env.pop('XDG_RUNTIME_DIR', None)
        self.env.pop('XDG_DATA_HOME', None)
        self.shells = []

    def tearDown(self):
        for shell in reversed(self.shells):
            shell.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def localise(self, commands):
        return commands.replace('/tmp/', self.tmp + '/')

    def run_block(self, commands):
        done = subprocess.run(['bash', '-c', self.localise(commands)], cwd=self.work, env=self.env,
                              capture_output=True, text=True, timeout=LIMIT)
        self.assertEqual(done.returncode, 0, commands + '\n' + done.stdout + done.stderr)
        return done.stdout

    def test_simulated_line(self):
        commands = [line for line in blocks('Running without a desktop: tembrel-headless')[0].splitlines()
                    if line.strip()]
        host = Shell(self, commands[0])
        host.wait_for(r'READY Simulovaná linka 1')
        self.run_block(commands[1])
        host.wait_for(r'CALL type=3 audio=1 .* number=603123456 file=\S+\.wav')

    def test_sip_line_called_from_a_second_agent(self):
        if not shutil.which('baresip'):
            self.skipTest('baresip is not installed (Debian package baresip-core)')
        line, far = blocks('SIP lines')[:2]
        host = Shell(self, line)
        host.wait_for(r'READY SIP linka 1')
        agent = Shell(self, far)
        agent.wait_for(r'baresip is ready')
        agent.type('/dial sip:me@127.0.0.1:5160\n')
        host.wait_for(r'STATUS 2 \d+ 603123456 ')
        agent.type('/hangup\n')
        host.wait_for(r'CALL type=5 audio=0 .* number=603123456 ')

    def test_modem_played_on_a_pseudo_terminal(self):
        if not shutil.which('socat'):
            self.skipTest('socat is not installed (Debian package socat)')
        modem, program = blocks('A voice modem with caller ID')[:2]
        far = Shell(self, modem)
        far.wait_for(r'Enter rings a call')
        host = Shell(self, program)
        host.wait_for(r'READY Modem ')
        far.type('\n')
        host.wait_for(r'STATUS 2 \d+ 603123456 ')
        # Logged as missed once the rings stop for the ring timeout.
        host.wait_for(r'CALL type=5 audio=0 .* number=603123456 ')


if __name__ == '__main__':
    README, BUILD = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
