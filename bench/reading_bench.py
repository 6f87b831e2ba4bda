#!/usr/bin/env python3
"""Reading benchmark: the document viewer reading from the store emulator, each step next to the bare
cost of the same page measured in the same run.

The driver (folvane-bench-reading) starts its own emulator and an offscreen viewer and measures
  - fresh page: from building the viewer to page 1 on screen, against fetching that page's PDF over a
    kept-alive connection and rendering it in process (the bare cost);
  - turn to the next page and turn back, with the reader looking at each page until the viewer is
    idle, against the bare cost of the page turned to; downloads of the pages turned back to;
  - zoom in: time and downloads of the page in view, against its bare cost at the new zoom;
  - 12 thumbnails of a fresh viewer on screen, against fetching and rendering them six at a time;
  - downloads per page over a read-through of the 200-page document, and the peak resident size.
A second driver run reads the 200 pages with the page store's budget set to 0 (nothing kept), for
the peak resident size without the store.
The fresh page and the thumbnails are also given from the page request (after the viewer is built and
laid out) and from page 1 on screen (thumbnails start after it), the parts the bare cost compares with.
  - a page's first rendering in a rendering worker (PDF handed over, picture mapped back, pixmap) against
    the same rendering in process, on 20 fresh pages at 96 dpi, alternating;
Targets: next page <= 0.3 x bare; a fresh page's rendering in a worker at most 2 ms over in process; fresh page <= 1.3 x bare; zoom and going back 0 downloads;
12 thumbnails <= 1.5 x bare; <= 1.1 downloads per page; peak RSS <= that without the store + 64 MB.
"""
import argparse
import os
import subprocess
import sys


def run(driver, extra):
    result = subprocess.run([driver] + extra, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr[-4000:])
        raise SystemExit("driver failed with %d" % result.returncode)
    figures = {}
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                figures[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", required=True)
    parser.add_argument("--turns", type=int, default=10)
    args = parser.parse_args()

    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    ours = run(args.driver, ["--turns", str(args.turns)])
    without = run(args.driver, ["--read-through-only", "--budget", "0"])

    rows = []

    def ratio_row(name, key, target):
        value, bare = ours[key + "_ms"], ours[key + "_bare_ms"]
        ratio = value / bare if bare > 0 else float("nan")
        rows.append((name, "%.1f ms" % value, "%.1f ms" % bare, "%.2f" % ratio, "<= %.1f x" % target,
                     "met" if ratio <= target else "missed"))

    ratio_row("fresh page on screen (from building the viewer)", "fresh", 1.3)
    ours["fresh_request_bare_ms"] = ours["fresh_bare_ms"]
    ours["fresh_request_ms"] = ours["fresh_from_request_ms"]
    ratio_row("fresh page on screen (from its request)", "fresh_request", 1.3)
    ratio_row("turn to the next page", "next", 0.3)
    gain = ours["render_worker_ms"] - ours["render_inprocess_ms"]
    rows.append(("fresh page rendered in a worker (in process: bare)", "%.1f ms" % ours["render_worker_ms"],
                 "%.1f ms" % ours["render_inprocess_ms"], "%+.1f ms" % gain, "<= +2 ms",
                 "met" if gain <= 2 else "missed"))
    rows.append(("turn back", "%.1f ms" % ours["back_ms"], "", "", "0 downloads",
                 "met" if ours["back_downloads"] == 0 else "missed (%d)" % ours["back_downloads"]))
    ratio_row("zoom in", "zoom", float("inf"))
    rows[-1] = rows[-1][:4] + ("0 downloads",
                               "met" if ours["zoom_downloads"] == 0 else "missed (%d)" % ours["zoom_downloads"])
    ratio_row("12 thumbnails on screen (from building the viewer)", "thumbnails", 1.5)
    ours["thumbnails_strip_ms"] = ours["thumbnails_after_page_ms"]
    ours["thumbnails_strip_bare_ms"] = ours["thumbnails_bare_ms"]
    ratio_row("12 thumbnails on screen (after page 1 is shown)", "thumbnails_strip", 1.5)
    per_page = ours["read_through_downloads_per_page"]
    rows.append(("downloads per page, 200-page read-through", "%.2f" % per_page, "", "", "<= 1.1",
                 "met" if per_page <= 1.1 else "missed"))
    peak, base = ours["peak_rss_mb"], without["peak_rss_mb"]
    rows.append(("peak RSS (MB), without store: %.0f" % base, "%.0f" % peak, "", "", "<= %.0f" % (base + 64),
                 "met" if peak <= base + 64 else "missed"))

    print("Reading benchmark, load average %s, %d CPUs; construction of the viewer alone: %.1f ms" %
          (load, os.cpu_count(), ours.get("construct_ms", -1)))
    print()
    print("| step | viewer | bare cost | ratio | target | |")
    print("|---|---:|---:|---:|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
