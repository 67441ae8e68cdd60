#!/usr/bin/env python3
"""Drive a Trivalon measurement run from a host, the way a PLC on the line does.

Talks to the program's auxiliary channel over TCP (settings "Schnittstellen",
group "Steuerungskommunikation": "Aktiv", "Schnittstelle" "TCP/IP", "TCP/IP
Port", and "Spontanmeldungen" switched on). It starts measurement operation
("SM 1") and waits for "@6 Sampling active.", gives each part its texts
("CA"/"CB" to the station at --address), prints every result ("@3") as a
line "address program result error-bits file" (tab-separated; result 0 is
IO), pauses ("SM 2", "@5") and continues ("SM 1", "@6") half way, and after
COUNT results stops ("SM 0") and waits for "@4 Sampling off.". What came
from the program is logged to standard error.

    host_plc.py HOST PORT COUNT TIMEOUT [--address N] [--batch TEXT]

TIMEOUT is how long (seconds) each awaited message may take; every command
must be answered within 2 s.

Exit status: 0 done; 1 the program refused a command (":0") or is busy;
2 wrong arguments; 7 no reply or no awaited message in time; 9 no
connection, or the program closed it; 130 interrupted (Ctrl-C; measurement
operation is left as it is).

Standard library only; Python 3.8 or later.
"""

import argparse
import collections
import re
import socket
import sys
import time

REPLY_TIMEOUT = 2.0
CONNECT_TIMEOUT = 5.0
# Over TCP the program ends nothing with a line end: an item whose form
# does not show its end is complete after this much quiet.
QUIET = 0.15
MAX_ITEM = 4096

# Texts after which a ':' or '@' starts the next item; before them it may
# belong to the text (the program's display name).
KNOWN_ENDINGS = (b" started.", b"Upload done successfully.", b"Upload failed.",
                 b"Sampling off.", b"Sampling paused.", b"Sampling active.")

RESULT = re.compile(r'^(-?\d+) (-?\d+) (-?\d+) (-?\d+) Sample result\. "(.*)"$')

EXIT_REFUSED = 1
EXIT_NO_REPLY = 7
EXIT_NO_CONNECTION = 9
EXIT_INTERRUPTED = 130


