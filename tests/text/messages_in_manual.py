#!/usr/bin/env python3
"""Every sentence the program can show, print or tell a screen reader is in
the manual's table of messages. Reads the string literals of the sources
that make sentences (adjacent literals joined, as the compiler joins them),
keeps those that read as German prose, and looks up each of their fixed
parts (the text between the values put in, such as %1 or %s) in the
section "Messages" of the manual. The system's own reasons (systemreason.cpp)
are named there as such, not listed. Prints what is missing; exits 1 then.

Usage: messages_in_manual.py MANUAL SOURCE...
"""
import re
import sys

manual_path, sources = sys.argv[1], sys.argv[2:]
manual = open(manual_path, encoding="utf-8").read()
start = manual.index("\n## Messages\n")
end = manual.index("\n## ", start + 1)
table = manual[start:end]

literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
adjacent = re.compile(r'"\s*(?://[^\n]*)?\n\s*"')
value = re.compile(r"%(?:\d|s|d|lld|zu|ld)")
prose = re.compile(r"[a-zäöüß]{3,} [a-zäöüßA-ZÄÖÜ„]")
code = re.compile(r"\w\((const )?\w")  # a signal's signature, a call
not_words = {
    "MS Sans Serif",  # the design's font
    "step failed",  # what() of a failure thrown in a step, never shown
}


def unescaped(words):
    """The literal's text, its \\xHH bytes (UTF-8 spelt out) decoded."""
    raw = re.sub(rb"\\x([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), words.encode("utf-8"))
    return raw.decode("utf-8", errors="replace").replace('\\"', '"').replace("\\n", " ")

missing = []
for path in sources:
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"^\s*//[^\n]*$", "", text, flags=re.M)  # comments on lines of their own
    text = adjacent.sub("", text)
    for match in literal.finditer(text):
        words = match.group(1)
        if (not prose.search(words) or "\\n  " in words or words.startswith("--")
                or code.search(words) or words in not_words):
            continue  # code, an option, or the usage's table of options
        words = unescaped(words)
        for part in value.split(words):
            part = part.strip(" :.,;()").removeprefix("pomadux: ").strip(" :.,;()")
            if len(part) >= 10 and part not in table:
                missing.append(f"{path}: {part}")

for line in missing:
    print(line)
sys.exit(1 if missing else 0)
