"""velmar-cli send as a process of the tests': started on a port, and its end
awaited with a bound (a send that does not end is killed and says so)."""

import os
import subprocess

CLI = os.environ.get("VELMAR_CLI", "velmar-cli")


def send(port, *args):
    return subprocess.Popen([CLI, "send", *args, "--port", port], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish(process, timeout=120):
    try:
        _, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
        err += " (killed: it did not end)"
    return process.returncode, err
