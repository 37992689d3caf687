"""The end-to-end case table, shared by the native build and the Windows build under wine.

Console texts are spelled here in Japanese and encoded to code page 932 by Python, apart from
the program's own byte escapes, so a wrong byte on either side shows up. The cases under a UTF-8
locale (POSIX) expect the program's own texts in UTF-8 and everything the user gave as given.
"""
import os
import re
import shutil
import stat
import threading
from dataclasses import dataclass, field
from typing import Callable, List, Optional, Union

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
# The sample that the packages ship and their example scripts run.
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def fixture(name, folder=FIXTURES):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def sjis(text):
    return text.encode("cp932")


def utf8(text):
    return text.encode("utf-8")


BOM = b"\xef\xbb\xbf"


CRLF = b"\r\n"

USAGE = CRLF.join(
    sjis(line)
    for line in [
        "",
        "talvo.exe i o f r w c",
        "",
        "i:入力CSVファイル名フルパス",
        "o:出力CSVファイル名フルパス",
        "f:項目行有無",
        "    0:なし",
        "    1:あり",
        "r:処理対象列(何列目かを数値で指定)",
        "w:書き込み列",
        "    0:同列に上書き",
        "    1:最後尾に列を追加",
        "c:チェックデジット種別",
        "    0:7DR",
        "    1:7DSR",
        "    2:9DR",
        "    3:9DSR",
        "    4:M10W2",
        "    5:ルーンズM10W2",
        "    6:M10W3",
        "    7:M11",
        "    8:加重M11",
        "    9:M16",
        "   10:M43",
    ]
) + CRLF

CANNOT_OPEN = sjis("ファイルを開けません") + CRLF
ACCESS_DENIED = sjis("ファイルへのアクセスが拒否されました") + CRLF + CANNOT_OPEN
SHARING = sjis("I/O エラー (32)") + CRLF + CANNOT_OPEN


def report(kind, message, encode=sjis):
    """The failure report, its own words encoded by `encode`; {module} and {address} are filled
    in by the runner."""
    text = (
        kind.encode()
        + encode(" がモジュール ")
        + b"{module}"
        + encode(" の ")
        + b"{address}"
        + encode(" で発生しました。")
        + CRLF
        + message
    )
    if message and not message.endswith(b"."):
        text += b"."
    return text + CRLF + CRLF


def not_integer(text, encode=sjis):
    return report("EConvertError", b"'" + text + encode("' は整数ではありません"), encode)


def io_report(code_text):
    return report("EInOutError", sjis(code_text))


def every_byte(data):
    """Where the characters of `data` end on a console that takes bytes as they are."""
    return range(1, len(data) + 1)


def utf8_characters(data):
    """Where the characters of `data` end on a UTF-8 console: a byte that starts no whole UTF-8
    character counts as one."""
    ends, at = [], 0
    while at < len(data):
        size = next((n for n in (1, 2, 3, 4) if valid_utf8(data[at : at + n])), 1)
        at += size
        ends.append(at)
    return ends


def valid_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def cut_report(kind, message, encode=sjis, character_ends=every_byte):
    """A report longer than 1024 bytes: cut at the last end of a character within its first 1024
    bytes (after its 1024th byte, where the console takes bytes as they are), then CR LF."""

    def build(module):
        full = report(kind, message, encode)[:-2].replace(b"{module}", module)
        at = full.index(b"{address}")
        filled = full.replace(b"{address}", b"00000000")
        filled = filled[: max(end for end in character_ends(filled) if end <= 1024)]
        return filled[:at] + b"{address}" + filled[at + 8 :] + CRLF

    return build


@dataclass
class Context:
    """What a case's setup may touch."""

    folder: str
    in_path: str
    out_path: str
    windows: bool


@dataclass
class Build:
    """What a case's skip is told of the build under test."""

    windows: bool
    sanitized: bool  # built with AddressSanitizer or ThreadSanitizer
    close_fault: bool = False  # a case may have the close of its output fail (POSIX)


@dataclass
class Interrupt:
    """A signal sent to the running program once `ready` (given the case's Context) says the
    moment has come; polled until then."""

    signal: int
    ready: Callable[[Context], bool]
    # Given the program's process id, the one thread to send it to (tgkill); None: the process.
    thread: Optional[Callable[[int], int]] = None


@dataclass
class Case:
    name: str
    args: List[bytes]
    input: Optional[bytes] = b""
    output: Optional[bytes] = None  # None: no output file may be created (or changed)
    stdout: bytes = b""
    stderr: Union[bytes, Callable[[bytes], bytes]] = b""
    status: int = 0
    stdin: bytes = b""
    # What the program must leave of standard input, unread; standard input is then a file.
    stdin_left: Optional[bytes] = None
    existing_output: Optional[bytes] = None
    setup: Optional[Callable[[Context], Optional[Callable[[], None]]]] = None
    skip: Optional[Callable[[Build], Optional[str]]] = None
    platforms: Optional[List[str]] = None  # None: every platform
    command_line: Optional[bytes] = None  # the whole command line, given exactly (Windows)
    check_output: bool = True
    input_name: str = "in.csv"
    output_name: str = "out.csv"
    # Runs in the child before the program starts (POSIX): resource limits.
    preexec: Optional[Callable[[], None]] = None
    environment: Optional[dict] = None  # added to the program's environment
    # Runs the program through a symbolic link in this folder of the case's folder (POSIX).
    program_folder: Optional[bytes] = None
    # Given the output file's bytes (None when there is none); returns a problem or None.
    output_check: Optional[Callable[[Optional[bytes]], Optional[str]]] = None
    # Sent while the program runs (POSIX); `status` is then the signal's, negated.
    interrupt: Optional[Interrupt] = None
    # Another program of the same build, by name without ".exe" (talvo-validate), run instead.
    program: Optional[str] = None
    # The close of the output fails with EIO once the file is closed (POSIX, dynamic builds).
    close_fails: bool = False


def run(name, input, f, r, w, c, output, **kw):
    """A run over {in} into {out} with the four settings."""
    settings = [s if isinstance(s, bytes) else str(s).encode() for s in (f, r, w, c)]
    return Case(name, [b"{in}", b"{out}"] + settings, input=input, output=output, **kw)


