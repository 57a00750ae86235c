"""A pretend engraving machine for Windows programs under wine: the master
side of a pseudo-terminal, whose slave path is given to wine as a COM port
(HKLM\\Software\\Wine\\Ports). Records what arrives.

    pretend_machine.py LINK RECEIVED

makes LINK a symbolic link to the slave device, appends every byte that
arrives to RECEIVED, and runs until it is ended (SIGTERM).
"""
import os
import pty
import signal
import sys
import tty


def main():
    link, received = sys.argv[1], sys.argv[2]
    master, slave = pty.openpty()
    tty.setraw(master)
    # Held open, so that the pair lives while no program has the port open,
    # and raw, so that nothing is echoed before a program sets it up.
    tty.setraw(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(received, "ab", buffering=0) as out:
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            out.write(data)


if __name__ == "__main__":
    main()
