#!/usr/bin/python3
"""What Orca says while a user works the program by the keyboard alone.

Started by orca_test.sh inside a private X server and D-Bus session in which Orca runs
and speech-dispatcher writes every text that Orca speaks as one line of SPOKEN_LOG
("<seconds since the epoch> <text>"):
    orca_driver.py PROGRAM WORK_DIR SPOKEN_LOG
It starts PROGRAM and goes through the commands a user gives with xdotool's keys: a file
encrypted and decrypted (a wrong password first), a folder locked and unlocked (a wrong
program password first), the program password changed (two differing entries first).
After each it prints what Orca said, key by key, and checks that the outcome was spoken
exactly once and within a second of the key that gave it. Then it opens and closes each
dialog ten times (the message box too, where a mount namespace lets the program see
no USB device list) and counts how often the main window came back active with the
focus on the control that opened it, and stops a long encrypt with Esc right after the
save dialog's replace question. Exits 1 when a check fails.
"""
import hashlib
import os
import re
import subprocess
import sys
import time
import unicodedata

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_reader_probe import find_app, pump, text_of, walk  # noqa: E402

APP_TITLE = "岚岫加密"
OPEN_TITLE = "请输入欲加解密的文件名："
SAVE_TITLE = "请输入欲保存到的文件名："
FOLDER_TITLE = "文件夹浏览"
LOGIN_TITLE = "输入密码"
SET_TITLE = "设置"
NEW_PROGRAM_PASSWORD = "B7654321"
FILE_PASSWORD = "pa55word"

# The outcomes as the program shows them (filecrypt/status_texts.h,
# folderlock/folder_texts.h, password/password_commands.cpp).
ENCRYPT_DONE = "加密：创建加密文件成功！"
ENCRYPT_CANCELLED = "加密：操作已取消。"
DECRYPT_WRONG = "解密：不正确的密码！"
DECRYPT_DONE = "解密：创建解密文件成功！"
FOLDER_UNLOCKABLE = " 该文件夹可以解密！"
FOLDER_ENTER_PASSWORD = "请输入解密密码"
FOLDER_WRONG_PASSWORD = "密码钥匙错误，请重新输入"
FOLDER_UNLOCK_DONE = "程序已完成恢复！\r\n请到文件夹所在目录查看！"
ENTRIES_DIFFER = "两次输入的密码不一致，请重新输入。"
BATCH_FOLDER_TITLE = "请选择保存解密文件的文件夹："
BATCH_SUMMARY = "解密：完成 1 个文件，失败 1 个。"
NOT_A_CONTAINER = "解密：指定文件不是加密文件！"

# The controls that open a dialog, by what they are called over AT-SPI.
BROWSE = ("push button", "选择文件")
ENCRYPT = ("push button", "加密(E)")
CHOOSE_FOLDER = ("push button", "请选择文件夹")
SET_PASSWORD = ("push button", "设置密码")
USB_KEY = ("check box", "用U盘作为密码钥匙进行加密")
NAME_BOX = ("text", "选择要加解密的文件：")
PASSWORD_BOX = ("password text", "输入密码：")
CONFIRM_BOX = ("password text", "确认密码：")

SETTLE = 2.0       # how long the speech after a command is collected
# Milliseconds between typed keys. The judged steps type as a fast typist does (10 keys
# a second; Orca echoes each key and keeps up at that pace). At machine speed (25 ms a
# key) the 40-character path typed into the save dialog, each key a text change, a
# caret move and the completer's list, brought Orca's queue to 111 events (its debug
# log); past 100 Orca drops the showing of every object but the focused one, so the
# outcome told a moment later was not spoken in 4 of 5 runs. The focus loops judge no
# speech and type fast.
TYPIST_PACE = 100
MACHINE_PACE = 25
PROMPT = 1.0       # how soon after its command an outcome must be spoken
REPEATS = 10
# A fresh /sys/bus that holds every bus of the real one but for USB, whose device
# folder is a plain file: the rest of the system looks as it is.
HIDE_USB_DEVICES = (
    "mount --make-rprivate / && real=../real-sys-bus && mkdir -p \"$real\" && "
    "mount --bind /sys/bus \"$real\" && "
    "mount -t tmpfs none /sys/bus && for bus in \"$real\"/*; do name=${bus##*/}; "
    "[ \"$name\" = usb ] && continue; mkdir \"/sys/bus/$name\" && "
    "mount --bind \"$bus\" \"/sys/bus/$name\" || exit 1; done && "
    "mkdir /sys/bus/usb && : >/sys/bus/usb/devices")


