#!/usr/bin/python3
"""Checks the game list window's display orders against Python's sorted().

The JSON file holds "entries" (type, serial, path, title, title_sort, title_en, crc, played,
last_played, size) and "orders": for each, the sort key, the reverse flag, the prefer-English flag
and the entry indices in the order the window showed them. The comparison is written from the
rules of the sort alone: the key's field first (Last Played newest first; File Title as the file
name without its last extension, ASCII case folded, compared over the shorter length), then the
sort text byte by byte, the whole comparison turned around by reverse. Entries that compare equal
may stand in either order.

Usage: check-game-list-order.py <json>"""
import functools
import json
import os
import sys


def sign(value):
    return (value > 0) - (value < 0)


def compare(a, b):
    return (a > b) - (a < b)


def sort_text(entry, english):
    if english and entry["title_en"]:
        return entry["title_en"].encode()
    return (entry["title_sort"] or entry["title"]).encode()


def file_title(entry):
    return os.path.splitext(os.path.basename(entry["path"]))[0].encode()


def key_order(key, a, b):
    if key == 0:
        return compare(a["type"], b["type"])
    if key == 1:
        return compare(a["serial"].encode(), b["serial"].encode())
    if key == 3:
        x, y = file_title(a), file_title(b)
        n = min(len(x), len(y))
        return compare(x[:n].lower(), y[:n].lower())
    if key == 4:
        return compare(a["crc"], b["crc"])
    if key == 5:
        return compare(a["played"], b["played"])
    if key == 6:
        return compare(b["last_played"], a["last_played"])
    if key == 7:
        return compare(a["size"], b["size"])
    return 0


def main():
    data = json.load(open(sys.argv[1], encoding="utf-8"))
    entries = data["entries"]
    failures = 0
    for order in data["orders"]:
        key, reverse, english = order["key"], order["reverse"], order["english"]

        def full(a, b):
            result = key_order(key, a, b) or compare(sort_text(a, english), sort_text(b, english))
            return -result if reverse else result

        expected = sorted(entries, key=functools.cmp_to_key(full))
        shown = [entries[i] for i in order["order"]]
        if sorted(order["order"]) != list(range(len(entries))):
            print(f"key {key} reverse {reverse}: shown {order['order']} is not every entry once")
            failures += 1
            continue
        for position, (want, got) in enumerate(zip(expected, shown)):
            if full(want, got) != 0:
                print(f"key {key} reverse {reverse} english {english}: position {position} shows "
                      f"{got['path']} where {want['path']} belongs")
                failures += 1
                break
    print(f"{len(data['orders'])} orders checked, {failures} wrong")
    return 1 if failures else 0


sys.exit(main())
