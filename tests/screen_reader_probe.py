#!/usr/bin/python3
"""What a screen reader hears of the running program, read over AT-SPI.

Started by screen_reader_test.sh inside a private X server and D-Bus session:
    screen_reader_probe.py PROGRAM WORK_DIR [--dump-only]
It starts PROGRAM, prints every accessible object of its window (role, name, text),
then types a password into the file page's password boxes on the keyboard (none of its
characters may be heard in an event or read from the box), then encrypts a file the way a
screen-reader user would (the file name and the
passwords written through the accessible text interfaces, 加密 pressed through its
action, the save dialog accepted with Enter), and prints what the status label says
afterwards and which change events arrived. Then, with the keyboard alone, it goes to
the folder page (Ctrl+2), presses the focused 选择文件夹 with Enter, chooses a folder
in the dialog and reads the folder status box. Without --dump-only it also checks what a
screen reader must be told and exits 1 when something is missing.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP_TITLE = "岚岫加密"
START_STATUS = "状态栏：文件加密可用于发送加密邮件。"
DONE_STATUS = "加密：创建加密文件成功！"
SAVE_TITLE = "请输入欲保存到的文件名："
FOLDER_TITLE = "文件夹浏览"
LOCKABLE_STATUS = " 该文件夹可以加密！"
PASSWORD = "pa55word"
# Typed into the password boxes; none of its characters may reach a listener.
MARKER = "Mk7secret"

# Controls by their place in the window, which is the layout's rectangle moved by its
# page's place: the content area starts at (2, 24), and in it the file page at (1, 70),
# the folder page at (0, 70).
FILE_PAGE = (3, 94)
FOLDER_PAGE = (2, 94)
PLACES = {
    "文件名编辑框": (FILE_PAGE, 16, 48, 469, 24),
    "密码编辑框": (FILE_PAGE, 88, 77, 157, 24),
    "密码编辑框1": (FILE_PAGE, 328, 77, 157, 24),
    "加密": (FILE_PAGE, 61, 319, 224, 48),
    "状态栏": (FILE_PAGE, 149, 24, 328, 16),
    "标签1": (FILE_PAGE, 13, 394, 568, 88),
    "选择文件夹": (FOLDER_PAGE, 467, 93, 104, 61),
    "编辑框2": (FOLDER_PAGE, 117, 129, 337, 25),
}


def pump(seconds):
    """Lets queued AT-SPI events reach the listeners for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_for(what, probe, seconds=30):
    end = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception as error:  # objects come and go while the window builds
            found, last_error = None, error
        if found:
            return found
        pump(0.2)
    raise SystemExit(f"timed out waiting for {what} (last error: {last_error!r})")


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def rect_of(node, window):
    """The node's rectangle relative to the window (Qt reports window coordinates as
    screen coordinates, so both are taken on the screen)."""
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        w = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return (e.x - w.x, e.y - w.y, e.width, e.height)


def show(s):
    return None if s is None else s.replace("\r", "\\r").replace("\n", "\\n")


def dump(window, title):
    print(f"--- {title}")
    for node, depth in walk(window):
        if depth > 0 and not showing(node):
            continue
        line = f"{'  ' * depth}{node.getRoleName()} name={show(node.name)!r}"
        text = text_of(node)
        if text and text != node.name:
            line += f" text={show(text)!r}"
        if node.description:
            line += f" description={show(node.description)!r}"
        print(line)


def find_app(desktop):
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == APP_TITLE:
                return app, window
    return None


