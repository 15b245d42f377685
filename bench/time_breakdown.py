#!/usr/bin/env python3
"""Where the time of one lanxiu-file run goes: a CPU profile sorted into the steps of the
work, and the wall-clock time spent waiting for the final sync.

The run is profiled with `perf record --call-graph dwarf` (package linux-perf); each
sample is put under the first of these that its call stack shows:
  sync            fdatasync or the writeback that it waits for
  page faults     first touches of fresh memory (the kernel zeroing pages)
  write           copying the output into the page cache (write system calls)
  read            copying the input out of the page cache (read system calls)
  KDF             scrypt
  authentication  AES-256-GCM sealing or opening the chunks
  cascade         the three AES-256-CTR layers
  digest          SHA-256 of the payload
  copies          memcpy/memset in our own code
  start-up        loading the program and its libraries
  other           everything else
Samples are CPU time on any thread, so with work on two cores they add up to more than
the wall time. A second, unprofiled run under strace gives the wall time, how long the
final fdatasync waited, and how many early syncs ran beside the work.

  bench/time_breakdown.py --lanxiu-file build/cli/lanxiu-file [--size-mib 512]
                          [--mode decrypt|encrypt] [--workdir DIR]
"""
import argparse
import atexit
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_peers import make_input  # noqa: E402  (the same random input)

PASSWORD = "time breakdown 2024"

RULES = [
    ("sync", re.compile(r"fdatasync|sync_file_range|file_write_and_wait|ext4_sync_file|"
                        r"__filemap_fdatawrite|writeback")),
    ("page faults", re.compile(r"exc_page_fault|clear_page|folio_zero_user|do_anonymous_page")),
    ("write", re.compile(r"ksys_write|vfs_write|__x64_sys_write|copy_folio_from_iter")),
    ("read", re.compile(r"ksys_read|vfs_read|__x64_sys_read|filemap_read|_copy_to_iter")),
    ("KDF", re.compile(r"ScryptDerive|BackgroundKdf|scrypt")),
    ("authentication", re.compile(r"Unseal|OpenChunk|SealInto|\bSeal\b")),
    ("cascade", re.compile(r"LayerStream|XorRange|XorAllLayers|\bXor\b|KeyCheckTrailer|"
                           r"StartKeyStream|CipherDataLayers|DecipherDataLayers")),
    ("digest", re.compile(r"DataDigester|DigestPipe|Sha256|DataDigest")),
    ("copies", re.compile(r"memcpy|memmove|memset")),
    ("start-up", re.compile(r"_dl_|execve|load_elf|exit_mmap|do_exit")),
]


def command(args, work):
    source = os.path.join(work, "input.bin")
    container = os.path.join(work, "container")
    restored = os.path.join(work, "restored")
    if args.mode == "encrypt":
        return [args.lanxiu_file, "encrypt", source, container], container
    return [args.lanxiu_file, "decrypt", container, restored], restored


def run(argv, output, prefix=()):
    if os.path.exists(output):
        os.remove(output)
    os.sync()  # nobody else's writeback in the way
    start = time.perf_counter()
    proc = subprocess.run([*prefix, *argv], input=(PASSWORD + "\n").encode(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError(f"{argv} failed: {proc.stderr.decode(errors='replace')}")
    return seconds, proc.stderr.decode(errors="replace")


def classify(stack):
    text = "\n".join(stack)
    for name, pattern in RULES:
        if pattern.search(text):
            return name
    return "other"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lanxiu-file", required=True)
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--mode", choices=("decrypt", "encrypt"), default="decrypt")
    parser.add_argument("--workdir", default=None)
    args = parser.parse_args()
    args.lanxiu_file = os.path.abspath(args.lanxiu_file)
    work = args.workdir or tempfile.mkdtemp(prefix="lanxiu-breakdown-")
    if not args.workdir:  # a folder of our own, with its input of up to gigabytes: it goes at exit
        atexit.register(shutil.rmtree, work, True)
    os.makedirs(work, exist_ok=True)
    make_input(os.path.join(work, "input.bin"), args.size_mib << 20)
    if args.mode == "decrypt":  # a container to decrypt, written by the same build
        run([args.lanxiu_file, "encrypt", os.path.join(work, "input.bin"),
             os.path.join(work, "container")], os.path.join(work, "container"))
    argv, output = command(args, work)

    # Wall time and the syncs' waits, without the profiler's cost. With several threads,
    # strace splits a call that others interrupt into "fdatasync(4 <unfinished ...>" and
    # "<... fdatasync resumed>) = 0 <1.6>": the time stands on the second line. The last
    # sync to end is the final one, which the command waits for; those before it are the
    # early syncs that a helper thread makes while the file grows.
    wall, trace = run(argv, output, ("strace", "-f", "-T", "-e", "trace=fdatasync", "-o", "/dev/stderr"))
    syncs = [float(m) for m in re.findall(
        r"(?:fdatasync\([^<]*\)|<\.\.\. fdatasync resumed>\))\s*=\s*-?\d+.*<([0-9.]+)>", trace)]
    final_sync = syncs[-1] if syncs else 0.0

    data = os.path.join(work, "perf.data")
    run(argv, output, ("perf", "record", "-q", "-F", "999", "--call-graph", "dwarf,16384", "-o", data, "--"))
    script = subprocess.run(["perf", "script", "-i", data], capture_output=True, text=True).stdout
    counts = collections.Counter()
    period = collections.Counter()
    for block in script.split("\n\n"):
        lines = [line for line in block.splitlines() if line.strip()]
        if not lines:
            continue
        header = re.search(r"\s(\d+)\s+cpu-clock", lines[0])
        weight = int(header.group(1)) if header else 1001001
        category = classify(lines[1:])
        counts[category] += 1
        period[category] += weight
    total = sum(period.values())
    print(f"{args.mode} of {args.size_mib} MiB with {argv[0]}")
    print(f"  wall time {wall:.3f} s (unprofiled), of which waiting in the final fdatasync "
          f"{final_sync:.3f} s; {len(syncs) - 1 if syncs else 0} early syncs took "
          f"{sum(syncs[:-1]):.3f} s on a helper thread")
    print(f"  CPU time sampled {total / 1e9:.3f} s on all threads:")
    for name, _ in RULES + [("other", None)]:
        if period[name]:
            print(f"    {name:15} {period[name] / 1e9:7.3f} s  {100 * period[name] / total:5.1f} %")
    os.remove(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
