"""The table of the documents' examples, each with how it is run (run_examples.py).

An entry holds the example as the document shows it: a pair's two values, a table's or a block's
text. Its input and its result are taken from that text, so the document itself is what is
checked. Tables of reference and blocks that are no example are listed too, with the reason, so
that every table and block of a document is accounted for.
"""
import os
from dataclasses import dataclass, field
from typing import Dict, Tuple, Union

DOCUMENTS = {
    "readme": "README.md",
    "man": "docs/talvo.1.in",
    "guide": "docs/guide.ja.md",
}
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
XLSX_HEAD = b"PK\x03\x04\x14\x00\x06\x00\x08\x00"  # how an .xlsx (a zip) begins


def table_by_header(doc, header):
    """The whole text of the document's table whose first line is `header`."""
    with open(os.path.join(ROOT, DOCUMENTS[doc]), encoding="utf-8") as f:
        lines = f.read().split("\n")
    for at, line in enumerate(lines):
        if line == header:
            end = at
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            return "\n".join(lines[at:end])
    return None


def table_key(doc, header):
    text = table_by_header(doc, header)
    return ("table", text) if text is not None else ("table with the header", header)


@dataclass
class Pair:
    """`given` → `result` as one data line each: the line run with f r w c."""

    doc: str
    given: str
    result: str
    c: Union[int, str, Tuple[int, ...]]  # a tuple: the same pair for each of these methods
    f: int = 0
    r: Union[int, str] = 1
    w: Union[int, str] = 0

    def shows(self):
        return [("pair", self.given, self.result)]

    def describe(self):
        return f"{self.given!r} -> {self.result!r}"


@dataclass
class Csv:
    """A file shown before and after (each a Markdown table or a CSV block), run with f r w c.
    `inside` is the line end within a quoted field of both files, as the block cannot show it:
    Excel writes LF there, and talvo keeps it."""

    doc: str
    before: str
    after: str
    f: int
    r: int
    w: int
    c: int
    inside: str = "\r\n"

    def shows(self):
        return [key(self.before), key(self.after)]

    def describe(self):
        return f"{self.before.splitlines()[0]} ... with {self.f} {self.r} {self.w} {self.c}"


def key(text):
    return ("table", text) if text.startswith("|") else ("block", text)


class ShownAsTable:
    """An example that is a whole table of its document, found by its header."""

    @property
    def text(self):
        return table_by_header(self.doc, self.header) or ""

    def shows(self):
        return [table_key(self.doc, self.header)]

    def describe(self):
        return self.header


class ShownAsBlockWithFiles:
    """An example that is a block of commands, with the files it works on shown too."""

    def shows(self):
        shown = [t for t in {**self.files, **self.expect}.values() if isinstance(t, str)]
        return [("block", self.block)] + [key(t) for t in shown]

    def describe(self):
        return self.block.splitlines()[0]


@dataclass
class MethodTable(ShownAsTable):
    """A table whose every row is a method's example: the columns of c, the value and result."""

    doc: str
    header: str
    columns: Tuple[int, int, int]


@dataclass
class RefusalTable(ShownAsTable):
    """A table of refused arguments: the columns of the argument's name (its first word) and of
    the message; a message that ends in ": " is run with the value given here. The row of i is
    run on a file that begins as a zip does, and its message ends in the path as given."""

    doc: str
    header: str
    columns: Tuple[int, int]
    values: Dict[str, str] = field(default_factory=dict)


@dataclass
class Report:
    """A failure report shown in a block: `input` run with f r w c must end with it (the
    `address` in the block stands for any); the output file must then be `output`, when given.
    An input or output that is text is shown in the document too; bytes are not."""

    doc: str
    block: str
    input: Union[str, bytes]
    f: int
    r: Union[int, str]
    w: Union[int, str]
    c: Union[int, str]
    address: str
    output: Union[str, bytes, None] = None

    def shows(self):
        return [("block", self.block)] + [key(t) for t in (self.input, self.output)
                                          if isinstance(t, str)]

    def describe(self):
        return self.block.splitlines()[0]