def read_only(ctx):
    os.chmod(ctx.out_path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    return lambda: os.chmod(ctx.out_path, stat.S_IRUSR | stat.S_IWUSR)


def hard_link_output(ctx):
    os.link(ctx.in_path, ctx.out_path)


def no_dev_full(_build):
    return None if os.path.exists("/dev/full") else "this machine has no /dev/full"


REFUSED_COLUMN = "処理対象列には 1 以上の数を指定してください: "
REFUSED_WRITE = "書き込み列には 0 か 1 を指定してください: "
REFUSED_CHECK = "チェックデジット種別には 0 から 10 の数を指定してください: "
HEADER_INPUT = b"code,name\r\n123456,x\r\n1234,y\r\n"
LONG_W = b"x" * 2000

CASES = [
    # --- header rules and write modes ---------------------------------------------------------
    run("header_append", HEADER_INPUT, 1, 1, 1, 0,
        b"code,name,OutPut\r\n123456,x,1234564\r\n1234,y,12342\r\n"),
    run("header_overwrite", HEADER_INPUT, 1, 1, 0, 0, b"code,name\r\n1234564,x\r\n12342,y\r\n"),
    run("no_header_last_line_without_end", b"123456,x\r\n1234,y", 0, 1, 1, 7,
        b"123456,x,1234561\r\n1234,y,none\r\n"),
    run("header_compared_as_text_w01", b"h,i\r\n5,x\r\n", 1, 1, b"01", 6, b"h,i\r\n5,x,55\r\n"),
    run("header_flag_01_means_no_header", b"5,x\r\n", b"01", 1, 1, 6, b"5,x,55\r\n"),
    run("header_flag_blank_1_means_no_header", b"5\r\n9,a\r\n", b" 1", 1, 1, 6,
        b"5,55\r\n9,a,93\r\n"),
    run("empty_input_header_append", b"", 1, 1, 1, 6, b",OutPut\r\n"),
    run("empty_input_header_overwrite", b"", 1, 1, 0, 6, b"\r\n"),
    run("empty_input_no_header", b"", 0, 1, 1, 6, b""),
    run("only_header_bad_w_never_converted", b"h,i\r\n", 1, 1, b"x", 6, b"h,i\r\n"),
    # No field of a line is lost: the added column follows each line's own last field, however
    # many fields the line has, and an overwritten column that a line lacks follows it too.
    run("append_shorter_and_longer_lines", b"h1,h2\r\n5\r\n9,a,b\r\n", 1, 1, 1, 6,
        b"h1,h2,OutPut\r\n5,55\r\n9,a,b,93\r\n"),
    run("append_after_quoted_comma_keeps_every_field",
        sjis('商品コード,商品名,数量\r\n490123456789,"みかん, 箱",3\r\n490123456789,りんご,3\r\n'),
        1, 1, 1, 6,
        sjis('商品コード,商品名,数量,OutPut\r\n490123456789,"みかん, 箱",3,4901234567894\r\n'
             '490123456789,りんご,3,4901234567894\r\n')),
    run("overwrite_column_beyond_line", b"12,34\r\n", 0, 5, 0, 6, b"12,34,0\r\n"),
    run("overwrite_short_line_keeps_its_last_field", b"h,i,j\r\n1,2,5\r\n1,2\r\n5\r\n", 1, 3, 0, 6,
        b"h,i,j\r\n1,2,55\r\n1,2,0\r\n5,0\r\n"),
    run("column_2147483647", b"a,b\r\n" + b"," * 1_000_000 + b"\r\n", 0, 2147483647, 0, 6,
        b"a,b,0\r\n" + b"," * 1_000_000 + b",0\r\n"),
    run("settings_as_lenient_integer_text", b"a,490123456789\r\n", 0, b"$2", b" 1", b"0x6",
        b"a,490123456789,4901234567894\r\n"),
    run("sample_fixture_m10w3", fixture("sample.csv"), 1, 1, 1, 6,
        fixture("sample.m10w3.expected.csv")),
    # tools/package.sh checks each package's example run against the same expected file.
    run("shipped_example_m10w3", fixture("sample.csv", EXAMPLES), 1, 1, 1, 6,
        fixture("examples_sample.m10w3.expected.csv")),
    # --- every method family through the binary ----------------------------------------------
    run("method_7dr", b"123456\r\n", 0, 1, 1, 0, b"123456,1234564\r\n"),
    run("method_7dsr", b"123456\r\n", 0, 1, 1, 1, b"123456,1234563\r\n"),
    run("method_9dr", b"123456\r\n", 0, 1, 1, 2, b"123456,1234563\r\n"),
    run("method_9dsr", b"123456\r\n", 0, 1, 1, 3, b"123456,1234566\r\n"),
    run("method_m10w2", b"490123456789\r\n", 0, 1, 1, 4, b"490123456789,4901234567898\r\n"),
    run("method_luhn", b"7992739871\r\n", 0, 1, 1, 5, b"7992739871,79927398713\r\n"),
    run("method_m10w3", b"490123456789\r\n", 0, 1, 1, 6, b"490123456789,4901234567894\r\n"),
    run("method_m11", b"123456\r\n12345\r\n", 0, 1, 1, 7, b"123456,1234561\r\n12345,none\r\n"),
    run("method_weighted_m11", b"123456789\r\n6\r\n", 0, 1, 1, 8,
        b"123456789,1234567891\r\n6,60\r\n"),
    run("method_m16", b"A1234B\r\nA\r\n", 0, 1, 1, 9, b"A1234B,A12345B\r\nA,0A\r\n"),
    run("method_m43", b"CODE 39\r\nabc\r\n", 0, 1, 0, 10,
        b"CODE 39R\r\nInput Character Error\r\n"),
    run("method_remainder_errors", b"12\r\n123 \r\n" + b"1" * 37 + b"\r\n", 0, 1, 0, 0,
        b"none\r\nInput Character Error\r\nInput Length Error\r\n"),
    # --- line rules ---------------------------------------------------------------------------
    run("lone_cr_is_dropped", b"12\r34\r\n", 0, 1, 1, 6, b"1234,12348\r\n"),
    run("lf_alone_ends_a_line", b"5\n9\r\n\n", 0, 1, 1, 6, b"5,55\r\n9,93\r\n,0\r\n"),
    run("eof_mark_at_line_start_ends_input", b"A\r\n\x1aB\r\nC\r\n", 0, 1, 1, 10, b"A,AA\r\n"),
    run("eof_mark_inside_line_skips_its_rest", b"ABC\x1aDEF\r\nGHI", 0, 1, 1, 10,
        b"ABC,ABCX\r\nGHI,GHI8\r\n"),
    run("second_eof_mark_while_skipping_ends_input", b"AB\x1aX\x1aY\r\nCD\r\n", 0, 1, 1, 10,
        b"AB,ABL\r\n"),
    run("eof_mark_first_byte_with_header", b"\x1ah,i\r\n", 1, 1, 0, 6, b"\r\n"),
    run("nul_is_an_ordinary_byte_in_fields", b"a\x00,b,C\r\n", 0, 3, 1, 10,
        b"a\x00,b,C,CC\r\n"),
    run("nul_in_value_is_a_character_error", b"12\x003\r\n", 0, 1, 1, 0,
        b"12\x003,Input Character Error\r\n"),
    run("lead_byte_never_takes_a_comma", b"\x81,123\r\n", 0, 2, 1, 6, b"\x81,123,1236\r\n"),
    run("double_byte_text_kept", sjis("表示,490123456789\r\n"), 0, 2, 0, 6,
        sjis("表示,4901234567894\r\n")),
    # --- files that are not pure code page 932: every comma separates ------------------------
    # UTF-8 text right before a comma, at odd (9 bytes) and even (12 bytes) offsets: its last
    # byte (0x94, 0xB1) leads in code page 932, but a comma is never a second byte.
    run("utf8_text_before_a_comma_odd", utf8("りんご,490123456789\r\n"), 0, 2, 0, 6,
        utf8("りんご,4901234567894\r\n")),
    run("utf8_text_before_a_comma_even", utf8("みかん箱,490123456789\r\nぶどう,5\r\n"), 0, 2, 1, 6,
        utf8("みかん箱,490123456789,4901234567894\r\nぶどう,5,55\r\n")),
    run("utf8_text_in_every_column", utf8("品名,コード\r\nりんご,490123456789\r\n"), 1, 2, 1, 6,
        utf8("品名,コード,OutPut\r\nりんご,490123456789,4901234567894\r\n")),
    run("stray_lead_byte_before_a_comma", b"x\x81,5\r\n", 0, 2, 0, 6, b"x\x81,55\r\n"),
    run("stray_lead_byte_at_the_end_of_a_line", b"5,\x81\r\n7,\xE0\n", 0, 1, 1, 6,
        b"5,\x81,55\r\n7,\xE0,79\r\n"),
    # A UTF-8 byte-order mark belongs to no field: it goes first to the output, and the file is
    # read as if it began after it.
    run("bom_header_added_column", BOM + utf8("コード,名前\r\n490123456789,りんご\r\n"), 1, 1, 1, 6,
        BOM + utf8("コード,名前,OutPut\r\n490123456789,りんご,4901234567894\r\n")),
    run("bom_header_overwrite", BOM + b"code\r\n490123456789\r\n", 1, 1, 0, 6,
        BOM + b"code\r\n4901234567894\r\n"),
    run("bom_no_header_overwrite", BOM + utf8("490123456789,りんご\r\n5,x\r\n"), 0, 1, 0, 6,
        BOM + utf8("4901234567894,りんご\r\n55,x\r\n")),
    run("bom_no_header_added_column", BOM + b"490123456789\r\n5\r\n", 0, 1, 1, 6,
        BOM + b"490123456789,4901234567894\r\n5,55\r\n"),
    # The mark starts the output's first line: with no line at all, there is nothing to write.
    # Enough lines for their output to go to the file in large writes straight from memory:
    # the mark goes first all the same.
    run("bom_no_header_long_file", BOM + b"5\r\n" * 300_000, 0, 1, 1, 6,
        BOM + b"5,55\r\n" * 300_000),
    run("bom_only_no_header", BOM, 0, 1, 1, 6, b""),
    run("bom_only_header", BOM, 1, 1, 1, 6, BOM + b",OutPut\r\n"),
    run("bom_bytes_later_are_ordinary", b"5,x\r\n" + BOM + b"7\r\n", 0, 1, 1, 6,
        b"5,x,55\r\n" + BOM + b"7,Input Character Error\r\n"),
    run("long_line_spans_blocks", b"9" * 3_000_000 + b"\r" + b"9" * 2_000_000 + b"\r\n", 0, 1, 1, 10,
        b"9" * 5_000_000 + b"," + b"9" * 5_000_000 + b"R\r\n"),
    # --- failure reports ----------------------------------------------------------------------
    run("bad_write_mode_without_header_is_reported", b"a,b\r\n", 0, 1, b"x", 0, b"",
        stderr=not_integer(b"x"), status=1),
    run("bad_write_mode_is_reported", b"h,i\r\na,b\r\n", 1, 1, b"1x", 6, b"h,i\r\n",
        stderr=not_integer(b"1x"), status=1),
    run("long_report_is_cut_at_1024_bytes", b"a\r\n", 0, 1, LONG_W, 6, b"",
        stderr=cut_report("EConvertError", b"'" + LONG_W + sjis("' は整数ではありません")),
        status=1),
    Case("full_disk_is_reported", [b"{in}", b"/dev/full", b"0", b"1", b"1", b"0"],
        input=b"123456\r\n", stderr=io_report("I/O エラー (112)"), status=1,
        skip=no_dev_full, platforms=["posix"]),
    # --- start-up refusals and open failures --------------------------------------------------
    Case("usage_no_arguments", [], stdout=USAGE, status=1),
    Case("usage_five_arguments", [b"{in}", b"{out}", b"1", b"1", b"1"], stdout=USAGE, status=1),
    Case("usage_seven_arguments", [b"{in}", b"{out}", b"1", b"1", b"1", b"6", b"x"],
         stdout=USAGE, status=1),
    Case("missing_input", [b"{dir}{sep}nothing.csv", b"{out}", b"1", b"1", b"1", b"6"],
         input=None, stderr=sjis("入力ファイルが見つかりません: ") + b"{dir}{sep}nothing.csv\r\n",
         status=1),
    Case("input_is_a_directory", [b"{dir}", b"{out}", b"1", b"1", b"1", b"6"],
         stderr=sjis("入力ファイルが見つかりません: ") + b"{dir}\r\n", status=1),
    Case("output_without_directory", [b"{in}", b"out.csv", b"1", b"1", b"1", b"6"],
         input=b"a\r\n", stderr=sjis("出力先フォルダが見つかりません: ") + b"out.csv\r\n", status=1),
    Case("output_directory_missing", [b"{in}", b"{dir}{sep}no{sep}out.csv", b"1", b"1", b"1", b"6"],
         input=b"a\r\n",
         stderr=sjis("出力先フォルダが見つかりません: ") + b"{dir}{sep}no{sep}out.csv\r\n", status=1),
    # Integer arguments that can mean nothing are refused after the path checks, before any
    # file is touched; only the first of r, w and c that fails is told, exactly as given.
    *[run(name, b"h,i\r\n5,x\r\n", 1, r, w, c, None, stderr=sjis(text) + given + b"\r\n", status=1)
      for name, r, w, c, text, given in [
          ("refused_column_0", 0, 1, 6, REFUSED_COLUMN, b"0"),
          ("refused_column_negative", b" -1", 0, 6, REFUSED_COLUMN, b" -1"),
          ("refused_column_hex_negative", b"$FFFFFFFF", 1, 6, REFUSED_COLUMN, b"$FFFFFFFF"),
          ("refused_write_2", 1, 2, 6, REFUSED_WRITE, b"2"),
          ("refused_write_negative", 1, b"-1", 6, REFUSED_WRITE, b"-1"),
          ("refused_check_type_11", 1, 1, 11, REFUSED_CHECK, b"11"),
          ("refused_check_type_negative", 1, 0, b"-0x1", REFUSED_CHECK, b"-0x1"),
          ("refused_column_before_write", 0, 2, 6, REFUSED_COLUMN, b"0"),
          ("refused_write_before_check_type", 1, 7, 99, REFUSED_WRITE, b"7"),
          ("refused_column_before_check_type", -5, 1, 11, REFUSED_COLUMN, b"-5"),
          # r and c that are not integer text are refused as well, with the same texts: a
          # method's name, a blank after the number.
          ("refused_column_not_integer_text", b"x", 1, 6, REFUSED_COLUMN, b"x"),
          ("refused_check_type_name", 1, 0, b"M10W3", REFUSED_CHECK, b"M10W3"),
          ("refused_check_type_trailing_blank", 1, 1, b"6 ", REFUSED_CHECK, b"6 "),
          ("refused_column_not_integer_before_write", b"x", 3, 6, REFUSED_COLUMN, b"x"),
          ("refused_write_before_check_type_not_integer", 1, 3, b"x", REFUSED_WRITE, b"3"),
      ]],
    # A full-width digit, and the empty text of an unset variable (which a Windows command line
    # cannot carry: there it leaves five arguments). The Windows build is given its command line
    # exactly, in code page 932.
    *[run(name, b"h,i\r\n5,x\r\n", 1, r, 0, c, None, stderr=sjis(text) + given + b"\r\n", status=1,
          platforms=["posix"])
      for name, r, c, text, given in [
          ("refused_column_full_width", sjis("３"), 6, REFUSED_COLUMN, sjis("３")),
          ("refused_column_empty", b"", 6, REFUSED_COLUMN, b""),
          ("refused_check_type_full_width", 1, sjis("６"), REFUSED_CHECK, sjis("６")),
          ("refused_check_type_empty", 1, b"", REFUSED_CHECK, b""),
      ]],
    *[Case(name, [], input=b"h,i\r\n5,x\r\n", command_line=b"talvo.exe {in} {out} 1 " + r + b" 0 " + c,
           stderr=sjis(text) + given + b"\r\n", status=1, platforms=["windows"])
      for name, r, c, text, given in [
          ("refused_column_full_width_command_line", sjis("３"), b"6", REFUSED_COLUMN, sjis("３")),
          ("refused_check_type_full_width_command_line", b"1", sjis("６"), REFUSED_CHECK,
           sjis("６")),
      ]],
    # An existing output longer than the new one keeps none of its bytes.
    run("existing_longer_output_is_replaced", HEADER_INPUT, 1, 1, 1, 0,
        b"code,name,OutPut\r\n123456,x,1234564\r\n1234,y,12342\r\n",
        existing_output=b"stale line\r\n" * 10000),
    run("refusal_leaves_an_existing_output_alone", b"h\r\n", 1, 1, 1, 11, None,
        existing_output=b"keep me\r\n",
        stderr=sjis("チェックデジット種別には 0 から 10 の数を指定してください: 11\r\n"), status=1),
    Case("missing_input_is_told_before_a_refusal",
         [b"{dir}{sep}nothing.csv", b"{out}", b"1", b"0", b"1", b"6"], input=None,
         stderr=sjis("入力ファイルが見つかりません: ") + b"{dir}{sep}nothing.csv\r\n", status=1),
    run("integer_text_in_full_form_is_taken", b"5,x\r\n", 0, b"+1", b"01", b"$A",
        b"5,x,55\r\n"),
    Case("output_is_input", [b"{in}", b"{in}", b"1", b"1", b"1", b"6"], input=b"h\r\n1\r\n",
         stdout=SHARING, status=1, stdin=b"\n", check_output=False),
    Case("output_is_a_directory", [b"{in}", b"{dir}", b"1", b"1", b"1", b"6"], input=b"h\r\n",
         stdout=ACCESS_DENIED, status=1, check_output=False),
    run("output_read_only_left_unchanged", b"h\r\n1\r\n", 1, 1, 1, 6, None,
        existing_output=b"keep me\r\n", setup=read_only, stdout=ACCESS_DENIED, status=1),
    run("output_hard_link_to_input", b"h\r\n1\r\n", 1, 1, 1, 6, None, setup=hard_link_output,
        stdout=SHARING, status=1, check_output=False, platforms=["posix"]),
    run("open_failure_pause_ends_at_end_of_input", b"h\r\n", 1, 1, 1, 6, None,
        existing_output=b"x", setup=read_only, stdout=ACCESS_DENIED, status=1, stdin=b""),
    # The pause takes one line of standard input, and not a byte more.
    *[
        run(f"open_failure_pause_reads_one_line_{name}", b"h\r\n", 1, 1, 1, 6, None,
            existing_output=b"x", setup=read_only, stdout=ACCESS_DENIED, status=1, stdin=stdin,
            stdin_left=left)
        for name, stdin, left in (("of_two", b"yes\nno\n", b"no\n"),
                                  ("empty", b"\nrest", b"rest"),
                                  ("crlf", b"go\r\n\r\n", b"\r\n"))
    ],
]


# --- faults of the file system, runs at the same time, awkward paths (POSIX) -------------------
# Each proves that the input is unchanged (the runner checks every case for that) and that the
# output holds only whole lines: exactly the expected ones, the first of them, or none at all.

import fcntl  # noqa: E402
import resource  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402


def first_lines_of(expected):
    """The output is the first whole lines of `expected`, at least one of them."""

    def check(actual):
        if actual is None:
            return "no output file"
        if not actual:
            return "empty: nothing reached the file before the failure"
        if not actual.endswith(CRLF):
            return f"ends inside a line: ...{actual[-40:]!r}"
        if not expected.startswith(actual):
            return "not the first lines of the expected output"
        return None

    return check


def mount_small_tmpfs(point):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", point],
                          capture_output=True)


