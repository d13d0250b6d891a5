#!/usr/bin/env python3
"""Makes the data of the surrogate-test figures: pairs of autocorrelated
binary Markov chains, one variable per line (read with -T symbolic).

  surrogate_data.py calibration --pairs 200 --length 2000 --out FILE
      Variables 2k and 2k + 1 are independent chains.
  surrogate_data.py power --copy C --pairs 50 --length 2000 --out FILE
      Variable 2k + 1 copies variable 2k of `--delay` steps earlier with
      probability C, otherwise continues its own chain.

Each chain repeats its last symbol with probability --repeat (0.9) and flips
it otherwise. Standard library only; the output depends only on the
arguments.
"""

import argparse
import random


def chain_step(rng, last, repeat):
    return last if rng.random() < repeat else 1 - last


def independent_chain(rng, length, repeat):
    x = [rng.randrange(2)]
    while len(x) < length:
        x.append(chain_step(rng, x[-1], repeat))
    return x


def copying_chain(rng, source, repeat, copy, delay):
    y = [rng.randrange(2)]
    for t in range(1, len(source)):
        if t >= delay and rng.random() < copy:
            y.append(source[t - delay])
        else:
            y.append(chain_step(rng, y[-1], repeat))
    return y


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("kind", choices=["calibration", "power"])
    parser.add_argument("--pairs", type=int, default=200)
    parser.add_argument("--length", type=int, default=2000)
    parser.add_argument("--repeat", type=float, default=0.9)
    parser.add_argument("--copy", type=float, default=0.0)
    parser.add_argument("--delay", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random("%s/%d/%s" % (args.kind, args.seed, args.copy))
    with open(args.out, "w") as f:
        for _ in range(args.pairs):
            x = independent_chain(rng, args.length, args.repeat)
            if args.kind == "calibration":
                y = independent_chain(rng, args.length, args.repeat)
            else:
                y = copying_chain(rng, x, args.repeat, args.copy, args.delay)
            f.write(" ".join(map(str, x)) + "\n")
            f.write(" ".join(map(str, y)) + "\n")


if __name__ == "__main__":
    main()