@dataclass
class NotText:
    """The refusal of an input that is not text, shown in a block: talvo run on a file named
    `path` that holds `content` writes the block on standard error, with `path` as the program
    was given it, creates no output and leaves an existing one alone."""

    doc: str
    block: str
    path: str
    content: bytes

    def shows(self):
        return [("block", self.block)]

    def describe(self):
        return self.block.splitlines()[0]


@dataclass
class Command(ShownAsBlockWithFiles):
    """A POSIX shell block run with `talvo` on PATH, in a folder holding `files` (name: a table or
    CSV block of the document, or bytes the document does not show); afterwards the folder must
    hold `expect`."""

    doc: str
    block: str
    files: Dict[str, str]
    expect: Dict[str, str]
    environment: Dict[str, str] = field(default_factory=dict)  # {dir}: the folder


@dataclass
class WindowsCommand(ShownAsBlockWithFiles):
    """A block of the command prompt whose talvo.exe lines are run with C:\\ paths in a folder."""

    doc: str
    block: str
    files: Dict[str, str]
    expect: Dict[str, str]


@dataclass
class Shipped:
    """A block that shows a shipped file: the file without its rem lines (whole), or some of its
    lines."""

    doc: str
    block: str
    path: str
    whole: bool

    def shows(self):
        return [("block", self.block)]

    def describe(self):
        return f"{self.path} as shown"


@dataclass
class Elsewhere:
    """An example run by another part of CI (`where`, which must name `names`)."""

    doc: str
    shown: Tuple[str, ...]  # the key it claims: ("pair", a, b) or ("block", text)
    where: str
    names: str

    def shows(self):
        return [self.shown]

    def describe(self):
        return f"{self.shown} run by {self.where}"


@dataclass
class NoExample:
    """A table of reference (by its header) or a block that is not an example, and why."""

    doc: str
    why: str
    header: str = ""
    block: str = ""

    def shows(self):
        return [table_key(self.doc, self.header) if self.header else ("block", self.block)]

    def describe(self):
        return self.header or self.block


# --- the guide -----------------------------------------------------------------------------------

GUIDE_APPLE = "| 商品コード | 商品名 |\n|---|---|\n| 490123456789 | りんご |"
GUIDE_APPLE_ADDED = (
    "| 商品コード | 商品名 | OutPut |\n|---|---|---|\n| 490123456789 | りんご | 4901234567894 |"
)
GUIDE_APPLE_AS_DATA = (
    "| 商品コード | 商品名 | Input Character Error |\n|---|---|---|\n"
    "| 490123456789 | りんご | 4901234567894 |"
)
GUIDE_APPLE_OVERWRITTEN = "| 商品コード | 商品名 |\n|---|---|\n| 4901234567894 | りんご |"
GUIDE_LONGER_SHORTER = "商品コード,商品名\n490123456789,りんご,3\n451234567890\n"
GUIDE_LONGER_SHORTER_OUT = (
    "商品コード,商品名,OutPut\n490123456789,りんご,3,4901234567894\n451234567890,4512345678906\n"
)
GUIDE_SHORT_LINE = "りんご,490123456789\nみかん\n"
GUIDE_SHORT_LINE_OUT = "りんご,4901234567894\nみかん,0\n"
GUIDE_PRICE = '商品名,価格,JAN\nメロン,"1,280",451234567890\n'
GUIDE_PRICE_OUT = '商品名,価格,JAN,OutPut\nメロン,"1,280",451234567890,4512345678906\n'
GUIDE_BREAK = '商品名,価格,JAN\n"メロン\n（大玉）",980,451234567890\nりんご,150,490123456789\n'
GUIDE_BREAK_OUT = ('商品名,価格,JAN,OutPut\n"メロン\n（大玉）",980,451234567890,4512345678906\n'
                   'りんご,150,490123456789,4901234567894\n')
