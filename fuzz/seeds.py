#!/usr/bin/env python3
"""Writes the starting corpus of each fuzz target from the inputs the tests
already have: the Web Platform Tests URL data, and the string literals of the
unit tests of each reader (recorded event lines, claim and job fixtures,
agents.json files, deep links, download names, failure texts).

Usage: fuzz/seeds.py OUTPUT_DIR  (writes OUTPUT_DIR/<target>/<sha1>)
"""

import hashlib
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Where the string literals of each target's tests are.
LITERAL_SOURCES = {
    "claim_answer": ["tests/worker/messages_test.cpp", "tests/worker/service_client_test.cpp"],
    "claude_events": ["tests/engines/claude_adapter_test.cpp", "tests/engines/event_type_test.cpp"],
    "codex_events": ["tests/engines/codex_adapter_test.cpp", "tests/engines/event_type_test.cpp"],
    "pairing_file": ["tests/worker/pairing_store_test.cpp"],
    "job_journal": ["tests/worker/worker_loop_test.cpp"],
    "notification_permissions": ["tests/window/permissions_test.cpp"],
    "window_state": ["tests/gui/window_geometry_test.cpp"],
    "hand_over": ["tests/host/hand_over_test.cpp"],
    "uri_list": ["tests/gui/file_offer_test.cpp"],
    "deep_links": ["tests/window/deep_links_test.cpp"],
    "download_path": ["tests/window/downloads_test.cpp"],
    "classify_failure": ["tests/engines/classify_failure_test.cpp"],
}

RAW = re.compile(r'R"([^(\s]{0,16})\((.*?)\)\1"', re.S)
PLAIN = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(text):
    """The bytes of a C++ string literal's body; None for escapes it does not know."""
    out = bytearray()
    i = 0
    simple = {"n": 10, "t": 9, "r": 13, "0": 0, "\\": 92, '"': 34, "'": 39, "a": 7, "b": 8, "f": 12, "v": 11}
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        e = text[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", text[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in "uU":
            width = 4 if e == "u" else 8
            out += chr(int(text[i + 2:i + 2 + width], 16)).encode("utf-8", "surrogatepass")
            i += 2 + width
        elif e in simple:
            out.append(simple[e])
            i += 2
        else:
            return None
    return bytes(out)


def literals(path):
    text = (ROOT / path).read_text(encoding="utf-8")
    for m in RAW.finditer(text):
        yield m.group(2).encode()
    for m in PLAIN.finditer(RAW.sub("", text)):
        try:
            value = unescape(m.group(1))
        except (ValueError, AttributeError, IndexError):
            value = None
        if value is not None:
            yield value


def wpt_entries(name):
    data = json.loads((ROOT / "testdata" / name).read_text(encoding="utf-8", errors="surrogatepass"))
    return [e for e in data if isinstance(e, dict)]


def encode(text):
    return text.encode("utf-8", "surrogatepass")


def url_seeds():
    parse, with_base = [], []
    for name in ["wpt-url/urltestdata.json", "url-extra.json"]:
        for e in wpt_entries(name):
            parse.append(encode(e["input"]))
            with_base.append(encode(e.get("base") or "") + b"\n" + encode(e["input"]))
    for name in ["wpt-url/toascii.json", "wpt-url/IdnaTestV2.json"]:
        for e in wpt_entries(name):
            parse.append(b"https://" + encode(e["input"]) + b"/x")
    return {"url_parse": parse, "url_parse_with_base": with_base}


def main():
    out = pathlib.Path(sys.argv[1])
    seeds = url_seeds()
    for target, paths in LITERAL_SOURCES.items():
        seeds[target] = [value for path in paths for value in literals(path)]
    for target, values in seeds.items():
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for value in values:
            (folder / hashlib.sha1(value).hexdigest()).write_bytes(value)
        print(f"{target}: {len(set(values))} seeds")


if __name__ == "__main__":
    main()
