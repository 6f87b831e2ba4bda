#!/usr/bin/env python3
"""Checks that the sources keep to the layers the build declares, and that they are formatted.

Layers: a library folder (folvane_add_library in its CMakeLists.txt) may include the headers of its
own folder and of the folders of the project libraries it links, directly or through them. An
executable of the root, tools/ or bench/ (add_executable) may include what the libraries it links
allow. An include path with ".." or an absolute one is refused everywhere: it would reach past the
include roots the build gives each library.

Floors: read at the level of top-level folders, no folder includes a header of a folder that
includes it back (directly or around a longer circle), so the folders stand as floors.

Format: every C++ file of the tree must be as clang-format (the root .clang-format) writes it.

    check-layers.py [--root DIR] [--no-format | --format-only] [--clang-format PROGRAM]

Prints one line per finding (FILE:LINE: text) and exits with 1 when there is any.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
EXECUTABLE_FOLDERS = ("", "tools", "bench")
SKIPPED_FOLDERS = {".git", ".ci"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LIBRARY = re.compile(r"folvane_add_library\(\s*([\w-]+)([^)]*)\)", re.S)
EXECUTABLE = re.compile(r"add_executable\(\s*([\w-]+)([^)]*)\)", re.S)
LINKS = re.compile(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", re.S)
KEYWORDS = {"DEPS", "PRIVATE", "PUBLIC", "INTERFACE"}


def library_links(arguments):
    """The DEPS of a folvane_add_library call (its options and EXCLUDE files are no links)."""
    words = arguments.split()
    if "DEPS" not in words:
        return []
    return [w for w in words[words.index("DEPS") + 1:] if w not in KEYWORDS]


def without_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def is_build_folder(root, folder):
    return os.path.exists(os.path.join(root, folder, "CMakeCache.txt"))


def cmake_files(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        relative = "" if relative == "." else relative.replace(os.sep, "/")
        subfolders[:] = sorted(
            s for s in subfolders
            if s not in SKIPPED_FOLDERS and not is_build_folder(root, os.path.join(relative, s)))
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                yield relative, without_comments(f.read())


def read_targets(root):
    """The libraries (name -> folder, links) and the executables (name -> folder, sources, links)."""
    libraries = {}
    executables = {}
    links = {}
    for folder, text in cmake_files(root):
        for name, arguments in LIBRARY.findall(text):
            libraries[name] = {"folder": folder, "links": library_links(arguments)}
        top = folder.split("/", 1)[0] if folder else ""
        if top in EXECUTABLE_FOLDERS:
            for name, arguments in EXECUTABLE.findall(text):
                sources = [a for a in arguments.split() if a.endswith(SOURCE_SUFFIXES)]
                executables[name] = {"folder": folder, "sources": sources}
        for name, arguments in LINKS.findall(text):
            links.setdefault(name, []).extend(a for a in arguments.split() if a not in KEYWORDS)
    for name, executable in executables.items():
        executable["links"] = links.get(name, [])
    return libraries, executables


def allowed_folders(libraries, links):
    """The library folders reachable through links, transitively."""
    allowed = set()
    pending = [l for l in links if l in libraries]
    seen = set()
    while pending:
        name = pending.pop()
        if name in seen:
            continue
        seen.add(name)
        allowed.add(libraries[name]["folder"])
        pending.extend(l for l in libraries[name]["links"] if l in libraries)
    return allowed


def project_tops(root):
    return {entry for entry in os.listdir(root)
            if os.path.isdir(os.path.join(root, entry)) and entry not in SKIPPED_FOLDERS
            and not is_build_folder(root, entry)}


def check_file(root, path, own_folder, allowed, library_folders, tops, edges=None):
    findings = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(2).strip()
            where = "%s:%d" % (path, number)
            if included.startswith("/") or ".." in included.split("/"):
                findings.append("%s: include \"%s\" reaches past the include roots" % (where, included))
                continue
            folder = os.path.dirname(included)
            if not folder or folder == own_folder or folder in allowed:
                # An allowed include between two top-level folders is an edge between floors.
                top = folder.split("/", 1)[0]
                if edges is not None and "/" in path and top != path.split("/", 1)[0]:
                    edges.setdefault((path.split("/", 1)[0], top), (where, included))
                continue
            if folder in library_folders:
                findings.append("%s: include \"%s\": %s is a layer this target does not link"
                                % (where, included, folder))
            elif folder.split("/", 1)[0] in tops and match.group(1) == '"':
                findings.append("%s: include \"%s\": %s is no library this target links"
                                % (where, included, folder))
    return findings


def check_layers(root):
    libraries, executables = read_targets(root)
    library_folders = {l["folder"] for l in libraries.values()}
    tops = project_tops(root)
    findings = []
    edges = {}
    for name, library in sorted(libraries.items()):
        folder = library["folder"]
        allowed = allowed_folders(libraries, [name])
        absolute = os.path.join(root, folder)
        for entry in sorted(os.listdir(absolute)):
            path = os.path.join(folder, entry) if folder else entry
            if entry.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(absolute, entry)):
                findings += check_file(root, path, folder, allowed, library_folders, tops, edges)
    for name, executable in sorted(executables.items()):
        allowed = allowed_folders(libraries, executable["links"])
        for source in executable["sources"]:
            path = os.path.normpath(os.path.join(executable["folder"], source)).replace(os.sep, "/")
            if os.path.isfile(os.path.join(root, path)):
                findings += check_file(root, path, executable["folder"], allowed, library_folders, tops)
    return findings + check_floors(edges)


def check_floors(edges):
    """Includes between top-level library folders that run back up: one finding per include that
    closes a circle of folders."""
    reach = {}
    for source, target in edges:
        reach.setdefault(source, set()).add(target)
    changed = True
    while changed:
        changed = False
        for source in list(reach):
            more = set().union(*(reach.get(t, set()) for t in reach[source])) - reach[source]
            if more:
                reach[source] |= more
                changed = True
    findings = []
    for (source, target), (where, included) in sorted(edges.items()):
        if source in reach.get(target, set()):
            findings.append("%s: include \"%s\": %s/ includes %s/, which includes %s/ back"
                            % (where, included, source, target, source))
    return findings


def cpp_files(root):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard",
                                 "*.cpp", "*.h"], check=True, capture_output=True, text=True).stdout
        return sorted(p for p in listed.splitlines() if os.path.isfile(os.path.join(root, p)))
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, subfolders, names in os.walk(root):
            relative = os.path.relpath(folder, root)
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS
                             and not is_build_folder(root, os.path.join(relative, s))]
            files += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith(SOURCE_SUFFIXES)]
        return sorted(files)


def check_format(root, program):
    if not shutil.which(program):
        return ["%s not found: install clang-format (scripts/setup.sh does)" % program]
    files = cpp_files(root)
    findings = []
    for start in range(0, len(files), 100):
        batch = files[start:start + 100]
        result = subprocess.run([program, "--dry-run", "-Werror", "--style=file"] + batch, cwd=root,
                                capture_output=True, text=True)
        if result.returncode != 0:
            drifted = sorted({line.split(":", 1)[0] for line in result.stderr.splitlines()
                              if ": error:" in line})
            findings += ["%s: not formatted (clang-format -i %s)" % (f, f) for f in drifted] or \
                [result.stderr.strip() or "%s failed" % program]
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--no-format", action="store_true", help="check the layers only")
    parser.add_argument("--format-only", action="store_true", help="check the formatting only")
    parser.add_argument("--clang-format", default="clang-format")
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)

    findings = [] if arguments.format_only else check_layers(root)
    if not arguments.no_format:
        findings += check_format(root, arguments.clang_format)
    for finding in findings:
        print(finding)
    if findings:
        print("%d finding(s)" % len(findings), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
