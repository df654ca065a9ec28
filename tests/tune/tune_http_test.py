#!/usr/bin/env python3
"""`flimmers tune` over HTTP: /frame.png gives each view of a frame exactly as the command line
writes it; every request without the token, from another Host or Origin, too large, naming a path
or settings out of range is refused; the timeline holds the counts `--stats` writes; Done and
Ctrl-C end the command with the chosen settings printed.
Usage: tune_http_test.py FLIMMERS [unittest options]"""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import tune_process
from tune_process import TunePage

FLIMMERS = sys.argv.pop(1)
DEFAULT = "12,64,192,12,48,7,1"
TUNED = "6,40,220,8,24,5,0"
GAIN = 8


def stats_counts(clip, config, directory):
    stats = os.path.join(directory, "stats.csv")
    subprocess.run([FLIMMERS, clip, os.path.join(directory, "whole.mkv"), "--config", f"Config({config})",
                    "--stats", stats, "-q"], check=True, capture_output=True)
    with open(stats) as f:
        return [int(line.split(",")[1]) for line in f]


def wait_for_timeline(page, config, frames, seconds=120):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        status, _, body = page.get("/timeline")
        state = json.loads(body)
        if state["config"] == config and state["known"] == frames:
            return state
        time.sleep(0.2)
    raise AssertionError(f"the timeline for {config} did not complete in {seconds} s")


class TuneTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.clips = {name: tune_process.make_clip(cls.directory.name, name) for name in tune_process.CLIPS}
        cls.pages = {name: TunePage(FLIMMERS, clip) for name, clip in cls.clips.items()}

    @classmethod
    def tearDownClass(cls):
        for page in cls.pages.values():
            page.stop()
        cls.directory.cleanup()

    def assertSamePixels(self, got, expected, what):
        differ = sum(1 for a, b in zip(got, expected) if a != b) + abs(len(got) - len(expected))
        self.assertEqual(differ, 0, f"{what}: {differ} of {len(expected)} colour bytes differ")

    def frame(self, page, n, view, config):
        status, headers, body = page.get("/frame.png", n=n, view=view, config=config)
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["content-type"], "image/png")
        return tune_process.rgb_pixels(body)[0], headers

    def test_each_view_is_the_command_lines_frame(self):
        # First frames, frames inside a group of pictures, a key frame (12, 24) and the last frame.
        for name, clip in self.clips.items():
            page = self.pages[name]
            for config in (DEFAULT, TUNED):
                for n in (0, 1, 7, 12, 29, tune_process.CLIP_FRAMES - 1):
                    with self.subTest(clip=name, config=config, n=n):
                        expected = tune_process.compare_panels(FLIMMERS, clip, n, config, self.directory.name)
                        output, headers = self.frame(page, n, "output", config)
                        written = tune_process.rgb_pixels(
                            tune_process.cli_png(FLIMMERS, clip, n, config, directory=self.directory.name))[0]
                        self.assertSamePixels(output, written, "output")
                        # Fed since the last seek: at least the lead-in, more where a step went on.
                        self.assertTrue(min(n, 8) <= int(headers["x-flimmers-preroll"]) <= n)
                        debug, _ = self.frame(page, n, "debug", config)
                        debug_written = tune_process.rgb_pixels(tune_process.cli_png(
                            FLIMMERS, clip, n, config, "--debug", directory=self.directory.name))[0]
                        self.assertSamePixels(debug, debug_written, "debug")
                        self.assertSamePixels(debug, expected[2], "debug against --compare")
                        source, _ = self.frame(page, n, "input", config)
                        self.assertSamePixels(source, expected[0], "input")
                        diff, _ = self.frame(page, n, "diff", config)
                        self.assertSamePixels(diff, bytes(min(255, abs(a - b) * GAIN) for a, b in zip(output, source)),
                                              "diff")

    def test_a_seek_back_feeds_the_lead_in_again(self):
        # Steps forward go on feeding the same run; a step back starts a run at its lead-in. The
        # input frames after each seek, back or forth, are the file's, in and out of a group of
        # pictures.
        for name, clip in self.clips.items():
            page = self.pages[name]
            seeks = [(30, 8), (31, 9), (33, 11), (10, 8), (3, 3), (30, 30), (23, 8), (12, 8), (0, 0)]
            for n, preroll in seeks:
                with self.subTest(clip=name, n=n):
                    output, headers = self.frame(page, n, "output", TUNED)
                    self.assertEqual(int(headers["x-flimmers-preroll"]), preroll)
                    written = tune_process.rgb_pixels(tune_process.cli_png(
                        FLIMMERS, clip, n, TUNED, directory=self.directory.name))[0]
                    self.assertSamePixels(output, written, "output")

    def test_timeline_holds_the_counts_of_stats_and_follows_the_settings(self):
        for name, clip in self.clips.items():
            page = self.pages[name]
            with self.subTest(clip=name):
                state = wait_for_timeline(page, DEFAULT, tune_process.CLIP_FRAMES)
                self.assertEqual(state["counts"], stats_counts(clip, DEFAULT, self.directory.name))
                self.assertEqual(page.post("/settings", config=TUNED)[0], 204)
                state = wait_for_timeline(page, TUNED, tune_process.CLIP_FRAMES)
                self.assertEqual(state["counts"], stats_counts(clip, TUNED, self.directory.name))
                self.assertEqual(page.post("/settings", config=DEFAULT)[0], 204)

    def test_info_serves_the_settings_table(self):
        page = self.pages["h264.mp4"]
        status, headers, body = page.get("/info")
        self.assertEqual(status, 200)
        info = json.loads(body)
        self.assertEqual((info["frames"], info["width"], info["height"], info["rate"]),
                         (tune_process.CLIP_FRAMES, 320, 240, [25, 1]))
        help_text = subprocess.run([FLIMMERS, "--help"], check=True, capture_output=True, text=True).stdout
        lines = help_text.splitlines()
        for setting in info["settings"]:
            with self.subTest(setting=setting["name"]):
                # The option's entry: its line and the indented lines that go on with its text.
                first = next(i for i, l in enumerate(lines) if l.lstrip().startswith("--" + setting["name"] + " "))
                entry = [lines[first]]
                for line in lines[first + 1:]:
                    if not line.startswith(" " * 8):
                        break
                    entry.append(line)
                text = " ".join(" ".join(entry).split())
                self.assertIn(f"({setting['minimum']} to {setting['maximum']}, default {setting['default']})", text)
        self.assertEqual(",".join(str(s["default"]) for s in info["settings"]) + ",1", DEFAULT)


class RefusalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.page = TunePage(FLIMMERS, tune_process.make_clip(cls.directory.name, "ffv1.mkv"))

    @classmethod
    def tearDownClass(cls):
        cls.page.stop()
        cls.directory.cleanup()

    def test_bad_requests_are_refused(self):
        page = self.page
        own = "http://" + page.authority
        other_host = f"attacker.example:{page.port}"
        cases = [
            # name, method, target, headers, body, with token, status
            ("no token", "GET", "/info", {}, None, False, 403),
            ("no token for a frame", "GET", "/frame.png?n=0", {}, None, False, 403),
            ("no token for the page", "GET", "/", {}, None, False, 403),
            ("wrong token", "GET", "/info?token=" + "0" * 32, {}, None, False, 403),
            ("token one digit short", "GET", "/info?token=" + page.token[:-1], {}, None, False, 403),
            ("wrong token cookie", "GET", "/info", {"Cookie": "flimmers_token=" + "f" * 32}, None, False, 403),
            ("wrong Host", "GET", "/info", {"Host": other_host}, None, True, 403),
            ("wrong Host with its Origin", "GET", "/info", {"Host": other_host, "Origin": "http://" + other_host},
             None, True, 403),
            ("wrong Host with our Origin", "GET", "/info", {"Host": other_host, "Origin": own}, None, True, 403),
            ("localhost as Host", "GET", "/info", {"Host": f"localhost:{page.port}"}, None, True, 403),
            ("Host without port", "GET", "/info", {"Host": page.host}, None, True, 403),
            ("no Host", "GET", "/info", {"Host": None}, None, True, 403),
            ("foreign Origin on a read", "GET", "/info", {"Origin": "http://attacker.example"}, None, True, 403),
            ("settings without Origin", "POST", "/settings?config=" + TUNED, {}, b"", True, 403),
            ("settings from a foreign Origin", "POST", "/settings?config=" + TUNED,
             {"Origin": "http://attacker.example"}, b"", True, 403),
            ("done without Origin", "POST", "/done", {}, b"", True, 403),
            ("done from a null Origin", "POST", "/done", {"Origin": "null"}, b"", True, 403),
            ("a path up the tree", "GET", "/../../../../etc/passwd", {}, None, True, 404),
            ("a path up the tree, encoded", "GET", "/%2e%2e/%2e%2e/etc/passwd", {}, None, True, 404),
            ("a file of the system", "GET", "/etc/passwd", {}, None, True, 404),
            ("a path as the frame", "GET", "/frame.png?n=../../etc/passwd", {}, None, True, 400),
            ("a path as the view", "GET", "/frame.png?n=0&view=../../etc/passwd", {}, None, True, 400),
            ("a path as the settings", "GET", "/frame.png?n=0&config=/etc/passwd", {}, None, True, 400),
            ("frame before the first", "GET", "/frame.png?n=-1", {}, None, True, 400),
            ("frame past the last", "GET", f"/frame.png?n={tune_process.CLIP_FRAMES}", {}, None, True, 400),
            ("threshold past its range", "GET", "/frame.png?n=0&config=21,64,192,12,48,7,1", {}, None, True, 400),
            ("black level below its range", "GET", "/frame.png?n=0&config=12,-1,192,12,48,7,1", {}, None, True,
             400),
            ("white level below its range", "GET", "/frame.png?n=0&config=12,64,127,12,48,7,1", {}, None, True,
             400),
            ("stability window below its range", "GET", "/frame.png?n=0&config=12,64,192,12,48,4,1", {}, None,
             True, 400),
            ("denoise neither 0 nor 1", "GET", "/frame.png?n=0&config=12,64,192,12,48,7,2", {}, None, True, 400),
            ("six numbers", "GET", "/frame.png?n=0&config=12,64,192,12,48,7", {}, None, True, 400),
            ("eight numbers", "GET", "/frame.png?n=0&config=12,64,192,12,48,7,1,1", {}, None, True, 400),
            ("settings out of range posted", "POST", "/settings?config=12,64,192,99,48,7,1", {"Origin": own}, b"",
             True, 400),
            ("a long target", "GET", "/frame.png?n=0&x=" + "a" * 4000, {}, None, True, 414),
            ("a large body", "POST", "/settings?config=" + TUNED, {"Origin": own}, b"x" * 4096, True, 413),
        ]
        for name, method, target, headers, body, token, status in cases:
            with self.subTest(case=name):
                got, answer_headers, answer = page.request(method, target, headers, body, token)
                self.assertEqual(got, status, answer[:200])
                self.assertNotIn(b"root:", answer)
                self.assertFalse([h for h in answer_headers if h.startswith("access-control-")])
                if status == 403:
                    self.assertEqual(answer, b"")
                    self.assertNotIn("set-cookie", answer_headers)
        self.assertEqual(page.get("/timeline")[0], 200, "the refusals leave the page serving")

    def test_a_client_leaving_mid_answer_leaves_the_page_serving(self):
        page = self.page
        for n in range(3):
            with socket.socket() as client:
                client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                client.connect((page.host, page.port))
                client.sendall(f"GET /frame.png?n={n}&view=input&token={page.token} HTTP/1.1\r\n"
                               f"Host: {page.authority}\r\n\r\n".encode())
                client.recv(100)
                # Closed with a reset: the server's next write to it fails.
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.assertEqual(page.get("/info")[0], 200)
        self.assertIsNone(page.process.poll())

    def test_a_huge_header_is_refused(self):
        got, _, _ = self.page.request("GET", "/info", {"X-Padding": "a" * 20000})
        self.assertGreaterEqual(got, 400)

    def test_the_token_becomes_an_http_only_strict_cookie(self):
        status, headers, body = self.page.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"<html", body)
        cookie = headers["set-cookie"]
        self.assertTrue(cookie.startswith("flimmers_token=" + self.page.token + ";"), cookie)
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        self.assertFalse([h for h in headers if h.startswith("access-control-")])
        for name, value, status in [("the cookie", self.page.token, 200), ("another cookie", "1" * 32, 403)]:
            with self.subTest(case=name):
                got = self.page.request("GET", "/info", {"Cookie": "a=b; flimmers_token=" + value}, token=False)[0]
                self.assertEqual(got, status)


