"""The Python module over libtalvo: its results and exceptions, its lists, and a cross-check of
the GS1 keys and Luhn against Debian's python3-stdnum on random values.

The module and the library are taken as installed: PYTHONPATH names the folder of talvo.py, and
the library is found beside it (or at TALVO_LIBRARY). TALVO_PROGRAM, when set, names the talvo
program of the same installation, run on the same CSV as run_csv.
"""

import os
import random
import subprocess
import tempfile

import pytest

import talvo

stdnum_ean = pytest.importorskip('stdnum.ean')
stdnum_luhn = pytest.importorskip('stdnum.luhn')
from stdnum.exceptions import ValidationError as StdnumValidationError  # noqa: E402

RANDOM = random.Random(26)


def digits(length):
    return ''.join(RANDOM.choice('0123456789') for _ in range(length))


# --- calculate and validate, one value at a time ----------------------------------------------

@pytest.mark.parametrize('scheme, value, code', [
    ('M10W3', '490123456789', '4901234567894'),
    (6, '490123456789', '4901234567894'),
    ('LUHN', '7992739871', '79927398713'),
    ('WM11', '6', '60'),
    ('M16', 'A1234B', 'A12345B'),
    ('M43', 'CODE 39', 'CODE 39R'),
    ('7DSR', '-123', '-12311'),
    ('GTIN-8', '9638507', '96385074'),
    ('jan', '490123456789', '4901234567894'),
    ('M10W3', '', '0'),  # as the program writes it
    ('M11', b'123456\x82\xa0', b'123456\x82\xa01'),  # bytes stay bytes
])
def test_calculate_and_validate(scheme, value, code):
    assert talvo.calculate(scheme, value) == code
    if value:
        assert talvo.validate(scheme, code) == code
        assert talvo.is_valid(scheme, code)


@pytest.mark.parametrize('scheme, value, error, word', [
    ('M10W3', '12a', talvo.InvalidFormat, 'Input Character Error'),
    ('7DR', '12', talvo.InvalidLength, 'none'),
    ('7DR', '1' * 37, talvo.InvalidLength, 'Input Length Error'),
    ('GTIN-13', '4901234567894', talvo.InvalidLength, 'Input Length Error'),
])
def test_calculate_refusals_carry_the_programs_word(scheme, value, error, word):
    with pytest.raises(error) as caught:
        talvo.calculate(scheme, value)
    assert caught.value.word == word
    assert isinstance(caught.value, ValueError)


@pytest.mark.parametrize('scheme, code, error, expected', [
    ('M10W3', '4901234567895', talvo.InvalidChecksum, '4901234567894'),
    ('M16', 'A12346B', talvo.InvalidChecksum, 'A12345B'),
    ('WM11', '195749005211', talvo.InvalidChecksum, '195749005215'),
    ('7DR', '-123-5', talvo.InvalidChecksum, '-123-4'),
    ('M10W3', '0', talvo.InvalidLength, None),  # the empty value's "0" is no code
    ('GTIN-8', '963850747', talvo.InvalidLength, None),
    ('M10W3', '490123456789X', talvo.InvalidFormat, None),
])
def test_validate_refusals(scheme, code, error, expected):
    with pytest.raises(error) as caught:
        talvo.validate(scheme, code)
    if expected is not None:
        assert caught.value.expected == expected
    assert not talvo.is_valid(scheme, code)


def test_unknown_schemes_are_refused():
    for name in ('GTIN-15', 11, -1, 'M12'):
        with pytest.raises(ValueError):
            talvo.scheme(name)


# --- lists in one call ---------------------------------------------------------------------------

def test_lists_give_what_one_at_a_time_gives():
    values = ['490123456789', '', '12a', '\u3042', '4901234567894', b'49012345678\x00'] + [
        digits(RANDOM.randint(0, 14)) for _ in range(500)]
    many = talvo.calculate_many('M10W3', values)
    assert len(many) == len(values)
    for value, result in zip(values, many):
        try:
            expected = talvo.calculate('M10W3', value)
        except talvo.ValidationError as refused:
            expected = refused.word if isinstance(value, str) else refused.word.encode()
        assert result == expected
    codes = many + ['0', '4901234567895']
    words = talvo.validate_many('M10W3', codes)
    valid = talvo.is_valid_many('M10W3', codes)
    for code, word, ok in zip(codes, words, valid):
        assert ok == talvo.is_valid('M10W3', code)
        assert (word == 'valid') == ok
    assert talvo.calculate_many('GTIN-13', []) == []


def test_a_list_crosses_into_the_library_once(monkeypatch):
    calls = []
    for name in ('talvo_calculate', 'talvo_validate', 'talvo_calculate_many',
                 'talvo_validate_many'):
        real = getattr(talvo._lib, name)
        monkeypatch.setattr(talvo._lib, name,
                            lambda *args, _real=real, _name=name: calls.append(_name) or _real(*args))
    codes = [digits(13) for _ in range(1000)]
    talvo.is_valid_many('GTIN-13', codes)
    talvo.calculate_many('GTIN-13', [c[:12] for c in codes])
    assert calls == ['talvo_validate_many', 'talvo_calculate_many']