class PlcError(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


class Item:
    """A reply (":" + number), a message ("@" + kind + " " + text) or other bytes."""

    REPLY, MESSAGE, OTHER = "reply", "message", "other"

    def __init__(self, kind, raw, number=0, text=b""):
        self.kind = kind
        self.raw = raw
        self.number = number
        self.text = text

    def __str__(self):
        return decode(self.raw)


def decode(data):
    # The wire is Windows-1252; bytes it leaves undefined must not stop us.
    return data.decode("cp1252", errors="replace")


class Splitter:
    """Cuts the byte stream into items by their forms; feed() and flush()."""

    def __init__(self):
        self.state = "idle"
        self.item = bytearray()
        self.text_start = 0
        self.quotes = 0

    @property
    def pending(self):
        return self.state != "idle"

    def feed(self, data):
        items = []
        for value in data:
            c = bytes((value,))
            if c in b"\r\n":
                self._finish(items)
                continue
            while not self._take(c, items):
                pass
            if len(self.item) >= MAX_ITEM:
                self._finish(items)
        return items

    def flush(self):
        items = []
        self._finish(items)
        return items

    def _kind(self):
        digits = bytes(self.item[1:self.text_start - 1])
        return int(digits) if digits.isdigit() else -1

    def _take(self, c, items):
        """False when c must be looked at again after the item ended."""
        starts_form = c in b":@"
        digit = c.isdigit()
        state = self.state
        if state == "idle":
            self.state = {b":": "reply", b"@": "message"}.get(c, "other")
        elif state in ("reply", "sign"):
            if digit:
                self.state = "digits"
            elif c == b"-" and state == "reply":
                self.state = "sign"
            elif starts_form:
                self._finish(items)
                return False
            else:
                self.state = "other"
        elif state == "digits":
            if not digit:
                self._finish(items)
                return False
        elif state in ("message", "kind"):
            if digit:
                self.state = "kind"
            elif c == b" " and state == "kind":
                self.state = "text"
                self.text_start = len(self.item) + 1
                self.quotes = 0
            elif starts_form:
                self._finish(items)
                return False
            else:
                self.state = "other"
        elif state == "text":
            if self._kind() == 3:
                # The file name is quoted and may hold anything but a quote.
                if c == b'"':
                    self.quotes += 1
                    if self.quotes == 2:
                        self.item += c
                        self._finish(items)
                        return True
            elif starts_form and bytes(self.item).endswith(KNOWN_ENDINGS):
                self._finish(items)
                return False
        elif starts_form:  # other
            self._finish(items)
            return False
        self.item += c
        return True

    def _finish(self, items):
        if self.state == "idle":
            return
        raw = bytes(self.item)
        item = Item(Item.OTHER, raw)
        if self.state == "digits" and -2**31 <= int(raw[1:]) < 2**31:
            item = Item(Item.REPLY, raw, int(raw[1:]))
        elif self.state == "text" and self._kind() >= 0:
            item = Item(Item.MESSAGE, raw, self._kind(), raw[self.text_start:])
        items.append(item)
        self.item = bytearray()
        self.state = "idle"


class Channel:
    """One connection to the auxiliary channel. Messages are kept in order
    until someone waits for them; each is reported once as it arrives."""

    def __init__(self, host, port, on_message):
        self.on_message = on_message
        self.splitter = Splitter()
        self.ready = collections.deque()
        self.messages = collections.deque()
        try:
            self.sock = socket.create_connection((host, port), timeout=CONNECT_TIMEOUT)
        except OSError as error:
            raise PlcError(EXIT_NO_CONNECTION,
                           "cannot connect to %s:%d: %s (is the channel \"Aktiv\" on "
                           "\"TCP/IP\", and is this host allowed to connect?)"
                           % (host, port, error.strerror or error)) from None
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def command(self, text):
        """Sends a command; returns the number of its reply."""
        try:
            self.sock.sendall(text.encode("cp1252", errors="replace") + b"\r\n")
        except OSError as error:
            raise PlcError(EXIT_NO_CONNECTION,
                           "the connection was lost sending \"%s\": %s" % (text, error)) from None
        deadline = time.monotonic() + REPLY_TIMEOUT
        while True:
            item = self._next(deadline)
            if item is None:
                raise PlcError(EXIT_NO_REPLY, "no reply to \"%s\" within %g s"
                               % (text, REPLY_TIMEOUT))
            if item.kind == Item.REPLY:
                print("> %s  %s" % (text, item), file=sys.stderr)
                return item.number
            self._keep(item)

    def expect(self, text, wanted=1):
        """Sends a command that must be answered with WANTED."""
        number = self.command(text)
        if number != wanted:
            raise PlcError(EXIT_REFUSED, "\"%s\" answered :%d, not :%d" % (text, number, wanted))

    def wait_message(self, kind, timeout, hint=""):
        """Waits for a message of KIND; those before it are passed over."""
        deadline = time.monotonic() + timeout
        while True:
            while self.messages:
                item = self.messages.popleft()
                if item.number == kind:
                    return item
            item = self._next(deadline)
            if item is None:
                raise PlcError(EXIT_NO_REPLY, "no \"@%d\" message within %g s%s"
                               % (kind, timeout, hint))
            self._keep(item)

    def _keep(self, item):
        self.on_message(item)
        if item.kind == Item.MESSAGE:
            self.messages.append(item)

    def _next(self, deadline):
        """The next item, or None when nothing began before DEADLINE. An
        item begun is waited for beyond it, until the line is quiet."""
        while not self.ready:
            if self.splitter.pending:
                wait = QUIET
            else:
                wait = deadline - time.monotonic()
                if wait <= 0:
                    return None
            self.sock.settimeout(wait)
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                if self.splitter.pending:
                    self.ready.extend(self.splitter.flush())
                continue
            except OSError as error:
                raise PlcError(EXIT_NO_CONNECTION, "the connection was lost: %s" % error) from None
            if not data:
                self.ready.extend(self.splitter.flush())
                if not self.ready:
                    raise PlcError(EXIT_NO_CONNECTION, "the program closed the connection")
                break
            self.ready.extend(self.splitter.feed(data))
        return self.ready.popleft()


def quoted(text):
    # A text with blanks travels in double quotes; the command parser has
    # no way to escape a quote inside one.
    text = text.replace('"', "'")
    return '"%s"' % text if " " in text or not text else text


def run(arguments):
    results = []

    def on_message(item):
        print("< %s" % item, file=sys.stderr)
        if item.kind == Item.MESSAGE and item.number == 3:
            match = RESULT.match(decode(item.text))
            if not match:
                print("host_plc: a result in an unknown form: %s" % item, file=sys.stderr)
                return
            results.append(match.groups())
            print("\t".join(match.groups()), flush=True)

    no_messages = " (are \"Spontanmeldungen\" switched on?)"
    channel = Channel(arguments.host, arguments.port, on_message)
    try:
        mode = channel.command("GM")
        if mode == -1:
            raise PlcError(EXIT_REFUSED, "the program's link is busy with other work (GM :-1)")
        if mode == 1:
            print("host_plc: measurement operation is already active", file=sys.stderr)
        else:
            # 0 starts, 2 continues a paused run.
            channel.expect("SM 1")
            channel.wait_message(6, arguments.timeout, no_messages)

        address = arguments.address
        part = 0
        paused = False
        while len(results) < arguments.count:
            # Texts for the next part before it is measured; the protocol
            # carries them.
            part += 1
            channel.expect("CA %d %s" % (address, quoted("PART %04d" % part)))
            channel.expect("CB %d %s" % (address, quoted(arguments.batch)))
            seen = len(results)
            deadline = time.monotonic() + arguments.timeout
            while len(results) == seen:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise PlcError(EXIT_NO_REPLY, "no result (\"@3\") within %g s; %d of %d"
                                   % (arguments.timeout, len(results), arguments.count))
                channel.wait_message(3, left, no_messages)
            if not paused and len(results) >= max(1, arguments.count // 2):
                # A jam on the line: hold measurement operation, then go on.
                paused = True
                channel.expect("SM 2")
                channel.wait_message(5, arguments.timeout, no_messages)
                if channel.command("GM") != 2:
                    raise PlcError(EXIT_REFUSED, "GM does not report the pause (:2)")
                channel.expect("SM 1")
                channel.wait_message(6, arguments.timeout, no_messages)

        channel.expect("SM 0")
        channel.wait_message(4, arguments.timeout, no_messages)
    finally:
        channel.close()
    print("host_plc: %d results" % len(results), file=sys.stderr)
    return 0


def main():
    parser = argparse.ArgumentParser(
        description="Drive a measurement run over Trivalon's auxiliary channel like a PLC.")
    parser.add_argument("host", help="the computer running Trivalon")
    parser.add_argument("port", type=int, help="the channel's TCP port (\"Slot2\", 6148)")
    parser.add_argument("count", type=int, help="results to collect before stopping")
    parser.add_argument("timeout", type=float, help="seconds each awaited message may take")
    parser.add_argument("--address", type=int, default=1,
                        help="bus address of the station that gets the part texts (1)")
    parser.add_argument("--batch", default="LOT A", help="text for \"CB\" (\"LOT A\")")
    arguments = parser.parse_args()
    if not 1 <= arguments.port <= 65535:
        parser.error("port must be 1..65535")
    if arguments.count < 1:
        parser.error("count must be at least 1")
    if not arguments.timeout > 0:
        parser.error("timeout must be above 0")
    if not 0 <= arguments.address <= 99:
        parser.error("address must be 0..99")
    try:
        return run(arguments)
    except PlcError as error:
        print("host_plc: %s" % error, file=sys.stderr)
        return error.status
    except KeyboardInterrupt:
        print("host_plc: interrupted; measurement operation is left as it is", file=sys.stderr)
        return EXIT_INTERRUPTED


if __name__ == "__main__":
    sys.exit(main())
