#!/usr/bin/env python3
"""The layer check against a small tree of its own: which includes it lets pass and which it refuses.

    check_layers_test.py CHECKER
"""

import os
import subprocess
import sys
import tempfile

# Four layers, lowest first, and a library in a sub-folder of a lower one, as the client has them.
LIBRARIES = {
    "app": "folvane_app DEPS Qt5::Core",
    "network": "folvane_network DEPS folvane_app Qt5::Network",
    "document/service": "folvane_service DEPS folvane_network folvane_app",
    "browser": "folvane_browser DEPS folvane_service",
    "app/startup": "folvane_startup DEPS folvane_browser",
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
    ("app/sub.cpp", "app/startup/header.h", True),
    ("document/service/back.cpp", "../../browser/header.h", True),
    ("document/service/back2.cpp", "document/../browser/header.h", True),
    ("document/service/absolute.cpp", "/usr/include/stdio.h", True),
    ("document/service/unknown.cpp", "tests/support/header.h", True),
    ("browser/top.cpp", "document/service/header.h", False),
    ("main.cpp", "browser/header.h", False),
    ("main.cpp", "app/startup/header.h", False),
    ("tools/probe/main.cpp", "network/header.h", False),
    ("tools/probe/main.cpp", "browser/header.h", True),
]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "a", encoding="utf-8") as f:
        f.write(text)


def main():
    checker = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, "CMakeLists.txt", "add_executable(client main.cpp)\n"
                                      "target_link_libraries(client PRIVATE folvane_startup)\n")
        write(root, "tools/probe/CMakeLists.txt", "add_executable(probe main.cpp)\n"
                                                  "target_link_libraries(probe PRIVATE folvane_service)\n")
        write(root, "tests/support/header.h", "#pragma once\n")
        for folder, arguments in LIBRARIES.items():
            write(root, folder + "/CMakeLists.txt", "folvane_add_library(%s)\n" % arguments)
            write(root, folder + "/header.h", "#pragma once\n")
        for path, included, _ in CASES:
            quoted = included if included.startswith("<") else '"%s"' % included
            write(root, path, "#include %s\n" % quoted)

        result = subprocess.run([sys.executable, checker, "--root", root, "--no-format"],
                                capture_output=True, text=True)
        findings = result.stdout.splitlines()
        for path, included, refused in CASES:
            reported = any(f.startswith(path + ":") and included.strip("<>") in f for f in findings)
            if reported != refused:
                failures.append("%s including %s: %s" % (path, included, "passed" if refused else "refused"))
        if result.returncode != (1 if any(c[2] for c in CASES) else 0):
            failures.append("exit status %d" % result.returncode)

    for failure in failures:
        print(failure)
    if failures:
        print("check output:\n" + result.stdout + result.stderr)
        return 1
    print("%d cases" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
