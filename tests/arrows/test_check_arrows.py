#!/usr/bin/env python3
"""The arrow check itself: it passes on the tree as it is and fails, naming the file, the
line and the arrow, on each kind of break planted in a temporary copy of the tree."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
CHECKER = os.path.join(HERE, 'check_arrows.py')
TABLE = os.path.join(HERE, 'allowed.txt')
SKIPPED = {'tests', 'bench', 'data', 'scripts', '.git'}


def copy_product_tree(target):
    """Copies the product sources (not tests, builds or data) into target."""
    for folder, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(folder, ROOT)
        if rel == '.':
            dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith(('build', '.'))]
        for name in files:
            if name.endswith(('.h', '.hpp', '.cpp', '.c')):
                os.makedirs(os.path.join(target, rel), exist_ok=True)
                shutil.copy(os.path.join(folder, name), os.path.join(target, rel, name))


class ArrowCheck(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix='arrows-')
        self.root = self.scratch.name
        copy_product_tree(self.root)
        self.table = os.path.join(self.root, 'allowed.txt')
        shutil.copy(TABLE, self.table)

    def tearDown(self):
        self.scratch.cleanup()

    def run_check(self):
        done = subprocess.run([sys.executable, CHECKER, '--root', self.root, '--table', self.table],
                              capture_output=True, text=True)
        return done.returncode, done.stderr

    def append(self, path, text):
        with open(os.path.join(self.root, path), 'a', encoding='utf-8') as f:
            f.write(text)

    def line_count(self, path):
        with open(os.path.join(self.root, path), encoding='utf-8') as f:
            return sum(1 for _ in f)

    def test_the_tree_as_it_is_passes(self):
        code, errors = self.run_check()
        self.assertEqual(code, 0, errors)

    def test_an_upward_include_fails_with_file_line_and_arrow(self):
        line = self.line_count('common/clock.h') + 1
        self.append('common/clock.h', '#include "maintmb.h"\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn(f'common/clock.h:{line}: common -> app not allowed (app/maintmb.h)', errors)

    def test_a_sideways_include_between_peers_fails(self):
        self.append('calllog/udmcd.cpp', '#include "udmtapi.h"\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('calllog -> telephony not allowed (telephony/udmtapi.h)', errors)

    def test_a_program_past_the_session_fails(self):
        self.append('app/maintmb.cpp', '#include "sipline.h"\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('app -> platform/tapi/providers/sip not allowed', errors)

    def test_the_session_naming_a_provider_fails(self):
        self.append('session/session.cpp', '#include "simulatedline.h"\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('session -> platform/tapi/providers/simulated not allowed', errors)

    def test_a_name_two_rooms_hold_is_an_error(self):
        shutil.copy(os.path.join(self.root, 'common/clock.h'), os.path.join(self.root, 'grid/clock.h'))
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('"clock.h" names headers in several rooms: common/clock.h, grid/clock.h', errors)

    def test_a_room_missing_from_the_table_fails(self):
        os.makedirs(os.path.join(self.root, 'platform/newroom'))
        with open(os.path.join(self.root, 'platform/newroom/a.cpp'), 'w') as f:
            f.write('#include "exception.h"\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('platform/newroom/: room not in the allowed table', errors)

    def test_a_mended_known_break_must_leave_the_list(self):
        self.append(self.table, 'known common/clock.h -> widgets/progress.h\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('known break common/clock.h -> widgets/progress.h no longer occurs', errors)

    def test_a_table_that_lets_a_qtcore_room_into_the_windows_is_refused(self):
        with open(self.table, encoding='utf-8') as f:
            text = f.read()
        with open(self.table, 'w', encoding='utf-8') as f:
            f.write(text.replace('phonebook:                          common',
                                 'phonebook:                          widgets calllog common'))
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('QtCore room phonebook may not include window room widgets', errors)
        self.assertIn('peers phonebook and calllog may not include each other', errors)


if __name__ == '__main__':
    unittest.main()
