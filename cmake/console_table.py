#!/usr/bin/env python3
"""Makes, from src/text/literals.h, what the POSIX console needs to show the program's own texts
in a character set other than code page 932, with no converter of the system at run time:

  console_table.inc   every double-byte character that any literal holds, as
                      {code-page-932 code, Unicode code point}, sorted by code;
  literal_list.inc    every literal by name, with the Japanese of the comment beside it in UTF-8
                      and in EUC-JP, for the unit test that holds the two together.

The literals are read as the compiler reads them (a hex escape takes every hex digit after it),
so a literal added to literals.h is covered at the next build, with nothing else to edit.

    python3 console_table.py LITERALS_H OUTPUT_FOLDER
"""
import os
import re
import sys

DECLARATION = re.compile(r'inline constexpr std::string_view (k\w+) = "((?:[^"\\]|\\.)*)";(?:  // (.*))?$')
SIMPLE_ESCAPES = {"n": 10, "r": 13, "t": 9, "0": 0, "\\": 92, '"': 34, "'": 39, "?": 63}


def literal_bytes(body):
    out, at = bytearray(), 0
    while at < len(body):
        c = body[at]
        if c != "\\":
            out += c.encode("ascii")
            at += 1
        elif body[at + 1] == "x":
            end = at + 2
            while end < len(body) and body[end] in "0123456789abcdefABCDEF":
                end += 1
            value = int(body[at + 2 : end], 16)
            if value > 0xFF:
                sys.exit(f"hex escape out of range in {body!r}")
            out.append(value)
            at = end
        elif body[at + 1] in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[body[at + 1]])
            at += 2
        else:
            sys.exit(f"escape not understood in {body!r}")
    return bytes(out)


def double_byte_characters(data):
    """(code, character) for each double-byte code-page-932 character Python knows in `data`."""
    at = 0
    while at < len(data):
        lead = data[at]
        if (0x81 <= lead <= 0x9F or 0xE0 <= lead <= 0xFC) and at + 1 < len(data):
            pair = data[at : at + 2]
            try:
                yield (lead << 8) | data[at + 1], pair.decode("cp932")
            except UnicodeDecodeError:
                pass
            at += 2
        else:
            at += 1


def c_bytes(data):
    return '"' + "".join(f"\\x{b:02X}" for b in data) + '"'


def main(literals_h, folder):
    with open(literals_h, encoding="utf-8") as f:
        lines = f.read().splitlines()
    table, entries = {}, []
    for line in lines:
        m = DECLARATION.match(line)
        if not m:
            if "constexpr std::string_view" in line:
                # A literal this cannot read would be left out of the table unseen.
                sys.exit(f"{literals_h}: not read as one literal on one line: {line}")
            continue
        name, data, comment = m.group(1), literal_bytes(m.group(2)), m.group(3)
        for code, character in double_byte_characters(data):
            table[code] = ord(character)
        utf8 = euc = "nullptr"
        if comment is not None:
            utf8 = c_bytes(comment.encode("utf-8"))
            try:
                euc = c_bytes(comment.encode("euc_jp"))
            except UnicodeEncodeError:
                pass
        entries.append(f"{{\"{name}\", talvo::text::{name}, {utf8}, {euc}}},")
    os.makedirs(folder, exist_ok=True)
    made = "// Made by cmake/console_table.py from src/text/literals.h; not to be edited.\n"
    write(os.path.join(folder, "console_table.inc"),
          made + "".join(f"{{0x{code:04X}, 0x{table[code]:04X}}},\n" for code in sorted(table)))
    write(os.path.join(folder, "literal_list.inc"), made + "\n".join(entries) + "\n")


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
