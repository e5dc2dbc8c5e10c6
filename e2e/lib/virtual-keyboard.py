# The Wayland desktop's keyboard: a virtual keyboard (zwp_virtual_keyboard_v1) with a US
# layout on the compositor's seat, for as long as this process runs. A headless compositor has
# no input device; without a keyboard on the seat no window ever gets the keyboard focus (nor
# does a page in it). It also types, one command a line on standard input, answered "done" once
# the compositor has taken the keys:
#   type TEXT       the characters of TEXT (ASCII), one key each, Shift where needed
#   key NAME        Return, Escape, Tab, BackSpace, or a chord such as ctrl+a
#   delay MS        the pause between keys from now on (default 0)
# One keyboard with one keymap throughout: a tool that brings its own keyboard per call (wtype)
# makes GTK 3 re-read the keymap and drop keys in a modal dialog.
# Speaks the wire protocol itself (little-endian words; the keymap's file descriptor travels
# with its message). Prints "ready" once the compositor has the keyboard.
#   virtual-keyboard.py WAYLAND_SOCKET_PATH
import os
import socket
import struct
import sys
import threading
import time

KEYMAP = b"""xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
};
\0"""

# Linux input codes of the US layout: character -> (code, shifted).
LETTERS = "qwertyuiop", "asdfghjkl", "zxcvbnm"
CODES = {}
for row, first in zip(LETTERS, (16, 30, 44)):
    for i, letter in enumerate(row):
        CODES[letter] = (first + i, False)
        CODES[letter.upper()] = (first + i, True)
for i, (plain, shifted) in enumerate(zip("1234567890", "!@#$%^&*()")):
    CODES[plain] = (2 + i, False)
    CODES[shifted] = (2 + i, True)
for code, plain, shifted in ((12, "-", "_"), (13, "=", "+"), (26, "[", "{"), (27, "]", "}"), (39, ";", ":"),
                             (40, "'", '"'), (41, "`", "~"), (43, "\\", "|"), (51, ",", "<"), (52, ".", ">"),
                             (53, "/", "?")):
    CODES[plain] = (code, False)
    CODES[shifted] = (code, True)
CODES[" "] = (57, False)
NAMED = {"Escape": 1, "BackSpace": 14, "Tab": 15, "Return": 28, "Delete": 111, "Home": 102, "End": 107}
MODIFIERS = {"shift": (42, 1), "ctrl": (29, 4), "alt": (56, 8)}  # code, xkb modifier mask

DISPLAY, REGISTRY = 1, 2
ids = iter(range(3, 1 << 24))  # the client's further new ids, in order: the compositor allows no gap


def message(obj, opcode, *args):
    body = b""
    for arg in args:
        if isinstance(arg, int):
            body += struct.pack("<I", arg)
        else:
            text = arg.encode() + b"\0"
            body += struct.pack("<I", len(text)) + text + b"\0" * (-len(text) % 4)
    return struct.pack("<II", obj, ((8 + len(body)) << 16) | opcode) + body


def string_at(body, at):
    length = struct.unpack_from("<I", body, at)[0]
    return body[at + 4:at + 4 + max(0, length - 1)].decode()


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.globals = {}
        self.synced = {}
        self.lock = threading.Condition()
        self.error = None

    def read_forever(self):
        pending = b""
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                with self.lock:
                    self.error = self.error or "the compositor closed the connection"
                    self.lock.notify_all()
                return
            pending += chunk
            while len(pending) >= 8:
                obj, word = struct.unpack_from("<II", pending)
                size = word >> 16
                if len(pending) < size:
                    break
                self.event(obj, word & 0xFFFF, pending[8:size])
                pending = pending[size:]

    def event(self, obj, opcode, body):
        with self.lock:
            if obj == DISPLAY and opcode == 0:
                self.error = f"the compositor refused: {string_at(body, 8)}"
            elif obj == REGISTRY and opcode == 0:
                self.globals[string_at(body, 4)] = struct.unpack_from("<I", body)[0]
            elif obj in self.synced and opcode == 0:
                self.synced[obj] = True
            self.lock.notify_all()

    def roundtrip(self):
        """Returns once the compositor has handled everything sent before."""
        callback = next(ids)
        with self.lock:
            self.synced[callback] = False
        self.sock.sendall(message(DISPLAY, 0, callback))
        with self.lock:
            while not self.synced[callback] and not self.error:
                self.lock.wait(10)
            del self.synced[callback]
            if self.error:
                sys.exit(self.error)


def main():
    wl = Connection(sys.argv[1])
    threading.Thread(target=wl.read_forever, daemon=True).start()
    wl.sock.sendall(message(DISPLAY, 1, REGISTRY))  # get_registry
    wl.roundtrip()
    seat, manager, keyboard = next(ids), next(ids), next(ids)
    for needed in ("wl_seat", "zwp_virtual_keyboard_manager_v1"):
        if needed not in wl.globals:
            sys.exit(f"the compositor offers no {needed}")
    wl.sock.sendall(message(REGISTRY, 0, wl.globals["wl_seat"], "wl_seat", 1, seat))
    wl.sock.sendall(message(REGISTRY, 0, wl.globals["zwp_virtual_keyboard_manager_v1"],
                            "zwp_virtual_keyboard_manager_v1", 1, manager))
    wl.sock.sendall(message(manager, 0, seat, keyboard))  # create_virtual_keyboard
    fd = os.memfd_create("keymap")
    os.write(fd, KEYMAP)
    socket.send_fds(wl.sock, [message(keyboard, 0, 1, len(KEYMAP))], [fd])  # keymap, XKB v1
    os.close(fd)
    wl.roundtrip()
    print("ready", flush=True)

    delay = 0.0

    def press(code):
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        wl.sock.sendall(message(keyboard, 1, now, code, 1) + message(keyboard, 1, now, code, 0))
        wl.roundtrip()
        if delay:
            time.sleep(delay)

    def with_modifiers(names, action):
        mask = 0
        for name in names:
            code, bit = MODIFIERS[name]
            mask |= bit
            wl.sock.sendall(message(keyboard, 1, int(time.monotonic() * 1000) & 0xFFFFFFFF, code, 1))
        if mask:
            wl.sock.sendall(message(keyboard, 2, mask, 0, 0, 0))  # modifiers
        action()
        for name in reversed(names):
            wl.sock.sendall(message(keyboard, 1, int(time.monotonic() * 1000) & 0xFFFFFFFF, MODIFIERS[name][0], 0))
        if mask:
            wl.sock.sendall(message(keyboard, 2, 0, 0, 0, 0))
        wl.roundtrip()

    for line in sys.stdin:
        command, _, argument = line.rstrip("\n").partition(" ")
        if command == "type":
            for character in argument:
                if character not in CODES:
                    sys.exit(f"no key for {character!r} in the US layout")
                code, shifted = CODES[character]
                with_modifiers(["shift"] if shifted else [], lambda code=code: press(code))
        elif command == "key":
            *modifiers, name = argument.split("+")
            code = NAMED.get(name) or CODES.get(name, (None,))[0]
            if code is None or any(m not in MODIFIERS for m in modifiers):
                sys.exit(f"no key {argument!r}")
            with_modifiers(modifiers, lambda code=code: press(code))
        elif command == "delay":
            delay = int(argument) / 1000
        else:
            sys.exit(f"unknown command {command!r}")
        print("done", flush=True)


if __name__ == "__main__":
    main()
