#!/usr/bin/env python3
"""The layer check against a small tree of its own: which includes it lets pass and which it refuses.

    check_layers_test.py CHECKER
"""

import os
import subprocess
import sys
import tempfile

# Layers, lowest first, libraries in sub-folders of one top-level folder, and a worker library with
# options before its links, as the client has them.
LIBRARIES = {
    "app": "folvane_app DEPS Qt5::Core",
    "network": "folvane_network DEPS folvane_app Qt5::Network",
    "document/service": "folvane_service DEPS folvane_network folvane_app",
    "document/worker": "folvane_worker CORE_ONLY EXCLUDE main.cpp DEPS folvane_engine",
    "document/engine": "folvane_engine CORE_ONLY DEPS Qt5::Core",
    "browser": "folvane_browser DEPS folvane_service",
    "client": "folvane_startup DEPS folvane_browser",
}

# (file, included path, refused)
CASES = [
    ("document/service/own.cpp", "document/service/header.h", False),
    ("document/service/lower.cpp", "network/header.h", False),
    ("document/service/transitive.cpp", "app/header.h", False),
    ("document/service/qt.cpp", "<QtCore/QObject>", False),
    ("document/service/generated.cpp", "ui_form.h", False),
    ("document/service/higher.cpp", "browser/header.h", True),
    ("document/service/higher.h", "browser/header.h", True),
    ("network/higher.cpp", "document/service/header.h", True),
    ("app/sub.cpp", "client/header.h", True),
    ("document/service/back.cpp", "../../browser/header.h", True),
    ("document/service/back2.cpp", "document/../browser/header.h", True),
    ("document/service/absolute.cpp", "/usr/include/stdio.h", True),
    ("document/service/unknown.cpp", "tests/support/header.h", True),
    ("document/worker/own.cpp", "document/engine/header.h", False),
    ("document/worker/main.cpp", "document/worker/header.h", False),
    ("document/worker/up.cpp", "browser/header.h", True),
    ("document/worker/service.cpp", "document/service/header.h", True),
    ("browser/top.cpp", "document/service/header.h", False),
    ("main.cpp", "browser/header.h", False),
    ("main.cpp", "client/header.h", False),
    ("tools/probe/main.cpp", "network/header.h", False),
    ("tools/probe/main.cpp", "browser/header.h", True),
]

# Floors: the composition root in the folder of the lowest library. Each include is allowed by its
# library's links, but app/ and browser/ include each other, so both includes of the circle are
# reported; the include of the folder below stays allowed.
FLOOR_LIBRARIES = {
    "app": "folvane_app DEPS Qt5::Core",
    "network": "folvane_network DEPS Qt5::Network",
    "browser": "folvane_browser DEPS folvane_app folvane_network",
    "app/startup": "folvane_startup DEPS folvane_browser",
}
FLOOR_CASES = [
    ("app/startup/root.cpp", "browser/header.h", True),
    ("browser/window.cpp", "app/header.h", True),
    ("browser/net.cpp", "network/header.h", False),
]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "a", encoding="utf-8") as f:
        f.write(text)


def run_tree(checker, libraries, cases):
    """Writes a tree of the given libraries and includes, runs the check over it and returns what it
    got wrong, and its output."""
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, "CMakeLists.txt", "add_executable(client main.cpp)\n"
                                      "target_link_libraries(client PRIVATE folvane_startup)\n")
        write(root, "tools/probe/CMakeLists.txt", "add_executable(probe main.cpp)\n"
                                                  "target_link_libraries(probe PRIVATE folvane_service)\n")
        write(root, "tests/support/header.h", "#pragma once\n")
        for folder, arguments in libraries.items():
            write(root, folder + "/CMakeLists.txt", "folvane_add_library(%s)\n" % arguments)
            write(root, folder + "/header.h", "#pragma once\n")
        for path, included, _ in cases:
            quoted = included if included.startswith("<") else '"%s"' % included
            write(root, path, "#include %s\n" % quoted)

        result = subprocess.run([sys.executable, checker, "--root", root, "--no-format"],
                                capture_output=True, text=True)
        findings = result.stdout.splitlines()
        for path, included, refused in cases:
            reported = any(f.startswith(path + ":") and included.strip("<>") in f for f in findings)
            if reported != refused:
                failures.append("%s including %s: %s" % (path, included, "passed" if refused else "refused"))
        if result.returncode != (1 if any(c[2] for c in cases) else 0):
            failures.append("exit status %d" % result.returncode)
    return failures, result.stdout + result.stderr


def main():
    checker = sys.argv[1]
    status = 0
    for libraries, cases in ((LIBRARIES, CASES), (FLOOR_LIBRARIES, FLOOR_CASES)):
        failures, output = run_tree(checker, libraries, cases)
        for failure in failures:
            print(failure)
        if failures:
            print("check output:\n" + output)
            status = 1
    print("%d cases" % (len(CASES) + len(FLOOR_CASES)))
    return status


if __name__ == "__main__":
    sys.exit(main())
