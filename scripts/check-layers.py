#!/usr/bin/env python3
"""The layer check: every #include "..." of the program's folders against the layer order,
and every operating-system #if outside platform/.

Bottom up (CONTRIBUTING.md, "Layers"):

  0 base      runtime/types.h, runtime/secret.h, runtime/wiping_allocator.h and its
              runtime/wipe_memory.cpp, and the generated build_settings.h
  1 platform  platform/ (interfaces, backends, fakes)
  2 fileio    fileio/
  3 runtime   runtime/ (the rest of it)
  4 features  filecrypt/, folderlock/, usbkey/, password/: their logic
  5 ui, cli   the windows (ui/); lanxiu-file (cli/)
  6 commands  each feature's commands (<feature>/*_commands.*), over the windows
  7 app       app/

A file includes its own layer's files and those of lower layers, with these limits: no
feature includes another, neither its logic nor its commands; the windows include no
feature; ui and cli do not include each other, and only app includes cli. tests/, bench/
and fuzz/ may include anything.

An #if, #ifdef or #elif that asks for the operating system (_WIN32, Q_OS_..., __linux__
and their kin) belongs in platform/ or in a terminal backend of cli/; a feature switch
(LANXIU_ONE_INSTANCE) may be asked anywhere.

Prints which layer includes which, with counts, then every include that breaks the order
and every file with operating-system #if lines where they do not belong; either fails
(exit 1).

  python3 scripts/check-layers.py [SOURCE_DIR]
"""
import collections
import os
import re
import sys

FEATURES = ("filecrypt", "folderlock", "usbkey", "password")
FOLDERS = ("platform", "fileio", "runtime") + FEATURES + ("ui", "cli", "app")
BASE = {
    "runtime/types.h",
    "runtime/secret.h",
    "runtime/wiping_allocator.h",
    "runtime/wipe_memory.cpp",
    "build_settings.h",
}
RANK = {"base": 0, "platform": 1, "fileio": 2, "runtime": 3, "ui": 5, "cli": 5, "app": 7}
for feature in FEATURES:
    RANK[feature] = 4
    RANK[feature + " commands"] = 6
ORDER = sorted(RANK, key=lambda layer: (RANK[layer], layer))

# Where operating-system #if lines belong.
SYSTEM_PLACES = ("platform/", "cli/posix_terminal.cpp", "cli/windows_terminal.cpp")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_IF = re.compile(
    r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|WIN32|Q_OS_\w+|__linux__|__linux|"
    r"__unix__|__unix|__APPLE__|_MSC_VER|__MINGW32__|__MINGW64__|__GLIBC__|_POSIX_\w*)\b")


def layer_of(path):
    """The layer of a file given relative to the source folder, or None when unchecked."""
    if path in BASE:
        return "base"
    folder, _, name = path.partition("/")
    if folder not in FOLDERS:
        return None
    if folder in FEATURES and re.match(r"[a-z_]*_commands\.(h|cpp)$", name):
        return folder + " commands"
    return folder


def allowed(source, target):
    a, b = layer_of(source), layer_of(target)
    if a == b:
        return True
    if b in FEATURES and a != "app" and a != "cli":
        # A feature's commands reach their own feature; the windows know none.
        return a == b + " commands"
    if b == "cli":
        return a == "app"
    return RANK[b] < RANK[a]


def sources(root):
    """(file relative to root, its lines) for every checked file."""
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(directory, name)
                    with open(full, encoding="utf-8", errors="replace") as text:
                        yield os.path.relpath(full, root).replace(os.sep, "/"), text.readlines()


def system_ifs(root):
    """How many operating-system #if lines each file outside their places holds."""
    counts = collections.Counter()
    for source, lines in sources(root):
        if not source.startswith(SYSTEM_PLACES):
            counts[source] += sum(1 for line in lines if SYSTEM_IF.match(line))
    return {source: count for source, count in counts.items() if count}


def includes(root):
    """(including file, included file, line number) for every checked file."""
    for source, lines in sources(root):
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match or match.group(1).endswith(".moc"):
                continue
            target = match.group(1)
            if "/" not in target and target not in BASE:
                # Beside the including file.
                target = os.path.dirname(source) + "/" + target
            if layer_of(target) is not None:
                yield source, target, number


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    counts = collections.Counter()
    broken = []
    for source, target, number in includes(root):
        counts[layer_of(source), layer_of(target)] += 1
        if not allowed(source, target):
            broken.append((source, target, number))

    print("Layers, bottom up, and how often each includes the others (own layer first):")
    for layer in ORDER:
        row = [(other, counts[layer, other]) for other in ORDER if counts[layer, other]]
        row.sort(key=lambda item: (item[0] != layer, -RANK[item[0]]))
        text = ", ".join(f"{other} {count}" for other, count in row) or "nothing"
        print(f"  {RANK[layer]} {layer:20} -> {text}")

    if broken:
        print(f"\nIncludes against the order ({len(broken)}):")
        for source, target, number in broken:
            print(f"  {source}:{number} includes {target} "
                  f"({layer_of(source)} -> {layer_of(target)})")
    else:
        print("\nNo include against the order.")

    found = system_ifs(root)
    print(f"\nOperating-system #if lines outside platform/ and cli's terminals: "
          f"{sum(found.values())}")
    misplaced = sorted(found)
    for source in misplaced:
        print(f"  {source} {found[source]}")
    if misplaced:
        print(f"Operating-system #if lines where they do not belong: {', '.join(misplaced)}")
    return 1 if broken or misplaced else 0


if __name__ == "__main__":
    sys.exit(main())
