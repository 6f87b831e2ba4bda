#!/usr/bin/env python3
"""Reading benchmark: the document viewer reading from the store emulator, each step next to the bare
cost of the same pages measured in the same run.

The driver (folvane-bench-reading) builds a 200-page document of text, vector and photo pages in turn,
serves it from an emulator of its own and reads it in an offscreen viewer built by the client's
start-up. It measures
  - a jump to a page never fetched, in an open idle viewer: from the navigation to the page painted in
    the view, against fetching that page's PDF over a kept-alive connection and rendering it in
    process at the same resolution (the bare cost); and where the time goes: navigation to the request
    read by the emulator, the emulator's answer, the answer to the picture in the viewer, the picture to
    the screen;
  - the first 12 thumbnails the strip shows after that jump, from the page change, against fetching
    those pages all at once and rendering them at thumbnail resolution on all cores;
  - a fresh viewer's first page, a page's rendering in a worker against in process;
  - turning to the next page and back, with the reader looking at each page until the viewer is idle,
    and zooming in: time and downloads;
  - a read-through of the 200 pages: downloads per page, the resident size when open, its peak, and
    what is left after the memory manager has asked every cache to let go.
The read-through runs in a driver process of its own, and once more with the page store's budget set
to one byte (nothing kept).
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
    parser.add_argument("--make-pdfs", required=True, help="folvane-bench-pdfs")
    parser.add_argument("--turns", type=int, default=10)
    args = parser.parse_args()

    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    ours = run(args.driver, ["--make-pdfs", args.make_pdfs, "--turns", str(args.turns), "--no-read-through"])
    # The read-through in processes of its own: the resident sizes are those of a viewer that has
    # read nothing else.
    ours.update(run(args.driver, ["--make-pdfs", args.make_pdfs, "--read-through-only"]))
    # A budget of one byte: no page fits, nothing is kept.
    without = run(args.driver, ["--make-pdfs", args.make_pdfs, "--read-through-only", "--budget", "1"])
    with open("/proc/loadavg") as f:
        load_after = f.read().split()[0]

    rows = []

    def ratio_row(name, key, target, info=False):
        value, bare = ours[key + "_ms"], ours[key + "_bare_ms"]
        ratio = value / bare if bare > 0 else float("nan")
        verdict = "" if info else ("met" if ratio <= target else "missed")
        rows.append((name, "%.1f ms" % value, "%.1f ms" % bare, "%.2f" % ratio,
                     "" if info else "<= %.1f x" % target, verdict))

    def plain_row(name, value, target, met):
        rows.append((name, value, "", "", target, "met" if met else "missed"))

    ratio_row("jump to a fresh page, navigation -> page on screen", "jump", 1.2)
    rows.append(("- navigation -> request read by the emulator", "%.1f ms" % ours["jump_to_wire_ms"],
                 "", "", "", ""))
    rows.append(("- the emulator's answer (bare fetch: %.1f ms)" % ours["jump_fetch_bare_ms"],
                 "%.1f ms" % ours["jump_on_wire_ms"], "", "", "", ""))
    rows.append(("- answer sent -> picture in the viewer (render)", "%.1f ms" % ours["jump_answer_to_loaded_ms"],
                 "", "", "", ""))
    rows.append(("- picture -> painted", "%.1f ms" % ours["jump_loaded_to_screen_ms"], "", "", "", ""))
    ratio_row("first 12 thumbnails on screen, from the page change", "thumbnails", 1.3)
    ours["thumbnails_strip_ms"] = ours["thumbnails_after_page_ms"]
    ours["thumbnails_strip_bare_ms"] = ours["thumbnails_bare_ms"]
    ratio_row("- the same, from the page on screen (they follow the page)", "thumbnails_strip", 0, info=True)
    ratio_row("turn to the next page", "next", 0.3)
    per_page = ours["read_through_downloads_per_page"]
    plain_row("downloads per page, 200-page read-through", "%.2f" % per_page, "<= 1.0", per_page <= 1.0)
    rows.append(("turn back", "%.1f ms" % ours["back_ms"], "", "", "0 downloads",
                 "met" if ours["back_downloads"] == 0 else "missed (%d)" % ours["back_downloads"]))
    rows.append(("zoom in", "%.1f ms" % ours["zoom_ms"], "%.1f ms" % ours["zoom_bare_ms"],
                 "%.2f" % (ours["zoom_ms"] / ours["zoom_bare_ms"]), "0 downloads",
                 "met" if ours["zoom_downloads"] == 0 else "missed (%d)" % ours["zoom_downloads"]))
    open_mb, peak, released = ours["open_rss_mb"], ours["read_through_peak_rss_mb"], ours["released_rss_mb"]
    plain_row("resident MB: open %.0f, peak over the read-through" % open_mb, "%.0f" % peak,
              "<= %.0f" % (open_mb + 80), peak <= open_mb + 80)
    plain_row("resident MB after the memory manager's release", "%.0f" % released,
              "<= %.0f" % (open_mb + 20), released <= open_mb + 20)
    rows.append(("resident MB, peak of the read-through with no page store",
                 "%.0f" % without["read_through_peak_rss_mb"], "", "", "", ""))
    rows.append(("continuous layout: jump to a fresh page -> its picture in its slot",
                 "%.1f ms" % ours["continuous_jump_ms"], "%.1f ms (single page)" % ours["jump_ms"],
                 "%.2f" % (ours["continuous_jump_ms"] / ours["jump_ms"]), "<= single page",
                 "met" if ours["continuous_jump_ms"] <= ours["jump_ms"] else "missed"))
    stall = ours["wheel_longest_stall_ms"]
    plain_row("continuous layout, wheeling through the 200 pages in %.0f s: longest main-thread stall"
              % ours["wheel_s"], "%.1f ms" % stall, "<= 50 ms", stall <= 50)
    most = ours["wheel_most_downloads_of_a_page"]
    plain_row("- downloads of one page, at most (%d pages not in the page store any more)"
              % ours["wheel_pages_downloaded"], "%d" % most, "1", most <= 1)
    wheel_open, wheel_peak = ours["wheel_open_rss_mb"], ours["wheel_peak_rss_mb"]
    plain_row("- resident MB: open %.0f, peak while wheeling" % wheel_open, "%.0f" % wheel_peak,
              "<= %.0f" % (wheel_open + 80), wheel_peak <= wheel_open + 80)
    ratio_row("fresh viewer: building it -> page on screen", "fresh", 0, info=True)
    gain = ours["render_worker_ms"] - ours["render_inprocess_ms"]
    rows.append(("a fresh page rendered in a worker (bare: in process)", "%.1f ms" % ours["render_worker_ms"],
                 "%.1f ms" % ours["render_inprocess_ms"], "%+.1f ms" % gain, "", ""))

    print("Reading benchmark, load average %s before and %s after, %d CPUs; building the viewer: %.1f ms" %
          (load, load_after, os.cpu_count(), ours.get("construct_ms", -1)))
    print()
    print("| step | viewer | bare cost | ratio | goal | |")
    print("|---|---:|---:|---:|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    missed = [row[0] for row in rows if row[5].startswith("missed")]
    print()
    print("Goals missed: " + ("; ".join(missed) if missed else "none"))


if __name__ == "__main__":
    main()