def cannot_fail_a_close(build):
    if not build.close_fault:
        return "a failing close is put in front of the C library of a dynamic build only"
    return None


def cannot_mount_tmpfs(_build):
    if shutil.which("mount") is None or os.geteuid() != 0:
        return "mounting a small tmpfs needs root and mount(8)"
    probe = tempfile.mkdtemp(prefix="talvo-tmpfs-probe-")
    try:
        done = mount_small_tmpfs(probe)
        if done.returncode != 0:
            reason = done.stderr.decode(errors="replace").strip()
            return "this machine refuses to mount a tmpfs: " + reason
        subprocess.run(["umount", probe], check=True)
        return None
    finally:
        os.rmdir(probe)


def small_tmpfs(ctx):
    """A 64 KiB file system at the output's folder; the output below outgrows it."""
    point = os.path.dirname(ctx.out_path)
    os.makedirs(point)
    done = mount_small_tmpfs(point)
    if done.returncode != 0:
        raise RuntimeError("mount failed: " + done.stderr.decode(errors="replace"))
    return lambda: subprocess.run(["umount", point], check=True)


def open_files_limit(n):
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (n, n))


def held_by_another_run(which, lock):
    """Another run holding the input or output file ("in", "out", or a path of its own) as talvo
    holds its files: a shared lock on what it reads, an exclusive one on what it writes."""

    def setup(ctx):
        f = open({"in": ctx.in_path, "out": ctx.out_path}.get(which, which), "rb")
        fcntl.flock(f, lock | fcntl.LOCK_NB)
        return f.close

    return setup


def input_through_a_pipe(ctx):
    """The input is a named pipe that a writer fills once: read again from its start, it would
    have nothing more to give."""
    with open(ctx.in_path, "rb") as f:
        data = f.read()
    os.remove(ctx.in_path)
    os.mkfifo(ctx.in_path)

    def feed():
        with open(ctx.in_path, "wb") as pipe:
            pipe.write(data)

    writer = threading.Thread(target=feed, daemon=True)
    writer.start()
    return lambda: writer.join(timeout=10)


