#!/usr/bin/env python3
"""Times lanxiu-file against the password-based tools that a user would pick instead.

Every tool encrypts and decrypts the same random file, whole process from start to
exit, several runs each; the script prints the medians, the peak resident memory of
each process and the speed-up of lanxiu-file over each peer: the peer's median time over
lanxiu-file's (above 1: lanxiu-file is faster). Every round trip is checked against the input.

The peers come from Debian's packages (apt-get install gpg age p7zip-full) and run in
the password mode with their defaults, as a user would type them:
  gpg --symmetric        passphrase through --pinentry-mode loopback, on stdin
  age -p                 passphrase typed at its prompt (a pseudo-terminal here)
  7z a -p                default compression (LZMA2), and -mx=0 (store) for reference
  openssl enc -pbkdf2    AES-256-CBC, passphrase on stdin
age -p leaves its output in the page cache; "age -p + sync" adds `sync -d` of its output
to the timed command, for a fair comparison with lanxiu-file, which syncs before it
reports success.

The floor is what no tool with the same key derivation and the same durability can beat:
one command that runs lanxiu-file on an empty file (its key derivation, a sync of a
tiny file) and then copies the input (for decrypt, the container) to the output with
`dd bs=4M conv=fdatasync`. The last columns give lanxiu-file's time over the floor's.
Outputs are removed before each run (untimed), so no tool pays for deleting an old one,
and the disk is flushed before each run (untimed, `sync`), so that no tool pays for the
writeback of the one before it: lanxiu-file syncs its output before it reports success,
and would otherwise wait for what a peer that does not sync left in the page cache.
The tools take turns round by round (A B C, then B C A, ...), so that whatever else the
machine does falls on all of them alike; --baseline adds an older lanxiu-file to the
turns, for a before-and-after of a change.

  bench/compare_peers.py --lanxiu-file build/cli/lanxiu-file [--size-mib 512] [--runs 5]
                         [--only "lanxiu-file,age -p"] [--baseline old/lanxiu-file]
"""
import argparse
import atexit
import hashlib
import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PASSWORD = "compare peers 2024"


def run_piped(argv, password, env=None):
    """Runs argv with the password on stdin; returns (seconds, peak RSS in KiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    proc.stdin.write((password + "\n").encode())
    proc.stdin.close()
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {err.decode(errors='replace')}")
    return seconds, usage.ru_maxrss


def run_with_terminal(argv, password, prompts):
    """Runs argv under a pseudo-terminal and types the password at each prompt."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    seen = b""
    answered = 0
    while True:
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        while answered < prompts and seen.count(b"assphrase") > answered:
            os.write(fd, (password + "\n").encode())
            answered += 1
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    os.close(fd)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError(f"{argv[0]} failed ({code}): {seen.decode(errors='replace')}")
    return seconds, usage.ru_maxrss


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            digest.update(block)
    return digest.hexdigest()


def make_input(path, size):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open(path, "wb") as f:
        left = size
        while left:
            block = os.urandom(min(left, 1 << 20))
            f.write(block)
            left -= len(block)


