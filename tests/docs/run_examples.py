#!/usr/bin/env python3
"""Runs every example of the documents against the built program, and checks that the table of
examples (examples.py) holds every example the documents show, and nothing they no longer show.

What counts as an example, found in each document by its form:
  - a pair: `A` → `B` or `A` gives `B` in Markdown; .B A / gives / .BR B in the manual page;
  - a fenced code block in Markdown, an .EX block in the manual page;
  - a Markdown table.
Every one of them must be claimed by an entry of the table, which says how to run it (or, for a
table of reference or a block that is no example, why it is none). The entry takes the input
and the result from the document's own text, so a changed result in a document fails here.

  run_examples.py --program build/talvo
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import examples as table  # noqa: E402

CRLF = b"\r\n"


# --- what the documents show ---------------------------------------------------------------------


def read_document(doc):
    with open(os.path.join(ROOT, table.DOCUMENTS[doc]), encoding="utf-8") as f:
        return f.read()


def unescape_roff(text):
    # Japanese is written as \[uXXXX] glyphs, which groff shows on any terminal.
    text = re.sub(r"\\\[u([0-9A-F]{4})\]", lambda m: chr(int(m.group(1), 16)), text)
    return text.replace("\\-", "-").replace("\\e", "\\").replace("\\ ", " ")


def markdown_examples(text):
    found = set()
    blocks = list(re.finditer(r"^```(\w*)\n(.*?)^```$", text, re.S | re.M))
    for m in blocks:
        found.add(("block", m.group(2)))
    prose = re.sub(r"^```(\w*)\n(.*?)^```$", "", text, flags=re.S | re.M)
    for m in re.finditer(r"`([^`\n]+)`\s+(?:→|gives)\s+`([^`\n]*)`", prose):
        found.add(("pair", m.group(1), m.group(2)))
    rows = []
    for line in prose.split("\n") + [""]:
        if line.startswith("|"):
            rows.append(line)
        elif rows:
            found.add(("table", "\n".join(rows)))
            rows = []
    return found


def roff_examples(text):
    found = set()
    for m in re.finditer(r"^\.B (.+)\ngives\n\.BR? (.+)$", text, re.M):
        given = " ".join(shlex.split(m.group(1)))
        result = shlex.split(m.group(2))[0]
        found.add(("pair", given, result))
    for m in re.finditer(r"^\.EX\n(.*?)^\.EE$", text, re.S | re.M):
        found.add(("block", unescape_roff(m.group(1))))
    return found


def document_examples(doc):
    text = read_document(doc)
    return roff_examples(text) if doc == "man" else markdown_examples(text)


# --- running the program -------------------------------------------------------------------------


def table_to_csv(text):
    """A Markdown table as the CSV it shows: the header row and the body rows, cells joined by
    commas; （空欄） is an empty cell."""
    lines = text.split("\n")
    out = []
    for line in lines[:1] + lines[2:]:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        out.append(",".join("" if c == "（空欄）" else c for c in cells))
    return lines_to_bytes(out)


def block_to_csv(text, inside="\r\n"):
    """A CSV block as its file: each line ends in CR LF, or in `inside` where a quoted field goes
    on to the next line (an odd number of double quotes so far, as in the documents' examples)."""
    out = b""
    quotes = 0
    for line in text.rstrip("\n").split("\n"):
        quotes += line.count('"')
        out += line.encode("cp932") + (inside.encode() if quotes % 2 else CRLF)
    return out


def lines_to_bytes(lines):
    return b"".join(line.encode("cp932") + CRLF for line in lines)


def shown(text, inside="\r\n"):
    """The CSV a table or a CSV block of a document shows; bytes are a file as they are."""
    if isinstance(text, bytes):
        return text
    return table_to_csv(text) if text.startswith("|") else block_to_csv(text, inside)


class Runner:
    def __init__(self, program, work):
        self.program = os.path.abspath(program)
        self.work = work
        self.count = 0

    def folder(self):
        self.count += 1
        path = os.path.join(self.work, str(self.count))
        os.makedirs(path)
        return path

    def environment(self, extra=None):
        env = dict(os.environ)
        env["LC_ALL"] = "C"
        env.update(extra or {})
        return env

    def run(self, input_bytes, settings):
        """Runs the program over `input_bytes`; returns (status, output bytes or None, stderr)."""
        folder = self.folder()
        in_path = os.path.join(folder, "in.csv")
        with open(in_path, "wb") as f:
            f.write(input_bytes)
        return self.run_on(in_path, os.path.join(folder, "out.csv"), settings)

    def run_on(self, in_path, out_path, settings):
        """Runs the program on the files named; returns (status, output bytes or None, stderr)."""
        args = [s if isinstance(s, bytes) else str(s).encode() for s in settings]
        proc = subprocess.run([self.program, in_path, out_path] + args, capture_output=True,
                              stdin=subprocess.DEVNULL, env=self.environment(), timeout=60)
        output = None
        if os.path.exists(out_path):
            with open(out_path, "rb") as f:
                output = f.read()
        return proc.returncode, output, proc.stderr

    def expect(self, input_bytes, settings, expected):
        status, output, stderr = self.run(input_bytes, settings)
        if status != 0 or output != expected:
            return (f"talvo {' '.join(map(str, settings))} on {input_bytes!r}: status {status}, "
                    f"output {output!r}, stderr {stderr!r}; the document shows {expected!r}")
        return None


def settings(entry, c=None):
    return [entry.f, entry.r, entry.w, entry.c if c is None else c]


def check_pair(runner, entry, _text):
    problems = []
    for c in entry.c if isinstance(entry.c, tuple) else (entry.c,):
        problems.append(runner.expect(entry.given.encode("cp932") + CRLF, settings(entry, c),
                                      entry.result.encode("cp932") + CRLF))
    return problems


def check_csv(runner, entry, _text):
    return [runner.expect(shown(entry.before, entry.inside), settings(entry),
                          shown(entry.after, entry.inside))]


def table_rows(text):
    return [[c.strip() for c in line.strip().strip("|").split("|")]
            for line in text.split("\n")[2:]]


def code(cell):
    m = re.fullmatch(r"`([^`]*)`", cell)
    if not m:
        raise ValueError(f"not one code span: {cell!r}")
    return m.group(1)


def check_method_table(runner, entry, _text):
    problems = []
    for row in table_rows(entry.text):
        given, result = code(row[entry.columns[1]]), code(row[entry.columns[2]])
        problems.append(runner.expect(given.encode("cp932") + CRLF,
                                      [0, 1, 0, int(row[entry.columns[0]])],
                                      result.encode("cp932") + CRLF))
    return problems


def check_refusal_table(runner, entry, _text):
    problems = []
    for row in table_rows(entry.text):
        which = row[entry.columns[0]].split()[0].strip("`,")
        message = code(row[entry.columns[1]])
        text, _, value = message.partition(": ")
        args = {"r": 1, "w": 1, "c": 6}
        if which == "i":
            folder = runner.folder()
            value = os.path.join(folder, "items.xlsx")
            with open(value, "wb") as f:
                f.write(table.XLSX_HEAD)
            status, output, stderr = runner.run_on(value, os.path.join(folder, "out.csv"),
                                                   [1, 1, 1, 6])
            expected = text.encode("cp932") + b": " + value.encode() + CRLF
        else:
            value = value or entry.values[which]
            args[which] = value.encode("cp932")
            status, output, stderr = runner.run(b"h\r\n1\r\n",
                                                [1, args["r"], args["w"], args["c"]])
            expected = (text + ": " + value).encode("cp932") + CRLF
        if status != 1 or output is not None or stderr != expected:
            problems.append(f"{which} = {value}: status {status}, output {output!r}, "
                            f"stderr {stderr!r}; the document shows {expected!r}")
    return problems


def check_report(runner, entry, _text):
    status, output, stderr = runner.run(shown(entry.input), settings(entry))
    lines = entry.block.rstrip("\n").split("\n")
    pattern = re.escape(CRLF.join(line.encode("cp932") for line in lines) + CRLF + CRLF)
    # The address and the module's name are those of the build at hand.
    pattern = pattern.replace(re.escape(entry.address.encode()), b"[0-9A-F]{8}")
    pattern = pattern.replace(re.escape(b"talvo.exe"), b"talvo(?:\\.exe)?")
    if status != 1 or re.fullmatch(pattern, stderr) is None:
        return [f"status {status}, stderr {stderr!r}; the document shows {entry.block!r}"]
    if entry.output is not None and output != shown(entry.output):
        return [f"output {output!r}; the document shows {shown(entry.output)!r}"]
    return []


def check_not_text(runner, entry, _text):
    """The input is named as the document names it, under a folder of the run's own."""
    folder = runner.folder()
    name = re.split(r"[\\/]", entry.path)[-1]
    in_path = os.path.join(folder, name).encode()
    out_path = os.path.join(folder, "out.csv").encode()
    with open(in_path, "wb") as f:
        f.write(entry.content)
    expected = entry.block.replace(entry.path, "\0").encode("cp932").replace(b"\0", in_path)
    expected = expected.replace(b"\n", CRLF)
    problems = []
    for existing in (None, b"kept\r\n"):
        if existing is not None:
            with open(out_path, "wb") as f:
                f.write(existing)
        status, output, stderr = runner.run_on(in_path, out_path, [1, 1, 1, 6])
        if status != 1 or output != existing or stderr != expected:
            problems.append(f"output before {existing!r}: status {status}, output {output!r}, "
                            f"stderr {stderr!r}; the document shows {expected!r}")
    return problems


def check_command(runner, entry, text):
    """Runs a shell block in a folder of its own, with `talvo` on PATH: each line that sets a
    variable is put in the environment, a crontab line loses its five time fields, and /data/
    stands for the folder."""
    folder = runner.folder()
    bin_folder = os.path.join(folder, "bin")
    os.makedirs(bin_folder)
    os.symlink(runner.program, os.path.join(bin_folder, "talvo"))
    env = runner.environment({"PATH": bin_folder + os.pathsep + os.environ.get("PATH", "")})
    env.pop("LC_ALL")
    script = []
    for line in entry.block.rstrip("\n").split("\n"):
        m = re.fullmatch(r"([A-Z_]+)=(\S+)", line)
        if m:
            env[m.group(1)] = m.group(2)
            continue
        line = re.sub(r"^([0-9*]+ ){5}", "", line)
        script.append(line.replace("/data/", folder + "/"))
    for name, value in (entry.environment or {}).items():
        env[name] = value.replace("{dir}", folder)
    for name, content in entry.files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(shown(content))
    proc = subprocess.run(["sh", "-c", "\n".join(script)], cwd=folder, env=env,
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
    problems = []
    if proc.returncode != 0 or proc.stdout or proc.stderr:
        problems.append(f"status {proc.returncode}, stdout {proc.stdout!r}, stderr {proc.stderr!r}")
    for name, content in entry.expect.items():
        path = os.path.join(folder, name)
        actual = open(path, "rb").read() if os.path.exists(path) else None
        if actual != shown(content):
            problems.append(f"{name} holds {actual!r}; the document shows {shown(content)!r}")
    return problems


def windows_arguments(line):
    """A command line split as talvo.exe splits it: blanks separate, double quotes group."""
    return [a.replace('"', "") for a in re.findall(r'(?:[^\s"]|"[^"]*")+', line)]


def check_windows_command(runner, entry, _text):
    """Runs each talvo.exe line of a block with the native program, its C:\\ paths made into
    paths of a folder of its own (names in code page 932, as talvo.exe gets them)."""
    folder = runner.folder().encode()

    def local(path):
        if not re.match(r"[A-Za-z]:\\", path):
            return path.encode("cp932")
        return folder + b"/" + path.replace(":", "").replace("\\", "/").encode("cp932")

    for name, content in entry.files.items():
        os.makedirs(os.path.dirname(local(name)), exist_ok=True)
        with open(local(name), "wb") as f:
            f.write(shown(content))
    problems = []
    lines = [l for l in entry.block.split("\n") if re.match(r"\s*C:\\talvo\\talvo\.exe ", l)]
    if not lines:
        return ["no talvo.exe line in the block"]
    for line in lines:
        args = windows_arguments(line.replace("< nul", ""))
        proc = subprocess.run([runner.program.encode()] + [local(a) for a in args[1:]],
                              capture_output=True, stdin=subprocess.DEVNULL,
                              env=runner.environment(), timeout=60)
        if proc.returncode != 0 or proc.stdout or proc.stderr:
            problems.append(f"{line}: status {proc.returncode}, {proc.stdout!r}, {proc.stderr!r}")
    for name, content in entry.expect.items():
        path = local(name)
        actual = open(path, "rb").read() if os.path.exists(path) else None
        if actual != shown(content):
            problems.append(f"{name} holds {actual!r}; the document shows {shown(content)!r}")
    return problems


def shipped_lines(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        data = f.read()
    if b"\r\n" not in data or b"\n" in data.replace(b"\r\n", b""):
        raise ValueError(f"{path} is not CRLF throughout")
    return data.decode("cp932").split("\r\n")


def check_shipped(_runner, entry, _text):
    lines = [l for l in shipped_lines(entry.path) if not l.startswith("rem ")]
    shown_lines = entry.block.split("\n")
    if entry.whole:
        if lines != shown_lines:
            return [f"the block differs from {entry.path} without its rem lines"]
    else:
        missing = [l for l in shown_lines[:-1] if l not in lines]
        if missing:
            return [f"lines not in {entry.path}: {missing}"]
    return []


def check_elsewhere(_runner, entry, _text):
    """An example run by another part of CI: the part must still name what it runs."""
    with open(os.path.join(ROOT, entry.where), encoding="utf-8") as f:
        if entry.names not in f.read():
            return [f"{entry.where} does not run {entry.names!r}"]
    return []


def check_none(_runner, _entry, _text):
    return []


CHECKS = {
    table.Pair: check_pair,
    table.Csv: check_csv,
    table.MethodTable: check_method_table,
    table.RefusalTable: check_refusal_table,
    table.Report: check_report,
    table.NotText: check_not_text,
    table.Command: check_command,
    table.WindowsCommand: check_windows_command,
    table.Shipped: check_shipped,
    table.Elsewhere: check_elsewhere,
    table.NoExample: check_none,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    opts = parser.parse_args()

    failed = 0
    found = {doc: document_examples(doc) for doc in table.DOCUMENTS}
    claimed = {doc: set() for doc in table.DOCUMENTS}
    for entry in table.EXAMPLES:
        for key in entry.shows():
            claimed[entry.doc].add(key)
    for doc in table.DOCUMENTS:
        for key in sorted(found[doc] - claimed[doc]):
            failed += 1
            print(f"FAIL {doc}: an example that is not in tests/docs/examples.py: {key}")
        for key in sorted(claimed[doc] - found[doc]):
            failed += 1
            print(f"FAIL {doc}: an entry of tests/docs/examples.py no longer in the document: {key}")

    work = tempfile.mkdtemp(prefix="talvo-docs-")
    passed = 0
    try:
        runner = Runner(opts.program, work)
        for entry in table.EXAMPLES:
            problems = [p for p in CHECKS[type(entry)](runner, entry, None) if p]
            if problems:
                failed += 1
                print(f"FAIL {entry.doc}: {entry.describe()}")
                for p in problems:
                    print(f"    {p}")
            else:
                passed += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