def input_through_a_pipe_in_two_writes(ctx):
    """As input_through_a_pipe, but the first line comes in two writes with a pause between
    them, so that the program's first read ends inside it."""
    with open(ctx.in_path, "rb") as f:
        data = f.read()
    os.remove(ctx.in_path)
    os.mkfifo(ctx.in_path)

    def feed():
        with open(ctx.in_path, "wb", buffering=0) as pipe:
            pipe.write(data[:2])
            time.sleep(0.3)
            pipe.write(data[2:])

    writer = threading.Thread(target=feed, daemon=True)
    writer.start()
    return lambda: writer.join(timeout=10)


# 160 KB of output for a 64 KiB file system; the check digits are the 7DR remainders.
FILLING_VALUES = [b"%07d" % k for k in range(1, 8001)]
FILLING_INPUT = b"".join(v + b",x\r\n" for v in FILLING_VALUES)
FILLING_OUTPUT = b"".join(v + b",x," + v + b"%d" % (int(v) % 7) + CRLF for v in FILLING_VALUES)
MANY_FILLING_VALUES = [b"%07d" % k for k in range(1, 40001)]
MANY_FILLING_INPUT = b"".join(v + b",x\r\n" for v in MANY_FILLING_VALUES)
MANY_FILLING_OUTPUT = b"".join(v + b",x," + v + b"%d" % (int(v) % 7) + CRLF
                               for v in MANY_FILLING_VALUES)
# Records of two lines each, a quoted note holding the line end: 31 bytes of output a record.
SPANNING_VALUES = [b"%07d" % k for k in range(1, 8001)]
SPANNING_INPUT = b"".join(b'"note\nline2",' + v + CRLF for v in SPANNING_VALUES)
SPANNING_OUTPUT = b"".join(b'"note\nline2",' + v + b"," + v + b"%d" % (int(v) % 7) + CRLF
                           for v in SPANNING_VALUES)


def exactly(expected):
    """The output is `expected`, byte for byte."""
    return lambda actual: (None if actual == expected else
                           f"{len(actual or b'')} bytes ending {(actual or b'')[-40:]!r}, "
                           f"expected {len(expected)} ending {expected[-40:]!r}")


HEADER_APPENDED = b"code,name,OutPut\r\n123456,x,1234564\r\n1234,y,12342\r\n"
TABLE = sjis("表")  # 0x95 0x5C: its second byte is a backslash
TOO_MANY_FILES = sjis("オープンしたファイルが多すぎます") + CRLF + CANNOT_OPEN


def sanitizer_needs_descriptors(build):
    return "a sanitizer needs descriptors of its own" if build.sanitized else None


CASES += [
    # The data may not be on the disk until the file is closed: a close that fails is told,
    # after every line was written.
    run("failing_close_of_the_output_is_told", b"123456\r\n1234\r\n", 0, 1, 1, 0,
        b"123456,1234564\r\n1234,12342\r\n", close_fails=True, skip=cannot_fail_a_close,
        stderr=io_report("I/O エラー (1117)"), status=1, platforms=["posix"]),
    run("disk_fills_halfway_keeps_whole_lines", FILLING_INPUT, 0, 1, 1, 0, None,
        output_name="small/out.csv", setup=small_tmpfs, skip=cannot_mount_tmpfs,
        stderr=io_report("I/O エラー (112)"), status=1, check_output=False,
        output_check=first_lines_of(FILLING_OUTPUT), platforms=["posix"]),
    # Standard input, output and error and the input file take all four descriptors. A sanitizer
    # build would need more of its own: its check of an object's dynamic type, made when the
    # input's first bytes are read, looks at memory through a pipe.
    run("too_many_open_files", b"h\r\n1\r\n", 1, 1, 1, 6, None, preexec=open_files_limit(4),
        stdout=TOO_MANY_FILES, status=1, stdin=b"\n", platforms=["posix"],
        skip=sanitizer_needs_descriptors),
    run("second_run_writing_the_same_output", b"h\r\n1\r\n", 1, 1, 1, 6, None,
        existing_output=b"the first run's line\r\n",
        setup=held_by_another_run("out", fcntl.LOCK_EX),
        stdout=SHARING, status=1, stdin=b"\n", platforms=["posix"]),
    run("writing_what_another_run_reads", b"h\r\n1\r\n", 1, 1, 1, 6, None,
        existing_output=b"read by another run\r\n",
        setup=held_by_another_run("out", fcntl.LOCK_SH),
        stdout=SHARING, status=1, stdin=b"\n", platforms=["posix"]),
    run("reading_what_another_run_writes", b"h\r\n1\r\n", 1, 1, 1, 6, None,
        setup=held_by_another_run("in", fcntl.LOCK_EX), stdout=SHARING, status=1, stdin=b"\n",
        platforms=["posix"]),
    run("pipe_input_without_header_keeps_its_first_line", b"123456\r\n1234\r\n", 0, 1, 1, 0,
        b"123456,1234564\r\n1234,12342\r\n", setup=input_through_a_pipe, platforms=["posix"]),
    run("pipe_first_line_in_two_reads", b"123,a\n456,b\n", 0, 1, 1, 6,
        b"123,a,1236\r\n456,b,4565\r\n", setup=input_through_a_pipe_in_two_writes,
        platforms=["posix"]),
    run("paths_with_blanks", HEADER_INPUT, 1, 1, 1, 0, HEADER_APPENDED,
        input_name="a folder/in put.csv", output_name="a folder/out put.csv", platforms=["posix"]),
    run("double_byte_folder_and_file_names", HEADER_INPUT, 1, 1, 1, 0, HEADER_APPENDED,
        input_name=os.fsdecode(TABLE + b"/in.csv"),
        output_name=os.fsdecode(TABLE + b"/" + sjis("表示.csv")),
        platforms=["posix"]),
    # A '/' after a byte that leads in code page 932 still separates folders: the output's
    # folder here is "x" 0x95, which does not exist.
    Case("output_folder_ending_in_a_lead_byte", [b"{in}", b"{dir}/x\x95/out.csv", b"1", b"1", b"1", b"6"],
         input=b"a\r\n", stderr=sjis("出力先フォルダが見つかりません: ") + b"{dir}/x\x95/out.csv\r\n",
         status=1, platforms=["posix"]),
    run("output_in_a_folder_ending_in_a_lead_byte", HEADER_INPUT, 1, 1, 1, 0, HEADER_APPENDED,
        input_name=os.fsdecode(b"x\x95/in.csv"), output_name=os.fsdecode(b"x\x95/out.csv"),
        platforms=["posix"]),
    run("names_of_255_bytes", HEADER_INPUT, 1, 1, 1, 0, HEADER_APPENDED,
        input_name="i" * 251 + ".csv", output_name=os.fsdecode(TABLE * 125 + b"x.csv"),
        platforms=["posix"]),
    run("output_name_of_256_bytes", HEADER_INPUT, 1, 1, 1, 0, None,
        output_name=os.fsdecode(TABLE * 125 + b"xy.csv"),
        stdout=sjis("I/O エラー (206)") + CRLF + CANNOT_OPEN, status=1, stdin=b"\n",
        platforms=["posix"]),
    # The system takes a '/' after a byte that would lead a double-byte character as a '/': the
    # report names the program's file, not its folder too.
    run("program_name_after_a_folder_ending_in_a_lead_byte", b"a\r\n", 0, 1, b"x", 6, b"",
        program_folder=b"bin\x95", stderr=not_integer(b"x"), status=1, platforms=["posix"]),
]


# --- quoted fields, as spreadsheet programs write them -------------------------------------------
# A field that starts with '"' runs to the next '"' not followed by a second; commas and line ends
# inside belong to it, "" stands for one '"', and r counts a record's fields. A '"' anywhere else
# is an ordinary byte.

def unclosed(line, encode=sjis):
    return report("EQuoteError", encode(f"引用符が閉じられていません ({line} 行目)"), encode)


NOT_CSV = "入力ファイルが CSV ではありません: "
MELON = sjis('メロン,"1,280,000",451234567890')
MIKAN = sjis('1,"みかん, 箱入り",451234567890')
# A name cell with a line break in it, as a spreadsheet program saves it: LF inside the quotes.
BROKEN_NAME = sjis('商品コード,商品名\r\n490123456789,"みかん\n箱入り"\r\n4901234567890,りんご\r\n')

