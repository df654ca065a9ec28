#!/usr/bin/env python3
"""The tune page in headless Chromium, driven by Selenium: it loads from a running `flimmers tune
--no-browser`, steps frames by key and button, moves a setting, switches views, flips A/B and
seeks on the timeline, and each picture it shows is the command line's frame, pixel for pixel.
Exits with SKIP (77) when Chromium cannot start here.
Usage: tune_browser_test.py FLIMMERS [unittest options]"""
import base64
import json
import os
import socket
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import tune_process
from tune_process import TunePage

SKIP = 77
FLIMMERS = sys.argv.pop(1)
DEFAULT = "12,64,192,12,48,7,1"
LOWER_THRESHOLD = "6,64,192,12,48,7,1"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_chromium():
    options = Options()
    for argument in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1400,900",
                     "--force-color-profile=srgb"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    return webdriver.Chrome(options=options, service=Service("/usr/bin/chromedriver", port=free_port()))


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.clip = tune_process.make_clip(cls.directory.name, "h264.mp4")
        cls.page = TunePage(FLIMMERS, cls.clip)
        cls.browser = browser

    @classmethod
    def tearDownClass(cls):
        cls.page.stop()
        cls.directory.cleanup()

    def wait_shown(self, frame, view, config):
        script = ("const c = document.getElementById('view');"
                  "return [c.dataset.state, c.dataset.frame, c.dataset.view, c.dataset.config].join(' ');")
        expected = f"idle {frame} {view} {config}"
        WebDriverWait(self.browser, 60).until(lambda b: b.execute_script(script) == expected,
                                              f"the page did not show {expected}")

    def shown(self, view):
        text = self.browser.execute_script("return window.flimmersTune.shownPixels(arguments[0]);", view)
        self.assertIsNotNone(text, f"no {view} picture shown")
        return base64.b64decode(text)

    def assertShows(self, view, frame, config, *options):
        expected = tune_process.rgb_pixels(
            tune_process.cli_png(FLIMMERS, self.clip, frame, config, *options, directory=self.directory.name))[0]
        got = self.shown(view)
        differ = sum(1 for a, b in zip(got, expected) if a != b) + abs(len(got) - len(expected))
        self.assertEqual(differ, 0, f"{view} of frame {frame}: {differ} colour bytes differ")

    def press(self, *keys):
        ActionChains(self.browser).move_to_element(self.browser.find_element(By.ID, "stage")).perform()
        self.browser.find_element(By.TAG_NAME, "body").send_keys(*keys)

    def click(self, element_id):
        self.browser.find_element(By.ID, element_id).click()

    def test_the_page_shows_the_command_lines_frames(self):
        b = self.browser
        b.get(self.page.url)
        self.wait_shown(0, "output", DEFAULT)
        self.assertNotIn("token", b.current_url, "the token stays in the address bar")
        self.assertShows("output", 0, DEFAULT)

        steps = [  # what is done, the frame shown after it
            ("right arrow", lambda: self.press(Keys.ARROW_RIGHT), 1),
            ("shift right arrow", lambda: self.press(Keys.SHIFT, Keys.ARROW_RIGHT), 11),
            ("+1 button", lambda: self.click("fwd1"), 12),
            ("end key", lambda: self.press(Keys.END), tune_process.CLIP_FRAMES - 1),
            ("-10 button", lambda: self.click("back10"), tune_process.CLIP_FRAMES - 11),
            ("left arrow", lambda: self.press(Keys.ARROW_LEFT), tune_process.CLIP_FRAMES - 12),
        ]
        for name, step, frame in steps:
            with self.subTest(step=name):
                step()
                self.wait_shown(frame, "output", DEFAULT)
                self.assertShows("output", frame, DEFAULT)
        frame = tune_process.CLIP_FRAMES - 12

        with self.subTest(step="pixel values under the pointer"):
            # At Fit the picture is centred in the stage, scaled by the smaller of the two ratios.
            stage = b.find_element(By.ID, "stage")
            w, h = stage.size["width"], stage.size["height"]
            scale = min(w / 320, h / 240)
            output = tune_process.rgb_pixels(tune_process.cli_png(
                FLIMMERS, self.clip, frame, DEFAULT, directory=self.directory.name))[0]
            for px, py in ((3, 2), (161, 97), (316, 237)):
                x = (w - 320 * scale) / 2 + (px + 0.5) * scale
                y = (h - 240 * scale) / 2 + (py + 0.5) * scale
                ActionChains(b).move_to_element_with_offset(stage, round(x - w / 2), round(y - h / 2)).perform()
                at = (py * 320 + px) * 3
                r, g, bl = output[at:at + 3]
                self.assertEqual(b.find_element(By.ID, "pixel").text.split("\n"),
                                 [f"x {px}  y {py}", f"output R {r}  G {g}  B {bl}"])

        with self.subTest(step="threshold moved down by 6"):
            slider = b.find_element(By.ID, "range-threshold")
            slider.send_keys(*[Keys.ARROW_LEFT] * 6)
            self.wait_shown(frame, "output", LOWER_THRESHOLD)
            self.assertShows("output", frame, LOWER_THRESHOLD)
            self.assertEqual(b.find_element(By.ID, "config-line").text, f"Config({LOWER_THRESHOLD})")

        views = [("debug", "debug"), ("input", "input"), ("diff", "diff"), ("side", "input+output"),
                 ("wipe", "input+output"), ("output", "output")]
        for radio, shown in views:
            with self.subTest(view=radio):
                b.find_element(By.CSS_SELECTOR, f"input[name=view][value={radio}]").click()
                self.wait_shown(frame, shown, LOWER_THRESHOLD)
                if radio == "debug":
                    self.assertShows("debug", frame, LOWER_THRESHOLD, "--debug")
                if radio in ("side", "wipe"):
                    self.assertShows("output", frame, LOWER_THRESHOLD)
                if radio in ("input", "side"):
                    panels = tune_process.compare_panels(FLIMMERS, self.clip, frame, LOWER_THRESHOLD,
                                                         self.directory.name)
                    self.assertEqual(self.shown("input"), panels[0], "input")

        with self.subTest(step="A/B flip at 4:1"):
            b.find_element(By.CSS_SELECTOR, "input[name=zoom][value='4']").click()
            before = b.execute_script("return document.getElementById('view').toDataURL();")
            self.press("x")
            self.wait_shown(frame, "output", DEFAULT)
            self.assertShows("output", frame, DEFAULT)
            self.press("x")
            self.wait_shown(frame, "output", LOWER_THRESHOLD)
            after = b.execute_script("return document.getElementById('view').toDataURL();")
            self.assertEqual(before, after, "flipped back, the same picture at the same zoom and place")

        with self.subTest(step="a click on the timeline"):
            timeline = b.find_element(By.ID, "timeline")
            width = timeline.size["width"]
            target = 20
            ActionChains(b).move_to_element_with_offset(
                timeline, int((target + 0.5) * width / tune_process.CLIP_FRAMES - width / 2), 0).click().perform()
            self.wait_shown(target, "output", LOWER_THRESHOLD)
            self.assertShows("output", target, LOWER_THRESHOLD)

        with self.subTest(step="next and previous changed frame"):
            WebDriverWait(b, 120).until(lambda b: b.find_element(By.ID, "timeline-state").text.startswith(
                f"timeline for Config({LOWER_THRESHOLD}): {tune_process.CLIP_FRAMES} of"))
            counts = json.loads(self.page.get("/timeline")[2])["counts"]
            changed = [m for m, count in enumerate(counts) if count > 0]
            self.click("home")
            self.wait_shown(0, "output", LOWER_THRESHOLD)
            self.click("fwd-repair")
            self.wait_shown(changed[0], "output", LOWER_THRESHOLD)
            self.click("back-repair")
            self.assertEqual(b.find_element(By.ID, "timeline-state").text, "no earlier frame with changes known yet")
            self.click("end")
            self.click("back-repair")
            last = tune_process.CLIP_FRAMES - 1
            self.wait_shown(max(m for m in changed if m < last), "output", LOWER_THRESHOLD)

        with self.subTest(step="Done"):
            self.click("done")
            self.page.process.wait(timeout=30)
            status, out, err = self.page.stop()
            self.assertEqual(status, 0, err)
            self.assertEqual(out.splitlines()[-1], f"Config({LOWER_THRESHOLD})")


if __name__ == "__main__":
    try:
        browser = start_chromium()
    except WebDriverException as error:
        print(f"SKIP: Chromium cannot start here: {error.msg}", file=sys.stderr)
        sys.exit(SKIP)
    try:
        unittest.main()
    finally:
        browser.quit()