GUIDE_UNCLOSED = '商品コード,商品名\n490123456789,りんご\n451234567890,"メロン\n'
GUIDE_UNCLOSED_OUT = "商品コード,商品名,OutPut\n490123456789,りんご,4901234567894\n"
GUIDE_SAMPLE_BATCH = """@echo off
setlocal
set "HERE=%~dp0"
set "STATUS=0"

"%HERE%..\\talvo.exe" "%HERE%sample.csv" "%HERE%sample.out.csv" 1 1 1 6 < nul
if errorlevel 1 goto failed

echo 完了しました: %HERE%sample.out.csv
goto end

:failed
set "STATUS=%errorlevel%"
echo talvo が失敗しました。終了コード %STATUS%

:end
if /i not "%~1"=="/nopause" pause
exit /b %STATUS%
"""

GUIDE = [
    Csv("guide", GUIDE_APPLE, GUIDE_APPLE_ADDED, 1, 1, 1, 6),
    Csv("guide", GUIDE_APPLE, GUIDE_APPLE_AS_DATA, 0, 1, 1, 6),
    Csv("guide", GUIDE_APPLE, GUIDE_APPLE_OVERWRITTEN, 1, 1, 0, 6),
    Csv("guide", GUIDE_LONGER_SHORTER, GUIDE_LONGER_SHORTER_OUT, 1, 1, 1, 6),
    Csv("guide", GUIDE_SHORT_LINE, GUIDE_SHORT_LINE_OUT, 0, 2, 0, 6),
    Csv("guide", GUIDE_PRICE, GUIDE_PRICE_OUT, 1, 3, 1, 6),
    Csv("guide", GUIDE_BREAK, GUIDE_BREAK_OUT, 1, 3, 1, 6, inside="\n"),
    Pair("guide", '"490123456789",りんご', "4901234567894,りんご", c=6, r=1, w=0),
    Report("guide", "EQuoteError がモジュール talvo.exe の 00004B6C で発生しました。\n"
           "引用符が閉じられていません (3 行目).\n", GUIDE_UNCLOSED, 1, 1, 1, 6, "00004B6C",
           output=GUIDE_UNCLOSED_OUT),
    NotText("guide", "入力ファイルが CSV ではありません: C:\\データ\\商品.xlsx\n",
            "C:\\データ\\商品.xlsx", XLSX_HEAD),
    MethodTable("guide", "| c | 名前 | 入力の値 | 結果 | 説明 |", (0, 2, 3)),
    RefusalTable("guide", "| 指定 | 受け付けない数 | メッセージ |", (0, 2)),
    Pair("guide", "$123456", "$1234561", c=0),
    Pair("guide", "-123456", "-123456-4", c=0),
    Pair("guide", "123456A", "123456A1", c=7),
    Pair("guide", "4901234567894", "49012345678942", c=6),
    Pair("guide", "12", "none", c=0),
    Pair("guide", "12345", "none", c=7),
    Pair("guide", "1234567890123", "none", c=8),
    Pair("guide", "49A123", "Input Character Error", c=6),
    Pair("guide", "abc", "Input Character Error", c=10),
    Report("guide", "EConvertError がモジュール talvo.exe の 0000A5D3 で発生しました。\n"
           "'x' は整数ではありません.\n", GUIDE_APPLE, 1, 1, "x", 6, "0000A5D3"),
    WindowsCommand("guide", "C:\\talvo\\talvo.exe C:\\データ\\商品.csv C:\\データ\\商品_結果.csv 1 1 1 6\n",
                   {"C:\\データ\\商品.csv": GUIDE_APPLE},
                   {"C:\\データ\\商品_結果.csv": GUIDE_APPLE_ADDED}),
    WindowsCommand("guide", "@echo off\nC:\\talvo\\talvo.exe \"C:\\データ\\商品.csv\" "
                   "\"C:\\データ\\商品_結果.csv\" 1 1 1 6 < nul\nif errorlevel 1 (\n"
                   "  echo チェックデジットの付与に失敗しました\n  exit /b 1\n)\n",
                   {"C:\\データ\\商品.csv": GUIDE_APPLE},
                   {"C:\\データ\\商品_結果.csv": GUIDE_APPLE_ADDED}),
    Shipped("guide", GUIDE_SAMPLE_BATCH, "examples/add-check-digits.bat", whole=True),
    Shipped("guide", 'set "F=1"\nset "R=1"\nset "W=1"\nset "C=6"\n',
            "examples/add-check-digits-dropped.bat", whole=False),
    Elsewhere("guide", ("block", "cd /d C:\\talvo\\examples\nadd-check-digits.bat\n"),
              "tools/package.sh", "cd \"$top/examples\" && LC_ALL=ja_JP.UTF-8 timeout 300 wine cmd /c add-check-digits.bat"),
    NoExample("guide", "the form of the command, with names in place of the arguments",
              block="C:\\talvo\\talvo.exe 入力ファイル 出力ファイル f r w c\n"),
    NoExample("guide", "what the zip holds (tools/package.sh checks the list)", "| ファイル | 内容 |"),
    NoExample("guide", "the arguments", "| 順番 | 記号 | 意味 | 書き方 |"),
    NoExample("guide", "the characters each method takes; its examples are pairs",
              "| c | 使える文字 |"),
    NoExample("guide", "the error words; its examples are pairs",
              "| 言葉 | 意味 | 例（c、入力の値 → 書かれるもの） |"),
    NoExample("guide", "exit status", "| 終了コード | いつ |"),
    NoExample("guide", "what is shown when talvo fails", "| 場合 | 画面の表示 | 出力ファイル |"),
    NoExample("guide", "the reasons of an open failure", "| 表示 | よくある原因 |"),
    NoExample("guide", "encodings", "| 文字コード | よくある作り方 |"),
    NoExample("guide", "troubleshooting", "| こんなとき | 確かめること |"),
]