CASES += [
    # The examples that gave plausible wrong data before.
    run("quoted_price_code_after_it_added", MELON + CRLF, 0, 3, 1, 6,
        MELON + b",4512345678906" + CRLF),
    run("quoted_price_code_after_it_overwritten", MELON + CRLF, 0, 3, 0, 6,
        sjis('メロン,"1,280,000",4512345678906') + CRLF),
    run("quoted_name_code_in_column_3", MIKAN + CRLF, 0, 3, 0, 6,
        sjis('1,"みかん, 箱入り",4512345678906') + CRLF),
    run("name_cell_with_a_line_break_added", BROKEN_NAME, 1, 1, 1, 6,
        sjis('商品コード,商品名,OutPut\r\n490123456789,"みかん\n箱入り",4901234567894\r\n'
             '4901234567890,りんご,49012345678904\r\n')),
    # The same column on every record, whether or not other cells are quoted.
    run("column_counted_as_a_spreadsheet_shows_it",
        b'a,"x,y",490123456789\r\nb,z,490123456789\r\n"c,d","e,f",5\r\n', 0, 3, 0, 6,
        b'a,"x,y",4901234567894\r\nb,z,4901234567894\r\n"c,d","e,f",55\r\n'),
    # A quoted value is checked without its quotes, and its result takes the whole field's place.
    run("quoted_value_checked_without_quotes", b'"490123456789",x\r\n', 0, 1, 0, 6,
        b"4901234567894,x\r\n"),
    run("quoted_value_added_column", b'"490123456789",x\r\n', 0, 1, 1, 6,
        b'"490123456789",x,4901234567894\r\n'),
    # Bytes after the closing quote belong to the value as they are.
    run("bytes_after_the_closing_quote", b'"4901"23456789,x\r\n', 0, 1, 1, 6,
        b'"4901"23456789,x,4901234567894\r\n'),
    # "" inside is one '"'; a result from a quoted field that holds '"' or ',' is quoted again,
    # each '"' doubled (M11 keeps what follows its sixth character).
    run("doubled_quote_is_one_quote", b'"123456""A",x\r\n', 0, 1, 0, 7,
        b'"123456""A1",x\r\n'),
    run("result_with_a_comma_is_quoted", b'k,"123456,A"\r\n', 0, 2, 0, 7,
        b'k,"123456,A1"\r\n'),
    run("result_with_a_comma_added_quoted", b'k,"123456,A"\r\n', 0, 2, 1, 7,
        b'k,"123456,A","123456,A1"\r\n'),
    run("result_with_a_line_end_is_quoted", b'"123456\r\nA",x\r\n', 0, 1, 0, 7,
        b'"123456\r\nA1",x\r\n'),
    # A result with nothing to quote is written as it is.
    run("quoted_empty_field", b'"",x\r\n', 0, 1, 0, 6, b"0,x\r\n"),
    # Unquoted fields keep '"' as an ordinary byte, and so does the result.
    run("quote_inside_a_field_is_ordinary", b'12",490123456789\r\na"b,5\r\n', 0, 2, 0, 6,
        b'12",4901234567894\r\na"b,55\r\n'),
    run("quote_after_a_closing_one_is_ordinary", b'"a"b",5\r\n', 0, 2, 1, 6,
        b'"a"b",5,55\r\n'),
    run("result_from_an_unquoted_field_is_not_quoted", b'123456",x\r\n', 0, 1, 0, 7,
        b'123456"1,x\r\n'),
    # The record's own line ends inside quotes are written as they came; the record ends in CR LF.
    run("line_ends_inside_quotes_kept", b'"a\r\nb\nc",490123456789\n', 0, 2, 1, 6,
        b'"a\r\nb\nc",490123456789,4901234567894\r\n'),
    run("lone_cr_inside_quotes_dropped", b'"a\rb",5\r\n', 0, 2, 1, 6, b'"ab",5,55\r\n'),
    # A lone CR is dropped before the quote rule looks: the two quotes meet.
    run("lone_cr_between_two_quotes", b'"123456"\r"A",x\r\n', 0, 1, 0, 7,
        b'"123456""A1",x\r\n'),
    run("nul_inside_quotes_is_ordinary", b'"a\x00,b",5\r\n', 0, 2, 1, 6,
        b'"a\x00,b",5,55\r\n'),
    # The header record is copied whole; without a header the first record is read again.
    run("header_record_spans_lines", b'"code\nJAN",name\r\n490123456789,x\r\n', 1, 1, 1, 6,
        b'"code\nJAN",name,OutPut\r\n490123456789,x,4901234567894\r\n'),
    run("first_record_spans_lines_without_header", b'"a\nb",5\r\n7\r\n', 0, 2, 1, 6,
        b'"a\nb",5,55\r\n7,0\r\n'),
    run("first_record_spans_lines_through_a_pipe", b'"a\nb",5\r\n7\r\n', 0, 2, 1, 6,
        b'"a\nb",5,55\r\n7,0\r\n', setup=input_through_a_pipe, platforms=["posix"]),
    run("byte_order_mark_then_a_quoted_field", BOM + b'"490123456789",x\r\n', 0, 1, 0, 6,
        BOM + b"4901234567894,x\r\n"),
    # 0x1A inside an open quoted field cuts its line, which keeps its own line end, and the field
    # goes on with the next line.
    run("eof_mark_inside_quotes_cuts_the_line", b'1,"ab\x1acd\r\nef",490123456789\r\n', 0, 3, 1, 6,
        b'1,"ab\r\nef",490123456789,4901234567894\r\n'),
    # --- a quoted field still open where the input ends ---------------------------------------
    # Every record before it is written; the report names the input line its record starts on.
    run("unclosed_quote_keeps_the_records_before", b'h\r\n1\r\n"a\nb\r\n2\r\n', 1, 1, 1, 6,
        b"h,OutPut\r\n1,17\r\n", stderr=unclosed(3), status=1),
    run("unclosed_quote_in_the_header", b'"h\r\n1\r\n', 1, 1, 1, 6, b"", stderr=unclosed(1),
        status=1),
    run("unclosed_quote_first_record_without_header", b'"1\r\n', 0, 1, 1, 6, b"",
        stderr=unclosed(1), status=1),
    # Lines are counted as the input has them: a lone CR starts none, a line cut by 0x1A counts
    # once, and the lines a record spans each count.
    run("unclosed_quote_line_count", b'a\rb\r\n"x\ny"\r\nc\x1azz\r\nd,"e\r\n', 0, 1, 1, 6,
        b'ab,Input Character Error\r\n"x\ny",Input Character Error\r\nc,Input Character Error\r\n',
        stderr=unclosed(5), status=1),
    # The record is read whole before w is converted.
    run("unclosed_quote_before_a_bad_write_mode", b'h\r\n"1\r\n', 1, 1, b"x", 6, b"h\r\n",
        stderr=unclosed(2), status=1),
    # 0x1A at a line start, or met while skipping, ends the input with the field open.
    run("eof_mark_at_a_line_start_inside_quotes", b'"a\r\n\x1ab"\r\n', 0, 1, 1, 6, b"",
        stderr=unclosed(1), status=1),
    run("second_eof_mark_while_skipping_inside_quotes", b'"a\x1ax\x1ab"\r\n', 0, 1, 1, 6, b"",
        stderr=unclosed(1), status=1),
    # --- inputs that are not text --------------------------------------------------------------
    *[Case(name, [b"{in}", b"{out}", b"1", b"1", b"1", b"6"], input=data,
           stderr=sjis(NOT_CSV) + b"{in}\r\n", status=1)
      for name, data in [
          ("not_csv_xlsx", b"PK\x03\x04\x14\x00\x06\x00" + b"\x00" * 40),
          ("not_csv_xls", b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\x00" * 40),
          ("not_csv_utf16_le", "商品コード\r\n".encode("utf-16")),
          ("not_csv_utf16_be", b"\xFE\xFF\x00a"),
          ("not_csv_utf32_be", b"\x00\x00\xFE\xFF\x00\x00\x00a"),
          ("not_csv_utf32_le", b"\xFF\xFE\x00\x00a\x00\x00\x00"),
          ("not_csv_signature_alone", b"\xFF\xFE"),
      ]],
    # Checked before the output is created: an existing output stays as it was, and the sharing
    # conflict, the read-only output and the folder are never met.
    Case("not_csv_leaves_an_existing_output_alone", [b"{in}", b"{out}", b"1", b"1", b"1", b"6"],
         input=b"PK\x03\x04", existing_output=b"keep me\r\n",
         stderr=sjis(NOT_CSV) + b"{in}\r\n", status=1),
    Case("not_csv_before_a_sharing_conflict", [b"{in}", b"{in}", b"1", b"1", b"1", b"6"],
         input=b"PK\x03\x04", stderr=sjis(NOT_CSV) + b"{in}\r\n", status=1, check_output=False),
    Case("not_csv_before_an_output_folder", [b"{in}", b"{dir}", b"1", b"1", b"1", b"6"],
         input=b"\xFF\xFEa\x00", stderr=sjis(NOT_CSV) + b"{in}\r\n", status=1,
         check_output=False),
    # Only a whole signature counts, at the file's own start.
    run("shorter_than_a_signature_is_text", b"PK\x03", 0, 1, 1, 10, b"PK\x03,Input Character Error\r\n"),
    run("signature_after_a_byte_order_mark_is_text", BOM + b"\xFF\xFE\r\n", 0, 1, 1, 6,
        BOM + b"\xFF\xFE,Input Character Error\r\n"),
    # Bytes read to look at the start of a pipe are not lost.
    run("pipe_start_is_not_lost", b"490123456789\r\n5\r\n", 0, 1, 1, 6,
        b"490123456789,4901234567894\r\n5,55\r\n", setup=input_through_a_pipe_in_two_writes,
        platforms=["posix"]),
]


# --- faults of the process: memory, limits, standard streams, devices, interruption (POSIX) ----
# Each ends as a run that meets any other failure does (the report, status 1, whole lines in the
# output) or as the interruption ends it, never in a crash or a half-written line.

import signal  # noqa: E402


def address_space_limit(size):
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (size, size))