class EndTest(unittest.TestCase):
    def test_a_port_in_use_is_refused(self):
        with tempfile.TemporaryDirectory() as directory, socket.socket() as taken:
            clip = tune_process.make_clip(directory, "ffv1.mkv", frames=12)
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            run = subprocess.run([FLIMMERS, "tune", clip, "--no-browser", "--port", str(port)],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, "")
            self.assertIn(f"--bind/--port 127.0.0.1:{port}: cannot listen there", run.stderr)

    def test_done_and_interrupt_print_the_settings_chosen(self):
        with tempfile.TemporaryDirectory() as directory:
            clip = tune_process.make_clip(directory, "ffv1.mkv", frames=12)
            for how in ("done", "interrupt"):
                with self.subTest(end=how):
                    page = TunePage(FLIMMERS, clip)
                    self.assertEqual(page.post("/settings", config=TUNED)[0], 204)
                    if how == "done":
                        self.assertEqual(page.post("/done")[0], 204)
                        page.process.wait(timeout=30)
                    status, out, err = page.stop()
                    self.assertEqual(status, 0, err)
                    lines = out.splitlines()
                    self.assertEqual(lines[-1], f"Config({TUNED})")
                    printed = lines[-2].split()
                    self.assertEqual(printed[:3], ["flimmers", clip, "OUTPUT"])
                    # The printed command, run, writes the frame the page showed with those settings.
                    out_png = os.path.join(directory, f"printed-{how}.png")
                    subprocess.run([FLIMMERS, clip, out_png, "--frames", "5:5", "-q"] + printed[3:], check=True)
                    with open(out_png, "rb") as f:
                        self.assertEqual(tune_process.rgb_pixels(f.read())[0], tune_process.rgb_pixels(
                            tune_process.cli_png(FLIMMERS, clip, 5, TUNED, directory=directory))[0])


if __name__ == "__main__":
    unittest.main()