def norm(text):
    """Text as speech-dispatcher passes it on: its normalisation turns full-width
    punctuation into ASCII (NFKC); blanks, CR and LF count as one blank."""
    return re.sub(r"\s+", " ", unicodedata.normalize("NFKC", text)).strip()


class Speech:
    """The lines of the speech log, read as they come."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self._offset = 0

    def read(self):
        with open(self.path, "rb") as f:
            f.seek(self._offset)
            data = f.read()
        end = data.rfind(b"\n") + 1  # a line still being written waits
        self._offset += end
        for raw in data[:end].decode("utf-8", "replace").splitlines():
            stamp, _, text = raw.partition(" ")
            try:
                self.lines.append((float(stamp), text))
            except ValueError:
                self.lines.append((time.time(), raw))
        return self.lines

    def mark(self):
        return len(self.read())

    def since(self, mark):
        return self.read()[mark:]

    def wait_quiet(self, seconds, most):
        """Waits until nothing new has been spoken for seconds (at most most seconds):
        Orca works through the events of the step before, a dialog's file list above all,
        and a notification that comes while it lags behind is heard seconds late, or is
        dropped while its queue overflows."""
        end = time.monotonic() + most
        count = len(self.read())
        quiet_since = time.monotonic()
        while time.monotonic() < end:
            pump(0.1)
            now = len(self.read())
            if now != count:
                count, quiet_since = now, time.monotonic()
            elif time.monotonic() - quiet_since >= seconds:
                return


class Failure(Exception):
    pass


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=20)


def xdo(*args):
    result = run("xdotool", *args)
    if result.returncode != 0:
        raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def window_ids(title):
    return run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").stdout.split()


def active_window():
    return run("xdotool", "getactivewindow").stdout.strip()


def wait(what, probe, seconds):
    end = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # objects come and go while windows open and close
            found = None
        if found:
            return found
        if time.monotonic() > end:
            raise Failure(f"timed out after {seconds} s waiting for {what}")
        pump(0.05)


class Session:
    def __init__(self, program, work, spoken_log, initial_password):
        self.work = work
        self.speech = Speech(spoken_log)
        self.focused = None
        self.pace = TYPIST_PACE
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")
        # The one message box of the program comes when the USB key is chosen and the
        # list of devices cannot be made. Where a mount namespace of its own can be had,
        # the program sees a /sys/bus whose USB device folder is a plain file, so that
        # the list fails; elsewhere that case is not run.
        self.usb_list_fails = subprocess.run(
            ["unshare", "-m", "sh", "-c", HIDE_USB_DEVICES], cwd=os.path.dirname(program),
            capture_output=True, timeout=20).returncode == 0
        command = [program]
        if self.usb_list_fails:
            command = ["unshare", "-m", "sh", "-c", HIDE_USB_DEVICES + ' && exec "$0"', program]
        self.proc = subprocess.Popen(command, cwd=os.path.dirname(program),
                                     stdout=open(os.path.join(work, "logs", "program.out"), "w"),
                                     stderr=subprocess.STDOUT)
        desktop = pyatspi.Registry.getDesktop(0)
        self.app, self.window = wait("the main window over AT-SPI (is the Qt bridge on?)",
                                     lambda: find_app(desktop), 40)
        self.main_id = wait("the main window on screen", lambda: window_ids(APP_TITLE), 20)[0]
        wait("the main window to be active", lambda: active_window() == self.main_id, 10)
        self.actions = []  # (time, what was done) of the current step
        self.program_password = initial_password

    def _on_focus(self, event):
        if event.detail1:
            self.focused = event.source

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    # -- keys, each recorded with its time for the transcript
    def key(self, *keys):
        xdo("key", "--delay", "30", *keys)
        self.actions.append((time.time(), "key " + " ".join(keys)))
        return self.actions[-1][0]

    def type(self, text, shown=None):
        xdo("type", "--delay", str(self.pace), text)
        self.actions.append((time.time(), f"type {shown or text!r}"))
        return self.actions[-1][0]

    def replace_text(self, text, shown=None):
        """Selects what the focused box holds and types text over it."""
        self.key("ctrl+a")
        return self.type(text, shown)

    # -- what the toolkit and the window system say
    def focus(self):
        """The focused control of the application as (role, name), or None."""
        node = self.focused
        try:
            if node is not None and node.getState().contains(pyatspi.STATE_FOCUSED):
                return node.getRoleName(), node.name
        except Exception:
            pass
        return None

    def main_active(self):
        try:
            return self.window.getState().contains(pyatspi.STATE_ACTIVE)
        except Exception:
            return False

    def focus_on(self, control):
        focus = self.focus()
        return focus is not None and focus[0] == control[0] and focus[1] == control[1]

    def expect_focus(self, control, seconds=3):
        """A precondition: where the keys that follow must go."""
        wait(f"the focus on {control[1]} ({control[0]}), it is on {self.focus()}",
             lambda: self.focus_on(control) and active_window() == self.main_id, seconds)

    def note_focus(self, control, seconds=1):
        """Notes in the transcript when the focus is not where the keys that follow
        expect it; the keys go on, to whatever the toolkit holds focused."""
        try:
            self.expect_focus(control, seconds)
        except Failure:
            self.actions.append((time.time(), f"(the focus is not on {control[1]} but on "
                                 f"{self.focus()}; active window {active_window()}, "
                                 f"main {self.main_id})"))

    def accept(self, dialog_id):
        """Return in a dialog; again while the dialog stays the active window (a
        completion list still opening takes the first one)."""
        for _ in range(3):
            pressed = self.key("Return")
            try:
                wait("the dialog to give way", lambda: active_window() != dialog_id, 1.5)
                return pressed
            except Failure:
                pass
        raise Failure("the dialog stayed open after Return")

    def back_in_main(self, opener, seconds=1.0):
        """Whether, within seconds, the main window is active to the toolkit and to the
        window manager with the focus on opener; and what was seen last."""
        end = time.monotonic() + seconds
        while True:
            seen = (self.main_active(), active_window() == self.main_id, self.focus())
            if seen[0] and seen[1] and self.focus_on(opener):
                return True, seen
            if time.monotonic() > end:
                return False, seen
            pump(0.05)

    def dialog(self, title, other_than=()):
        """Waits for a window called title (not one of other_than) to be the active one."""
        def found():
            ids = [i for i in window_ids(title) if i not in other_than]
            return ids[-1] if ids and active_window() in ids else None
        dialog_id = wait(f"the window {title} to open and be active", found, 5)
        pump(0.3)  # its first focus settles before typing
        return dialog_id

    def message_box(self):
        """Waits for a window of the program other than the main one, that it gives no
        title of its own (the toolkit names it after the program file), to be active."""
        def found():
            active = active_window()
            if not active or active == self.main_id:
                return None
            owner = run("xdotool", "getwindowpid", active).stdout.strip()
            return active if owner == str(self.proc.pid) else None
        dialog_id = wait("a message box to open and be active", found, 5)
        pump(0.3)
        return dialog_id

    def after_dialog(self, seconds=1.0):
        """Where a dialog accepted in the scenario should have given the main window
        back: notes in the transcript when the toolkit does not hold it active, and
        gets it back, so that the scenario's next keys reach it."""
        try:
            wait("the main window active", lambda: self.main_active(), seconds)
            # The window manager hands the keyboard over a moment after the toolkit
            # takes the window for active: a key sent meanwhile can be lost.
            pump(0.3)
        except Failure:
            self.actions.append((time.time(), "(the main window is not active to the "
                                 f"toolkit; the focus is on {self.focus()})"))
            self.reactivate()

    def reactivate(self):
        """Makes the main window the active one again after a check left it elsewhere:
        Esc for a dialog or a completion list left open, then, as a click on the window
        would, the window minimised and raised (the window manager holds it active
        already; only a new activation tells the toolkit)."""
        for _ in range(3):
            if active_window() == self.main_id and self.main_active():
                return
            if active_window() == self.main_id and self.focus() is None:
                break  # no window of the program holds the keys
            self.key("Escape")
            pump(0.3)
            if active_window() == self.main_id and not self.main_active():
                break  # what took the key is gone; the toolkit still waits
        self.actions.append((time.time(), "(the main window minimised and raised again)"))
        run("xdotool", "windowminimize", "--sync", self.main_id)
        pump(0.3)
        run("xdotool", "windowactivate", "--sync", self.main_id)
        try:
            wait("the main window active", lambda: self.main_active(), 3)
            pump(0.3)  # the toolkit's focus settles before the next key
        except Failure:
            self.actions.append((time.time(), "(the main window is still not active)"))

    def fill_file_page(self, path, passwords):
        """The file page with path in its name box and the passwords in its password
        boxes, one after the other. Each box takes its keys once it has the focus: keys
        typed while the focus moves go to the control that loses it."""
        self.key("ctrl+1")
        self.expect_focus(NAME_BOX)
        self.type_name(path)
        for tabs, box, password in zip((("Tab", "Tab"), ("Tab",)), (PASSWORD_BOX, CONFIRM_BOX),
                                       passwords):
            self.key(*tabs)
            self.expect_focus(box)
            self.replace_text(password, "<password>")

    def type_name(self, text):
        """Types a name into the focused box, and makes sure that the box holds it (the
        first key may come before a dialog takes keys)."""
        for delay in (self.pace, max(self.pace, 80)):
            self.key("ctrl+a")
            xdo("type", "--delay", str(delay), text)
            self.actions.append((time.time(), f"type {text!r}"))
            try:
                wait("the name typed", lambda: text_of(self.focused) == text, 1.5)
                return
            except Failure:
                try:
                    held = text_of(self.focused)
                except Exception as error:  # a window that does not answer
                    held = error
                self.actions.append((time.time(), f"(the box holds {held!r})"))
        raise Failure(f"the dialog's name box does not take {text!r}")

    def shown(self, text):
        """Whether some showing object of the program's windows shows text."""
        wanted = norm(text)
        for window in self.app:
            try:
                if window is None or not window.getState().contains(pyatspi.STATE_SHOWING):
                    continue
            except Exception:
                continue
            for node, depth in walk(window):
                try:
                    if depth and not node.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                    if wanted in norm(node.name or "") or wanted in norm(text_of(node) or ""):
                        return True
                except Exception:
                    continue
        return False

    def status_texts(self):
        """What the main window's status lines show, for a failure's report."""
        found = []
        for node, _ in walk(self.window):
            try:
                if node.getRoleName() == "label" and re.match(
                        r"(加密|解密|状态栏|请输入|程序已|密码|操作)", node.name or ""):
                    found.append(node.name.replace("\r\n", " "))
            except Exception:
                continue
        return found

    def windows(self):
        ids = run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()
        return [(i, run("xdotool", "getwindowname", i).stdout.strip()) for i in ids]