def file_size_limit(size):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


def closed_descriptors(*fds):
    def preexec():
        for fd in fds:
            os.close(fd)

    return preexec


def default_action(sig):
    """The signal's default action in the program, whatever the test run was started with (a
    background job ignores SIGINT). No core file: SIGQUIT's would land in the case's folder."""

    def preexec():
        signal.signal(sig, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    return preexec


def sanitizer_reserves_memory(build):
    return "a sanitizer reserves more address space than the limit" if build.sanitized else None


def feed_through_a_pipe(ctx, feed):
    """Replaces the case's input file by a named pipe that `feed(pipe, data, gone)` writes the
    file's bytes into from another thread; `gone` is set once the run has been checked. Returns
    the cleanup."""
    with open(ctx.in_path, "rb") as f:
        data = f.read()
    os.remove(ctx.in_path)
    os.mkfifo(ctx.in_path)
    gone = threading.Event()

    def run():
        try:
            with open(ctx.in_path, "wb") as pipe:
                feed(pipe, data, gone)
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=run, daemon=True)
    writer.start()

    def cleanup():
        gone.set()
        try:  # a program that never opened the pipe leaves the writer waiting to open it
            os.close(os.open(ctx.in_path, os.O_RDONLY | os.O_NONBLOCK))
        except OSError:
            pass
        writer.join(timeout=10)

    return cleanup


def input_through_a_stalled_pipe(ctx):
    """The input is a named pipe that a writer fills with the case's input and then holds open
    without writing more, until the run has been checked: the program waits for the rest."""

    def feed(pipe, data, gone):
        pipe.write(data)
        pipe.flush()
        gone.wait(120)

    return feed_through_a_pipe(ctx, feed)


def input_through_a_pipe_that_pauses(ready):
    """The input is a named pipe that a writer fills with the case's input up to its last line,
    then holds open until `ready` (given the case's Context) holds and half a second more, then
    ends with the last line."""

    def setup(ctx):
        def feed(pipe, data, gone):
            last = data.rindex(CRLF, 0, len(data) - 2) + 2
            pipe.write(data[:last])
            pipe.flush()
            deadline = time.monotonic() + 60
            while not ready(ctx) and not gone.is_set() and time.monotonic() < deadline:
                time.sleep(0.01)
            time.sleep(0.5)
            pipe.write(data[last:])

        return feed_through_a_pipe(ctx, feed)

    return setup


def ignored(sig):
    return lambda: signal.signal(sig, signal.SIG_IGN)


def output_reaches(size):
    return lambda ctx: os.path.exists(ctx.out_path) and os.path.getsize(ctx.out_path) >= size


# A lone CR is dropped, so CR-ended lines make one line, held whole in memory: more than an
# address space of 32 MiB holds.
CR_ONLY_INPUT = b"h,x\r\n" + b"1,2\r\n" * 30_000 + b"123456,abc\r" * 2_000_000
CR_ONLY_WHOLE_LINES = b"h,x,OutPut\r\n" + b"1,2,17\r\n" * 30_000
# A line longer than the writer's block goes to the file as soon as it is turned out. The
# input stalls inside the line after it: the interruption comes once the long line is in the
# file, and the file keeps every whole line written before it, and nothing else.
LONG_LINE = b"5," + b"9" * (3 << 20)
STALLED_INPUT = b"h,x\r\n" + b"1,2\r\n" * 3 + LONG_LINE + b"\r\n" + b"7," + b"8" * 1000
STALLED_WHOLE_LINES = b"h,x,OutPut\r\n" + b"1,2,17\r\n" * 3 + LONG_LINE + b",55\r\n"
LONG_LINE_STARTED = output_reaches(len(STALLED_WHOLE_LINES))

# Every signal whose default action ends the process, and that the process can catch. SIGIO
# ends it where it is SIGPOLL; SIGPWR is Linux's own.
INTERRUPTIONS = [
    signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
    signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU,
]
if getattr(signal, "SIGPOLL", None) == signal.SIGIO:
    INTERRUPTIONS.append(signal.SIGIO)
INTERRUPTIONS += [
    getattr(signal, name) for name in ("SIGPWR", "SIGRTMIN", "SIGRTMAX") if hasattr(signal, name)
]

def threads_by_start(pid):
    """The program's threads, the first started first (the main thread, then the one that waits
    for interruptions, then the helpers). A thread that blocks SIGTERM is a run-time library's
    (a sanitizer's), never the program's: left out."""
    started = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        with open(f"/proc/{pid}/task/{tid}/status") as f:
            blocked = int(re.search(r"^SigBlk:\s*([0-9a-f]+)", f.read(), re.M).group(1), 16)
        if blocked >> (signal.SIGTERM - 1) & 1:
            continue
        started.append((int(fields[19]), int(tid) != pid, int(tid)))  # starttime: field 22
    return [tid for _, _, tid in sorted(started)]


def input_through_a_full_stalled_pipe(ctx):
    """The input is a named pipe that holds the start of the case's input before the program
    opens it, as much as the pipe holds (up to 1 MiB), so that its first read takes many lines
    at once; a writer then gives the rest, and holds the pipe open until the run has been
    checked."""
    with open(ctx.in_path, "rb") as f:
        data = f.read()
    os.remove(ctx.in_path)
    os.mkfifo(ctx.in_path)
    held = os.open(ctx.in_path, os.O_RDWR)  # never blocks, and keeps the pipe from ending
    try:
        fcntl.fcntl(held, 1031, 1 << 20)  # F_SETPIPE_SZ
    except OSError:
        pass
    head = data[: fcntl.fcntl(held, 1032)]  # F_GETPIPE_SZ
    os.write(held, head)

    def feed():
        rest = memoryview(data)[len(head):]
        try:
            while rest:
                rest = rest[os.write(held, rest):]
        except OSError:
            pass

    writer = threading.Thread(target=feed, daemon=True)
    writer.start()

    def cleanup():
        os.set_blocking(held, False)  # what the program left unread no longer holds the writer
        while writer.is_alive():
            try:
                os.read(held, 1 << 20)
            except BlockingIOError:
                writer.join(timeout=0.01)
        os.close(held)

    return cleanup


def helper_thread(pid):
    threads = threads_by_start(pid)
    assert len(threads) >= 3, f"no helper thread among {threads}"
    return threads[-1]


# Enough short lines before the long line for a run of several pieces: helper threads start.
SHARED_INPUT = b"h,x\r\n" + b"1,2\r\n" * 30_000 + LONG_LINE + b"\r\n" + b"7," + b"8" * 1000
SHARED_WHOLE_LINES = b"h,x,OutPut\r\n" + b"1,2,17\r\n" * 30_000 + LONG_LINE + b",55\r\n"
# A header line longer than the writer's block goes to the file before its end is written; the
# input then stalls.
LONG_HEADER = b"h" * (2 << 20)