def tools(args, work, source):
    """(name, encrypt(out), decrypt(container, out) -> restored path, runs)."""
    gnupghome = os.path.join(work, "gnupg")
    os.makedirs(gnupghome, mode=0o700, exist_ok=True)
    gpg_env = dict(os.environ, GNUPGHOME=gnupghome)
    gpg = ["gpg", "--batch", "--yes", "--quiet", "--no-symkey-cache", "--pinentry-mode",
           "loopback", "--passphrase-fd", "0"]
    lanxiu = args.lanxiu_file
    extract = os.path.join(work, "7z-out")
    name = os.path.basename(source)

    def seven_zip(level_args):
        def encrypt(out):
            return run_piped(["7z", "a", "-bd", "-y", f"-p{PASSWORD}", *level_args, out, source], "")

        def decrypt(container, out):
            shutil.rmtree(extract, ignore_errors=True)
            result = run_piped(["7z", "x", "-bd", "-y", f"-p{PASSWORD}", f"-o{extract}", container], "")
            os.replace(os.path.join(extract, name), out)
            return result
        return encrypt, decrypt

    seven_default = seven_zip([])
    seven_store = seven_zip(["-mx=0"])
    baseline = []
    if args.baseline:
        old = os.path.abspath(args.baseline)
        baseline = [("lanxiu-file (baseline)",
                     lambda out: run_piped([old, "encrypt", source, out], PASSWORD),
                     lambda c, out: run_piped([old, "decrypt", c, out], PASSWORD), args.runs)]
    # The floor's empty file and its container, made once (untimed).
    empty = os.path.join(work, "empty.bin")
    empty_container = os.path.join(work, "empty.lx")
    empty_out = os.path.join(work, "empty.out")
    open(empty, "wb").close()
    if os.path.exists(empty_container):
        os.remove(empty_container)
    run_piped([lanxiu, "encrypt", empty, empty_container], PASSWORD)

    def floor(lanxiu_args, copied):
        def run(out):
            script = ('rm -f "$OUT_EMPTY" && "$0" "$@" && '
                      'dd if="$COPIED" of="$OUT" bs=4M conv=fdatasync status=none')
            env = dict(os.environ, COPIED=copied, OUT=out, OUT_EMPTY=empty_out)
            return run_piped(["sh", "-c", script, lanxiu, *lanxiu_args], PASSWORD, env)
        return run

    def synced(step):
        """step, then `sync -d` of its output (the last path), timed together."""
        def run(*paths):
            seconds, rss = step(*paths)
            start = time.perf_counter()
            subprocess.run(["sync", "-d", paths[-1]], check=True)
            return seconds + time.perf_counter() - start, rss
        return run

    def age_encrypt(out):
        return run_with_terminal(["age", "-p", "-o", out, source], PASSWORD, 2)

    def age_decrypt(container, out):
        return run_with_terminal(["age", "-d", "-o", out, container], PASSWORD, 1)

    return baseline + [
        ("floor",
         floor(["encrypt", empty, empty_out], source),
         lambda c, out: floor(["decrypt", empty_container, empty_out], c)(out), args.runs),
        ("lanxiu-file",
         lambda out: run_piped([lanxiu, "encrypt", source, out], PASSWORD),
         lambda c, out: run_piped([lanxiu, "decrypt", c, out], PASSWORD), args.runs),
        ("gpg --symmetric",
         lambda out: run_piped([*gpg, "--symmetric", "-o", out, source], PASSWORD, gpg_env),
         lambda c, out: run_piped([*gpg, "-o", out, "-d", c], PASSWORD, gpg_env), args.runs),
        ("age -p", age_encrypt, age_decrypt, args.runs),
        ("age -p + sync", synced(age_encrypt), synced(age_decrypt), args.runs),
        ("7z -p (default)", seven_default[0], seven_default[1], args.slow_runs),
        ("7z -p -mx=0", seven_store[0], seven_store[1], args.runs),
        ("openssl enc -pbkdf2",
         lambda out: run_piped(["openssl", "enc", "-aes-256-cbc", "-pbkdf2", "-salt", "-in", source,
                                "-out", out, "-pass", "stdin"], PASSWORD),
         lambda c, out: run_piped(["openssl", "enc", "-d", "-aes-256-cbc", "-pbkdf2", "-in", c,
                                   "-out", out, "-pass", "stdin"], PASSWORD), args.runs),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lanxiu-file", required=True)
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--slow-runs", type=int, default=3, help="runs of 7z's default mode")
    parser.add_argument("--workdir", default=None)
    parser.add_argument("--only", default=None, help="comma-separated tool names to run")
    parser.add_argument("--baseline", default=None,
                        help="another lanxiu-file (an older build) to run beside the others")
    args = parser.parse_args()
    args.lanxiu_file = os.path.abspath(args.lanxiu_file)

    work = args.workdir or tempfile.mkdtemp(prefix="lanxiu-compare-")
    if not args.workdir:  # a folder of our own, with its input of up to gigabytes: it goes at exit
        atexit.register(shutil.rmtree, work, True)
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "input.bin")
    make_input(source, args.size_mib << 20)
    expected = sha256(source)
    print(f"input: {args.size_mib} MiB of random bytes in {work}; runs: {args.runs}", flush=True)

    chosen = [t for t in tools(args, work, source)
              if not args.only or t[0] in args.only.split(",")]
    samples = {name: ([], [], [], []) for name, *_ in chosen}
    # Round by round, every tool once, in an order that turns each round, so that the
    # machine's drift (other work, page cache, thermal state) hits every tool alike.
    # Round 0 warms the caches, checks the round trip and is not counted.
    for run in range(max(runs for *_, runs in chosen) + 1):
        turn = chosen[run % len(chosen):] + chosen[:run % len(chosen)]
        for name, encrypt, decrypt, runs in turn:
            if run > runs:
                continue
            # 7z adds ".7z" to an archive name without it.
            container = os.path.join(work, "container.7z" if name.startswith("7z") else "container")
            restored = os.path.join(work, "restored")
            for path in (container, restored):
                if os.path.exists(path):
                    os.remove(path)
            os.sync()
            enc = encrypt(container)
            os.sync()
            dec = decrypt(container, restored)
            if run == 0:
                # The floor's decrypt copies the container: there is nothing to compare.
                if name != "floor" and sha256(restored) != expected:
                    raise RuntimeError(f"{name}: the round trip changed the file")
                continue
            for series, value in zip(samples[name], (enc[0], dec[0], enc[1], dec[1])):
                series.append(value)
        print(f"  round {run} done", flush=True)

    results = {}
    for name, (enc_times, dec_times, enc_rss, dec_rss) in samples.items():
        results[name] = (statistics.median(enc_times), statistics.median(dec_times),
                         max(enc_rss) / 1024, max(dec_rss) / 1024, enc_times, dec_times)
        print(f"  {name:22} encrypt {results[name][0]:7.3f} s  decrypt {results[name][1]:7.3f} s"
              f"   runs: {' '.join(f'{t:.2f}' for t in enc_times)} | "
              f"{' '.join(f'{t:.2f}' for t in dec_times)}", flush=True)

    print()
    print(f"{'tool':22} {'encrypt s':>10} {'decrypt s':>10} {'enc RSS MiB':>12} {'dec RSS MiB':>12}"
          f" {'speed-up enc':>13} {'speed-up dec':>13}")
    base = results.get("lanxiu-file")
    for name, (enc, dec, enc_rss, dec_rss, _, _) in results.items():
        # How many times faster lanxiu-file is than this tool (its time over ours).
        ratio_enc = f"{enc / base[0]:12.2f}x" if base else " " * 13
        ratio_dec = f"{dec / base[1]:12.2f}x" if base else " " * 13
        print(f"{name:22} {enc:10.3f} {dec:10.3f} {enc_rss:12.0f} {dec_rss:12.0f} {ratio_enc} {ratio_dec}")
    low = results.get("floor")
    if base and low:
        print(f"\nlanxiu-file over the floor: encrypt {base[0] / low[0]:.2f}x, "
              f"decrypt {base[1] / low[1]:.2f}x")
    for path in ("container", "container.7z", "restored", "empty.bin", "empty.lx", "empty.out"):
        full = os.path.join(work, path)
        if os.path.exists(full):
            os.remove(full)
    shutil.rmtree(os.path.join(work, "7z-out"), ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