def transcript(session, mark, start):
    """The step's keys and what was spoken, in time order, from start."""
    said = session.speech.since(mark)
    events = [(t, ">", what) for t, what in session.actions] + [(t, "<", text) for t, text in said]
    for t, kind, what in sorted(events, key=lambda e: e[0]):
        print(f"    {t - start:6.2f} {kind} {what}")
    return said


def judge(said, expected, command_time):
    """Whether expected was spoken exactly once, and within PROMPT of command_time."""
    wanted = norm(expected)
    heard = norm(" ".join(text for _, text in said))
    count = heard.count(wanted)
    if count != 1:
        return f"{expected!r} spoken {count} times (wanted once)"
    first = norm(re.split(r"[\r\n]+", expected.strip())[0])
    when = next((t for t, text in said if first in norm(text)), None)
    if when is not None and when - command_time > PROMPT:
        return f"{expected!r} spoken {when - command_time:.2f} s after its key (wanted within {PROMPT} s)"
    return None


def step(session, results, name, expected, actions, check=None, fresh=True):
    """Runs actions (which give the time of the key that should bring the outcome), then
    prints what was said and judges it."""
    print(f"--- step {name}")
    session.actions = []
    mark = session.speech.mark()
    start = time.time()
    if fresh:  # from the main window, whatever the step before left open
        session.reactivate()
    session.speech.wait_quiet(1.0, 10)
    failures = []
    command_time = None
    try:
        command_time = actions()
    except (Failure, GLib.GError) as error:
        failures.append(f"could not be done: {error}; windows on screen {session.windows()}, "
                        f"active {active_window()}; status lines {session.status_texts()}")
    if command_time is not None:
        while time.time() < command_time + SETTLE:
            pump(0.1)
    said = transcript(session, mark, start)
    session.actions = []
    if command_time is not None:
        for text in expected:
            problem = judge(said, text, command_time)
            if problem:
                on_screen = session.shown(text)
                failures.append(problem + ("; it is shown in the window" if on_screen
                                           else "; it is not shown in the window either"))
        if check is not None:
            problem = check()
            if problem:
                failures.append(problem)
    for failure in failures:
        print(f"    FAIL {failure}")
    if not failures:
        print("    ok")
    results.append((name, failures))