# The guide's answers to what users asked: values that Excel broke, 8-digit JAN, blank rows.
GUIDE_BLANK_ROW = "商品コード,商品名\n490123456789,りんご\n\n451234567890,みかん\n"
GUIDE_BLANK_ROW_OUT = (
    "商品コード,商品名,OutPut\n490123456789,りんご,4901234567894\n,0\n"
    "451234567890,みかん,4512345678906\n"
)
GUIDE += [
    Pair("guide", "4.90123E+11", "Input Character Error", c=6),
    Pair("guide", "123456789012", "1234567890128", c=6),
    Pair("guide", "4901234", "49012347", c=6),
    Csv("guide", GUIDE_BLANK_ROW, GUIDE_BLANK_ROW_OUT, f=1, r=1, w=1, c=6),
]

# --- the manual page -----------------------------------------------------------------------------

# The shipped sample and what its script writes, as the page shows them (the same file, so that
# the page's output is what a user gets).
MAN_SAMPLE = (
    "商品コード,商品名,数量\n490123456789,りんご,3\n451234567890,みかん（箱）,12\n"
    "978014300723,本,7\n49A123,不正な値,2\n"
)
MAN_SAMPLE_OUT = (
    "商品コード,商品名,数量,OutPut\n490123456789,りんご,3,4901234567894\n"
    "451234567890,みかん（箱）,12,4512345678906\n978014300723,本,7,9780143007234\n"
    "49A123,不正な値,2,Input Character Error\n"
)
MAN_CODES = "4901234567894\n4512345678906\n9780143007234\nInput Character Error\n"
MAN_CODE39 = b"1,CODE 39\r\n"
MAN_PRICE = 'name,price,code\nmelon,"1,280",451234567890\n'
MAN_PRICE_OUT = 'name,price,code,OutPut\nmelon,"1,280",451234567890,4512345678906\n'
MAN_BREAK = 'name,price,code\n"melon\n(large)",980,451234567890\napple,150,490123456789\n'
MAN_BREAK_OUT = ('name,price,code,OutPut\n"melon\n(large)",980,451234567890,4512345678906\n'
                 'apple,150,490123456789,4901234567894\n')

