"""What the tests of `flimmers tune` share: small video fixtures made with FFmpeg, `flimmers tune
--no-browser` started on a free port and stopped by its pid, plain HTTP requests to it with any
headers, and the pixels of a PNG as FFmpeg decodes them."""
import http.client
import os
import re
import signal
import subprocess
import tempfile
import urllib.parse

# Clips of 40 frames of 320x240 with grain and a moving pattern: the filter repairs pixels in
# most frames. The H.264 and MPEG-2 clips have B-frames and a key frame every 12 frames, so most
# frames lie inside a group of pictures.
CLIP_FRAMES = 40
CLIPS = {
    "h264.mp4": ["-c:v", "libx264", "-g", "12", "-bf", "2", "-preset", "veryfast"],
    "mpeg2.ts": ["-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-q:v", "4"],
    "ffv1.mkv": ["-c:v", "ffv1"],
}


def make_clip(directory, name, size="320x240", frames=CLIP_FRAMES):
    path = os.path.join(directory, name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size={size}:rate=25", "-frames:v", str(frames),
                    "-vf", "noise=alls=30:allf=t", "-pix_fmt", "yuv420p"] + CLIPS[name] + [path],
                   check=True)
    return path


def rgb_pixels(png_bytes):
    """The RGB bytes of a PNG as FFmpeg decodes it, with its width and height."""
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(png_bytes)
        f.flush()
        probe = subprocess.run(["ffprobe", "-loglevel", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height", "-of", "csv=p=0", f.name],
                               check=True, capture_output=True, text=True).stdout.strip()
        w, h = (int(v) for v in probe.split(","))
        pixels = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", f.name, "-f", "rawvideo",
                                 "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    return pixels, w, h


class TunePage:
    """`flimmers tune IN --no-browser` (or, with `browser`, opening its page) on a free port;
    stop() ends it by its pid."""

    def __init__(self, flimmers, clip, *options, browser=False, env=None):
        words = [flimmers, "tune", clip, *options] + ([] if browser else ["--no-browser"])
        self.process = subprocess.Popen(words, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        line = self.process.stdout.readline().strip()
        found = re.fullmatch(r"http://(127\.0\.0\.1):(\d+)/\?token=([0-9a-f]{32})", line)
        if not found:
            self.process.kill()
            raise RuntimeError("flimmers tune printed no address: " + line + self.process.stderr.read())
        self.host, self.port, self.token = found.group(1), int(found.group(2)), found.group(3)
        self.authority = f"{self.host}:{self.port}"
        self.url = line

    def request(self, method, target, headers=None, body=None, token=True):
        """(status, headers as a dict of lower-case names, body) of one request on a fresh
        connection. Host is the served address unless `headers` names another; the token is added
        to the query unless `token` is False."""
        if token:
            target += ("&" if "?" in target else "?") + "token=" + self.token
        connection = http.client.HTTPConnection(self.host, self.port, timeout=60)
        connection.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
        sent = {"Host": self.authority}
        sent.update(headers or {})
        for name, value in sent.items():
            if value is not None:
                connection.putheader(name, value)
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body)
        response = connection.getresponse()
        answer = response.read()
        result = (response.status, {k.lower(): v for k, v in response.getheaders()}, answer)
        connection.close()
        return result

    def get(self, target, **query):
        return self.request("GET", target + ("?" + urllib.parse.urlencode(query) if query else ""))

    def post(self, target, **query):
        return self.request("POST", target + "?" + urllib.parse.urlencode(query),
                            headers={"Origin": "http://" + self.authority}, body=b"")

    def stop(self):
        """Ends the page with SIGINT; returns (exit status, standard output, standard error)."""
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGINT)
        out, err = self.process.communicate(timeout=60)
        return self.process.returncode, out, err


def cli_png(flimmers, clip, frame, config, *options, directory):
    """The PNG `flimmers CLIP --frames N:N` writes with the settings of `config` (T,B,W,C,M,S,D)."""
    out = os.path.join(directory, f"cli-{os.path.basename(clip)}-{frame}-{config}-{len(options)}.png")
    subprocess.run([flimmers, clip, out, "--frames", f"{frame}:{frame}", "--config", f"Config({config})",
                    "-q", *options], check=True, capture_output=True)
    with open(out, "rb") as f:
        return f.read()


def compare_panels(flimmers, clip, frame, config, directory):
    """The three panels (input, output, debug) of `--compare N` as RGB bytes each."""
    out = os.path.join(directory, f"compare-{os.path.basename(clip)}-{frame}-{config}.png")
    subprocess.run([flimmers, clip, os.path.join(directory, "whole.mkv"), "--config", f"Config({config})",
                    "--compare", str(frame), out, "-q"], check=True, capture_output=True)
    with open(out, "rb") as f:
        pixels, w, h = rgb_pixels(f.read())
    panel = w // 3
    return [b"".join(pixels[(y * w + i * panel) * 3:(y * w + (i + 1) * panel) * 3] for y in range(h))
            for i in range(3)]
