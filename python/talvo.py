"""talvo: bar-code check characters, over the C library libtalvo (talvo.h).

Calculate and validate with the talvo program's eleven methods and the GS1 keys, one value at
a time or a whole list in one call, and run a whole CSV file in memory. Only the standard
library is used (ctypes); the library is found beside this module as it is installed, or at
the path in the environment variable TALVO_LIBRARY.

Schemes are named as talvo_scheme_by_name names them: "7DR", "7DSR", "9DR", "9DSR", "M10W2",
"LUHN", "M10W3", "M11", "WM11", "M16", "M43", or the program's check type 0 to 10; and the GS1
keys "GTIN-8", "GTIN-12", "GTIN-13" ("JAN", "EAN-13"), "GTIN-14", "GLN" and "SSCC", which are
also modules of their own here, in the python-stdnum shape:

    >>> import talvo
    >>> talvo.gtin13.calc_check_digit('490123456789')
    '4'
    >>> talvo.validate('M16', 'A12346B')
    Traceback (most recent call last):
    ...
    talvo.InvalidChecksum: wrong check: the code should be 'A12345B'

Values may be str (sent as code page 932) or bytes (sent as they are); results come back of
the same type.
"""

import ctypes
import ctypes.util
import os
import sys

__all__ = [
    'ValidationError', 'InvalidFormat', 'InvalidLength', 'InvalidChecksum', 'scheme',
    'calculate', 'validate', 'is_valid', 'calculate_many', 'validate_many', 'is_valid_many',
    'run_csv', 'version', 'gtin8', 'gtin12', 'gtin13', 'gtin14', 'gln', 'sscc',
]


class ValidationError(ValueError):
    """A value or code that the scheme refuses; `word` is the talvo program's word for it."""

    word = ''

    def __init__(self, message, word=''):
        super().__init__(message)
        self.word = word


class InvalidFormat(ValidationError):
    """A character the scheme cannot read ("Input Character Error")."""


class InvalidLength(ValidationError):
    """A length outside what the scheme takes ("none" or "Input Length Error")."""


class InvalidChecksum(ValidationError):
    """The code carries a wrong check part; `expected` is the code as it should be."""

    expected = None


# Outcomes of talvo.h.
_OK = _VALID = 0
_CHARACTER_ERROR = 1
_LENGTH_ERROR = 2
_NONE = 3
_WRONG_CHECK = 4
_RESULT_EXTRA = 24
_RUN_OUTCOMES = {0: 'done', 1: 'refused', 2: 'failed'}


def _library_candidates():
    given = os.environ.get('TALVO_LIBRARY')
    if given:
        yield given
        return
    here = os.path.dirname(os.path.abspath(__file__))
    names = ['talvo.dll'] if sys.platform == 'win32' else ['libtalvo.so.1', 'libtalvo.so']
    # Beside the module; lib/python3/dist-packages -> lib and lib/<multiarch>; python -> the
    # folder of talvo.exe and talvo.dll.
    folders = [here, os.path.join(here, '..', '..'), os.path.join(here, '..')]
    multiarch = getattr(sys.implementation, '_multiarch', None)
    if multiarch:
        folders.append(os.path.join(here, '..', '..', multiarch))
    for folder in folders:
        for name in names:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.exists(path):
                yield path
    found = ctypes.util.find_library('talvo')
    if found:
        yield found
    yield names[0]


def _load():
    errors = []
    for path in _library_candidates():
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            errors.append(str(error))
    raise ImportError('libtalvo could not be loaded: ' + '; '.join(errors))


_lib = _load()
_size_p = ctypes.POINTER(ctypes.c_size_t)
_int_p = ctypes.POINTER(ctypes.c_int)
_void_pp = ctypes.POINTER(ctypes.c_void_p)
_lib.talvo_version.restype = ctypes.c_char_p
_lib.talvo_version.argtypes = []
_lib.talvo_scheme_by_name.restype = ctypes.c_int
_lib.talvo_scheme_by_name.argtypes = [ctypes.c_char_p]
_lib.talvo_key_length.restype = ctypes.c_size_t
_lib.talvo_key_length.argtypes = [ctypes.c_int]
_lib.talvo_reason_word.restype = ctypes.c_char_p
_lib.talvo_reason_word.argtypes = [ctypes.c_int]
for _name in ('talvo_calculate', 'talvo_validate'):
    getattr(_lib, _name).restype = ctypes.c_int
    getattr(_lib, _name).argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.c_char_p, ctypes.c_size_t, _size_p]