def at_place(window, name):
    page, x, y, w, h = PLACES[name]
    wanted = (x + page[0], y + page[1], w, h)
    for node, _ in walk(window):
        if showing(node) and rect_of(node, window) == wanted:
            return node
    raise LookupError(f"nothing at the place of {name} {wanted}")


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def answer_dialog(title, typed):
    """Types into the dialog's name box, which has the focus, and presses Enter."""
    dialog_id = wait_for(f"the dialog {title}", lambda: subprocess.run(
        ["xdotool", "search", "--name", title], capture_output=True, text=True).stdout.split())[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", dialog_id], check=False)
    pump(0.5)
    xdotool("type", typed)
    xdotool("key", "Return")


def press_button(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else
                    names.index("press") if "press" in names else 0)


def named(window, role, name):
    for node, _ in walk(window):
        if showing(node) and node.getRoleName() == role and name in (node.name or ""):
            return node
    raise LookupError(f"no {role} named {name}")


def password_boxes(window, count):
    found = [node for node, _ in walk(window)
             if showing(node) and node.getRoleName() == "password text"]
    return found if len(found) == count else None


def enabled_password_box(window):
    for node, _ in walk(window):
        state = node.getState()
        if (node.getRoleName() == "password text" and state.contains(pyatspi.STATE_SHOWING)
                and state.contains(pyatspi.STATE_ENABLED)):
            return node
    return None


def new_dialog(app, known):
    for window in app:
        if (window is not None and window.name != APP_TITLE and window.name not in known
                and window.getState().contains(pyatspi.STATE_SHOWING)):
            return window
    return None


def type_marker(node, box, heard, window):
    """Types the marker into a password box of window by the keyboard; gives what the bus
    said meanwhile, and what the box reads as."""
    ids = subprocess.run(["xdotool", "search", "--name", f"^{window.name}$"],
                         capture_output=True, text=True).stdout.split()
    if ids:
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], check=False)
        pump(0.3)
    node.queryComponent().grabFocus()
    pump(0.3)
    if not node.getState().contains(pyatspi.STATE_FOCUSED) and ids:
        # A click where the box is, as a user would put the focus there.
        x, y, w, h = rect_of(node, window)
        xdotool("mousemove", "--window", ids[-1], str(x + w // 2), str(y + h // 2), "click", "1")
    wait_for(f"the focus on {box}", lambda: node.getState().contains(pyatspi.STATE_FOCUSED),
             seconds=5)
    heard.clear()
    xdotool("type", "--delay", "50", MARKER)
    wait_for(f"{box} to hold the typed password",
             lambda: node.queryText().characterCount == len(MARKER), seconds=10)
    pump(0.5)
    # Every text change anywhere, and what else is said of the box itself (another
    # window's title changing meanwhile says nothing of the password).
    said = [e for e in heard if e[0].startswith("object:text-changed")] + \
        [e for e in heard if not e[0].startswith("object:text-changed") and e[1] == show(node.name)]
    print(f"--- events heard while typing into {box}:")
    for event in said:
        print("   ", event)
    said.append(("text", box, show(text_of(node))))
    said.append(("name", box, show(node.name)))
    return said


def main():
    program, work = sys.argv[1], sys.argv[2]
    dump_only = "--dump-only" in sys.argv[3:]
    plain = os.path.join(work, "letter.txt")
    with open(plain, "w", encoding="utf-8") as f:
        f.write("a letter to be encrypted\n")

    events = []

    def heard(event):
        # Only the main window's own objects: the save dialog has its own chatter.
        node = event.source
        try:
            # Up to the top-level window: the one whose parent is the application (an
            # unnamed filler on the way only holds controls).
            while node is not None and node.parent is not None and \
                    node.parent.getRoleName() != "application":
                node = node.parent
            if node is None or node.name != APP_TITLE:
                return
        except Exception:  # a dead object
            return
        events.append((event.type, show(event.source.name), show(str(event.any_data))))

    for kind in ("object:property-change:accessible-name",
                 "object:property-change:accessible-value", "object:text-changed"):
        pyatspi.Registry.registerEventListener(heard, kind)

    # Everything said of text anywhere on the bus, the password windows included.
    heard_anywhere = []

    def overheard(event):
        try:
            heard_anywhere.append((event.type, show(event.source.name), show(str(event.any_data))))
        except Exception:  # a dead object
            heard_anywhere.append((event.type, None, show(str(event.any_data))))

    for kind in ("object:text-changed", "object:property-change:accessible-name",
                 "object:property-change:accessible-value",
                 "object:property-change:accessible-description"):
        pyatspi.Registry.registerEventListener(overheard, kind)

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    proc = subprocess.Popen([program], env=env, cwd=work)
    failures = []
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        first_app, window = wait_for("the main window over AT-SPI", lambda: find_app(desktop))
        # The page is complete once the status label is there.
        wait_for("the file page", lambda: at_place(window, "状态栏"))
        dump(window, "before the encrypt")
        # The program's own windows, and nothing else: a web engine leaves a frame named
        # "Offscreen" among them, which a screen reader lists beside the main window.
        top_level = [w.name for w in first_app if w is not None]
        print(f"--- top-level windows: {top_level}")

        status = at_place(window, "状态栏")
        note = at_place(window, "标签1")
        names = {n: at_place(window, n).name for n in ("文件名编辑框", "密码编辑框", "加密")}
        status_before = status.name

        # A password typed on the keyboard reaches a listener only as placeholders.
        window_id = subprocess.run(["xdotool", "search", "--name", f"^{APP_TITLE}$"],
                                   capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=False)
        typed_events = {}
        for box in ("密码编辑框", "密码编辑框1"):
            node = at_place(window, box)
            node.queryComponent().grabFocus()
            wait_for(f"the focus on {box}",
                     lambda: node.getState().contains(pyatspi.STATE_FOCUSED), seconds=5)
            events.clear()
            xdotool("type", "--delay", "50", MARKER)
            wait_for(f"{box} to hold the typed password",
                     lambda: node.queryText().characterCount == len(MARKER), seconds=10)
            pump(0.5)
            typed_events[box] = [e for e in events if e[0].startswith("object:text-changed")]
            print(f"--- events heard while typing into {box}:")
            for event in typed_events[box]:
                print("   ", event)
            print(f"--- {box} reads as", repr(text_of(node)), "of", node.queryText().characterCount)
            typed_events[box].append(("text", box, show(text_of(node))))

        at_place(window, "文件名编辑框").queryEditableText().setTextContents(plain)
        for box in ("密码编辑框", "密码编辑框1"):
            at_place(window, box).queryEditableText().setTextContents(PASSWORD)
        pump(0.5)
        events.clear()
        button = at_place(window, "加密")
        action = button.queryAction()
        press = [i for i in range(action.nActions) if action.getName(i) in ("Press", "press")]
        action.doAction(press[0] if press else 0)

        # The save dialog opens in the result folder; its name box has the focus. A name
        # typed there and Enter save the container. (The name is proposed only for a
        # file chosen with the open dialog or dropped, not for a typed path.)
        answer_dialog(SAVE_TITLE, "letter.txt")
        # The file on disk tells that the encrypt ended, whatever the label tells.
        encrypted = os.path.join(work, "已加密文件", "letter.txt")
        wait_for("the encrypt to end", lambda: os.path.isfile(encrypted), seconds=20)
        pump(1.0)
        dump(window, "after the encrypt")
        print("--- status label: before", repr(status_before), "after", repr(status.name))
        print("--- events heard after pressing 加密:")
        for event in events:
            print("   ", event)
        print("--- container written:", os.path.isfile(encrypted))
        file_events = list(events)

        # The folder page by the keyboard alone, in the real window system.
        folder = os.path.join(os.path.dirname(work), "photos")
        os.makedirs(folder, exist_ok=True)
        window_id = subprocess.run(["xdotool", "search", "--name", f"^{APP_TITLE}$"],
                                   capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=False)
        xdotool("key", "ctrl+2")
        choose = wait_for("the folder page", lambda: at_place(window, "选择文件夹"))
        status_box = at_place(window, "编辑框2")
        wait_for("the focus on 选择文件夹",
                 lambda: choose.getState().contains(pyatspi.STATE_FOCUSED), seconds=5)
        events.clear()
        xdotool("key", "Return")
        answer_dialog(FOLDER_TITLE, folder)
        wait_for("the folder's state", lambda: text_of(status_box) == LOCKABLE_STATUS,
                 seconds=10)
        pump(1.0)
        dump(window, "the folder page after choosing a folder")
        print("--- status box:", repr(status_box.name), repr(text_of(status_box)))
        print("--- events heard after choosing the folder:")
        for event in events:
            print("   ", event)
        folder_events = [e for e in events if e[1] == "操作状态"]

        # The two password windows: the login window (no settings file yet: the empty
        # password opens it), then the set-password window over it.
        press_button(named(window, "push button", "设置密码"))
        app = find_app(pyatspi.Registry.getDesktop(0))[0]
        login = wait_for("the login window", lambda: new_dialog(app, set()))
        box = wait_for("the login window's box", lambda: enabled_password_box(login))
        typed_events["LoginWindow 编辑框1"] = type_marker(box, "LoginWindow 编辑框1",
                                                         heard_anywhere, login)
        xdotool("key", "ctrl+a", "BackSpace", "Return")
        setter = wait_for("the set-password window", lambda: new_dialog(app, {login.name}))
        boxes = wait_for("its two boxes", lambda: password_boxes(setter, 2))
        for i, box in enumerate(boxes):
            name = f"SetPasswordWindow 编辑框{i + 1}"
            typed_events[name] = type_marker(box, name, heard_anywhere, setter)
        xdotool("key", "Escape")

        heard_typing = [e for box in typed_events.values() for e in box]
        checks = [
            ("typing into a password box is announced",
             all(any(e[0].startswith("object:text-changed:insert") for e in typed_events[box])
                 for box in typed_events)),
            ("no character of a typed password is heard or read",
             not any(c in (e[2] or "") for e in heard_typing for c in MARKER)),
            ("main window is a frame", window.getRoleName() == "frame"),
            ("no stray frame beside the main window", "Offscreen" not in top_level),
            ("status label reads its first text", status_before == START_STATUS),
            ("status label reads the outcome", status.name == DONE_STATUS),
            ("status change is announced",
             any(e[0] == "object:property-change:accessible-name" and e[1] == DONE_STATUS
                 for e in file_events)),
            ("the note is read whole", note.name.count("\n") >= 2 and
             note.name.rstrip().endswith("“已解密的文件夹”中。）")),
            ("file name box named by its caption", names["文件名编辑框"] == "选择要加解密的文件："),
            ("password box named by its caption", names["密码编辑框"] == "输入密码："),
            ("button read by its caption", names["加密"] == "加密(E)"),
            ("container written", os.path.isfile(encrypted)),
            ("status box read by its caption and text",
             status_box.name == "操作状态" and text_of(status_box) == LOCKABLE_STATUS),
            ("status box change is announced",
             any(e[0].startswith("object:text-changed:insert") and
                 e[2] == show(LOCKABLE_STATUS) for e in folder_events)),
        ]
        for what, ok in checks:
            print(f"--- {'ok  ' if ok else 'FAIL'} {what}")
            if not ok:
                failures.append(what)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
    if failures and not dump_only:
        sys.exit(1)


if __name__ == "__main__":
    main()