CASES += [
    # An interruption sent to one thread rather than to the process: the main thread, the one
    # that waits for interruptions, or a helper.
    *[
        run(f"interrupted_by_{sig.name.lower()}_sent_to_the_{name}_thread", SHARED_INPUT, 1, 1, 1,
            6, SHARED_WHOLE_LINES, setup=input_through_a_full_stalled_pipe,
            interrupt=Interrupt(sig, output_reaches(len(SHARED_WHOLE_LINES)), thread),
            preexec=default_action(sig), status=-sig, platforms=["posix"])
        for sig in (signal.SIGTERM, signal.SIGINT)
        for name, thread in (("main", lambda pid: pid),
                             ("waiting", lambda pid: threads_by_start(pid)[1]),
                             ("helper", helper_thread))
    ],
    # Interrupted while the header line is in the file but not yet its end: nothing is left.
    *[
        run(f"interrupted_by_{sig.name.lower()}_inside_the_header_line_leaves_nothing",
            LONG_HEADER + b"\r\n1,2\r\n", 1, 1, 1, 6, b"", setup=input_through_a_stalled_pipe,
            interrupt=Interrupt(sig, output_reaches(len(LONG_HEADER))),
            preexec=default_action(sig), status=-sig, platforms=["posix"])
        for sig in (signal.SIGTERM, signal.SIGINT)
    ],
    run("out_of_memory_is_reported_after_the_whole_lines", CR_ONLY_INPUT, 1, 1, 1, 6,
        CR_ONLY_WHOLE_LINES, preexec=address_space_limit(32 << 20),
        skip=sanitizer_reserves_memory,
        stderr=report("EOutOfMemory", sjis("メモリが不足しています")), status=1,
        platforms=["posix"]),
    # The limit falls inside a line (the lines are 20 bytes long).
    run("file_size_limit_is_a_write_failure", FILLING_INPUT, 0, 1, 1, 0, None,
        preexec=file_size_limit(50_007), stderr=io_report("I/O エラー (223)"), status=1,
        check_output=False, output_check=first_lines_of(FILLING_OUTPUT), platforms=["posix"]),
    # The limit falls after the line end inside record 1001's quoted note: the file keeps the
    # first 1000 records whole, and not the first line of that one.
    run("file_size_limit_inside_a_record_of_two_lines", SPANNING_INPUT, 0, 2, 1, 0, None,
        preexec=file_size_limit(31 * 1000 + 8), stderr=io_report("I/O エラー (223)"), status=1,
        check_output=False, output_check=exactly(SPANNING_OUTPUT[:31 * 1000]),
        platforms=["posix"]),
    # Enough lines to be shared out between threads: the limit falls inside one write of many
    # pieces at once.
    run("file_size_limit_inside_a_write_of_many_pieces", MANY_FILLING_INPUT, 0, 1, 1, 0, None,
        preexec=file_size_limit(600_007), stderr=io_report("I/O エラー (223)"), status=1,
        check_output=False, output_check=first_lines_of(MANY_FILLING_OUTPUT),
        platforms=["posix"]),
    # Started with standard streams closed, the files would take their descriptors, and the
    # report meant for standard error would go into the output.
    *[
        run(f"closed_standard_streams_{'_'.join(map(str, fds))}_report_stays_out_of_the_output",
            b"h,i\r\na,b\r\n", 1, 1, b"x", 0, b"h,i\r\n", preexec=closed_descriptors(*fds),
            status=1, platforms=["posix"])
        for fds in ((1, 2), (0, 2))
    ],
    # Devices are shared: never locked, never the same file as another.
    Case("device_as_both_input_and_output", [b"/dev/null", b"/dev/null", b"1", b"1", b"1", b"6"],
         input=None, platforms=["posix"]),
    Case("two_runs_writing_one_device", [b"{in}", b"/dev/null", b"1", b"1", b"1", b"6"],
         input=b"h\r\n1\r\n", setup=held_by_another_run("/dev/null", fcntl.LOCK_EX),
         platforms=["posix"]),
    *[
        run(f"interrupted_by_{sig.name.lower()}_keeps_whole_lines", STALLED_INPUT, 1, 1, 1, 6,
            STALLED_WHOLE_LINES, setup=input_through_a_stalled_pipe,
            interrupt=Interrupt(sig, LONG_LINE_STARTED), preexec=default_action(sig),
            status=-sig, platforms=["posix"])
        for sig in INTERRUPTIONS
    ],
    # A signal ignored when the program starts (nohup, a background job) stays ignored: the run
    # goes on to its end.
    *[
        run(f"started_with_{sig.name.lower()}_ignored_runs_to_the_end", STALLED_INPUT + b"\r\n",
            1, 1, 1, 6, STALLED_WHOLE_LINES + b"7," + b"8" * 1000 + b",79\r\n", setup=input_through_a_pipe_that_pauses(LONG_LINE_STARTED),
            interrupt=Interrupt(sig, LONG_LINE_STARTED), preexec=ignored(sig),
            platforms=["posix"])
        for sig in (signal.SIGHUP, signal.SIGUSR1)
    ],
]


# --- the Windows build: its own command line, its own file system -----------------------------
def report_cut_inside(character, module, encode=sjis):
    """A w that puts the 1024th byte of the report, with program name `module` and its own words
    encoded by `encode`, on the first byte of `character` in the message."""
    head = report("EConvertError", b"'", encode)[: -len(b".\r\n\r\n")]
    head = head.replace(b"{module}", module).replace(b"{address}", b"00000000")
    before = len(head) + len(b"' ")
    assert encode("' は整数ではありません")[2:].startswith(character)
    return b"x" * (1024 - 1 - before)


def immutable(ctx):
    """An output that the system itself refuses to write, to root too; its mode still allows
    writing, so only the system's refusal can stop the run."""
    subprocess.run(["chattr", "+i", ctx.out_path], check=True, capture_output=True)
    return lambda: subprocess.run(["chattr", "-i", ctx.out_path], check=True)


def cannot_make_immutable(_build):
    if shutil.which("chattr") is None:
        return "no chattr(1)"
    probe = tempfile.NamedTemporaryFile(prefix="talvo-chattr-probe-", dir=tempfile.gettempdir())
    with probe:
        done = subprocess.run(["chattr", "+i", probe.name], capture_output=True)
        if done.returncode != 0:
            return "this file system or user cannot make a file immutable"
        subprocess.run(["chattr", "-i", probe.name], check=True)
    return None


M43_INPUT = b"code\r\nCODE 39\r\n"
M43_OUTPUT = b"code,OutPut\r\nCODE 39,CODE 39R\r\n"
CUT_IN_HA = sjis("は")

CASES += [
    run("output_refused_by_the_system", b"h\r\n1\r\n", 1, 1, 1, 6, None,
        existing_output=b"keep me\r\n", setup=immutable, skip=cannot_make_immutable,
        stdout=ACCESS_DENIED, status=1, stdin=b"\n"),
    # The console's code page may differ from the file's, but where both are 932 the report
    # keeps every byte: a lead byte cut from its second byte must not take the CR LF with it.
    run("report_cut_inside_a_double_byte_character", b"a\r\n", 0, 1,
        report_cut_inside(CUT_IN_HA, b"talvo"), 6, b"",
        stderr=cut_report("EConvertError", b"'" + report_cut_inside(CUT_IN_HA, b"talvo")
                          + sjis("' は整数ではありません")),
        status=1, platforms=["posix"]),
    # Windows hands over one command line, which the program splits itself. The first item is
    # skipped whatever it is; the report still names the program's own file.
    Case("report_cut_inside_a_double_byte_character_windows", [],
         command_line=b'"C:\\some where\\renamed.exe" {in} {out} 0 1 '
         + report_cut_inside(CUT_IN_HA, b"talvo.exe") + b" 6",
         input=b"a\r\n", output=b"",
         stderr=cut_report("EConvertError", b"'" + report_cut_inside(CUT_IN_HA, b"talvo.exe")
                           + sjis("' は整数ではありません")),
         status=1, platforms=["windows"]),
    Case("command_line_quotes_and_empty_pairs", [],
         command_line=b'"Z:\\no such folder\\talvo.exe" "{in}" "" {out} ""1 "" 1 1 "1"0 ""',
         input=M43_INPUT, output=M43_OUTPUT, platforms=["windows"]),
    Case("command_line_empty_pair_is_no_sixth_argument", [],
         command_line=b'talvo.exe {in} {out} 1 1 1 ""', stdout=USAGE, status=1,
         platforms=["windows"]),
    Case("command_line_control_bytes_separate", [],
         command_line=b"\ttalvo.exe\t{in}\x01\x02{out}\x1f1 \t\x0b1\r\n1\x0c\x1010\x20\x01",
         input=M43_INPUT, output=M43_OUTPUT, platforms=["windows"]),
    Case("command_line_backslash_before_quote_is_a_backslash", [],
         command_line=b'talvo.exe "{dir}\\"in.csv "{out}" 1 1 1 10',
         input=M43_INPUT, output=M43_OUTPUT, platforms=["windows"]),
    # The last character of "データ表" is 0x95 0x5C, whose second byte is no folder separator.
    Case("output_named_with_a_backslash_second_byte", [],
         command_line=b"talvo.exe {in} {dir}\\" + sjis("データ表") + b" 1 1 1 10",
         input=M43_INPUT, output=M43_OUTPUT, output_name="データ表", platforms=["windows"]),
    Case("output_is_input_by_another_spelling",
         [b"{in}", b"{dir}{sep}.{sep}IN.CSV", b"1", b"1", b"1", b"6"], input=b"h\r\n1\r\n",
         stdout=SHARING, status=1, stdin=b"\n", check_output=False, platforms=["windows"]),
    Case("full_disk_is_reported_windows", [b"{in}", b"Z:\\dev\\full", b"0", b"1", b"1", b"0"],
         input=b"123456\r\n", stderr=io_report("I/O エラー (112)"), status=1,
         skip=no_dev_full, platforms=["windows"]),
]


# --- console texts under the user's locale (POSIX) ----------------------------------------------
# The program's own texts come out in the locale's character set; what the user gave (a path, an
# argument, the program's name) comes out as it was given, whatever its bytes. The output file
# is never converted. Every other case runs under LC_ALL=C, where the bytes are code page 932.
UTF8_LOCALE = {"LC_ALL": "C.UTF-8"}
HYOUJI = sjis("表示")  # 0x95 0x5C 0x8E 0xA6: no UTF-8 text
CUT_IN_HA_UTF8 = utf8("は")
NOT_UTF8_W = b"\x95" * 2000


def utf8_case(case):
    case.environment = {**(case.environment or {}), **UTF8_LOCALE}
    case.platforms = ["posix"]
    return case