def scenario(session, results):
    work = session.work
    files = os.path.join(work, "files")
    os.makedirs(files)
    letter = os.path.join(files, "letter.txt")
    with open(letter, "w") as f:
        f.write("a letter to be encrypted\n")
    container = os.path.join(files, "letter.lx")
    restored = os.path.join(files, "letter.out")
    folder = os.path.join(work, "photos")
    os.makedirs(folder)
    with open(os.path.join(folder, "beach.txt"), "w") as f:
        f.write("sand\n")
    s = session

    # The file chosen with the open dialog, the passwords typed, Alt+E, the name typed
    # into the save dialog.
    def encrypt():
        s.key("ctrl+1")
        s.key("Tab")
        s.note_focus(BROWSE)
        s.key("space")
        s.type_name(letter)
        s.accept(s.dialog(OPEN_TITLE))
        s.after_dialog()
        s.note_focus(BROWSE)
        # Each box takes the keys once it has the focus: keys typed while it moves go to
        # the control that is losing it.
        s.key("Tab")
        s.expect_focus(PASSWORD_BOX)
        s.type(FILE_PASSWORD, "<password>")
        s.key("Tab")
        s.expect_focus(CONFIRM_BOX)
        s.type(FILE_PASSWORD, "<password>")
        s.key("alt+e")
        save = s.dialog(SAVE_TITLE)
        s.type_name(container)
        return s.accept(save)

    step(s, results, "a: encrypt a file", [ENCRYPT_DONE], encrypt,
         lambda: None if os.path.isfile(container) else "no container was written")

    def decrypt(password):
        def actions():
            s.fill_file_page(container, [password])
            pressed = s.key("alt+d")
            if password != FILE_PASSWORD:
                return pressed
            save = s.dialog(SAVE_TITLE)
            s.type_name(restored)
            return s.accept(save)
        return actions

    step(s, results, "b: decrypt with a wrong password", [DECRYPT_WRONG], decrypt("wrong-one"))

    def restored_right():
        if not os.path.isfile(restored):
            return "no decrypted file was written"
        with open(restored) as f:
            if f.read() != "a letter to be encrypted\n":
                return "the decrypted file differs from the original"
        return None

    step(s, results, "c: decrypt with the right password", [DECRYPT_DONE],
         decrypt(FILE_PASSWORD), restored_right)

    def choose_folder():
        s.key("ctrl+2")
        s.note_focus(CHOOSE_FOLDER)
        s.key("alt+o")
        dialog = s.dialog(FOLDER_TITLE)
        s.type_name(folder)
        pressed = s.accept(dialog)
        s.after_dialog()
        return pressed

    # What is said after choosing is printed for reading; the outcomes judged are the
    # lock's.
    step(s, results, "d0: choose a folder (transcript only)", [], choose_folder)

    def was_locked():
        if os.path.isdir(folder) or not [n for n in os.listdir(work) if n.startswith("photos.")]:
            return "the folder was not renamed"
        return None

    # The lock message is at once replaced by the prompt for the unlock password.
    step(s, results, "d: lock the folder", [FOLDER_UNLOCKABLE, FOLDER_ENTER_PASSWORD],
         lambda: s.key("alt+e"), was_locked)

    def unlock(password):
        def actions():
            s.key("ctrl+2")
            s.note_focus(CHOOSE_FOLDER)
            s.key("Tab", "Tab")
            s.note_focus(("password text", "解密密码"))
            s.replace_text(password, "<password>")
            return s.key("Return")
        return actions

    step(s, results, "e: unlock with a wrong password", [FOLDER_WRONG_PASSWORD],
         unlock("Wrong999"))
    step(s, results, "f: unlock with the program password", [FOLDER_UNLOCK_DONE],
         unlock(s.program_password),
         lambda: None if os.path.isdir(folder) else "the folder has not its old name again")

    def open_set_password():
        s.key("ctrl+2")
        s.note_focus(CHOOSE_FOLDER)
        s.key("alt+p")
        login = s.dialog(LOGIN_TITLE)
        s.type(s.program_password, "<password>")
        s.accept(login)
        s.dialog(SET_TITLE, (login,))
        s.type(NEW_PROGRAM_PASSWORD, "<password>")
        s.key("Tab")
        s.type(NEW_PROGRAM_PASSWORD[::-1], "<another password>")
        return s.key("Return")

    step(s, results, "g1: set a password, the two entries differ", [ENTRIES_DIFFER],
         open_set_password)

    def set_password():
        window = s.dialog(SET_TITLE)
        s.replace_text(NEW_PROGRAM_PASSWORD, "<password>")
        return s.accept(window)

    def windows_closed():
        if window_ids(SET_TITLE) or window_ids(LOGIN_TITLE):
            return "the password windows are still open"
        s.program_password = NEW_PROGRAM_PASSWORD
        return None

    step(s, results, "g2: set a password, the entries agree", [], set_password, windows_closed,
         fresh=False)

    # Two files chosen together in the open dialog (typed as the dialog takes several
    # names), decrypted as a batch into one folder: the container opens, the plain file
    # fails, and both the summary and the failure with its reason are spoken.
    batch_out = os.path.join(work, "batch-out")
    os.makedirs(batch_out)

    def batch_decrypt():
        s.key("ctrl+1")
        s.key("Tab")
        s.note_focus(BROWSE)
        s.key("space")
        dialog = s.dialog(OPEN_TITLE)
        s.type_name(f'"{container}" "{letter}"')
        s.accept(dialog)
        s.after_dialog()
        s.note_focus(BROWSE)
        s.key("Tab")
        s.expect_focus(PASSWORD_BOX)
        s.replace_text(FILE_PASSWORD, "<password>")
        s.key("alt+d")
        pick = s.dialog(BATCH_FOLDER_TITLE)
        s.type_name(batch_out)
        pressed = s.accept(pick)
        s.message_box()
        return pressed

    def batch_done():
        s.key("Escape")  # the message of the failures
        if os.listdir(batch_out) != ["letter.lx"]:
            return f"the batch wrote {os.listdir(batch_out)}, not the restored letter alone"
        return None

    step(s, results, "h: decrypt two files as a batch, one of them no container",
         [BATCH_SUMMARY, NOT_A_CONTAINER], batch_decrypt, batch_done)
    return letter, container, folder


