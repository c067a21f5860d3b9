#!/usr/bin/python3
"""Prints, for each YAML file named on the command line, one line with the node tree PyYAML
composes from it, without resolving what the scalars mean:

  null (an empty value or ~, null, Null, NULL)  ~
  scalar                                        "text", with \\, " and control characters as \\xNN
  sequence                                      [item, item]
  mapping                                       {key: value, key: value}, every pair in order

Aliases are written out as the node they name. Several documents are written as a sequence of
them, none as ~. Run with Debian's /usr/bin/python3 (package python3-yaml)."""

import sys

import yaml

NULL_TAG = "tag:yaml.org,2002:null"


def quote(text):
    out = []
    for ch in text:
        if ch in '\\"' or ord(ch) < 0x20:
            out.append("\\x%02X" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def tree(node):
    if isinstance(node, yaml.ScalarNode):
        return "~" if node.tag == NULL_TAG else quote(node.value)
    if isinstance(node, yaml.SequenceNode):
        return "[" + ", ".join(tree(item) for item in node.value) + "]"
    return "{" + ", ".join(tree(k) + ": " + tree(v) for k, v in node.value) + "}"


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            documents = list(yaml.compose_all(f, Loader=yaml.SafeLoader))
        if not documents:
            line = "~"
        elif len(documents) == 1:
            line = tree(documents[0])
        else:
            line = "[" + ", ".join(tree(d) for d in documents) + "]"
        sys.stdout.buffer.write(line.encode("utf-8") + b"\n")


if __name__ == "__main__":
    main()
