"""A program that answers commands line by line on its standard output (quor-host interactive,
quor-studio): the tests start it, send a command and wait for the answer that starts with one
of the expected words (or "error")."""

import queue
import subprocess
import threading
import time


class LineProgram:
    def __init__(self, args):
        self.proc = subprocess.Popen(list(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, prefixes, timeout=60.0):
        """The next line that starts with one of the prefixes or with "error"; lines before it
        (messages the program logs) are skipped."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.time()))
            except queue.Empty:
                break
            if line is None:
                raise RuntimeError("%s ended" % self.proc.args[0])
            if any(line.startswith(p) for p in prefixes) or line.startswith("error"):
                return line
        raise RuntimeError("no answer starting with %s" % (prefixes,))

    def send(self, command, prefixes=("ok",)):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self.expect(prefixes)

    def send_list(self, command, prefix):
        """Sends a command answered by lines "<prefix> ..." and then "end"; their texts."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self.expect((prefix, "end"))
            if line == "end":
                return lines
            lines.append(line[len(prefix) + 1:])