MAN = [
    Pair("man", "a,b", "a,b,0", c=6, r=3, w=0),
    Pair("man", "123456", "1234564", c=0),
    Pair("man", "$123456", "$1234561", c=0),
    Pair("man", "-123456", "-123456-4", c=0),
    Pair("man", "123456", "1234563", c=(1, 2)),
    Pair("man", "123456", "1234566", c=3),
    Pair("man", "490123456789", "4901234567898", c=4),
    Pair("man", "7992739871", "79927398713", c=5),
    Pair("man", "490123456789", "4901234567894", c=6),
    Pair("man", "123456", "1234561", c=7),
    Pair("man", "123456A", "123456A1", c=7),
    Pair("man", "123456789", "1234567891", c=8),
    Pair("man", "A1234B", "A12345B", c=9),
    Pair("man", "CODE 39", "CODE 39R", c=10),
    Csv("man", MAN_PRICE, MAN_PRICE_OUT, 1, 3, 1, 6),
    Csv("man", MAN_BREAK, MAN_BREAK_OUT, 1, 3, 1, 6, inside="\n"),
    Csv("man", '"490123456789",x\n', "4901234567894,x\n", 0, 1, 0, 6),
    Command("man", 'talvo "$PWD/sample.csv" "$PWD/sample.out.csv" 1 1 1 6 </dev/null\n',
            {"sample.csv": MAN_SAMPLE}, {"sample.out.csv": MAN_SAMPLE_OUT}),
    Command("man", "talvo /data/in.csv /data/out.csv 0 2 0 10 </dev/null\n",
            {"in.csv": MAN_CODE39}, {"out.csv": b"1,CODE 39R\r\n"}),
    Command("man", 'if ! talvo "$in" "$out" 1 1 1 6 </dev/null; then\n'
            '    echo "talvo failed; $out holds only whole lines" >&2\nfi\n',
            {"in.csv": MAN_SAMPLE}, {"out.csv": MAN_SAMPLE_OUT},
            {"in": "{dir}/in.csv", "out": "{dir}/out.csv"}),
    Command("man", "LANG=ja_JP.UTF-8\n0 6 * * * talvo /data/in.csv /data/out.csv 1 1 1 6 </dev/null\n",
            {"in.csv": MAN_SAMPLE}, {"out.csv": MAN_SAMPLE_OUT}),
    Shipped("man", MAN_SAMPLE, "examples/sample.csv", whole=True),
    Command("man", "tail -n +2 sample.csv | cut -d, -f1 | talvo /dev/stdin /dev/stdout 0 1 0 6 "
            ">codes.txt\n", {"sample.csv": MAN_SAMPLE}, {"codes.txt": MAN_CODES}),
]

# --- the README ----------------------------------------------------------------------------------

README = [
    Pair("readme", '490123456789,"みかん, 箱",3', '490123456789,"みかん, 箱",3,4901234567894',
         c=6, w=1),
    Pair("readme", "a,b", "a,b,0", c=6, r=3, w=0),
    Pair("readme", "$123456", "$1234561", c=0),
    Pair("readme", "-123456", "-123456-4", c=0),
    Pair("readme", "123456A", "123456A1", c=7),
    Pair("readme", "490123456789,みかん,3", "490123456789,みかん,3,4901234567894", c=6, w=1),
    Pair("readme", '"490123456789",x', "4901234567894,x", c=6, r=1, w=0),
    Pair("readme", 'メロン,"1,280",451234567890', 'メロン,"1,280",451234567890,4512345678906',
         c=6, r=3, w=1),
    Pair("readme", '"123456,7"', '"123456,71"', c=7, r=1, w=0),
    RefusalTable("readme", "| argument | refused with |", (0, 1), {"r": "0", "w": "2", "c": "11"}),
    Elsewhere("readme", ("pair", "bin\\x95/talvo", "talvo"), "tests/e2e/cases.py",
              "program_name_after_a_folder_ending_in_a_lead_byte"),
    NoExample("readme", "the form of the command", block="talvo i o f r w c\n"),
    NoExample("readme", "the arguments", "| argument | meaning |"),
    NoExample("readme", "the packages (tools/package.sh checks their lists)",
              "| package | from | contents |"),
    NoExample("readme", "measured figures", "| workload | lines | input | output | talvo | out-copy "
              "| cat\\|cat | talvo / out-copy | best / best | talvo input MB/s | talvo user + sys CPU "
              "| talvo peak RSS | awk / talvo |"),
    NoExample("readme", "measured figures", "| input | size | talvo | out-copy | cat\\|cat | "
              "talvo / out-copy | talvo peak RSS | peak RSS / input size |"),
    NoExample("readme", "the fuzz targets", "| target | input | what must hold |"),
    NoExample("readme", "the faults of the process, each an end-to-end case",
              "| fault | case | what happens |"),
    NoExample("readme", "what a failed run keeps, each a case of the unit tests",
              "| what fails | what the output file keeps | told as |"),

    NoExample("readme", "the mapping of errno, tested by the end-to-end cases",
              "| errno | code | text |"),
]