# --- against python3-stdnum, a peer nobody here wrote -------------------------------------------

KEYS = [(talvo.gtin8, 8), (talvo.gtin12, 12), (talvo.gtin13, 13), (talvo.gtin14, 14),
        (talvo.gln, 13), (talvo.sscc, 18)]


@pytest.mark.parametrize('key, length', KEYS, ids=lambda k: getattr(k, 'name', str(k)))
def test_gs1_keys_agree_with_stdnum(key, length):
    assert key.length == length
    for _ in range(2000):
        body = digits(length - 1)
        assert key.calc_check_digit(body) == stdnum_ean.calc_check_digit(body)
        code = body + stdnum_ean.calc_check_digit(body)
        assert key.is_valid(code)
        if length in (8, 12, 13, 14):
            assert stdnum_ean.is_valid(code)
        # Any other check digit, and any one digit changed, is caught by both.
        at = RANDOM.randrange(length)
        changed = code[:at] + RANDOM.choice([d for d in '0123456789' if d != code[at]]) + \
            code[at + 1:]
        assert not key.is_valid(changed)
        assert stdnum_ean.calc_check_digit(changed[:-1]) != changed[-1]
        # A wrong length is a length error, as stdnum's is.
        with pytest.raises(talvo.InvalidLength):
            key.validate(code + '0')


def test_luhn_agrees_with_stdnum():
    for _ in range(5000):
        body = digits(RANDOM.randint(1, 20))
        assert talvo.calculate('LUHN', body)[-1] == stdnum_luhn.calc_check_digit(body)
        code = body + RANDOM.choice('0123456789')
        try:
            stdnum_luhn.validate(code)
            theirs = True
        except StdnumValidationError:
            theirs = False
        assert talvo.is_valid('LUHN', code) == theirs, code


def test_lists_agree_with_stdnum():
    codes = [digits(12) for _ in range(3000)]
    codes = [c + (stdnum_ean.calc_check_digit(c) if k % 2 else RANDOM.choice('0123456789'))
             for k, c in enumerate(codes)]
    assert talvo.is_valid_many('GTIN-13', codes) == [stdnum_ean.is_valid(c) for c in codes]


# --- a whole CSV in memory ------------------------------------------------------------------------

SAMPLE = b'code,name\r\n490123456789,\x83\x8a\x83\x93\x83S\r\n12a,x\r\n'


def test_run_csv_gives_the_output_file():
    run = talvo.run_csv(SAMPLE, '1', '1', '1', '6')
    assert (run.outcome, run.status, run.message) == ('done', 0, b'')
    assert run.output == (b'code,name,OutPut\r\n490123456789,\x83\x8a\x83\x93\x83S,4901234567894'
                          b'\r\n12a,x,Input Character Error\r\n')


def test_run_csv_validating():
    run = talvo.run_csv(b'code\n4901234567894\n4901234567895\n0\n', '1', '1', '1', '6',
                        validate=True)
    assert (run.outcome, run.status) == ('done', 0)
    assert run.output == (b'code,OutPut\r\n4901234567894,OK\r\n4901234567895,4901234567894\r\n'
                          b'0,Input Length Error\r\n')


def test_run_csv_refusal_is_the_programs_text():
    run = talvo.run_csv(SAMPLE, '1', '1', '1', '11')
    assert (run.outcome, run.status, run.output) == ('refused', 1, b'')
    assert run.message.decode('cp932') == 'チェックデジット種別には 0 から 10 の数を指定してください: 11\r\n'


@pytest.mark.skipif(not os.environ.get('TALVO_PROGRAM'), reason='TALVO_PROGRAM not set')
@pytest.mark.parametrize('validate', [False, True])
@pytest.mark.parametrize('settings', [('1', '1', '1', '6'), ('0', '2', '0', '9'),
                                      ('1', '1', '0', '8'), ('1', '0', '1', '6')])
def test_run_csv_is_the_program(settings, validate):
    name = 'talvo-validate' if validate else 'talvo'
    run = talvo.run_csv(SAMPLE, *settings, module=name, validate=validate)
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, 'in.csv')
        target = os.path.join(folder, 'out.csv')
        with open(source, 'wb') as f:
            f.write(SAMPLE)
        program = os.path.join(os.path.dirname(os.environ['TALVO_PROGRAM']), name)
        done = subprocess.run([program, source, target, *settings],
                              capture_output=True, stdin=subprocess.DEVNULL,
                              env=dict(os.environ, LC_ALL='C'))
        assert done.returncode == run.status
        written = open(target, 'rb').read() if os.path.exists(target) else b''
    assert written == run.output
    assert done.stderr == run.message or run.outcome == 'failed'
