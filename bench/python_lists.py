#!/usr/bin/env python3
"""EAN-13 through Python, in values per second, in one run: the talvo module's list call (one
crossing into the library for the whole list), its per-value call, and python3-stdnum's
stdnum.ean, the rounds interleaved so that a drift of the machine's speed touches all alike.
Ratios are against stdnum, the baseline of the same run.

    PYTHONPATH=python TALVO_LIBRARY=build/libtalvo.so.1 /usr/bin/python3 bench/python_lists.py
"""

import argparse
import random
import statistics
import time

import talvo
from stdnum import ean


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--values', type=int, default=100000)
    parser.add_argument('--rounds', type=int, default=7)
    args = parser.parse_args()

    rng = random.Random(13)
    bodies = [''.join(rng.choice('0123456789') for _ in range(12)) for _ in range(args.values)]
    codes = [b + (ean.calc_check_digit(b) if k % 2 else rng.choice('0123456789'))
             for k, b in enumerate(bodies)]
    expected = [ean.is_valid(c) for c in codes]
    assert talvo.is_valid_many('GTIN-13', codes) == expected

    ways = {
        'validate: talvo.is_valid_many (one call)': lambda: talvo.is_valid_many('GTIN-13', codes),
        'validate: talvo.gtin13.is_valid (per value)': lambda: [talvo.gtin13.is_valid(c)
                                                                for c in codes],
        'validate: stdnum.ean.is_valid (baseline)': lambda: [ean.is_valid(c) for c in codes],
        'calculate: talvo.calculate_many (one call)': lambda: talvo.calculate_many('GTIN-13',
                                                                                   bodies),
        'calculate: stdnum.ean.calc_check_digit (baseline)': lambda: [
            b + ean.calc_check_digit(b) for b in bodies],
    }
    times = {name: [] for name in ways}
    for _ in range(args.rounds):
        for name, way in ways.items():
            start = time.perf_counter()
            way()
            times[name].append(time.perf_counter() - start)

    print('%d values, %d interleaved rounds, median per round' % (args.values, args.rounds))
    for name in ways:
        median = statistics.median(times[name])
        baseline = statistics.median(times[[n for n in ways if n.split(':')[0] ==
                                            name.split(':')[0] and 'baseline' in n][0]])
        print('%-52s %12.0f values/s  %6.2fx the baseline' % (
            name, args.values / median, baseline / median))


if __name__ == '__main__':
    main()