# The README's shell blocks are the developer's commands: building, testing and measuring, not
# examples of talvo. CI runs tools/test.sh (.ci/run), which runs the Windows leg, the packages
# and the robustness legs; the demo and the measurement are not run by CI.
README_COMMANDS = [
    "bash tools/demo.sh   # installs what is missing, builds, runs talvo on examples/sample.csv "
    "and prints the result\nbash tools/test.sh   # installs what is missing, builds (native, "
    "Windows, sanitizers, fuzzers), runs every test through CTest\n",
    "bash tools/package.sh    # CPack: every package into build-packages/, each then tried\n",
    "python3 bench/throughput.py            # add --memory for the 1 GB and one-line files\n",
    "TALVO_FUZZ_SECONDS=600 bash tools/robustness.sh    # every target, 10 minutes each\n"
    "# one target, for an hour, after `cmake --preset fuzz && cmake --build build-fuzz -j2`:\n"
    "build-fuzz/tests/fuzz/fuzz_rows -max_total_time=3600 -max_len=8192 -timeout=10 \\\n"
    "  build-fuzz/tests/fuzz/corpus/rows build-fuzz/tests/fuzz/seeds/rows\n",
    "cmake --preset windows && cmake --build --preset windows    # build-windows/talvo.exe\n"
    "ctest --preset windows                                      # its tests, under wine\n",
]
README += [NoExample("readme", "a developer's command", block=b) for b in README_COMMANDS]

# The library's section: its tables and blocks are reference, run by the library's own tests.
README += [
    NoExample("readme", "where each method's check part sits (tests/unit/api_test.cpp)",
              "| method | check part of a code | value |"),
    NoExample("readme", "a C call, run by tests/api/use_talvo.c", block=(
        "#include <talvo.h>\n\nchar out[13 + TALVO_RESULT_EXTRA];\nsize_t size;\n"
        "int outcome = talvo_validate(TALVO_GTIN13, \"4901234567895\", 13, out, sizeof out, "
        "&size);\n/* outcome == TALVO_WRONG_CHECK, and out holds the 13 bytes 4901234567894 */\n")),
    NoExample("readme", "building against the library, as tests/api/check_installed.sh does",
              block="cc -std=c99 prog.c $(pkg-config --cflags --libs talvo)\n"),
    NoExample("readme", "the Python module, run by python/tests/test_talvo.py", block=(
        "import talvo\ntalvo.gtin13.calc_check_digit('490123456789')    # '4'\n"
        "talvo.is_valid_many('JAN', ['4901234567894', '4901234567895'])    # [True, False]\n"
        "talvo.validate('M16', 'A12346B')    # raises InvalidChecksum, expected 'A12345B'\n")),
    NoExample("readme", "the form of the command", block=(
        "talvo-validate codes.csv checked.csv 1 1 1 6\n")),
    Elsewhere("readme", ("block", "code,name,OutPut\n4901234567894,a,OK\n"
                                  "4901234567895,b,4901234567894\n0,c,Input Length Error\n"
                                  "490123456789X,d,Input Character Error\n"),
              "tests/e2e/cases.py", "validate_jan_codes_get_their_verdict"),
]

EXAMPLES = GUIDE + MAN + README