def focus_returns(session, letter, container, folder):
    """Opens each dialog REPEATS times from its button, with the focus on the button and
    Space (so that the control that opened it is the one that had the focus), closes it,
    and counts the returns to that button."""
    s = session
    s.pace = MACHINE_PACE
    counts = []

    def tab_to(control, most=6):
        for _ in range(most):
            if s.focus_on(control):
                return
            before = s.focused
            s.key("Tab")
            try:  # the focus event, before the next Tab
                wait("the focus to move", lambda: s.focused is not before, 0.8)
            except Failure:
                pass
        s.expect_focus(control, 1)

    def fill_file_page(path):
        s.fill_file_page(path, [FILE_PASSWORD, FILE_PASSWORD])

    def open_dialog():
        s.key("ctrl+1", "Tab")
        s.expect_focus(BROWSE)
        s.key("space")
        s.dialog(OPEN_TITLE)
        s.key("Escape")

    def save_dialog():
        fill_file_page(letter)
        tab_to(ENCRYPT)
        s.key("space")
        s.dialog(SAVE_TITLE)
        s.key("Escape")

    def replace_question():
        fill_file_page(letter)
        tab_to(ENCRYPT)
        s.key("space")
        save = s.dialog(SAVE_TITLE)
        s.type_name(container)
        s.accept(save)
        s.dialog(SAVE_TITLE, (save,))  # the question bears the dialog's title
        s.key("alt+y")

    def open_dialog_typed():
        s.key("ctrl+1", "Tab")
        s.expect_focus(BROWSE)
        s.key("space")
        dialog = s.dialog(OPEN_TITLE)
        s.type_name(letter)
        s.accept(dialog)

    def folder_dialog():
        s.key("ctrl+2")
        s.expect_focus(CHOOSE_FOLDER)
        s.key("space")
        s.dialog(FOLDER_TITLE)
        s.key("Escape")

    def folder_dialog_typed():
        s.key("ctrl+2")
        s.expect_focus(CHOOSE_FOLDER)
        s.key("space")
        dialog = s.dialog(FOLDER_TITLE)
        s.type_name(folder)
        s.accept(dialog)

    def login_window():
        s.key("ctrl+2")
        tab_to(SET_PASSWORD)
        s.key("space")
        s.dialog(LOGIN_TITLE)
        s.key("Escape")

    def set_password_window():
        s.key("ctrl+2")
        tab_to(SET_PASSWORD)
        s.key("space")
        login = s.dialog(LOGIN_TITLE)
        s.type(s.program_password, "<password>")
        s.accept(login)
        s.dialog(SET_TITLE, (login,))
        s.key("Escape")

    def message_box():
        s.key("ctrl+1")
        tab_to(USB_KEY, 8)
        if s.focused.getState().contains(pyatspi.STATE_CHECKED):
            s.key("space")  # the key dropped as the last run left it, so that Space chooses it
            wait("the box unchecked",
                 lambda: not s.focused.getState().contains(pyatspi.STATE_CHECKED), 2)
        s.key("space")
        s.message_box()
        s.key("Return")

    cases = [
        ("the open dialog (选择文件, Esc)", BROWSE, open_dialog),
        ("the open dialog (选择文件, a name typed, Return)", BROWSE, open_dialog_typed),
        ("the save dialog (加密, Esc)", ENCRYPT, save_dialog),
        ("the replace question (加密, existing name, Alt+Y)", ENCRYPT, replace_question),
        ("the folder dialog (请选择文件夹, Esc)", CHOOSE_FOLDER, folder_dialog),
        ("the folder dialog (请选择文件夹, a path typed, Return)", CHOOSE_FOLDER,
         folder_dialog_typed),
        ("the login window (设置密码, Esc)", SET_PASSWORD, login_window),
        ("the set-password window (设置密码, password, Esc)", SET_PASSWORD, set_password_window),
    ]
    if s.usb_list_fails:
        cases.append(("the message box (U盘, no device list, Return)", USB_KEY, message_box))
    else:
        print("    the message box: not run, no mount namespace to hide the USB devices in")
    print("--- focus return after a dialog closes")
    for name, opener, actions in cases:
        began = time.monotonic()
        good, runs, misses = 0, 0, []
        for _ in range(REPEATS + 3):  # a few more tries for a time the dialog did not open
            if runs == REPEATS:
                break
            s.actions = []
            s.reactivate()
            try:
                actions()
            except (Failure, GLib.GError) as error:
                if not any(m.startswith("not run") for m in misses):
                    print(f"    {name}: the first time it could not be done, the keys were:")
                    for _, what in s.actions:
                        print(f"        > {what}")
                    print(f"        windows on screen {s.windows()}, active {active_window()}")
                    print(f"        status lines {s.status_texts()}")
                misses.append(f"not run: {error}")
                continue
            runs += 1
            ok, seen = s.back_in_main(opener)
            if ok:
                good += 1
            else:
                misses.append(f"main window active to the toolkit {seen[0]}, to the window "
                              f"manager {seen[1]}, focus on {seen[2]}")
        print(f"    {name}: {good}/{runs} back on {opener[1]} "
              f"({time.monotonic() - began:.0f} s)")
        for miss in sorted(set(misses)):
            print(f"        {misses.count(miss)}x {miss}")
        counts.append((name, good, runs))
    return counts


