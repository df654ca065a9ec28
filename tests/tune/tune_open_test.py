#!/usr/bin/env python3
"""`flimmers tune` without --no-browser: xdg-open (a stand-in on PATH that records what it was
given) gets a file that only the user can read, in XDG_RUNTIME_DIR or else the temporary
directory, which sends the browser on to the printed address; the token is on no command line;
the file is gone once the command ends; an xdg-open that finds no browser is a warning.
Usage: tune_open_test.py FLIMMERS [unittest options]"""
import os
import stat
import sys
import tempfile
import time
import unittest

import tune_process
from tune_process import TunePage

FLIMMERS = sys.argv.pop(1)

STAND_IN = """#!/bin/sh
printf '%s\\n' "$#" "$@" > "$0.args"
stat -c %a "$1" > "$0.mode"
cat "$1" > "$0.page"
exit {status}
"""


class OpenTest(unittest.TestCase):
    def test_the_browser_gets_a_private_file_not_the_token(self):
        with tempfile.TemporaryDirectory() as directory:
            clip = tune_process.make_clip(directory, "ffv1.mkv", frames=12)
            cases = [  # name, environment beside PATH, where the file goes, xdg-open's status
                ("runtime directory", {"XDG_RUNTIME_DIR": "run"}, "run", 0),
                ("temporary directory", {"XDG_RUNTIME_DIR": "", "TMPDIR": "tmp"}, "tmp", 0),
                ("no browser found", {"XDG_RUNTIME_DIR": "run"}, "run", 3),
            ]
            for name, variables, folder, status in cases:
                with self.subTest(case=name):
                    case_dir = tempfile.mkdtemp(dir=directory)
                    for sub in ("bin", "run", "tmp"):
                        os.mkdir(os.path.join(case_dir, sub))
                    opener = os.path.join(case_dir, "bin", "xdg-open")
                    with open(opener, "w") as f:
                        f.write(STAND_IN.format(status=status))
                    os.chmod(opener, 0o755)
                    env = dict(os.environ, PATH=os.path.join(case_dir, "bin") + ":" + os.environ["PATH"])
                    env.update({k: (os.path.join(case_dir, v) if v else "") for k, v in variables.items()})
                    page = TunePage(FLIMMERS, clip, browser=True, env=env)
                    for _ in range(300):
                        if os.path.exists(opener + ".page"):
                            break
                        time.sleep(0.1)
                    time.sleep(0.2)
                    with open(opener + ".args") as f:
                        args = f.read().split("\n")
                    self.assertEqual(args[0], "1")
                    given = args[1]
                    self.assertEqual(os.path.dirname(given), os.path.join(case_dir, folder))
                    self.assertNotIn(page.token, given)
                    with open(opener + ".mode") as f:
                        self.assertEqual(f.read().strip(), "600")
                    with open(opener + ".page") as f:
                        self.assertIn(f'content="0; url={page.url}"', f.read())
                    self.assertEqual(page.get("/info")[0], 200)
                    code, _, err = page.stop()
                    self.assertEqual(code, 0, err)
                    self.assertFalse(os.path.exists(given), "the file is left behind")
                    self.assertEqual("xdg-open found no browser" in err, status != 0, err)


if __name__ == "__main__":
    unittest.main()