_lib.talvo_calculate_many.restype = ctypes.c_int
_lib.talvo_calculate_many.argtypes = [ctypes.c_int, _void_pp, _size_p, ctypes.c_size_t,
                                      ctypes.c_char_p, ctypes.c_size_t, _size_p, _int_p]
_lib.talvo_validate_many.restype = ctypes.c_int
_lib.talvo_validate_many.argtypes = [ctypes.c_int, _void_pp, _size_p, ctypes.c_size_t, _int_p]
_lib.talvo_run_csv_flags.restype = ctypes.c_void_p
_lib.talvo_run_csv_flags.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + [ctypes.c_char_p] * 5 + [
    ctypes.c_int]
for _name in ('talvo_run_outcome', 'talvo_run_status'):
    getattr(_lib, _name).restype = ctypes.c_int
    getattr(_lib, _name).argtypes = [ctypes.c_void_p]
for _name in ('talvo_run_output', 'talvo_run_message'):
    getattr(_lib, _name).restype = ctypes.c_void_p
    getattr(_lib, _name).argtypes = [ctypes.c_void_p, _size_p]
_lib.talvo_run_free.restype = None
_lib.talvo_run_free.argtypes = [ctypes.c_void_p]


def version():
    """The version of the library that is loaded."""
    return _lib.talvo_version().decode('ascii')


def scheme(name):
    """The number of a scheme given by name, or by the program's check type 0 to 10."""
    if isinstance(name, int) and not isinstance(name, bool):
        if 0 <= name <= 10 or _lib.talvo_key_length(name) != 0:
            return name
        raise ValueError('no scheme %r' % (name,))
    number = _lib.talvo_scheme_by_name(str(name).encode('ascii', 'replace'))
    if number < 0:
        raise ValueError('no scheme %r' % (name,))
    return number


def _bytes(value):
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value), False
    return str(value).encode('cp932'), True


def _back(data, as_text):
    return data.decode('cp932') if as_text else data


def _word(outcome):
    word = _lib.talvo_reason_word(outcome)
    return word.decode('ascii') if word else ''


def _refusal(outcome, what):
    word = _word(outcome)
    if outcome == _CHARACTER_ERROR:
        return InvalidFormat('%s: a character the scheme cannot read' % word, word)
    if outcome in (_LENGTH_ERROR, _NONE):
        return InvalidLength('%s: a length the scheme does not take' % word, word)
    raise RuntimeError('talvo: %s failed (%d)' % (what, outcome))


def calculate(scheme_name, value):
    """The value with its check character(s) in place, as the talvo program writes it; a GS1
    key takes its digits without the check digit. Raises InvalidFormat or InvalidLength."""
    number = scheme(scheme_name)
    data, as_text = _bytes(value)
    out = ctypes.create_string_buffer(len(data) + _RESULT_EXTRA)
    size = ctypes.c_size_t()
    outcome = _lib.talvo_calculate(number, data, len(data), out, len(out), ctypes.byref(size))
    if outcome != _OK:
        raise _refusal(outcome, 'calculate')
    return _back(out.raw[:size.value], as_text)


def validate(scheme_name, code):
    """The code when it carries its right check part. Raises InvalidChecksum (with the code
    as it should be in `expected`), InvalidFormat or InvalidLength."""
    number = scheme(scheme_name)
    data, as_text = _bytes(code)
    out = ctypes.create_string_buffer(len(data) + _RESULT_EXTRA)
    size = ctypes.c_size_t()
    outcome = _lib.talvo_validate(number, data, len(data), out, len(out), ctypes.byref(size))
    if outcome == _VALID:
        return code
    if outcome == _WRONG_CHECK:
        expected = _back(out.raw[:size.value], as_text)
        error = InvalidChecksum('wrong check: the code should be %r' % (expected,),
                                _word(outcome))
        error.expected = expected
        raise error
    raise _refusal(outcome, 'validate')


def is_valid(scheme_name, code):
    """Whether the code carries its right check part."""
    try:
        validate(scheme_name, code)
    except ValidationError:
        return False
    return True


def _pack(values):
    """The values as one buffer with a pointer and a size for each: one crossing for all."""
    encoded = [_bytes(v) for v in values]
    joined = b''.join(data for data, _ in encoded)
    buffer = ctypes.create_string_buffer(joined, len(joined) + 1)
    base = ctypes.addressof(buffer)
    count = len(encoded)
    pointers = (ctypes.c_void_p * max(count, 1))()
    sizes = (ctypes.c_size_t * max(count, 1))()
    at = 0
    for k, (data, _) in enumerate(encoded):
        pointers[k] = base + at
        sizes[k] = len(data)
        at += len(data)
    return buffer, pointers, sizes, count, [as_text for _, as_text in encoded], len(joined)