CASES += [
    utf8_case(Case("utf8_locale_usage", [],
                   stdout=USAGE.decode("cp932").encode("utf-8"), status=1)),
    utf8_case(Case("utf8_locale_refusal_keeps_the_path_as_given",
                   [b"{dir}{sep}" + HYOUJI + b".csv", b"{out}", b"1", b"1", b"1", b"6"],
                   input=None,
                   stderr=utf8("入力ファイルが見つかりません: ") + b"{dir}{sep}" + HYOUJI + b".csv\r\n",
                   status=1)),
    utf8_case(Case("utf8_locale_open_failure", [b"{in}", b"{dir}", b"1", b"1", b"1", b"6"],
                   input=b"h\r\n", check_output=False, status=1,
                   stdout=utf8("ファイルへのアクセスが拒否されました\r\nファイルを開けません\r\n"))),
    utf8_case(run("utf8_locale_report_keeps_the_argument_as_given", b"h,i\r\n" + HYOUJI + b"\r\n",
                  1, 1, HYOUJI + b"x", 6, b"h,i\r\n",
                  stderr=not_integer(HYOUJI + b"x", utf8), status=1)),
    # The output keeps its code-page-932 bytes and the header's ",OutPut".
    utf8_case(run("utf8_locale_leaves_the_output_file_as_it_is", b"h\r\n" + HYOUJI + b",5\r\n",
                  1, 2, 1, 6, b"h,OutPut\r\n" + HYOUJI + b",5,55\r\n")),
    utf8_case(run("utf8_locale_unclosed_quote", b'h\r\n"' + HYOUJI + b"\r\n", 1, 1, 1, 6,
                  b"h,OutPut\r\n", stderr=report("EQuoteError",
                                                  utf8("引用符が閉じられていません (2 行目)"), utf8),
                  status=1)),
    utf8_case(Case("utf8_locale_not_csv", [b"{in}", b"{out}", b"1", b"1", b"1", b"6"],
                   input=b"PK\x03\x04" + HYOUJI,
                   stderr=utf8("入力ファイルが CSV ではありません: ") + b"{in}\r\n", status=1)),
    # Refusals: the program's own words in UTF-8, the argument as given.
    utf8_case(run("utf8_locale_refused_column", b"a\r\n", 1, b" -1", 1, 6, None,
                  stderr=utf8("処理対象列には 1 以上の数を指定してください:  -1\r\n"),
                  status=1)),
    utf8_case(run("utf8_locale_refused_check_type", b"a\r\n", 1, 1, 1, 11, None,
                  stderr=utf8("チェックデジット種別には 0 から 10 の数を指定してください: 11\r\n"),
                  status=1)),
    # は is three bytes in UTF-8: the 1024th byte of the report is its first, and all of it goes.
    utf8_case(run("utf8_locale_long_report_cut_at_a_whole_character", b"a\r\n", 0, 1,
                  report_cut_inside(CUT_IN_HA_UTF8, b"talvo", utf8), 6, b"",
                  stderr=cut_report("EConvertError",
                                    b"'" + report_cut_inside(CUT_IN_HA_UTF8, b"talvo", utf8)
                                    + utf8("' は整数ではありません"), utf8, utf8_characters),
                  status=1)),
    # Bytes that are no UTF-8 characters are cut one by one, at the 1024th.
    utf8_case(run("utf8_locale_long_report_of_other_bytes_cut_at_1024", b"a\r\n", 0, 1,
                  NOT_UTF8_W, 6, b"",
                  stderr=cut_report("EConvertError",
                                    b"'" + NOT_UTF8_W + utf8("' は整数ではありません"), utf8,
                                    utf8_characters),
                  status=1)),
]


# --- the console's character set by the locale's name alone (POSIX) -----------------------------
# The first of LC_ALL, LC_CTYPE and LANG that is set and not empty names the set, whether or not
# that locale is installed (en_US.UTF-8 and ja_JP.eucJP are not, on the test machines): the
# program carries its own texts in each set and loads nothing of the system's.
def euc(text):
    return text.encode("euc_jp")


def euc_characters(data):
    """Where the characters of `data` end on an EUC-JP console: a byte that starts no whole
    character counts as one."""
    ends, at = [], 0
    while at < len(data):
        lead = data[at]
        size = 1
        if 0xA1 <= lead <= 0xFE and at + 1 < len(data) and 0xA1 <= data[at + 1] <= 0xFE:
            size = 2
        elif lead == 0x8E and at + 1 < len(data) and 0xA1 <= data[at + 1] <= 0xDF:
            size = 2
        elif lead == 0x8F and all(0xA1 <= b <= 0xFE for b in data[at + 1 : at + 3]) and \
                at + 2 < len(data):
            size = 3
        at += size
        ends.append(at)
    return ends


def named_locale_case(case, lc_all="", lc_ctype="", lang=""):
    case.environment = {**(case.environment or {}), "LC_ALL": lc_all, "LC_CTYPE": lc_ctype,
                        "LANG": lang}
    case.platforms = ["posix"]
    return case


CUT_IN_HA_EUC = euc("は")

CASES += [
    named_locale_case(Case("lang_utf8_usage", [], stdout=USAGE.decode("cp932").encode("utf-8"),
                           status=1), lang="en_US.UTF-8"),
    named_locale_case(Case("lang_utf8_open_failure", [b"{in}", b"{dir}", b"1", b"1", b"1", b"6"],
                           input=b"h\r\n", check_output=False, status=1,
                           stdout=utf8("ファイルへのアクセスが拒否されました\r\nファイルを開けません\r\n")),
                      lang="en_US.utf8"),
    named_locale_case(Case("lang_euc_jp_usage", [], stdout=USAGE.decode("cp932").encode("euc_jp"),
                           status=1), lang="ja_JP.eucJP"),
    # The path is the user's: its code-page-932 bytes go out as given, beside EUC-JP words.
    named_locale_case(Case("lang_euc_jp_refusal_keeps_the_path_as_given",
                           [b"{dir}{sep}" + HYOUJI + b".csv", b"{out}", b"1", b"1", b"1", b"6"],
                           input=None,
                           stderr=euc("入力ファイルが見つかりません: ") + b"{dir}{sep}" + HYOUJI
                           + b".csv\r\n", status=1), lang="ja_JP.eucJP"),
    named_locale_case(run("lang_euc_jp_report_keeps_the_argument_as_given",
                          b"h,i\r\n" + HYOUJI + b"\r\n", 1, 1,
                          HYOUJI + b"x", 6, b"h,i\r\n",
                          stderr=not_integer(HYOUJI + b"x", euc), status=1), lang="ja_JP.ujis"),
    # は is two bytes in EUC-JP: the 1024th byte of the report is its first, and all of it goes.
    named_locale_case(run("lang_euc_jp_long_report_cut_at_a_whole_character", b"a\r\n", 0, 1,
                          report_cut_inside(CUT_IN_HA_EUC, b"talvo", euc), 6, b"",
                          stderr=cut_report("EConvertError",
                                            b"'" + report_cut_inside(CUT_IN_HA_EUC, b"talvo", euc)
                                            + euc("' は整数ではありません"), euc, euc_characters),
                          status=1), lc_ctype="ja_JP.EUC-JP"),
    named_locale_case(Case("lang_c_usage_as_code_page_932", [], stdout=USAGE, status=1), lang="C"),
    named_locale_case(Case("lang_sjis_usage_as_code_page_932", [], stdout=USAGE, status=1),
                      lang="ja_JP.SJIS"),
    # The first set and non-empty one decides: LC_ALL over LC_CTYPE over LANG.
    named_locale_case(Case("lc_ctype_over_lang", [], stdout=USAGE.decode("cp932").encode("euc_jp"),
                           status=1), lc_ctype="ja_JP.eucJP", lang="en_US.UTF-8"),
    named_locale_case(Case("lc_all_over_lc_ctype", [], stdout=USAGE, status=1),
                      lc_all="POSIX", lc_ctype="en_US.UTF-8", lang="en_US.UTF-8"),
    named_locale_case(Case("no_locale_name_as_code_page_932", [], stdout=USAGE, status=1)),
]


# talvo-validate: the same six arguments and the same run, with field r holding codes that get
# their verdict in the write position: "OK", the code as it should be, or the error word.
def validate(name, input, f, r, w, c, output, **kw):
    case = run(name, input, f, r, w, c, output, **kw)
    case.program = "talvo-validate"
    return case


CASES += [
    validate("validate_jan_codes_get_their_verdict",
             b"code,name\r\n4901234567894,a\r\n4901234567895,b\r\n0,c\r\n490123456789X,d\r\n"
             b"12a4,e\r\n", 1, 1, 1, 6,
             b"code,name,OutPut\r\n4901234567894,a,OK\r\n4901234567895,b,4901234567894\r\n"
             b"0,c,Input Length Error\r\n490123456789X,d,Input Character Error\r\n"
             b"12a4,e,Input Character Error\r\n"),
    # M16's check character before the stop letter; w = 0 puts the verdict in the code's place.
    validate("validate_m16_overwrites_the_code_with_its_verdict",
             sjis("品名,A12345B\r\n品名,A12346B\r\n品名,A\r\n"), 0, 2, 0, 9,
             sjis("品名,OK\r\n品名,A12345B\r\n品名,Input Length Error\r\n")),
    # Weighted M11's "10", and the remainder methods' sign and two digits.
    validate("validate_weighted_m11_takes_10_as_its_check_part",
             b"60\n195749005210\n195749005211\n", 0, 1, 1, 8,
             b"60,OK\r\n195749005210,OK\r\n195749005211,195749005215\r\n"),
    validate("validate_7dsr_takes_a_sign_and_two_digits",
             b"-12311\n-12316\n-123-4\n", 0, 1, 1, 1,
             b"-12311,OK\r\n-12316,-12311\r\n-123-4,-12311\r\n"),
    validate("validate_refuses_as_the_program_does", b"a\r\n", 1, 1, 1, 11, None,
             stderr=sjis("チェックデジット種別には 0 から 10 の数を指定してください: 11") + CRLF,
             status=1),
    Case("validate_usage_with_five_arguments", [b"{in}", b"{out}", b"1", b"1", b"1"],
         input=b"a\r\n", stdout=USAGE, status=1, program="talvo-validate"),
]
