#!/usr/bin/env python3
"""Writes inputs of about 1 MB for each fuzz target into the folder given.

The targets must take time linear in the size of their input: each of these
inputs is the worst kind we know for its parser (deep nesting, long runs of
escapes, many ranges, long white space), and the run script feeds them to the
target under its time limit per input.
"""
import os
import sys

MB = 1 << 20


def fill(piece, size=MB):
    return piece * (size // len(piece))


def inputs():
    deep = b"[" * 20000 + b"]" * 20000
    yield "json", "deep_arrays", b" " + fill(b"[", MB // 2) + fill(b"]", MB // 2)
    yield "json", "deep_objects", b" " + fill(b'{"k":', MB // 2) + b"1" + fill(b"}", MB // 10)
    yield "json", "escapes", b' "' + fill(b"\\u00e9\\ud83d\\ude00\\n") + b'"'
    yield "json", "invalid_utf8", b' "' + fill(b"\xc0\xaf\xed\xa0\x80") + b'"'
    yield "json", "numbers", b" [" + fill(b"1.5e-7,123456789012345678901234567890,") + b"0]"
    yield "json", "wide_object", b" {" + b",".join(b'"k%d":%d' % (i, i) for i in range(70000)) + b"}"
    yield "json", "duplicate_keys", b" {" + fill(b'"a":[1],') + b'"a":0}'
    yield "json", "nesting_mode", b"#\xfc" + deep
    yield "base64", "long", fill(b"QUJD")
    yield "base64", "line_breaks", fill(b"QUJD\r\n")
    yield "base64", "pads", fill(b"QQ==")
    yield "data_url", "long", b"data:image/png;base64," + fill(b"iVBORw0K")
    yield "range", "many_ranges", b"bytes=" + fill(b"0-0,") + b"\x10\x00"
    yield "range", "spaces", b"bytes=" + fill(b" ") + b"0-1\x10\x00"
    yield "preconditions", "long_lists", fill(b"\"a\", ") + b"\x01" * 32
    yield "url_path", "dots", fill(b"/..")
    yield "url_path", "escaped_dots", fill(b"%2e%2e/")
    yield "url_path", "slashes", fill(b"/")
    yield "url_path", "elements", fill(b"/abcdefg")
    yield "local_name", "elements", fill(b"a/")[:-1]
    yield "local_name", "devices", fill(b"con.txt/")[:-1]
    yield "static_files", "long_path", fill(b"/docs/..") + b"\x02" * 64
    yield "next_id", "white_space", b"u" + fill(b"\xe3\x80\x80") + b"1"
    yield "next_id", "digits", b"u" + fill(b"9")
    yield "unicode", "white_space", fill(b"\xe2\x80\xa8 ") + b"x" + fill(b" \xe3\x80\x80", MB // 4)
    yield "unicode", "mixed", fill(b"K\xe2\x84\xaa\xc4\xb0\xc0\xaf") + b"\x00" + fill(b"-/", MB // 4)
    body = b'{"dataUrl":"data:image/png;base64,' + fill(b"iVBORw0K", MB - 200) + b'"}'
    yield "http_request", "big_add", (b";POST /api/add HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body)) + body
    yield "http_request", "many_headers", b";GET / HTTP/1.1\r\n" + fill(b"X-A: b\r\n", MB - 100) + b"\r\n"
    yield "http_request", "long_target", b";GET /" + fill(b"%2e%2e/", MB - 100) + b" HTTP/1.1\r\n\r\n"
    yield "http_request", "pipelined", b";" + fill(b"GET /icons/i0001.png HTTP/1.1\r\nHost: 127.0.0.1:3899\r\n\r\n")
    yield "http_request", "many_ranges", (b";GET /docs/big.log HTTP/1.1\r\nRange: bytes=" +
                                         fill(b"0-0,", MB - 100) + b"\r\n\r\n")


def main():
    out = sys.argv[1]
    for target, name, data in inputs():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data[:MB])


if __name__ == "__main__":
    main()
