#!/usr/bin/env python3
"""Prints, for each line of the case file named on the command line, what Python's posixpath makes
of it, one line per case:

  join<TAB>base<TAB>path      posixpath.normpath(posixpath.join(base, path))
  normalise<TAB>path          posixpath.normpath(path)

The symbol library's path tests compare their '/'-only cases with this."""

import posixpath
import sys


def main():
    with open(sys.argv[1], encoding="utf-8") as cases:
        for line in cases.read().split("\n"):
            if not line:
                continue
            fields = line.split("\t")
            if fields[0] == "join":
                print(posixpath.normpath(posixpath.join(fields[1], fields[2])))
            else:
                print(posixpath.normpath(fields[1]))


if __name__ == "__main__":
    main()
