#!/usr/bin/env python3
"""Rendering benchmark: the client's rasterizer against pdftoppm on the same one-page PDFs.

For every page (A4 text, vector drawing, photograph), resolution (28.8, 96, 150, 300 dpi) and depth
(24-bit, 1-bit) it measures
  - ours: folvane-render --warmup 3 --repeat N, the median time of one rendering in a rendering worker
    that has rendered before (as a running client's has), exactly as the client renders a page: the
    PDF handed to the worker, rendered there, and the picture back in the client;
  - in process: the same with --in-process, the engine in the tool's own process (PDF bytes to BMP
    bytes), and the worker's cost over it (ours / in process);
  - pdftoppm: the median wall time of N whole pdftoppm processes writing the page (PPM or PBM);
  - the ratio ours / pdftoppm;
  - peak memory of one rendering: the peak resident size of a folvane-render --in-process process
    rendering the page once, minus that of the same process rendering it at 2 dpi (libraries, fonts,
    the PDF), against the budget of 7 bytes per output pixel + 12 MB. (A worker renders the same way;
    its address space is capped besides.)
Targets: ratio <= 0.8 at 150 dpi; 1-bit never slower than 24-bit for the same page; memory within
budget. Runs of ours and pdftoppm alternate, so background load hits both alike.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

PAGES = ["text", "vector", "photo"]
DPIS = [28.8, 96.0, 150.0, 300.0]


def run_peak_kb(command):
    """Runs a command and returns (exit code, peak resident size in KiB) of that process."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.stdout.read()
    process.stderr.read()
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_maxrss


def ours_ms(render, pdf, out, dpi, mono, repeat, in_process=False):
    command = [render, pdf, out, format_dpi(dpi)] + (["mono"] if mono else []) + [
        "--warmup", "3", "--repeat", str(repeat)] + (["--in-process"] if in_process else [])
    result = subprocess.run(command, capture_output=True, text=True, check=True)
    last = result.stdout.strip().splitlines()[-1]
    return float(last.split()[-1])


def pdftoppm_ms(pdf, prefix, dpi, mono):
    command = ["pdftoppm", "-r", format_dpi(dpi), "-singlefile"] + (["-mono"] if mono else []) + [pdf, prefix]
    start = time.perf_counter()
    subprocess.run(command, capture_output=True, check=True)
    return (time.perf_counter() - start) * 1000


def bmp_pixels(path):
    with open(path, "rb") as f:
        header = f.read(26)
    width, height = struct.unpack("<ii", header[18:26])
    return width * abs(height)


def format_dpi(dpi):
    return ("%g" % dpi)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True, help="path of folvane-render")
    parser.add_argument("--make-pdfs", required=True, help="path of folvane-bench-pdfs")
    parser.add_argument("--work", required=True, help="folder for the PDFs and outputs")
    parser.add_argument("--repeat", type=int, default=7, help="renderings per measurement (default 7)")
    args = parser.parse_args()

    if not shutil.which("pdftoppm"):
        sys.exit("pdftoppm is not installed (Debian package poppler-utils)")
    os.makedirs(args.work, exist_ok=True)
    subprocess.run([args.make_pdfs, args.work], check=True)

    rows = []
    for page in PAGES:
        pdf = os.path.join(args.work, page + ".pdf")
        out = os.path.join(args.work, page + ".bmp")
        _, base_kb = run_peak_kb([args.render, pdf, out, "2", "--in-process"])
        for dpi in DPIS:
            for mono in (False, True):
                ours, local, theirs = [], [], []
                for _ in range(max(1, args.repeat // 3)):
                    ours.append(ours_ms(args.render, pdf, out, dpi, mono, 3))
                    local.append(ours_ms(args.render, pdf, out, dpi, mono, 3, in_process=True))
                    for _ in range(3):
                        theirs.append(pdftoppm_ms(pdf, os.path.join(args.work, "ref"), dpi, mono))
                code, peak_kb = run_peak_kb([args.render, pdf, out, format_dpi(dpi), "--in-process"] +
                                            (["mono"] if mono else []))
                if code != 0:
                    sys.exit("folvane-render failed on %s at %s dpi" % (page, dpi))
                pixels = bmp_pixels(out)
                rows.append({
                    "page": page, "dpi": dpi, "bits": 1 if mono else 24,
                    "ours": statistics.median(ours), "local": statistics.median(local),
                    "theirs": statistics.median(theirs),
                    "memory": max(0, peak_kb - base_kb) / 1024.0,
                    "budget": (7 * pixels + 12 * 1024 * 1024) / (1024.0 * 1024.0),
                    "pixels": pixels,
                })

    colour = {(r["page"], r["dpi"]): r["ours"] for r in rows if r["bits"] == 24}
    print()
    print("| page | dpi | bits | ours ms | in process ms | ours - in process | pdftoppm ms | ratio | 1-bit/24-bit "
          "| peak MB | budget MB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    failures = []
    text_ratio = None
    for r in rows:
        ratio = r["ours"] / r["theirs"]
        mono_vs = ""
        if r["bits"] == 1:
            mono_vs = "%.2f" % (r["ours"] / colour[(r["page"], r["dpi"])])
            if r["ours"] > colour[(r["page"], r["dpi"])]:
                failures.append("%s %s dpi: 1-bit slower than 24-bit" % (r["page"], format_dpi(r["dpi"])))
        if r["dpi"] == 150 and ratio > 0.8:
            failures.append("%s 150 dpi %d-bit: ratio %.2f > 0.8" % (r["page"], r["bits"], ratio))
        if r["dpi"] == 150 and r["page"] == "text" and r["bits"] == 24:
            text_ratio = ratio
        if r["memory"] > r["budget"]:
            failures.append("%s %s dpi %d-bit: %.1f MB > %.1f MB" % (r["page"], format_dpi(r["dpi"]), r["bits"],
                                                                   r["memory"], r["budget"]))
        print("| %s | %s | %d | %.1f | %.1f | %+.1f | %.1f | %.2f | %s | %.1f | %.1f |" % (
            r["page"], format_dpi(r["dpi"]), r["bits"], r["ours"], r["local"], r["ours"] - r["local"],
            r["theirs"], ratio, mono_vs, r["memory"], r["budget"]))
    print()
    if text_ratio is not None:
        print("A4 text page at 150 dpi, 24-bit, ours (warm worker) against a whole pdftoppm process: %.2f (goal: at most 0.6, %s)" %
              (text_ratio, "met" if text_ratio <= 0.6 else "missed"))
    if failures:
        print("Targets missed:")
        for failure in failures:
            print("  - " + failure)
    else:
        print("All targets met: 150 dpi ratio <= 0.8, 1-bit never slower than 24-bit, memory within budget.")
    print("(%d CPUs, load average %.2f at the end)" % (os.cpu_count(), os.getloadavg()[0]))


if __name__ == "__main__":
    main()
