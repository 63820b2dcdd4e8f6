"""Running a program from the Python tests the way program_run.h runs one
from the C++ tests: on pipes, the signals Python ignores back at their
defaults, no other descriptor open, in a directory of the test's choosing
and within a time limit, with one result."""
import dataclasses
import subprocess

# Generous: a run may be a conversion of many megabytes.
RUN_TIME_LIMIT = 120


@dataclasses.dataclass
class ProgramRun:
    started: bool = False    # False when it could not be started at all
    exited: bool = False     # ended with an exit status, not by a signal
    status: int = -1         # the exit status (0..255) when it exited
    signal: int = 0          # the signal that ended it
    timed_out: bool = False  # killed when its time was up
    out: bytes = b""
    err: bytes = b""


def shell_status(run):
    """The status as a shell shows it: the exit status, or 128 + the signal."""
    return run.status if run.exited else 128 + run.signal


def run_piped(command, directory=".", input=b"", argv0=None, time_limit=RUN_TIME_LIMIT, env=None):
    """Runs command[0] (a path, or a name looked up on PATH) with the rest of
    `command` as its arguments, telling it `argv0` as its invocation path;
    `env`, when given, is its whole environment."""
    try:
        process = subprocess.Popen([argv0 or command[0]] + list(command[1:]), executable=command[0],
                                   cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, close_fds=True, restore_signals=True,
                                   env=env)
    except OSError:
        return ProgramRun()
    run = ProgramRun(started=True)
    try:
        run.out, run.err = process.communicate(input, timeout=time_limit)
    except subprocess.TimeoutExpired:
        process.kill()
        run.out, run.err = process.communicate()
        run.timed_out = True
    if process.returncode >= 0:
        run.exited, run.status = True, process.returncode
    else:
        run.signal = -process.returncode
    return run