def cancel_long_encrypt(session, container, results):
    """Esc right after the replace question stops a long encrypt and keeps the old
    container as it was."""
    big = os.path.join(session.work, "files", "big.bin")
    with open(big, "wb") as f:
        f.truncate(2 << 30)  # sparse: quick to make, seconds to encrypt
    with open(container, "rb") as f:
        before = hashlib.sha256(f.read()).hexdigest()
    s = session

    def actions():
        s.fill_file_page(big, [FILE_PASSWORD, FILE_PASSWORD])
        s.key("alt+e")
        save = s.dialog(SAVE_TITLE)
        s.type_name(container)
        s.accept(save)
        question = s.dialog(SAVE_TITLE, (save,))
        s.key("alt+y")
        wait("the question to close", lambda: active_window() != question, 3)
        # As a user who listens: Esc once Orca has told the closing of the question and
        # the window come back, not while it still works through the dialog's events.
        s.speech.wait_quiet(0.5, 2.0)
        return s.key("Escape")

    def unchanged():
        # Stopped, the work ends at its next block; not stopped, it ends when the file is
        # written. Either way the percentage goes from the label.
        try:
            wait("the encrypt to end", lambda: not s.shown("加密：正在加密"), 90)
        except Failure as error:
            return str(error)
        with open(container, "rb") as f:
            after = hashlib.sha256(f.read()).hexdigest()
        problems = []
        if after != before:
            problems.append("the old container was replaced")
        if not s.shown(ENCRYPT_CANCELLED):
            problems.append(f"the window does not show {ENCRYPT_CANCELLED!r}")
        return "; ".join(problems) or None

    step(s, results, "esc: Esc after the replace question stops a long encrypt",
         [ENCRYPT_CANCELLED], actions, unchanged)
    os.remove(big)


def main():
    program, work, spoken_log, initial_password = sys.argv[1:5]
    session = Session(program, work, spoken_log, initial_password)
    results = []
    try:
        letter, container, folder = scenario(session, results)
        cancel_long_encrypt(session, container, results)
        counts = focus_returns(session, letter, container, folder)
    finally:
        session.close()
    print("--- summary")
    failed = False
    for name, failures in results:
        print(f"    {'FAIL' if failures else 'ok  '} {name}")
        failed |= bool(failures)
    for name, good, runs in counts:
        print(f"    {'ok  ' if good == runs == REPEATS else 'FAIL'} focus back after {name}: "
              f"{good}/{runs}")
        failed |= not good == runs == REPEATS
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