def calculate_many(scheme_name, values):
    """calculate for every value, in one call into the library: a list of what the program
    writes for each, the value with its check character(s) or the word for a refusal."""
    number = scheme(scheme_name)
    keep, pointers, sizes, count, as_text, total = _pack(values)
    out = ctypes.create_string_buffer(total + count * _RESULT_EXTRA + 1)
    out_sizes = (ctypes.c_size_t * max(count, 1))()
    outcomes = (ctypes.c_int * max(count, 1))()
    status = _lib.talvo_calculate_many(number, pointers, sizes, count, out, len(out), out_sizes,
                                       outcomes)
    del keep
    if status != _OK:
        raise RuntimeError('talvo: calculate_many failed (%d)' % status)
    raw = out.raw
    results = []
    at = 0
    for k in range(count):
        results.append(_back(raw[at:at + out_sizes[k]], as_text[k]))
        at += out_sizes[k]
    return results


def _validate_outcomes(number, codes):
    keep, pointers, sizes, count, _, _ = _pack(codes)
    outcomes = (ctypes.c_int * max(count, 1))()
    status = _lib.talvo_validate_many(number, pointers, sizes, count, outcomes)
    del keep
    if status != _OK:
        raise RuntimeError('talvo: validate_many failed (%d)' % status)
    return outcomes[:count]


def validate_many(scheme_name, codes):
    """validate for every code, in one call into the library: for each, 'valid', 'wrong check',
    'Input Character Error' or 'Input Length Error'."""
    return [_word(o) for o in _validate_outcomes(scheme(scheme_name), codes)]


def is_valid_many(scheme_name, codes):
    """is_valid for every code, in one call into the library."""
    return [o == _VALID for o in _validate_outcomes(scheme(scheme_name), codes)]


class Run:
    """A run of a whole CSV file: `outcome` ('done', 'refused' or 'failed'), the program's
    exit `status`, the output file's bytes, and the console `message` (code page 932 bytes)."""

    def __init__(self, outcome, status, output, message):
        self.outcome = outcome
        self.status = status
        self.output = output
        self.message = message

    def __repr__(self):
        return 'Run(outcome=%r, status=%r, %d output bytes)' % (
            self.outcome, self.status, len(self.output))


def run_csv(data, f, r, w, c, module=None, validate=False):
    """Runs the CSV bytes `data` as the talvo program runs a file with the settings f, r, w and
    c (texts, as on its command line), or as talvo-validate does with `validate`; `module` is
    the name its failure report gives."""
    settings = [_bytes(s)[0] for s in (f, r, w, c)]
    handle = _lib.talvo_run_csv_flags(bytes(data), len(data), *settings,
                                      None if module is None else _bytes(module)[0],
                                      1 if validate else 0)
    if not handle:
        raise MemoryError('talvo: no memory for the run')
    try:
        size = ctypes.c_size_t()
        output = ctypes.string_at(_lib.talvo_run_output(handle, ctypes.byref(size)), size.value)
        message = ctypes.string_at(_lib.talvo_run_message(handle, ctypes.byref(size)),
                                   size.value)
        return Run(_RUN_OUTCOMES[_lib.talvo_run_outcome(handle)], _lib.talvo_run_status(handle),
                   output, message)
    finally:
        _lib.talvo_run_free(handle)


class _Key:
    """A GS1 key as a python-stdnum module: compact, calc_check_digit, validate, is_valid."""

    def __init__(self, name):
        self.name = name
        self.number = scheme(name)
        self.length = _lib.talvo_key_length(self.number)

    def compact(self, number):
        """The digits without blanks or dashes."""
        return str(number).replace(' ', '').replace('-', '').strip()

    def calc_check_digit(self, number):
        """The check digit of the key without it (length - 1 digits)."""
        digits = self.compact(number)
        return calculate(self.number, digits)[-1]

    def validate(self, number):
        digits = self.compact(number)
        return validate(self.number, digits)

    def is_valid(self, number):
        try:
            self.validate(number)
        except ValidationError:
            return False
        return True

    def __repr__(self):
        return '<talvo key %s, %d digits>' % (self.name, self.length)


gtin8 = _Key('GTIN-8')
gtin12 = _Key('GTIN-12')
gtin13 = _Key('GTIN-13')
gtin14 = _Key('GTIN-14')
gln = _Key('GLN')
sscc = _Key('SSCC')
