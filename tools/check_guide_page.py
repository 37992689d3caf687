#!/usr/bin/env python3
"""Opens guide.ja.html in headless Chromium, as a user opens it from a folder, and checks what
the browser made of it against the Markdown it was made from: the page's title, every heading
of the Markdown as a heading of the page, every table of the Markdown as a table with its rows,
every link of the table of contents landing on a heading, and nothing fetched from elsewhere.
Keeps a screenshot of the top of the page.

  check_guide_page.py --page guide.ja.html --markdown docs/guide.ja.md --screenshot out.png
"""
import argparse
import html.parser
import os
import re
import subprocess
import sys
import tempfile

TITLE = "talvo 使い方ガイド"


class Page(html.parser.HTMLParser):
    """What the check needs of the DOM the browser wrote out."""

    def __init__(self):
        super().__init__()
        self.title = ""
        self.headings = []  # (level, text)
        self.tables = []  # rows per table
        self.ids = set()
        self.local_links = []
        self.remote = []  # src or href attributes that leave the page
        self._text = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        for name in ("src", "href"):
            value = attrs.get(name)
            if value is None:
                continue
            if value.startswith("#"):
                self.local_links.append(value[1:])
            elif tag != "a":
                # An image, a style sheet, a script: anything the browser would load itself.
                self.remote.append(f"<{tag} {name}={value}>")
        if tag == "title":
            self._in_title = True
        elif re.fullmatch(r"h[1-6]", tag):
            self._text = []
        elif tag == "table":
            self.tables.append(0)
        elif tag == "tr" and self.tables:
            self.tables[-1] += 1

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        elif re.fullmatch(r"h[1-6]", tag) and self._text is not None:
            self.headings.append((int(tag[1]), " ".join("".join(self._text).split())))
            self._text = None

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self._text is not None:
            self._text.append(data)


def markdown_outline(path):
    """The headings (level, text without inline marks) and the tables (row count, header and
    separator excluded) of the Markdown, outside code blocks."""
    headings, tables = [], []
    in_code = False
    rows = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for line in lines + [""]:
        if line.startswith("```"):
            in_code = not in_code
            continue
        if in_code:
            continue
        if line.startswith("|"):
            rows = (rows or 0) + 1
            continue
        if rows is not None:
            tables.append(rows - 2)  # body rows: neither the header nor the separator
            rows = None
        m = re.match(r"(#{1,6}) (.*)", line)
        if m:
            headings.append((len(m.group(1)), m.group(2).replace("`", "").strip()))
    return headings, tables


def chromium(args, profile):
    command = [
        "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
        "--no-first-run", "--disable-background-networking", "--disable-component-update",
        "--disable-sync", f"--user-data-dir={profile}",
    ] + args
    return subprocess.run(command, capture_output=True, timeout=180, stdin=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--screenshot", required=True)
    opts = parser.parse_args()
    url = "file://" + os.path.abspath(opts.page)
    problems = []

    with tempfile.TemporaryDirectory(prefix="talvo-chromium-") as profile:
        run = chromium(["--dump-dom", url], profile)
        if run.returncode != 0 or not run.stdout:
            sys.exit(f"chromium --dump-dom failed ({run.returncode}): {run.stderr.decode()[-2000:]}")
        page = Page()
        page.feed(run.stdout.decode("utf-8"))
        shot = chromium(["--hide-scrollbars", "--window-size=1100,1600",
                         f"--screenshot={os.path.abspath(opts.screenshot)}", url], profile)
        if shot.returncode != 0 or not os.path.isfile(opts.screenshot):
            problems.append(f"no screenshot ({shot.returncode}): {shot.stderr.decode()[-2000:]}")

    if page.title != TITLE:
        problems.append(f"title {page.title!r}, expected {TITLE!r}")
    headings, tables = markdown_outline(opts.markdown)
    if page.headings != headings:
        missing = [h for h in headings if h not in page.headings]
        problems.append(f"headings differ from the Markdown's; missing or changed: {missing}; "
                        f"page has {len(page.headings)}, Markdown {len(headings)}")
    # Each table has its header row and its body rows.
    expected_rows = [n + 1 for n in tables]
    if page.tables != expected_rows:
        problems.append(f"tables with rows {page.tables}, expected {expected_rows}")
    broken = [link for link in page.local_links if link not in page.ids]
    if broken:
        problems.append(f"links to no heading: {broken}")
    if page.remote:
        problems.append(f"the page loads from elsewhere: {page.remote}")

    for p in problems:
        print(f"guide page check FAILED: {p}", file=sys.stderr)
    if problems:
        return 1
    print(f"ok: {opts.page} in Chromium: title, {len(headings)} headings, {len(tables)} tables, "
          f"{len(page.local_links)} links to headings; screenshot {opts.screenshot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
